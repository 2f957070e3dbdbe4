#pragma once

#include <random>

// Draws entries for shuffle play: one generator, seeded once, uniform over all entries.
class ShuffleDraw {
public:
    ShuffleDraw();
    explicit ShuffleDraw(std::mt19937::result_type seed) : m_generator(seed) {}

    // A whole number from 0 to count - 1; count must be at least 1.
    int draw(int count);

private:
    std::mt19937 m_generator;
};
