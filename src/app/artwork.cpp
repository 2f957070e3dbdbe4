/*
 * Draws the player's button images and its application icon in code, with no image files and no
 * fonts. Each button function hands a paint lambda to paintButtonImage, which supplies a
 * transparent canvas and an antialiasing painter and turns the result into a pixmap. Simple
 * symbols go through paintGlyph, while the curved ones set their own thinner pen and gradient. The
 * icon is separate: iconImage scales its shapes from the requested size and returns a QImage, and
 * appIcon collects several sizes. The pixmap functions need a running QGuiApplication; iconImage
 * does not.
 */
#include "app/artwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

namespace {

// Blues shared by all button images: a light top fading to a deep bottom,
// edged with a darker navy.
const QColor LightBlue(120, 182, 255);
const QColor MidBlue(38, 110, 230);
const QColor DeepBlue(14, 62, 170);
const QColor EdgeBlue(8, 40, 120);

// The gradient is fixed in painter coordinates, not relative to the shape filled. Callers
// therefore pass the area that the whole sweep should cover; beyond it the end colours continue.
QLinearGradient blueGradient(const QRectF &area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0.0, LightBlue);
    gradient.setColorAt(0.45, MidBlue);
    gradient.setColorAt(1.0, DeepBlue);
    return gradient;
}

// Fills the shape with the blue gradient and edges it with a one-pixel line.
// Shapes are laid out on half-pixel coordinates so straight edges stay sharp.
void paintGlyph(QPainter &painter, const QPainterPath &shape)
{
    // The miter join keeps the corners of triangles and bars pointed.
    painter.setPen(QPen(EdgeBlue, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(blueGradient(shape.boundingRect()));
    painter.drawPath(shape);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // addPolygon leaves the outline open. Without closing it, the pen would leave out the edge
    // from the last point back to the first.
    path.closeSubpath();
    return path;
}

template <typename Paint> QPixmap paintButtonImage(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted, so no painter is active
        // on it by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    return QPixmap::fromImage(image);
}

// Point on a circle; angles in degrees, counter-clockwise on screen from 3 o'clock.
QPointF onCircle(QPointF centre, qreal radius, qreal degrees)
{
    const qreal a = degrees * std::numbers::pi / 180.0;
    // Screen y grows downwards, hence the minus: 90 degrees gives the point straight above the
    // centre.
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

// 5 x 7 pixel digits with two-pixel strokes: crisp at this size and
// independent of the fonts installed.
constexpr std::array<const char *, 7> DigitOne{".##..", "###..", ".##..", ".##..",
                                               ".##..", ".##..", "####."};
constexpr std::array<const char *, 7> DigitTwo{".###.", "##.##", "...##", "..##.",
                                               ".##..", "##...", "#####"};
constexpr std::array<const char *, 7> DigitThree{"####.", "...##", "...##", ".###.",
                                                 "...##", "...##", "####."};

// Paints one filled unit square per '#'. The gradient spans the whole digit, so the squares
// together show one sweep instead of repeating it in each row. Every row string must hold at least
// five characters.
void paintDigit(QPainter &painter, const std::array<const char *, 7> &rows, int left, int top)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(blueGradient(QRectF(left, top, 5, 7)));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) {
            if (rows[y][x] == '#')
                painter.drawRect(QRectF(left + x, top + y, 1, 1));
        }
    }
}

} // namespace

namespace Artwork {

QPixmap play()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        paintGlyph(painter, polygonPath({{9.5, 5.5}, {20.5, 12.5}, {9.5, 19.5}}));
    });
}

QPixmap pause()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        // Both bars are in one path, so they share one bounding box and one gradient.
        QPainterPath bars;
        bars.addRect(QRectF(8.5, 5.5, 3, 14));
        bars.addRect(QRectF(15.5, 5.5, 3, 14));
        paintGlyph(painter, bars);
    });
}

QPixmap stop()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        QPainterPath square;
        square.addRoundedRect(QRectF(7.5, 6.5, 12, 12), 1.5, 1.5);
        paintGlyph(painter, square);
    });
}

QPixmap previous()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        // The tip of the right head touches the base of the left one at (13.5, 12.5). They meet
        // without overlapping, so the path's odd-even fill leaves no hole.
        QPainterPath heads = polygonPath({{13.5, 6.5}, {13.5, 18.5}, {6.5, 12.5}});
        heads.addPath(polygonPath({{20.5, 6.5}, {20.5, 18.5}, {13.5, 12.5}}));
        paintGlyph(painter, heads);
    });
}

