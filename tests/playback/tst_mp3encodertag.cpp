// Where ffmpeg's name stands in the encoder tag of an mp3's first frame, and
// where a frame count stands that the stream cannot hold.
#include "playback/mp3encodertag.h"

#include <QTest>

namespace {

// A first frame: its four header bytes, the side information (zeros), the
// marker with its flags and fields, then the encoder's tag.
QByteArray firstFrame(const QByteArray &header, int sideInfo, const QByteArray &marker,
                      uint32_t flags, const QByteArray &encoder)
{
    // The marker follows the side information directly, so it stands at 4 + sideInfo: 36 for 32
    // bytes, 21 for 17. The flags take the four bytes after it, highest byte first.
    QByteArray frame = header + QByteArray(sideInfo, '\0') + marker;
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += char((flags >> shift) & 0xff);
    // Each flag bit adds its own field, so the encoder's name moves with the flags. All four (15)
    // give 112 bytes and flags 3 give 8, which puts the name at 44 + 112 = 156 or 44 + 8 = 52 when
    // the side information is 32 bytes.
    const int fields =
        (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // Filled with ones rather than zeros, so a frame count that is not set by withFrameCount reads
    // as 0x01010101.
    frame += QByteArray(fields, '\x01');
    // The name, then the tag's fields up to the delay and padding.
    frame += encoder.leftJustified(9, '\0') + QByteArray(15, '\x02');
    // Only pads: a longer frame would keep its length.
    return frame.leftJustified(417, '\0');
}

// `frame` with its frame count (the first field after the flags, at `at`) set to `count`.
QByteArray withFrameCount(QByteArray frame, int at, uint32_t count)
{
    // Stored highest byte first, like the flags. The frame was passed by value, so one base frame
    // can serve many rows. All four bytes from `at` on must already exist.
    for (int i = 0; i < 4; ++i)
        frame[at + i] = char((count >> (24 - 8 * i)) & 0xff);
    return frame;
}

// The headers differ from the first one in a single byte: the fourth for mono, the second for
// MPEG-2 and for Layer II.
const QByteArray kMpeg1Stereo("\xff\xfb\x90\x64", 4);
const QByteArray kMpeg1Mono("\xff\xfb\x90\xc4", 4);
const QByteArray kMpeg2Stereo("\xff\xf3\x90\x64", 4);
const QByteArray kMpeg1LayerTwo("\xff\xfd\x90\x64", 4);

} // namespace

// Runs Mp3EncoderTag on frames built in memory, with no files involved. Both tests expect an
// offset from the start of the bytes given, not from the start of the frame, or -1 for no result.
class TestMp3EncoderTag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ffmpegNameAt_data();
    void ffmpegNameAt();
    void impossibleFrameCountAt_data();
    void impossibleFrameCountAt();
};

void TestMp3EncoderTag::ffmpegNameAt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("ffmpeg's codec, every field")
        << firstFrame(kMpeg1Stereo, 32, "Info", 15, "Lavc59.37") << 156;
    QTest::newRow("ffmpeg's muxer") << firstFrame(kMpeg1Stereo, 32, "Info", 15, "Lavf59.27") << 156;
    QTest::newRow("Xing, no seek table")
        << firstFrame(kMpeg1Stereo, 32, "Xing", 3, "Lavc59.37") << 52;
    // With 17 bytes of side information everything stands 15 bytes earlier than in stereo: 156 -
    // 15 = 141.
    QTest::newRow("mono") << firstFrame(kMpeg1Mono, 17, "Info", 15, "Lavc59.37") << 141;
    QTest::newRow("MPEG-2") << firstFrame(kMpeg2Stereo, 17, "Info", 15, "Lavc59.37") << 141;
    // The seven bytes before the frame count towards the offset: 156 + 7 = 163. The name is only
    // "Lavc" here, so it is found without a version after it.
    QTest::newRow("after leading bytes")
        << QByteArray(7, '\x11') + firstFrame(kMpeg1Stereo, 32, "Info", 15, "Lavc") << 163;
    QTest::newRow("LAME's own") << firstFrame(kMpeg1Stereo, 32, "Info", 15, "LAME3.100") << -1;
    QTest::newRow("another encoder") << firstFrame(kMpeg1Stereo, 32, "Info", 15, "GOGO") << -1;
    QTest::newRow("no marker") << firstFrame(kMpeg1Stereo, 32, "Nope", 15, "Lavc59.37") << -1;
    // A stereo header with the side information of a mono frame puts the marker at 21 instead of
    // 36, where it must not be accepted.
    QTest::newRow("marker out of place")
        << firstFrame(kMpeg1Stereo, 17, "Info", 15, "Lavc59.37") << -1;
    QTest::newRow("Layer II") << firstFrame(kMpeg1LayerTwo, 32, "Info", 15, "Lavc59.37") << -1;
    // The name at 156 to 164 is still whole, but the tag runs to 180, so a cut at 170 leaves it
    // incomplete.
    QTest::newRow("tag cut off") << firstFrame(kMpeg1Stereo, 32, "Info", 15, "Lavc59.37").left(170)
                                 << -1;
    QTest::newRow("marker cut off") << kMpeg1Stereo + QByteArray(32, '\0') + "Inf" << -1;
    QTest::newRow("no frame") << QByteArray(600, '\x11') << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestMp3EncoderTag::ffmpegNameAt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    const std::optional<size_t> at = Mp3EncoderTag::ffmpegNameAt(
        {reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())});
    // -1 can stand for no result because an offset is never negative.
    QCOMPARE(at ? int(*at) : -1, expected);
}

