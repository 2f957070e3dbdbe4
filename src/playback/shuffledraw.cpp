/*
 * Picks random entry numbers independently, so one may come twice running.
 */
#include "playback/shuffledraw.h"

ShuffleDraw::ShuffleDraw() : m_generator(std::random_device{}()) {}

int ShuffleDraw::draw(int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(m_generator);
}
