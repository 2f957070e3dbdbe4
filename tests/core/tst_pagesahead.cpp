// A large buffer filled from its start has its pages made ready a little ahead
// of the writer, never far ahead, without a byte of it changed; what was made
// ready past the writer's end goes back when the writer is done.
#include "core/pagesahead.h"

#include <cstdint>
#include <QTest>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// A buffer of its own pages, none of them touched yet.
class Mapping {
public:
    explicit Mapping(std::size_t bytes)
        : m_bytes(bytes), m_data(static_cast<char *>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {}
    ~Mapping() { ::munmap(m_data, m_bytes); }
    char *data() const { return m_data; }

    // How many of the pages in [from, to) are in memory.
    std::size_t residentPages(std::size_t from, std::size_t to) const
    {
        const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((to - from) / page);
        if (::mincore(m_data + from, to - from, resident.data()) != 0)
            return std::size_t(-1);
        std::size_t count = 0;
        for (const unsigned char flag : resident)
            count += flag & 1;
        return count;
    }

private:
    std::size_t m_bytes;
    char *m_data;
};

} // namespace

class TestPagesAhead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsALeadAheadOfTheWriter();
    void finishGivesBackWhatWasNotWritten();
};

void TestPagesAhead::keepsALeadAheadOfTheWriter()
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    Mapping buffer(64 * kMiB);
    PagesAhead ahead(buffer.data(), 64 * kMiB, 4 * kMiB);
    QTRY_COMPARE(buffer.residentPages(0, 4 * kMiB), 4 * kMiB / page);
    QTest::qWait(50);
    QCOMPARE(buffer.residentPages(4 * kMiB, 64 * kMiB), std::size_t(0));

    // The writer's bytes stay as written while the pages after them are
    // made, also where its reports fall inside a page.
    for (const std::size_t written : {10 * kMiB + 123, 20 * kMiB + 4000, 30 * kMiB + 1}) {
        std::memset(buffer.data(), 'x', written);
        ahead.reached(written);
        const std::size_t nextPage = (written + page - 1) / page * page;
        QTRY_COMPARE(buffer.residentPages(nextPage, nextPage + 3 * kMiB), 3 * kMiB / page);
        QTest::qWait(50);
        QCOMPARE(buffer.residentPages(nextPage + 4 * kMiB, 64 * kMiB), std::size_t(0));
        for (std::size_t i = 0; i < written; i += page / 2)
            QCOMPARE(buffer.data()[i], 'x');
        QCOMPARE(buffer.data()[written], '\0');
    }
}

void TestPagesAhead::finishGivesBackWhatWasNotWritten()
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    Mapping buffer(64 * kMiB);
    PagesAhead ahead(buffer.data(), 64 * kMiB, 4 * kMiB);
    // The writer stops inside a page: that page keeps its bytes.
    const std::size_t written = 6 * kMiB + 100;
    std::memset(buffer.data(), 'y', written);
    ahead.reached(written);
    QTRY_COMPARE(buffer.residentPages(6 * kMiB, 10 * kMiB), 4 * kMiB / page);
    ahead.finish();
    QCOMPARE(buffer.residentPages(0, 6 * kMiB + page), 6 * kMiB / page + 1);
    QCOMPARE(buffer.residentPages(6 * kMiB + page, 64 * kMiB), std::size_t(0));
    QCOMPARE(buffer.data()[written - 1], 'y');
    QCOMPARE(buffer.data()[written], '\0');
}

QTEST_GUILESS_MAIN(TestPagesAhead)
#include "tst_pagesahead.moc"
