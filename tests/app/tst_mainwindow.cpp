// The main window's layout, start state and keyboard behaviour.
#include "windowfixture.h"

#include "app/playlistview.h"
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

// Checks the main window against fixed expectations: the place and text of its controls, its
// colours and fonts, the values it starts with, the tab order and two keys in the list. The slots
// run in the order declared and share one window, so what one slot leaves behind is there for the
// next. That is why a slot that shows the window hides it again, and why the check that nothing
// was opened holds only while no earlier slot plays an entry. The menu test builds windows of its
// own, since it needs lists of other lengths.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls_data();
    void controls();
    void window();
    void startState();
    void timersStartDisabled();
    void focusOrder();
    void spaceInListSaysProbel();
    void contextMenuOnAnEmptyList_data();
    void contextMenuOnAnEmptyList();

private:
    // Built once, with the test object. The three lines give the rows and the count of 3 that the
    // slots expect, so a change here changes those too.
    WindowFixture m_fixture{"/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n"};
};

// Geometry is relative to each control's parent. The text column counts only for buttons and
// labels; for sliders, the list and the status bar it is a filler that controls() does not
// compare.
void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("TrackBar1") << "TrackBar1" << QRect(287, 7, 112, 34) << QString();
    QTest::newRow("Prev") << "Prev" << QRect(8, 9, 50, 29) << "  ";
    QTest::newRow("play") << "play" << QRect(62, 7, 49, 33) << QString();
    QTest::newRow("pause") << "pause" << QRect(115, 7, 52, 33) << QString();
    QTest::newRow("stop") << "stop" << QRect(171, 7, 53, 33) << QString();
    QTest::newRow("next") << "next" << QRect(228, 9, 53, 29) << QString();
    QTest::newRow("TrackBar2") << "TrackBar2" << QRect(1, 43, 399, 23) << QString();
    QTest::newRow("povt") << "povt" << QRect(8, 80, 17, 17) << QString();
    QTest::newRow("BitBtn3") << "BitBtn3" << QRect(30, 73, 39, 32) << QString();
    QTest::newRow("rand") << "rand" << QRect(80, 80, 17, 17) << QString();
    QTest::newRow("BitBtn4") << "BitBtn4" << QRect(103, 73, 41, 32) << QString();
    QTest::newRow("Label2") << "Label2" << QRect(326, 79, 40, 13) << "00:00 / ";
    QTest::newRow("Label1") << "Label1" << QRect(365, 79, 37, 13) << "00:00";
    QTest::newRow("ListBox1") << "ListBox1" << QRect(8, 111, 385, 329) << QString();
    QTest::newRow("Label4") << "Label4" << QRect(8, 456, 169, 13)
                            << QStringLiteral("Завантажено файлів: 3");
    QTest::newRow("BitBtn5") << "BitBtn5" << QRect(310, 447, 27, 25) << QString();
    QTest::newRow("BitBtn2") << "BitBtn2" << QRect(339, 447, 27, 25) << "+";
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(368, 447, 26, 25) << "-";
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 475, 402, 19) << QString();
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // The lookup goes by object name, so each control must carry the name given in its row. A
    // missing one ends the test here, before the pointer is used.
    auto *widget = m_fixture.window->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), geometry);
    // QAbstractButton takes in the check boxes as well as the push buttons.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
}

void TestMainWindow::window()
{
    TForm1 &window = *m_fixture.window;
    QCOMPARE(window.size(), QSize(402, 494));
    // Equal limits mean the user cannot resize the window. The height agrees with the status bar's
    // row: 475 + 19 = 494.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(window.windowTitle(), QStringLiteral("Ostrel Player 2.0"));
    QCOMPARE(window.applicationTitle(), QStringLiteral("Ostrel Player 2.0"));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(166, 202, 240));
    QCOMPARE(window.ListBox1->palette().color(QPalette::Base), QColor(166, 202, 240));
    QCOMPARE(window.ListBox1->rowHeight(), 13);
    // The hint for row 0 needs a list with at least one row; on an empty one Qt answers -1.
    QCOMPARE(window.ListBox1->sizeHintForRow(0), 13);
    QCOMPARE(window.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);

    const auto panels = window.StatusBar1->findChildren<QLabel *>();
    // The count comes first because a failed QCOMPARE leaves the function, so the indexing below
    // stays in range.
    QCOMPARE(panels.size(), 2);
    QCOMPARE(panels[0]->text(), QStringLiteral("[Ostrel Player 2.0]"));
    QCOMPARE(panels[0]->width(), 201);
    // Only the brackets of the second panel are checked, not the text between them.
    QVERIFY(panels[1]->text().startsWith('[') && panels[1]->text().endsWith(']'));
    QVERIFY(panels[1]->alignment() & Qt::AlignRight);
    QVERIFY(!window.StatusBar1->isSizeGripEnabled());

    for (QPushButton *button : {window.play, window.pause, window.stop, window.Prev, window.next,
                                window.BitBtn3, window.BitBtn4})
        QCOMPARE(button->iconSize(), QSize(27, 25));
    QCOMPARE(window.BitBtn5->iconSize(), QSize(20, 19));
    QCOMPARE(window.BitBtn2->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    QVERIFY(window.BitBtn2->font().bold());
    QCOMPARE(window.BitBtn2->font().pixelSize(), 19);
}