QPixmap next()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        // The mirror image of previous() about x = 13.5; a change to one shape needs the same
        // change in the other.
        QPainterPath heads = polygonPath({{6.5, 6.5}, {6.5, 18.5}, {13.5, 12.5}});
        heads.addPath(polygonPath({{13.5, 6.5}, {13.5, 18.5}, {20.5, 12.5}}));
        paintGlyph(painter, heads);
    });
}

QPixmap repeat()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        const QPointF centre(13.5, 12.5);
        const qreal radius = 7.5;
        const QRectF circle(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        QPainterPathStroker stroker;
        stroker.setWidth(2.6);
        // Flat caps end the stroke exactly at the arc's angles; other caps would lengthen it into
        // the gaps between arrows.
        stroker.setCapStyle(Qt::FlatCap);

        QPainterPath arrows;
        for (int i = 0; i < 3; ++i) {
            // Each arrow runs clockwise from its tail to its head.
            const qreal tail = 100.0 + 120.0 * i;
            // Angles fall as the arrow runs clockwise. The first arrow goes from 100 to 22
            // degrees, and the next tail in its path is at 340, which is 42 degrees on. The head's
            // tip uses about 32 of these, leaving a gap of about 10.
            const qreal head = tail - 78.0;
            QPainterPath arc;
            // arcTo joins the current point to the arc with a line, so the path must first move to
            // the tail.
            arc.arcMoveTo(circle, tail);
            // A negative sweep is clockwise. The extra 4 degrees push the shaft under the head, so
            // no seam shows: the first arc sweeps -82 degrees and ends at 18.
            arc.arcTo(circle, tail, head - tail - 4.0);
            // Uniting the pieces leaves one outer outline. Merely added paths would show edges
            // inside the arrow, and holes where they overlap.
            arrows = arrows.united(stroker.createStroke(arc));

            // Both unit vectors include the flip of screen y. At 90 degrees, the top of the
            // circle, along is (1, 0), pointing right, and out is (0, -1), pointing up.
            const qreal a = head * std::numbers::pi / 180.0;
            const QPointF along(std::sin(a), std::cos(a)); // clockwise tangent
            const QPointF out(std::cos(a), -std::sin(a));  // away from the centre
            const QPointF base = onCircle(centre, radius, head);
            arrows = arrows.united(
                polygonPath({base + 3.4 * out, base + 4.6 * along, base - 3.4 * out}));
        }
        painter.setPen(QPen(EdgeBlue, 0.6));
        painter.setBrush(blueGradient(circle));
        painter.drawPath(arrows);
    });
}

QPixmap shuffle()
{
    return paintButtonImage(ButtonImageSize, [](QPainter &painter) {
        QPainterPath curve;
        curve.moveTo(6.0, 13.0);
        // The last control point lies straight above the end point, so the curve arrives heading
        // down, in line with the arrowhead. The head's base at y = 9.0 overlaps the shaft by half
        // a pixel.
        curve.cubicTo(6.5, 2.5, 20.5, 2.0, 20.5, 9.5);
        QPainterPathStroker stroker;
        stroker.setWidth(2.2);
        stroker.setCapStyle(Qt::FlatCap);
        QPainterPath arrow = stroker.createStroke(curve);
        arrow = arrow.united(polygonPath({{17.0, 9.0}, {24.0, 9.0}, {20.5, 13.5}}));
        painter.setPen(QPen(EdgeBlue, 0.6));
        painter.setBrush(blueGradient(QRectF(0, 3, 27, 11)));
        painter.drawPath(arrow);

        // The digits lie on whole pixels and need no smoothing. It is switched off only now
        // because the curve above needs it. At 5 pixels wide and 7 apart, the digits have gaps of
        // 2.
        painter.setRenderHint(QPainter::Antialiasing, false);
        paintDigit(painter, DigitOne, 4, 16);
        paintDigit(painter, DigitTwo, 11, 16);
        paintDigit(painter, DigitThree, 18, 16);
    });
}

