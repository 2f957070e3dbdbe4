#pragma once

#include <array>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

// The window's button images and the application icon, painted in code.
// Button images are blue on a transparent background. A QGuiApplication must
// exist before any QPixmap or QIcon is made.
namespace Artwork {

inline constexpr QSize ButtonImageSize{27, 25};
inline constexpr QSize FileTypeImageSize{20, 19};
inline constexpr std::array<int, 8> IconSizes{16, 24, 32, 48, 64, 72, 96, 128};

// 27 x 25 each.
QPixmap play();     // a right-pointing triangle
QPixmap pause();    // two upright bars
QPixmap stop();     // a filled square
QPixmap previous(); // two left-pointing arrow heads
QPixmap next();     // two right-pointing arrow heads
QPixmap repeat();   // three arrows chasing round in a circle
QPixmap shuffle();  // a curved arrow over the digits 1 2 3

// 20 x 19: two overlapping blue discs.
QPixmap fileType();

// The application icon, a glowing red lens in a silver ring, at one size
// (size x size, ARGB32 with alpha); needs no QGuiApplication.
QImage iconImage(int size);
// The icon with one image at each of IconSizes.
QIcon appIcon();

} // namespace Artwork
