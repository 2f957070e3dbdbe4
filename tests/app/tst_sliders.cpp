// The mouse and the keyboard on the two sliders: a click on the position
// slider's groove, an arrow (5 s) or a page key (30 s) seeks there as a drag
// would; a wheel notch or an arrow on the volume moves it 50 of 1000, a page
// key 250. A screen reader gets both values in words, and hears the position
// only when the user moves it.
#include "accessibilityswitch.h"
#include "app/statusannouncement.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

void turnWheel(QWidget *widget, int eighthsOfADegree)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, eighthsOfADegree),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// Value changes a screen reader was sent, by the slider's object name.
QStringList valueEvents;

void recordValueEvent(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::ValueChanged && event->object())
        valueEvents << event->object()->objectName();
}

} // namespace

class TestSliders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void volumeWheel_data();
    void volumeWheel();
    void grooveClickSeeks();
    void handleClickDoesNotJump();
    void keySteps_data();
    void keySteps();
    void keySeekWaitsAsADragDoes();
    void keyNearTheStartDoesNotSeek();
    void valuesInWords_data();
    void valuesInWords();
    void followingIsNotAnnounced();

private:
    // A shown window playing its first entry, 180 s long, at 5 s.
    static void startPlaying(WindowFixture &fixture);
};

void TestSliders::volumeWheel_data()
{
    QTest::addColumn<QList<int>>("turns");
    QTest::addColumn<int>("volume");
    QTest::newRow("one notch up") << QList<int>{120} << 550;
    QTest::newRow("two notches down") << QList<int>{-120, -120} << 400;
    QTest::newRow("half notches add up") << QList<int>{60, 60, 60} << 550;
    QTest::newRow("stops at full") << QList<int>{1200, 120} << 1000;
}

void TestSliders::volumeWheel()
{
    QFETCH(QList<int>, turns);
    QFETCH(int, volume);
    WindowFixture fixture(WindowFixture::numberedPlaylist(1));
    QSlider *slider = fixture.window->TrackBar1;
    QCOMPARE(slider->value(), 500);
    for (const int turn : turns)
        turnWheel(slider, turn);
    QCOMPARE(slider->value(), volume);
    QCOMPARE(slider->pageStep(), 250);
}

void TestSliders::startPlaying(WindowFixture &fixture)
{
    TForm1 &window = *fixture.window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the window was not exposed");
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->defaultLength = 180000;
    fixture.device->setReportedPosition(5000);
    window.Timer1Timer();
}

void TestSliders::grooveClickSeeks()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    QSlider *slider = window.TrackBar2;
    QCOMPARE(slider->maximum(), 180000);
    QCOMPARE(slider->value(), 5000);

    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, 11));
    // Three quarters along the groove, give or take the thumb's width.
    QVERIFY2(slider->value() > 125000 && slider->value() < 145000,
             qPrintable(QString::number(slider->value())));
    QVERIFY(window.Timer2->isActive());
    QVERIFY(!window.Timer1->isActive());
    const int chosen = slider->value();
    window.Timer2Timer();
    QCOMPARE(fixture.device->position(), chosen);
}

void TestSliders::handleClickDoesNotJump()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    QSlider *slider = window.TrackBar2;
    slider->setValue(90000);
    QVERIFY(window.Timer2->isActive()); // moved by hand: a seek waits
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 11));
    QVERIFY2(std::abs(slider->value() - 90000) < 1000,
             qPrintable(QString::number(slider->value())));
}

void TestSliders::keySteps_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // The volume starts at 500 of 1000, the position at 5 s of 180 s.
    QTest::newRow("volume right") << "TrackBar1" << int(Qt::Key_Right) << 550;
    QTest::newRow("volume left") << "TrackBar1" << int(Qt::Key_Left) << 450;
    QTest::newRow("volume page up") << "TrackBar1" << int(Qt::Key_PageUp) << 750;
    QTest::newRow("volume page down") << "TrackBar1" << int(Qt::Key_PageDown) << 250;
    QTest::newRow("position right") << "TrackBar2" << int(Qt::Key_Right) << 10000;
    QTest::newRow("position left") << "TrackBar2" << int(Qt::Key_Left) << 0;
    QTest::newRow("position page up") << "TrackBar2" << int(Qt::Key_PageUp) << 35000;
    QTest::newRow("position page down") << "TrackBar2" << int(Qt::Key_PageDown) << 0;
    QTest::newRow("position end") << "TrackBar2" << int(Qt::Key_End) << 180000;
}