QPixmap fileType()
{
    return paintButtonImage(FileTypeImageSize, [](QPainter &painter) {
        auto paintDisc = [&painter](QPointF centre, qreal radius, QColor light, QColor dark) {
            // The focal point sits up and to the left by 0.45 of the radius on each axis, about
            // 0.64 of it in all, so the highlight stays inside the disc.
            QRadialGradient shade(centre, radius, centre - QPointF(radius, radius) * 0.45);
            shade.setColorAt(0.0, light);
            shade.setColorAt(1.0, dark);
            painter.setPen(QPen(EdgeBlue, 1.0));
            painter.setBrush(shade);
            painter.drawEllipse(centre, radius, radius);
            painter.setBrush(QColor(200, 225, 255));
            painter.setPen(QPen(EdgeBlue, 0.8));
            painter.drawEllipse(centre, 1.4, 1.4);
        };
        const QPointF back(7.0, 7.0);
        const QPointF front(12.5, 11.5);
        const qreal radius = 5.8;
        paintDisc(back, radius, QColor(110, 160, 240), DeepBlue);
        // A thin clear gap sets the front disc off the one behind it.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode erases whatever the brush covers, so its colour is irrelevant, but there must
        // be a brush. The hole's radius is 6.8 and the front disc with half its pen reaches 6.3,
        // which leaves a gap of half a pixel.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(front, radius + 1.0, radius + 1.0);
        // Without this the front disc would erase pixels too.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintDisc(front, radius, QColor(160, 205, 255), MidBlue);
    });
}

// Paints filled discs from the largest to the smallest, each covering the middle of the one
// before, so the order matters: what stays visible of each is a ring. The size must be positive,
// since otherwise the image is null.
QImage iconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const qreal s = size;
    const QPointF centre(s / 2, s / 2);
    // Lengths are shares of the size: at 100 pixels the ring's radius is 47, the lens's 32 and the
    // bevel 3.5 wide.
    const qreal outer = s * 0.47;
    const qreal inner = s * 0.32;
    const qreal bevel = s * 0.035;

    // Silver ring: a brushed-metal sweep around the centre, with a dark rim.
    painter.setBrush(QColor(70, 74, 82));
    painter.drawEllipse(centre, outer, outer);
    QConicalGradient metal(centre, 60);
    // The first and last stops are the same white, so the sweep closes without a visible seam.
    metal.setColorAt(0.0, QColor(255, 255, 255));
    metal.setColorAt(0.15, QColor(190, 195, 202));
    metal.setColorAt(0.35, QColor(120, 126, 135));
    metal.setColorAt(0.5, QColor(235, 237, 240));
    metal.setColorAt(0.65, QColor(140, 146, 155));
    metal.setColorAt(0.85, QColor(205, 209, 214));
    metal.setColorAt(1.0, QColor(255, 255, 255));
    // The rim is one pixel up to size 48 and grows from there, to 2 at size 96, so it does not
    // vanish in small icons.
    const qreal rim = std::max(1.0, s / 48);
    painter.setBrush(metal);
    painter.drawEllipse(centre, outer - rim, outer - rim);

    // The ring's inner edge falls away into the lens: dark above, light below.
    QLinearGradient step(centre - QPointF(0, inner + bevel), centre + QPointF(0, inner + bevel));
    step.setColorAt(0.0, QColor(60, 62, 68));
    step.setColorAt(1.0, QColor(225, 228, 232));
    painter.setBrush(step);
    painter.drawEllipse(centre, inner + bevel, inner + bevel);

    // The lens glows from a hot core out to a deep red edge.
    QRadialGradient glow(centre, inner, centre + QPointF(0, inner * 0.1));
    glow.setColorAt(0.0, QColor(255, 236, 200));
    glow.setColorAt(0.18, QColor(255, 120, 70));
    glow.setColorAt(0.5, QColor(235, 30, 20));
    glow.setColorAt(0.85, QColor(150, 0, 0));
    glow.setColorAt(1.0, QColor(85, 0, 0));
    painter.setBrush(glow);
    painter.drawEllipse(centre, inner, inner);

    // A soft reflection on the upper left of the glass.
    const QRectF shine(centre.x() - inner * 0.72, centre.y() - inner * 0.8, inner * 0.95,
                       inner * 0.55);
    // Only the opacity changes, from 190 to 0, so the reflection fades into the lens with no lower
    // edge.
    QLinearGradient sheen(shine.topLeft(), shine.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 190));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(sheen);
    painter.drawEllipse(shine);

    painter.end();
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    // Each size is drawn afresh instead of scaled from one image, which keeps the one-pixel
    // minimum of the rim.
    for (const int size : IconSizes)
        icon.addPixmap(QPixmap::fromImage(iconImage(size)));
    return icon;
}

} // namespace Artwork
