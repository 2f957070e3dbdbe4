// Offsets held in two bytes each read back exactly as they were put in: near
// ones, ones that jump further than 16 bits reach within a block, ones past
// 4 GiB, and after the last ones are taken off again.
#include "core/offsetlist.h"

#include <cstdint>
#include <QTest>
#include <vector>

using Offsets = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Offsets)

namespace {

// `count` offsets from `start`, `step` apart.
Offsets evenly(std::int64_t start, std::int64_t step, int count)
{
    Offsets offsets;
    for (int i = 0; i < count; ++i)
        offsets.push_back(start + step * i);
    return offsets;
}

Offsets joined(std::initializer_list<Offsets> parts)
{
    Offsets all;
    for (const Offsets &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

OffsetList listOf(const Offsets &offsets)
{
    OffsetList list;
    for (const std::int64_t offset : offsets)
        list.push_back(offset);
    return list;
}

} // namespace

class TestOffsetList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsBackWhatWasPut_data();
    void readsBackWhatWasPut();
    void takesTheLastOffAgain_data() { readsBackWhatWasPut_data(); }
    void takesTheLastOffAgain();
    void findsTheFirstAbove();
};

void TestOffsetList::readsBackWhatWasPut_data()
{
    QTest::addColumn<Offsets>("offsets");
    QTest::newRow("lines of 80 bytes over many blocks") << evenly(0, 80, 1000);
    // A third of these is one past a block's start.
    QTest::newRow("195 lines of 80 bytes") << evenly(0, 80, 195);
    QTest::newRow("equal offsets (empty names)") << Offsets{0, 0, 0, 5, 5, 9, 9, 9};
    QTest::newRow("a jump of 70,000 inside a block")
        << joined({evenly(0, 10, 20), evenly(70200, 10, 100)});
    QTest::newRow("a block of exactly 65,535") << joined({Offsets{0}, evenly(65535, 0, 63)});
    QTest::newRow("a block of 65,536") << joined({Offsets{0}, evenly(65536, 0, 63)});
    QTest::newRow("wide blocks between near ones")
        << joined({evenly(0, 3, 130), evenly(400000, 50000, 130), evenly(7000000, 1, 200)});
    QTest::newRow("past 4 GiB") << joined({evenly(4294967000, 100, 70), evenly(9000000000, 7, 70)});
}

void TestOffsetList::readsBackWhatWasPut()
{
    QFETCH(Offsets, offsets);
    const OffsetList list = listOf(offsets);
    QCOMPARE(list.size(), std::ptrdiff_t(offsets.size()));
    QCOMPARE(list.back(), offsets.back());
    for (size_t i = 0; i < offsets.size(); ++i)
        QCOMPARE(list[std::ptrdiff_t(i)], offsets[i]);
}

void TestOffsetList::takesTheLastOffAgain()
{
    QFETCH(Offsets, offsets);
    OffsetList list = listOf(offsets);
    const size_t kept = offsets.size() / 3;
    while (size_t(list.size()) > kept)
        list.pop_back();
    // What follows is put in after a jump, so that the block it lands in may widen.
    Offsets expected(offsets.begin(), offsets.begin() + std::ptrdiff_t(kept));
    const std::int64_t from = kept > 0 ? expected.back() : 0;
    for (const std::int64_t offset :
         joined({evenly(from + 1, 2, 40), evenly(from + 90000, 1, 40)})) {
        list.push_back(offset);
        expected.push_back(offset);
    }
    QCOMPARE(list.size(), std::ptrdiff_t(expected.size()));
    QCOMPARE(list.back(), expected.back());
    for (size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(list[std::ptrdiff_t(i)], expected[i]);
}

void TestOffsetList::findsTheFirstAbove()
{
    const OffsetList list = listOf(joined({Offsets{0, 0, 5, 5, 5, 9}, evenly(80000, 1, 100)}));
    QCOMPARE(list.upperBound(-1), 0);
    QCOMPARE(list.upperBound(0), 2);
    QCOMPARE(list.upperBound(4), 2);
    QCOMPARE(list.upperBound(5), 5);
    QCOMPARE(list.upperBound(9), 6);
    QCOMPARE(list.upperBound(80050), 57);
    QCOMPARE(list.upperBound(80099), 106);
}

QTEST_APPLESS_MAIN(TestOffsetList)
#include "tst_offsetlist.moc"