void TestMainWindow::startState()
{
    TForm1 &window = *m_fixture.window;
    QVERIFY(window.povt->isChecked());
    QVERIFY(!window.rand->isChecked());
    QCOMPARE(window.TrackBar1->minimum(), 0);
    QCOMPARE(window.TrackBar1->maximum(), 1000);
    // The middle of 0 to 1000: with a page step of 250, two steps reach either end.
    QCOMPARE(window.TrackBar1->value(), 500);
    QCOMPARE(window.TrackBar1->pageStep(), 250);
    QCOMPARE(window.TrackBar1->tickInterval(), 100);
    QCOMPARE(window.TrackBar1->tickPosition(), QSlider::TicksBothSides);
    QVERIFY(!window.TrackBar2->isEnabled());
    QCOMPARE(window.MediaPlayer1->deviceId(), 0);
    QVERIFY(!window.isPaused());
    QCOMPARE(m_fixture.rows(), (QStringList{"1. a.mp3", "2. b.mp3", "3. c.mp3"}));
}

void TestMainWindow::timersStartDisabled()
{
    const QList<QPair<QTimer *, int>> timers{{m_fixture.window->Timer1, 1000},
                                             {m_fixture.window->Timer2, 1000},
                                             {m_fixture.window->Timer3, 1000}};
    for (const auto &[timer, interval] : timers) {
        QVERIFY(!timer->isActive());
        // The interval, in milliseconds, is already set while the timer is stopped.
        QCOMPARE(timer->interval(), interval);
    }
}

// Follows Qt's focus chain from BitBtn2 and compares each stop with the expected list.
void TestMainWindow::focusOrder()
{
    TForm1 &window = *m_fixture.window;
    const QList<QWidget *> expected{
        window.BitBtn2, window.ListBox1, window.TrackBar1, window.play,      window.pause,
        window.stop,    window.Prev,     window.next,      window.TrackBar2, window.povt,
        window.rand,    window.BitBtn3,  window.BitBtn4,   window.BitBtn1,   window.BitBtn5};
    QWidget *widget = window.BitBtn2;
    for (qsizetype i = 1; i < expected.size(); ++i) {
        widget = widget->nextInFocusChain();
        // The chain also runs through labels, containers and inner widgets, so those that take no
        // focus or are not in the list are passed over.
        while (widget->focusPolicy() == Qt::NoFocus || !expected.contains(widget))
            widget = widget->nextInFocusChain();
        // Comparing names makes a failure readable: with play and pause swapped, step 3 would
        // report "pause" where "play" was expected.
        QCOMPARE(widget->objectName(), expected[i]->objectName());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), window.BitBtn2);
    window.hide();
}

void TestMainWindow::spaceInListSaysProbel()
{
    // Drops messages left from before, so that the comparison below sees only what the key press
    // caused.
    m_fixture.dialogs.messages.clear();
    m_fixture.window->selectRow(-1);
    QTest::keyClick(m_fixture.window->ListBox1, Qt::Key_Space);
    QCOMPARE(m_fixture.dialogs.texts(), QStringList{"probel"});
    // Index 0 exists here, as the line above has found exactly one message.
    QCOMPARE(m_fixture.dialogs.messages[0].caption, QStringLiteral("Ostrel Player 2.0"));

    // Enter with nothing selected plays nothing.
    m_fixture.window->selectRow(-1);
    QTest::keyClick(m_fixture.window->ListBox1, Qt::Key_Return);
    // The count covers the shared device's whole life, not just this key press.
    QCOMPARE(m_fixture.device->openCount(), 0);
}

void TestMainWindow::contextMenuOnAnEmptyList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("listOffered");
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("two entries") << QByteArray("/m/a.mp3\n/m/b.mp3\n") << true;
}

// Saving the list and finding moved files are offered only where there is a list.
void TestMainWindow::contextMenuOnAnEmptyList()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, listOffered);
    WindowFixture fixture(content);
    TForm1 &window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The call has to return with the menu still open, or the checks below could not run.
    window.ListBox1ContextPopup(QPoint(10, 10));
    QVERIFY(window.PopupMenu1->isVisible());
    // Adding a playlist is offered in both cases, as it needs no entries.
    QVERIFY(window.AddPlaylistItem->isEnabled());
    QCOMPARE(window.SavePlaylistItem->isEnabled(), listOffered);
    QCOMPARE(window.FindMovedItem->isEnabled(), listOffered);
    // An open popup takes the application's input, so it is closed before the fixture goes.
    window.PopupMenu1->hide();
}

// Creates the QApplication before the test object, which the window in m_fixture needs.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
