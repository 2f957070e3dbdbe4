// The list's context menu offers how tracks are levelled by their ReplayGain:
// off, by track or by album, one of them checked as the device levels now,
// each named for a screen reader, and a choice goes to the device at once.
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>

// Checks the ReplayGain menu in both directions: the device's mode shows as the single checked
// item, and triggering an item sets the mode on the device. One test reads the menu of a new
// window, on screen and through the accessibility interface; the other changes the device's mode
// behind the menu, opens the context menu and picks an item. The declaration here lets a mode
// travel in a test data column.
Q_DECLARE_METATYPE(MediaDevice::ReplayGain)

class TestReplayGainMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offeredAsThreeChoices();
    void choiceGoesToTheDevice_data();
    void choiceGoesToTheDevice();
};

void TestReplayGainMenu::offeredAsThreeChoices()
{
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    // The submenu has to be the fifth action of the context menu, so an action put in before it
    // breaks this test.
    QCOMPARE(window.PopupMenu1->actions().at(4)->menu(), window.ReplayGainMenu);
    QCOMPARE(window.ReplayGainMenu->title(), QStringLiteral("Вирівнювання гучності"));
    QCOMPARE(window.ReplayGainMenu->accessibleName(), QStringLiteral("Вирівнювання гучності"));
    QStringList texts;
    QStringList checked;
    for (const QAction *item : window.ReplayGainMenu->actions()) {
        texts << item->text();
        QVERIFY(item->isCheckable());
        if (item->isChecked())
            checked << item->text();
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("Вимкнено"), QStringLiteral("За треком"),
                                 QStringLiteral("За альбомом")}));
    // No mode has been set by the test, so this is the choice a new window starts with.
    QCOMPARE(checked, QStringList{QStringLiteral("За треком")});

    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(window.ReplayGainMenu);
    QVERIFY(menu);
    QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("Вирівнювання гучності"));
    QStringList spoken;
    for (int i = 0; i < menu->childCount(); ++i)
        spoken << menu->child(i)->text(QAccessible::Name);
    // Compares names and order together; an extra child, such as a separator, would fail it too.
    QCOMPARE(spoken, texts);
}

void TestReplayGainMenu::choiceGoesToTheDevice_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<MediaDevice::ReplayGain>("mode");
    QTest::newRow("off") << "ReplayGainOffItem" << MediaDevice::ReplayGain::Off;
    QTest::newRow("album") << "ReplayGainAlbumItem" << MediaDevice::ReplayGain::Album;
    QTest::newRow("track again") << "ReplayGainTrackItem" << MediaDevice::ReplayGain::Track;
}

void TestReplayGainMenu::choiceGoesToTheDevice()
{
    QFETCH(QString, item);
    QFETCH(MediaDevice::ReplayGain, mode);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    // Another choice first, so that each row sees a change.
    fixture.device->replayGainMode = mode == MediaDevice::ReplayGain::Album
                                         ? MediaDevice::ReplayGain::Off
                                         : MediaDevice::ReplayGain::Album;
    // Opening the menu has to bring the check marks up to date. In the row "track again" the
    // device was just put on Album, so Track must have lost the check it starts with.
    window.ListBox1ContextPopup(QPoint(5, 5));
    auto *action = window.ReplayGainMenu->findChild<QAction *>(item);
    QVERIFY(action);
    QVERIFY(!action->isChecked());
    action->trigger();
    // Triggering the action from code does not close the popup.
    window.PopupMenu1->hide();
    // No events are processed in between, so the mode must reach the device within the trigger
    // itself.
    QCOMPARE(fixture.device->replayGainMode, mode);
    int checked = 0;
    for (const QAction *choice : window.ReplayGainMenu->actions())
        checked += choice->isChecked() ? 1 : 0;
    // Exactly one: the earlier choice must have given up its check.
    QCOMPARE(checked, 1);
    QVERIFY(action->isChecked());
}

QTEST_MAIN(TestReplayGainMenu)
#include "tst_replaygainmenu.moc"
