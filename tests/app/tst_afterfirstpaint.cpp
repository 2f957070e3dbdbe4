// What the start leaves for after the window is on the screen runs once,
// after the window's first paint has been drawn, or by a bound when no paint
// comes.
#include "app/afterfirstpaint.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

// Counts its paints, and what the work saw of them when it ran.
class PaintedWindow : public QWidget {
public:
    int paints = 0;
    int runs = 0;
    int paintsSeenByWork = -1;

    std::function<void()> work()
    {
        return [this] {
            ++runs;
            paintsSeenByWork = paints;
        };
    }

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsOnceAfterTheFirstPaint();
    void runsByTheBoundWithoutAPaint();
};

void TestAfterFirstPaint::runsOnceAfterTheFirstPaint()
{
    PaintedWindow window;
    window.resize(200, 100);
    new AfterFirstPaint(window, window.work(), 60s);
    // Before the window shows, however long the loop runs, nothing.
    QTest::qWait(100);
    QCOMPARE(window.runs, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.runs, 1);
    QCOMPARE(window.paintsSeenByWork, 1);
    window.repaint();
    window.hide();
    window.show();
    QTest::qWait(100);
    QCOMPARE(window.runs, 1);
}

void TestAfterFirstPaint::runsByTheBoundWithoutAPaint()
{
    PaintedWindow window;
    new AfterFirstPaint(window, window.work(), 50ms);
    QTRY_COMPARE(window.runs, 1);
    QCOMPARE(window.paintsSeenByWork, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    QCOMPARE(window.runs, 1);
}

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
