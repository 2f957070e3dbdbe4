// Find as you type in a list of <entries> rows (10M by default), with the
// window's own key path: for each text typed key by key, how long each key
// held the window (the longest key, and the longest the event loop went
// without turning) and how long until the row was selected or the status bar
// said there is none. Also the peak RSS per entry before and after the searches,
// and, for comparison, how long one key held the window when the view's own
// keyboardSearch served it.
//   bench_find_as_you_type [entries]
#include "app/listfindkeys.h"
#include "app/playlistview.h"
#include "benchsupport.h"
#include "playlist/playlistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Names as a music collection's file names look ("3 - Track title number 1234567.mp3").
NameList collectionNames(int count)
{
    NameList names;
    names.reserve(count, qsizetype(count) * 36);
    for (int i = 0; i < count - 1; ++i)
        names.append(QByteArray::number(i % 10) + " - Track title number " + QByteArray::number(i) +
                     ".mp3");
    names.append("Zebra finale.mp3");
    return names;
}

struct Window {
    explicit Window(NameList names)
    {
        model.setNames(std::move(names));
        list.setModel(&model);
        list.setSelectionMode(QAbstractItemView::SingleSelection);
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(&list);
        layout->addWidget(&status);
        top.resize(402, 400);
        top.show();
        QCoreApplication::processEvents();
        list.setFocus();
    }
    PlaylistModel model;
    QWidget top;
    PlaylistView list{PlaylistModel::rowHeight};
    QStatusBar status;
    ListFindKeys keys{list, model.rowFinder(), status,
                      [this](const QString &text, bool) { status.showMessage(text); },
                      [](const QString &) {}};
};

struct KeyFigures {
    double keyMs = 0;
    double answerMs = 0;
};

// One key through the list's own event path; then waits for the answer, or
// with `pauseMs` only that long (keys typed faster than the answers come).
KeyFigures press(Window &window, int key, const QString &text, Qt::KeyboardModifiers modifiers,
                 int pauseMs = -1)
{
    QElapsedTimer clock;
    clock.start();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&window.list, &down);
    KeyFigures figures;
    figures.keyMs = double(clock.nsecsElapsed()) / 1e6;
    while (pauseMs >= 0 && clock.elapsed() < pauseMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    while (window.model.rowFinder().isSearching())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.answerMs = double(clock.nsecsElapsed()) / 1e6;
    return figures;
}

void typeText(Window &window, const char *label, const QString &text, int startRow, bool next,
              int pauseMs = -1)
{
    window.list.setCurrentIndex(window.model.index(startRow));
    EventLoopGapMeter gaps(Qt::PreciseTimer);
    double longestKey = 0;
    double longestAnswer = 0;
    KeyFigures last;
    for (const QChar c : text) {
        last = press(window, Qt::Key_unknown, QString(c), Qt::NoModifier, pauseMs);
        longestKey = std::max(longestKey, last.keyMs);
        longestAnswer = std::max(longestAnswer, last.answerMs);
    }
    if (next) {
        last = press(window, Qt::Key_F3, {}, Qt::NoModifier);
        longestKey = std::max(longestKey, last.keyMs);
        longestAnswer = std::max(longestAnswer, last.answerMs);
    }
    std::printf("%-34s keys %2lld  longest key %6.3f ms  longest loop gap %6.2f ms  "
                "last answer %7.2f ms  longest answer %7.2f ms  -> row %d, \"%s\"\n",
                label, qlonglong(text.size() + (next ? 1 : 0)), longestKey, gaps.longestMs(),
                last.answerMs, longestAnswer, window.list.currentIndex().row() + 1,
                qPrintable(window.status.currentMessage()));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.list, &escape);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000000;
    const long before = peakRssKiB();
    Window window(collectionNames(entries));
    const long loaded = peakRssKiB();
    std::printf("entries %d, loaded: peak RSS %ld MiB (%.1f bytes per entry)\n", entries,
                loaded / 1024, double(loaded - before) * 1024 / entries);

    const int last = entries - 1;
    typeText(window, "near: \"title\"", QStringLiteral("title"), 0, false);
    typeText(window, "far: the last row's name", QStringLiteral("zebra"), 0, false);
    typeText(window, "far, keys every 10 ms", QStringLiteral("zebra"), 0, false, 10);
    typeText(window, "far: digits in the 2nd last name", QStringLiteral("%1.mp3").arg(last - 1), 0,
             false);
    typeText(window, "F3 from the last row, round", QStringLiteral("track"), last, true);
    typeText(window, "no match, Latin", QStringLiteral("zq"), 0, false);
    typeText(window, "no match, Cyrillic", QStringLiteral("Пісня"), 0, false);
    typeText(window, "a row number, far", QStringLiteral("%1.").arg(last), 0, false);

    std::printf("after the searches: peak RSS %ld MiB (%+.2f bytes per entry)\n",
                peakRssKiB() / 1024, double(peakRssKiB() - loaded) * 1024 / entries);

    window.list.setCurrentIndex(window.model.index(0));
    QElapsedTimer clock;
    clock.start();
    window.list.QAbstractItemView::keyboardSearch(QStringLiteral("z"));
    std::printf("the view's own keyboardSearch, one key: %.1f ms on the GUI thread\n",
                double(clock.nsecsElapsed()) / 1e6);
    return 0;
}
