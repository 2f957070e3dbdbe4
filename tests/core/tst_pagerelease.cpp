// A large buffer about to be freed gives its whole pages back ahead of the
// free; the bytes outside them, and small buffers, are left as they were.
#include "core/pagerelease.h"

#include <algorithm>
#include <cstdint>
#include <QTest>
#include <unistd.h>
#include <vector>

// Fills a vector with ones, passes a stretch of it to ReleasePagesGradually and counts the bytes
// that then read as zero. Since the fill holds no zero, each one counted is a byte that was given
// back. The data rows vary the length and the start within a page, and the last row expects no
// change.
class TestPageRelease : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholePagesInsideGoBack_data();
    void wholePagesInsideGoBack();
};

void TestPageRelease::wholePagesInsideGoBack_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<bool>("released");
    QTest::newRow("32 MiB from a page boundary") << qsizetype(32 << 20) << qsizetype(0) << true;
    QTest::newRow("32 MiB starting inside a page") << qsizetype(32 << 20) << qsizetype(100) << true;
    QTest::newRow("an odd length") << qsizetype((20 << 20) + 12345) << qsizetype(7) << true;
    QTest::newRow("8 MiB, left for the free") << qsizetype(8 << 20) << qsizetype(0) << false;
}

void TestPageRelease::wholePagesInsideGoBack()
{
    QFETCH(qsizetype, bytes);
    QFETCH(qsizetype, offset);
    QFETCH(bool, released);
    const qsizetype page = ::sysconf(_SC_PAGESIZE);
    // The buffer begins `offset` bytes after a page boundary.
    std::vector<char> storage(size_t(bytes + 2 * page), 1);
    const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
    // With 4096-byte pages and a base 16 bytes into one, this adds 4080 and then the offset. An
    // aligned base moves by a whole page, which is why the storage has two spare pages.
    char *const data = storage.data() + (page - qsizetype(base % std::uintptr_t(page))) + offset;

    ReleasePagesGradually(data, size_t(bytes));

    const qsizetype head = offset == 0 ? 0 : page - offset;
    // For the odd length at offset 7, the head is 4089 bytes and the tail 64, leaving 5122 whole
    // pages.
    const qsizetype tail = (offset + bytes) % page;
    const qsizetype zeros = qsizetype(std::count(data, data + bytes, 0));
    QCOMPARE(zeros, released ? bytes - head - tail : 0);
    QVERIFY(std::all_of(data, data + head, [](char c) { return c == 1; }));
    QVERIFY(std::all_of(data + bytes - tail, data + bytes, [](char c) { return c == 1; }));
    QVERIFY(std::all_of(storage.data(), data, [](char c) { return c == 1; }));
    QVERIFY(
        std::all_of(data + bytes, storage.data() + storage.size(), [](char c) { return c == 1; }));
}

QTEST_GUILESS_MAIN(TestPageRelease)
#include "tst_pagerelease.moc"