void TestSliders::keySteps()
{
    QFETCH(QString, slider);
    QFETCH(int, key);
    QFETCH(int, expected);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    auto *control = fixture.window->findChild<QSlider *>(slider);
    QVERIFY(control);
    QTest::keyClick(control, Qt::Key(key));
    QCOMPARE(control->value(), expected);
}

// Keys go the way a drag goes: the seek waits a second, keys pressed in it add
// up, and the position timer leaves the slider alone until then.
void TestSliders::keySeekWaitsAsADragDoes()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    QTest::keyClick(window.TrackBar2, Qt::Key_Right);
    QVERIFY(window.Timer2->isActive());
    QVERIFY(!window.Timer1->isActive());
    QVERIFY(!fixture.device->calls.contains("setPosition 10000"));
    QTest::keyClick(window.TrackBar2, Qt::Key_PageUp);
    QTest::keyClick(window.TrackBar2, Qt::Key_Right);
    window.Timer2Timer();
    QCOMPARE(fixture.device->position(), 45000);
    QVERIFY(window.Timer1->isActive());
}

// Within the first 1200 ms of a track a move starts no seek, from the keys as
// from the mouse; the next tick puts the thumb back where the device is.
void TestSliders::keyNearTheStartDoesNotSeek()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    fixture.device->setReportedPosition(1000);
    window.Timer1Timer();
    QTest::keyClick(window.TrackBar2, Qt::Key_Right);
    QCOMPARE(window.TrackBar2->value(), 6000);
    QVERIFY(!window.Timer2->isActive());
    window.Timer1Timer();
    QCOMPARE(window.TrackBar2->value(), 1000);
}

void TestSliders::valuesInWords_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("readerValue");
    QTest::addColumn<int>("readerMaximum");
    QTest::newRow("volume at start") << "TrackBar1" << 500 << "гучність 50 %" << 50 << 100;
    QTest::newRow("volume full") << "TrackBar1" << 1000 << "гучність 100 %" << 100 << 100;
    QTest::newRow("volume off") << "TrackBar1" << 0 << "гучність 0 %" << 0 << 100;
    QTest::newRow("position") << "TrackBar2" << 67400 << "01:07 з 03:10" << 67 << 190;
    QTest::newRow("position at 0") << "TrackBar2" << 0 << "00:00 з 03:10" << 0 << 190;
    QTest::newRow("position rounded") << "TrackBar2" << 67763 << "01:08 з 03:10" << 68 << 190;
}

void TestSliders::valuesInWords()
{
    QFETCH(QString, slider);
    QFETCH(int, value);
    QFETCH(QString, words);
    QFETCH(int, readerValue);
    QFETCH(int, readerMaximum);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    fixture.window->TrackBar2->setMaximum(190000);
    auto *control = fixture.window->findChild<QSlider *>(slider);
    control->setValue(value);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Slider);
    QCOMPARE(reader->text(QAccessible::Description), words);
    QVERIFY(reader->valueInterface());
    QCOMPARE(reader->valueInterface()->currentValue().toInt(), readerValue);
    QCOMPARE(reader->valueInterface()->maximumValue().toInt(), readerMaximum);
    const QStringList actions = reader->actionInterface()->actionNames();
    QVERIFY(actions.contains(QAccessibleActionInterface::increaseAction()));
}

// A second of playback moves the thumb without a word to a reader; a key moves
// it with the new value announced in words, and no change of value that a
// reader would speak as a bare number first.
void TestSliders::followingIsNotAnnounced()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    setAccessibilityActive(true);
    QAccessible::installUpdateHandler(recordValueEvent);
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        setAccessibilityActive(false);
        valueEvents.clear();
    });
    window.TrackBar2->setFocus();
    for (const int at : {6000, 7000, 8000}) {
        fixture.device->setReportedPosition(at);
        window.Timer1Timer();
        QCOMPARE(window.TrackBar2->value(), at);
    }
    QCOMPARE(valueEvents, QStringList());
    auto *announcement = window.findChild<StatusAnnouncement *>();
    QVERIFY(announcement);
    QTest::keyClick(window.TrackBar2, Qt::Key_Right);
    QCOMPARE(valueEvents, QStringList());
    QCOMPARE(announcement->text(), QStringLiteral("00:13 з 03:00"));
    window.TrackBar1->setFocus();
    QTest::keyClick(window.TrackBar1, Qt::Key_Left);
    QCOMPARE(announcement->text(), QStringLiteral("гучність 45 %"));
    turnWheel(window.TrackBar1, 120);
    QCOMPARE(announcement->text(), QStringLiteral("гучність 50 %"));
    QCOMPARE(valueEvents, QStringList());
}

QTEST_MAIN(TestSliders)
#include "tst_sliders.moc"
