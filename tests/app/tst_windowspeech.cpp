// What a screen reader hears from the window by itself: the window is a frame
// named by its title, the title of a track that starts is announced, and each
// status message is announced once, as a notification coming into view.
#include "accessibilityswitch.h"
#include "app/statusannouncement.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Notifications that came into view, by what they said, and the window's
// changes of name.
QStringList announced;
int windowRenamed = 0;

void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *target = event->accessibleInterface();
    if (!target)
        return;
    if (event->type() == QAccessible::ObjectShow && target->role() == QAccessible::Notification)
        announced << target->text(QAccessible::Name);
    if (event->type() == QAccessible::NameChanged && qobject_cast<TForm1 *>(event->object()))
        ++windowRenamed;
}

} // namespace

class TestWindowSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowIsAFrameNamedByItsTitle();
    void startedTrackIsAnnounced();
    void statusMessagesAreAnnouncedOnce();
};

void TestWindowSpeech::init()
{
    setAccessibilityActive(true);
    QAccessible::installUpdateHandler(recordEvent);
}

void TestWindowSpeech::cleanup()
{
    QAccessible::installUpdateHandler(nullptr);
    setAccessibilityActive(false);
    announced.clear();
    windowRenamed = 0;
}

void TestWindowSpeech::windowIsAFrameNamedByItsTitle()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Window);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Ostrel Player 2.0"));
    windowRenamed = 0;
    window.selectRow(1);
    window.ListBox1DblClick();
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("2. 2.mp3"));
    QCOMPARE(windowRenamed, 1);
}

void TestWindowSpeech::startedTrackIsAnnounced()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.selectRow(2);
    window.ListBox1DblClick();
    window.nextClick();
    QCOMPARE(announced, (QStringList{"3. 3.mp3", "1. 1.mp3"}));
}

// The "-" button and Ctrl+Z each say what they did, once, and the status bar
// shows the same words.
void TestWindowSpeech::statusMessagesAreAnnouncedOnce()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.BitBtn1->click();
    const QString cleared =
        QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню.");
    QCOMPARE(announced, QStringList{cleared});
    QCOMPARE(window.StatusBar1->currentMessage(), cleared);
    window.RestoreListItemClick();
    QCOMPARE(announced, (QStringList{cleared, "Повернуто записів: 3."}));
    QCOMPARE(window.findChild<StatusAnnouncement *>()->text(), "Повернуто записів: 3.");
}

QTEST_MAIN(TestWindowSpeech)
#include "tst_windowspeech.moc"
