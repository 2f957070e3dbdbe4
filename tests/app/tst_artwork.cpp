/*
 * Checks the pixmaps and the application icon from Artwork by size, transparency and rough colour
 * rather than against stored pictures. buttonImage_data() hands buttonImage() a paint function and
 * the expected size for each row, icon() walks through the sizes of the QIcon, and both tally
 * pixels with countPixels().
 */
#include "app/artwork.h"

#include <QtTest>

class TestArtwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttonImage_data();
    void buttonImage();
    void icon();
};

namespace {

struct PixelCounts {
    // Pixels with an alpha from 1 to 254 count as neither opaque nor transparent, so the two need
    // not add up to the image's area.
    int opaque = 0;
    int transparent = 0;
    int notBlue = 0; // opaque pixels whose blue is not their strongest channel
};

PixelCounts countPixels(const QImage &image)
{
    PixelCounts counts;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0)
                ++counts.transparent;
            if (qAlpha(pixel) == 255) {
                ++counts.opaque;
                // A tie passes: a grey pixel with three equal channels is not counted.
                if (qBlue(pixel) < qRed(pixel) || qBlue(pixel) < qGreen(pixel))
                    ++counts.notBlue;
            }
        }
    }
    return counts;
}

} // namespace

// Lets the function pointer type travel through a test data column; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(QPixmap (*)())

void TestArtwork::buttonImage_data()
{
    using Painter = QPixmap (*)();
    QTest::addColumn<Painter>("paint");
    QTest::addColumn<QSize>("size");

    QTest::newRow("play") << Painter(&Artwork::play) << QSize(27, 25);
    QTest::newRow("pause") << Painter(&Artwork::pause) << QSize(27, 25);
    QTest::newRow("stop") << Painter(&Artwork::stop) << QSize(27, 25);
    QTest::newRow("previous") << Painter(&Artwork::previous) << QSize(27, 25);
    QTest::newRow("next") << Painter(&Artwork::next) << QSize(27, 25);
    QTest::newRow("repeat") << Painter(&Artwork::repeat) << QSize(27, 25);
    QTest::newRow("shuffle") << Painter(&Artwork::shuffle) << QSize(27, 25);
    QTest::newRow("file type") << Painter(&Artwork::fileType) << QSize(20, 19);
}

void TestArtwork::buttonImage()
{
    using Painter = QPixmap (*)();
    QFETCH(Painter, paint);
    QFETCH(QSize, size);

    const QPixmap pixmap = paint();
    QCOMPARE(pixmap.size(), size);
    QVERIFY(pixmap.hasAlphaChannel());
    const PixelCounts counts = countPixels(pixmap.toImage());
    QVERIFY2(counts.opaque >= 20, qPrintable(QString::number(counts.opaque)));
    // At least a quarter is clear: 675 / 4 = 168 pixels for 27 x 25, 380 / 4 = 95 for 20 x 19.
    QVERIFY2(counts.transparent >= size.width() * size.height() / 4,
             qPrintable(QString::number(counts.transparent)));
    // The corners are background, left clear rather than painted white.
    const QImage image = pixmap.toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(0, size.height() - 1)), 0);
    QCOMPARE(counts.notBlue, 0);
}

void TestArtwork::icon()
{
    const QIcon icon = Artwork::appIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> available = icon.availableSizes();
    // With the eight different sizes looked for below, this count rules out any further size.
    QCOMPARE(available.size(), 8);
    for (const int side : {16, 24, 32, 48, 64, 72, 96, 128}) {
        const QSize size(side, side);
        QVERIFY2(available.contains(size), qPrintable(QString::number(side)));
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        const QRgb middle = image.pixel(side / 2, side / 2);
        QCOMPARE(qAlpha(middle), 255);
        // Green is not tested, so an orange middle passes as well as a red one.
        QVERIFY2(qRed(middle) > qBlue(middle) && qRed(middle) > 200,
                 qPrintable(QString::number(middle, 16)));
        const PixelCounts counts = countPixels(image);
        // More than half the square: at side 16, at least 129 of 256 pixels.
        QVERIFY(counts.opaque > side * side / 2);
        QVERIFY(counts.transparent > 0);
    }
}

// QPixmap needs a GUI application object, which this main creates before the tests run.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
