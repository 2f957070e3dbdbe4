#pragma once

#include <QByteArray>

// The window system the window is opened on, when the user has not chosen
// one (QT_QPA_PLATFORM). Under Wayland, Qt's own frame (drawn wherever the
// desktop draws none) always offers a maximize button, also on a window of
// fixed size; through the desktop's X server (XWayland) the desktop draws the
// frame and leaves it out. So X comes first where both are there; without an
// X server Wayland is used as before. Returns the value for QT_QPA_PLATFORM,
// or an empty array to leave the choice to Qt.
QByteArray PreferredWindowPlatform(const QByteArray &chosen, bool hasX, bool hasWayland);

// Sets QT_QPA_PLATFORM from the environment as PreferredWindowPlatform says;
// before the application object is made.
void ChooseWindowPlatform();
