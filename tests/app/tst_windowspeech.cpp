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
// The names of the list's rows the focus went to.
QStringList focusedRows;

void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *target = event->accessibleInterface();
    if (!target)
        return;
    if (event->type() == QAccessible::ObjectShow && target->role() == QAccessible::Notification)
        announced << target->text(QAccessible::Name);
    if (event->type() == QAccessible::NameChanged && qobject_cast<TForm1 *>(event->object()))
        ++windowRenamed;
    if (event->type() == QAccessible::Focus && target->role() == QAccessible::ListItem)
        focusedRows << target->text(QAccessible::Name);
}

} // namespace

class TestWindowSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowIsAFrameNamedByItsTitle();
    void startedTrackIsAnnounced();
    void startedTrackIsSaidOnce_data();
    void startedTrackIsSaidOnce();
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
void TestWindowSpeech::startedTrackIsSaidOnce_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("notified");
    QTest::addColumn<QStringList>("focused");
    // The list's focus moves to the new row, and says it: no notification.
    QTest::newRow("from the list") << "ListBox1" << QStringList{} << QStringList{"2. 2.mp3"};
    QTest::newRow("from a button") << "next" << QStringList{"2. 2.mp3"} << QStringList{};
}

// A track that starts while the list has the keyboard (by itself, or by Next)
// moves the list's focus to its row, which a reader says; the same words are
// not announced again.
void TestWindowSpeech::startedTrackIsSaidOnce()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, notified);
    QFETCH(QStringList, focused);
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.selectRow(0);
    window.ListBox1DblClick();
    auto *control = window.findChild<QWidget *>(focus);
    control->setFocus();
    QVERIFY(control->hasFocus());
    announced.clear();
    focusedRows.clear();
    window.nextClick();
    QCOMPARE(window.applicationTitle(), QStringLiteral("2. 2.mp3"));
    QCOMPARE(announced, notified);
    QCOMPARE(focusedRows, focused);
}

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