void TestMp3EncoderTag::impossibleFrameCountAt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qulonglong>("streamBytes");
    QTest::addColumn<int>("expected"); // -1: none
    // MPEG-1 stereo: the count at 44; its smallest frame is 96 bytes.
    const QByteArray info = firstFrame(kMpeg1Stereo, 32, "Info", 15, "LAME3.100");
    QTest::newRow("count -1") << withFrameCount(info, 44, 0xffffffff) << 48945ull << 44;
    // 116 frames of at least 96 bytes need 11136 bytes, well within the stream.
    QTest::newRow("count of a 3 s file") << withFrameCount(info, 44, 116) << 48945ull << -1;
    // The limit itself is allowed: 510 * 96 is exactly 48960, while 511 frames would need 49056.
    QTest::newRow("as many as the smallest frames fill")
        << withFrameCount(info, 44, 510) << 48960ull << -1;
    QTest::newRow("one more than those") << withFrameCount(info, 44, 511) << 48960ull << 44;
    QTest::newRow("Xing") << withFrameCount(firstFrame(kMpeg1Stereo, 32, "Xing", 3, "Lavc59.37"),
                                            44, 0xffffffff)
                          << 48945ull << 44;
    // The count is set before the bytes are put in front, so it is written at 44 and expected at
    // 51.
    QTest::newRow("after leading bytes")
        << QByteArray(7, '\x11') + withFrameCount(info, 44, 0xffffffff) << 48945ull << 51;
    // MPEG-2 stereo: the count at 29; its smallest frame is 24 bytes.
    const QByteArray mpeg2 = firstFrame(kMpeg2Stereo, 17, "Info", 15, "LAME3.100");
    // The same limit with the smaller frame: 2000 * 24 is 48000, and one more frame needs 48024.
    QTest::newRow("MPEG-2, as many as fit") << withFrameCount(mpeg2, 29, 2000) << 48000ull << -1;
    QTest::newRow("MPEG-2, one more") << withFrameCount(mpeg2, 29, 2001) << 48000ull << 29;
    QTest::newRow("mono") << withFrameCount(firstFrame(kMpeg1Mono, 17, "Info", 15, "LAME3.100"), 29,
                                            0xffffffff)
                          << 48945ull << 29;
    QTest::newRow("count 0") << withFrameCount(info, 44, 0) << 48945ull << -1;
    // Flags 14 leave out the frame count, so the bytes at 44 belong to the next field. Read as a
    // count they would be far too many for 100 bytes, and the row would fail.
    QTest::newRow("no count") << firstFrame(kMpeg1Stereo, 32, "Info", 14, "LAME3.100") << 100ull
                              << -1;
    // A stream size of 0 means there is nothing to measure against, so even the largest count is
    // not reported.
    QTest::newRow("size not known") << withFrameCount(info, 44, 0xffffffff) << 0ull << -1;
    QTest::newRow("no marker") << withFrameCount(firstFrame(kMpeg1Stereo, 32, "Nope", 15, "LAME"),
                                                 44, 0xffffffff)
                               << 48945ull << -1;
    // The count takes bytes 44 to 47, and only the first two of them are left.
    QTest::newRow("count cut off")
        << withFrameCount(info, 44, 0xffffffff).left(46) << 48945ull << -1;
    QTest::newRow("Layer II") << withFrameCount(firstFrame(kMpeg1LayerTwo, 32, "Info", 15, "LAME"),
                                                44, 0xffffffff)
                              << 48945ull << -1;
}

void TestMp3EncoderTag::impossibleFrameCountAt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qulonglong, streamBytes);
    QFETCH(int, expected);
    const std::optional<size_t> at = Mp3EncoderTag::impossibleFrameCountAt(
        {reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())}, streamBytes);
    QCOMPARE(at ? int(*at) : -1, expected);
}

QTEST_APPLESS_MAIN(TestMp3EncoderTag)
#include "tst_mp3encodertag.moc"
