// The transport's keys, anywhere in the window, and what a screen reader is
// told of each: Ctrl+P plays or pauses, Ctrl+. stops, Ctrl+Left and Ctrl+Right
// go to the previous and next entry, Ctrl+Up and Ctrl+Down set the volume.
#include "accessibilityswitch.h"
#include "windowfixture.h"

#include "app/playlistview.h"

#include <QAccessible>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Names of the notifications shown so far, in order. It is global because the accessibility
// handler is a plain function and cannot carry state; the tests must clear it before the step they
// want to hear.
QStringList announced;

// Keeps only the showing of objects with the notification role, so focus and value events of
// ordinary controls are left out. The interface can be null and is checked before it is used.
void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *target = event->accessibleInterface();
    if (target && event->type() == QAccessible::ObjectShow &&
        target->role() == QAccessible::Notification)
        announced << target->text(QAccessible::Name);
}

// The entry the device has open, by its number, 0 for none.
int openedEntry(const ScriptedMediaDevice &device)
{
    const QByteArray file = device.openedFile();
    if (file.isEmpty())
        return 0;
    // Takes what stands between "/music/" and the first dot: in "/music/2.mp3" the dot is at 8, so
    // one character is kept and the result is 2. The file stays known after a stop, so 0 means
    // that nothing has been opened.
    return file.mid(7, file.indexOf('.') - 7).toInt();
}

} // namespace

// Each row brings the window into a state, puts the focus on a given control, presses the keys
// there and checks playback, open entry, volume and announcements together. init() and cleanup()
// run around every data row, so the handler and the list of announcements start fresh each time.
class TestTransportKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void findAsYouTypeIsLeftAlone();
};

void TestTransportKeys::init()
{
    // Qt passes accessibility events on only while accessibility is active, so without this the
    // handler would record nothing.
    setAccessibilityActive(true);
    QAccessible::installUpdateHandler(recordEvent);
}

void TestTransportKeys::cleanup()
{
    // The handler goes first, so that switching accessibility off can no longer add to the list.
    QAccessible::installUpdateHandler(nullptr);
    setAccessibilityActive(false);
    announced.clear();
}

void TestTransportKeys::keys_data()
{
    QTest::addColumn<QString>("before"); // "stopped", "playing 2" or "paused 2"
    QTest::addColumn<QString>("focus");  // the control the key is pressed on
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QStringList>("said");

    const QKeySequence playPause(Qt::CTRL | Qt::Key_P);
    QTest::newRow("Ctrl+P, stopped: the selected entry plays")
        << "stopped"
        << "BitBtn2" << playPause << "playing" << 2 << 500 << QStringList{"2. 2.mp3"};
    QTest::newRow("Ctrl+P, playing: pause")
        << "playing 2"
        << "ListBox1" << playPause << "paused" << 2 << 500 << QStringList{"Пауза"};
    QTest::newRow("Ctrl+P, paused: plays on")
        << "paused 2"
        << "play" << playPause << "playing" << 2 << 500 << QStringList{"Відтворення"};
    QTest::newRow("Ctrl+., playing: stop") << "playing 2"
                                           << "ListBox1" << QKeySequence(Qt::CTRL | Qt::Key_Period)
                                           << "stopped" << 2 << 500 << QStringList{"Стоп"};
    QTest::newRow("Ctrl+Right: next") << "playing 2"
                                      << "BitBtn2" << QKeySequence(Qt::CTRL | Qt::Key_Right)
                                      << "playing" << 3 << 500 << QStringList{"3. 3.mp3"};
    // Pressed on the volume slider, which has its own use for arrow keys: the entry has to change
    // while the volume stays at 500.
    QTest::newRow("Ctrl+Left: previous") << "playing 2"
                                         << "TrackBar1" << QKeySequence(Qt::CTRL | Qt::Key_Left)
                                         << "playing" << 1 << 500 << QStringList{"1. 1.mp3"};
    // One press is a step of 50, from 500 to 550, and is spoken as a tenth of the value, 55 %. The
    // entry is 0 because nothing was ever started.
    QTest::newRow("Ctrl+Up: louder") << "stopped"
                                     << "BitBtn2" << QKeySequence(Qt::CTRL | Qt::Key_Up)
                                     << "stopped" << 0 << 550 << QStringList{"гучність 55 %"};
    // On the slider itself the slider says its value, once.
    QTest::newRow("Ctrl+Down on the volume: softer")
        << "stopped"
        << "TrackBar1" << QKeySequence(Qt::CTRL | Qt::Key_Down) << "stopped" << 0 << 450
        << QStringList{"гучність 45 %"};
}

void TestTransportKeys::keys()
{
    QFETCH(QString, before);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QString, status);
    QFETCH(int, entry);
    QFETCH(int, volume);
    QFETCH(QStringList, said);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.show();
    window.activateWindow();
    // Focus and shortcuts depend on the window being active, so the keys may not be sent before
    // this has succeeded.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.selectRow(1);
    if (before != u"stopped") {
        window.ListBox1DblClick();
        if (before.startsWith(u"paused"))
            window.pauseClick();
    }
    auto *control = window.findChild<QWidget *>(focus);
    QVERIFY(control);
    control->setFocus();
    QVERIFY(control->hasFocus());
    // Starting and pausing may have announced something already. Clearing as the last step before
    // the key leaves only what the key itself causes.
    announced.clear();

    QTest::keySequence(control, key);

    // Indexed by the numeric value of playbackStatus(), so the order of the names must match that
    // of the enumerators.
    const QString statusNames[] = {"stopped", "paused", "playing"};
    QCOMPARE(statusNames[int(window.playbackStatus())], status);
    QCOMPARE(openedEntry(*fixture.device), entry);
    QCOMPARE(window.TrackBar1->value(), volume);
    QCOMPARE(announced, said);
}

// Letters still find, Ctrl with them does not: Ctrl+P pauses and leaves the search alone.
void TestTransportKeys::findAsYouTypeIsLeftAlone()
{
    // Twelve entries give a number of two digits to look for: "11" is row 10, and reaching it
    // takes both key presses in one search.
    WindowFixture fixture(WindowFixture::numberedPlaylist(12));
    TForm1 &window = *fixture.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.selectRow(0);
    window.ListBox1DblClick();
    window.ListBox1->setFocus();
    QTest::keyClicks(window.ListBox1, QStringLiteral("11"));
    QTRY_COMPARE(window.selectedRow(), 10);
    QTest::keySequence(window.ListBox1, QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Paused);
    QCOMPARE(window.selectedRow(), 10);
    // The typed text must still stand at the end of the message; a P taken up by the search would
    // have changed it.
    QVERIFY(window.StatusBar1->currentMessage().endsWith(QStringLiteral("11")));
}

QTEST_MAIN(TestTransportKeys)
#include "tst_transportkeys.moc"
