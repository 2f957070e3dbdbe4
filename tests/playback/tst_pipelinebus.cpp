// The device's bus reader when a handler lets the pipeline, and its bus, go.
#include "playback/pipelinebus.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QTest>

// Runs a PipelineBus on bare GstBus objects, with no pipeline behind them, and checks what it does
// once its bus is gone or before it was given one. init() and cleanup() put a log handler around
// each test that counts GStreamer's criticals in m_criticals, so a call GStreamer rejects with a
// critical fails the test even when nothing crashes.
class TestPipelineBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pumpStopsWhenTheHandlerLetsTheBusGo();
    void waitingWithoutABusTakesItsTime();
    void flushWithoutABusDoesNothing();

private:
    static void countCritical(const gchar *, GLogLevelFlags, const gchar *, gpointer data)
    {
        ++*static_cast<int *>(data);
    }

    int m_criticals = 0;
    guint m_handlerId = 0;
};

namespace {

GstObjectPtr<GstBus> busWithMessages(int count)
{
    GstObjectPtr<GstBus> bus(gst_bus_new());
    // The bus takes ownership of each message posted, so nothing is unreferenced here; an
    // end-of-stream message may have a null source.
    for (int i = 0; i < count; ++i)
        gst_bus_post(bus.get(), gst_message_new_eos(nullptr));
    return bus;
}

} // namespace

void TestPipelineBus::initTestCase()
{
    gst_init(nullptr, nullptr);
}

void TestPipelineBus::init()
{
    m_criticals = 0;
    m_handlerId = g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, countCritical, &m_criticals);
}

void TestPipelineBus::cleanup()
{
    g_log_remove_handler("GStreamer", m_handlerId);
}

void TestPipelineBus::pumpStopsWhenTheHandlerLetsTheBusGo()
{
    int handled = 0;
    // The handler needs the bus it is itself an argument of, so it goes through a pointer, set
    // before pump() can call it.
    PipelineBus *self = nullptr;
    PipelineBus bus([&](GstMessage *) {
        ++handled;
        self->reset();
    });
    self = &bus;
    bus.reset(busWithMessages(3));
    bus.pump();
    // Three messages were waiting; the first call's reset() drops the bus, so the count is 1, not
    // 3.
    QCOMPARE(handled, 1);
    QCOMPARE(m_criticals, 0);
}

void TestPipelineBus::waitingWithoutABusTakesItsTime()
{
    PipelineBus bus([](GstMessage *) {});
    int asked = 0;
    QElapsedTimer waited;
    waited.start();
    // The condition holds on its third call, which must come before the 100 ms deadline.
    const bool done = bus.waitFor(std::chrono::steady_clock::now() + std::chrono::milliseconds(100),
                                  [&] { return ++asked == 3; });
    QVERIFY(done);
    // Asked between slices of the wait, not in a loop that spins.
    QVERIFY2(waited.elapsed() >= 30, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(m_criticals, 0);
}

void TestPipelineBus::flushWithoutABusDoesNothing()
{
    PipelineBus bus([](GstMessage *) {});
    bus.flush();
    bus.pump();
    QCOMPARE(m_criticals, 0);
}

QTEST_GUILESS_MAIN(TestPipelineBus)
#include "tst_pipelinebus.moc"
