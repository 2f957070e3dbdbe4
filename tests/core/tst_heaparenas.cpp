// The heap's arenas stay capped however many threads allocate.
#include "core/heaparenas.h"
#include "core/ownedthread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <QTest>
#include <vector>

namespace {

// The arenas the C library has made so far, as malloc_info(3) lists them.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = ::open_memstream(&text, &size);
    if (!stream)
        return -1;
    const bool written = ::malloc_info(0, stream) == 0;
    std::fclose(stream);
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return written ? int(QByteArray(text, qsizetype(size)).count("<heap nr=")) : -1;
}

} // namespace

class TestHeapArenas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manyAllocatingThreadsShareTwoArenas();
};

void TestHeapArenas::manyAllocatingThreadsShareTwoArenas()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer's allocator has no arenas");
#endif
    QVERIFY(LimitHeapArenas());
    // Sixteen threads at once, each allocating while the others still run
    // (each keeps its block until all have one), as streaming threads do.
    constexpr int kThreads = 16;
    std::atomic<int> allocated = 0;
    {
        std::vector<OwnedThread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&allocated] {
                const std::unique_ptr<char[]> block(new char[64 * 1024]);
                block[0] = 1;
                ++allocated;
                while (allocated < kThreads)
                    std::this_thread::yield();
            });
        }
    }
    QCOMPARE(allocated.load(), kThreads);
    const int arenas = arenaCount();
    QVERIFY2(arenas >= 1 && arenas <= 2, qPrintable(QString::number(arenas)));
}

QTEST_APPLESS_MAIN(TestHeapArenas)
#include "tst_heaparenas.moc"
