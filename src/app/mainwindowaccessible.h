#pragma once

#include <QAccessibleWidget>

class TForm1;

// The main window as a screen reader sees it: a frame named by the window's
// title. A plain widget would be a filler, which a reader neither takes for
// the active window nor speaks the title of when a track starts.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(TForm1 *window);

    // Makes every main window answer with this interface; once is enough.
    static void install();
};
