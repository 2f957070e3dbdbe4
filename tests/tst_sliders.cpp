// The mouse on the two sliders: a click on the position slider's groove seeks
// there as a drag would, a wheel notch on the volume moves it 50 of 1000.
#include "windowfixture.h"

#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Qt counts the wheel in eighths of a degree, and a usual notch of 15 degrees is 120. sendEvent
// delivers at once, so the slider's value can be read right after the call.
void turnWheel(QWidget *widget, int eighthsOfADegree)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, eighthsOfADegree),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestSliders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void volumeWheel_data();
    void volumeWheel();
    void grooveClickSeeks();
    void handleClickDoesNotJump();

private:
    // A shown window playing its first entry, 180 s long, at 5 s.
    static void startPlaying(WindowFixture &fixture);
};

// The volume starts at 500. Two notches down give 500 - 2 * 50 = 400. Three half notches make 180,
// which is one whole notch and a rest of 60 that moves nothing yet, hence 550. Ten notches reach
// 1000, and one more stays there.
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
    // The wheel's step of 50 is separate from the page step, which must keep its own value.
    QCOMPARE(slider->pageStep(), 250);
}

void TestSliders::startPlaying(WindowFixture &fixture)
{
    TForm1 &window = *fixture.window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the window was not exposed");
    // The double-click handler acts on the selected row, so the row is selected first.
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->defaultLength = 180000;
    fixture.device->setReportedPosition(5000);
    // Called by hand instead of waiting for the timer. It brings the length and position set just
    // above to the slider, so they must be set before it.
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

    // Three quarters of 180000 is 135000; the check below allows 10000 either way.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, 11));
    // Three quarters along the groove, give or take the thumb's width.
    QVERIFY2(slider->value() > 125000 && slider->value() < 145000,
             qPrintable(QString::number(slider->value())));
    // The seek is still waiting: Timer2 will carry it out, and Timer1, whose handler sets the
    // slider from the device, is stopped meanwhile.
    QVERIFY(window.Timer2->isActive());
    QVERIFY(!window.Timer1->isActive());
    const int chosen = slider->value();
    // Running the handler directly carries out the seek, and the device must land exactly on the
    // value the slider showed.
    window.Timer2Timer();
    QCOMPARE(fixture.device->position(), chosen);
}

void TestSliders::handleClickDoesNotJump()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    startPlaying(fixture);
    TForm1 &window = *fixture.window;
    QSlider *slider = window.TrackBar2;
    // Half of 180000, so the handle sits in the middle, where the click below lands on it and not
    // on the groove.
    slider->setValue(90000);
    QVERIFY(window.Timer2->isActive()); // moved by hand: a seek waits
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 11));
    QVERIFY2(std::abs(slider->value() - 90000) < 1000,
             qPrintable(QString::number(slider->value())));
}

QTEST_MAIN(TestSliders)
#include "tst_sliders.moc"
