/*
 * Paints the icon set and a wait indicator into transparent square images with QPainter, and
 * writes the logo as SVG. paintIcon maps a name to a drawing function through a static table,
 * scales the painter from the IconSize grid to the requested size and lets that function draw. The
 * drawing functions build shapes from shared helpers: roundedPolygon, strokeOf and arrowArc make
 * outlines, fillShape gives each one a top-down gradient and a Line-wide rim, clearAround erases a
 * gap before an overlapping shape, and photo, badge and plug draw recurring parts. logoSvg reuses
 * the logo's cloud, photo and arrow geometry, so the SVG follows the painted logo.
 */
#include "iconpainter.h"

#include <QConicalGradient>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextStream>
#include <QtMath>

namespace {

// Every outline in the set has this width (128 px canvas), so the icons stay one family.
constexpr qreal Line = 4.0;
const QColor White(255, 255, 255);

// Degrees run counterclockwise from 3 o'clock, as in Qt's arc calls; y is negated because image y
// grows downward. For example, center (64,64), radius 10 and 90 degrees give (64,54).
QPointF onCircle(const QPointF &center, qreal radius, qreal deg)
{
    const qreal rad = qDegreesToRadians(deg);
    return center + QPointF(radius * qCos(rad), -radius * qSin(rad));
}

// The box of a circle: center (64,64) and radius 18 give the rect (46,46) to (82,82).
QRectF square(const QPointF &center, qreal radius)
{
    return QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
}

QString number(qreal value)
{
    // Rounds to two decimals, then prints with up to six significant digits: 12.3456 becomes
    // "12.35" and 64.0 becomes "64".
    return QString::number(qRound(value * 100) / 100.0, 'g', 6);
}

QString svgColor(const QColor &color)
{
    // Only #rrggbb is written and alpha is dropped, so translucent colours need a separate opacity
    // attribute.
    return color.name(QColor::HexRgb);
}

// Path data in SVG syntax; every closed subpath ends in Z, so strokes join round there too.
QString svgPathData(const QPainterPath &path)
{
    QStringList parts;
    QPointF start;
    QPointF last;
    bool open = false;
    // A Z is emitted only when the subpath came back to its start; stroked open lines stay open.
    const auto close = [&] {
        if (open && last == start)
            parts << QStringLiteral("Z");
        open = false;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            close();
            start = last = e;
            open = true;
            parts << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            last = e;
            parts << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
            break;
        // Qt stores a curve as this element (first control point) followed by two data elements
        // holding the second control point and the end point; quadTo curves are stored the same
        // way.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            last = end;
            parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                              number(end.y));
            // Skips the two data elements that were just consumed.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // Closes the last subpath, since no further MoveTo triggers it.
    close();
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Light comes from the top: each tone runs light -> base downwards, outlined in its dark line.
const IconPainter::Tone IconPainter::Blue{QColor("#74b8fa"), QColor("#2f7fdb"), QColor("#1a4c8c")};
const IconPainter::Tone IconPainter::Green{QColor("#7ddc8f"), QColor("#2fa653"), QColor("#1b6a35")};
const IconPainter::Tone IconPainter::Red{QColor("#fa7d72"), QColor("#d8352c"), QColor("#8c1d18")};
const IconPainter::Tone IconPainter::Amber{QColor("#ffd66e"), QColor("#f2a71f"), QColor("#9c620a")};
const IconPainter::Tone IconPainter::Metal{QColor("#c3ccd6"), QColor("#8693a1"), QColor("#47525e")};
const IconPainter::Tone IconPainter::Paper{QColor("#ffffff"), QColor("#e9edf1"), QColor("#56616d")};
const QColor IconPainter::SkyTop("#9fd6ff");
const QColor IconPainter::SkyBottom("#4fa6ee");
const QColor IconPainter::Sun("#ffcc33");
const QColor IconPainter::GrassTop("#6fd483");
const QColor IconPainter::GrassBottom("#2a9447");
// Translucent black; logoSvg writes its alpha as stroke-opacity because svgColor drops alpha.
const QColor IconPainter::PictureEdge(0, 0, 0, 50);

QStringList IconPainter::iconNames()
{
    // This order sets the order in the contact sheet and its strips; each name needs an entry in
    // paintIcon's table.
    return {"add_photos",    "open_album",   "save_album", "connect", "reload",
            "logo",          "opt",          "tree",       "preview", "delete",
            "rotate_left",   "rotate_right", "flip",       "help",    "connected",
            "not_connected", "ok",           "cancel"};
}

QImage IconPainter::paintIcon(const QString &name, int size)
{
    using Painter = void (*)(QPainter &);
    // Built once on first call. The rotate entries are captureless lambdas, which convert to the
    // plain function pointer and pass the direction argument.
    static const QHash<QString, Painter> painters{
        {"add_photos", &IconPainter::addPhotos},
        {"open_album", &IconPainter::openAlbum},
        {"save_album", &IconPainter::saveAlbum},
        {"connect", &IconPainter::connect},
        {"connected", &IconPainter::connected},
        {"not_connected", &IconPainter::notConnected},
        {"logo", &IconPainter::logo},
        {"tree", &IconPainter::tree},
        {"preview", &IconPainter::preview},
        {"opt", &IconPainter::options},
        {"help", &IconPainter::help},
        {"reload", &IconPainter::reload},
        {"delete", &IconPainter::remove},
        {"rotate_left", [](QPainter &p) { rotate(p, true); }},
        {"rotate_right", [](QPainter &p) { rotate(p, false); }},
        {"flip", &IconPainter::flip},
        {"cancel", &IconPainter::cancel},
        {"ok", &IconPainter::ok},
    };
    const Painter painter = painters.value(name);
    // An unknown name finds no entry, so value() returns a null pointer and the caller gets a null
    // image.
    if (!painter)
        return {};
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on the 128 px grid and scaled, so every size has the same proportions.
    p.scale(qreal(size) / IconSize, qreal(size) / IconSize);
    painter(p);
    return image;
}

QImage IconPainter::paintWaitFrame(int index)
{
    QImage image = canvas(FrameSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF center(FrameSize / 2.0, FrameSize / 2.0);
    const qreal radius = 11.0;
    const qreal width = 4.0;
    const QRectF ring = square(center, radius);

    // A faint full track keeps the indicator's size visible on any background.
    p.setPen(QPen(QColor(128, 140, 152, 60), width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);

    // The head turns clockwise by 360/16 degrees per frame; the tail fades out behind it.
    const qreal head = 90.0 - (index - 1) * 360.0 / FrameCount;
    const qreal tail = 260.0;
    // A conical gradient runs counterclockwise from the head, which is the side the tail trails
    // on. It stays solid for the first 12% of the turn and fades to clear at 260/360, about 72%.
    QConicalGradient gradient(center, head);
    const QColor solid("#3a8ae4");
    QColor clear = solid;
    clear.setAlpha(0);
    gradient.setColorAt(0.0, solid);
    gradient.setColorAt(0.12, solid);
    gradient.setColorAt(tail / 360.0, clear);
    gradient.setColorAt(1.0, clear);
    p.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::FlatCap));
    // drawArc takes sixteenths of a degree; the positive span draws the tail counterclockwise from
    // the head.
    p.drawArc(ring, qRound(head * 16), qRound(tail * 16));

    p.setPen(Qt::NoPen);
    p.setBrush(solid);
    // The flat cap leaves the arc end square, so this dot, whose diameter equals the pen width,
    // rounds off the head.
    p.drawEllipse(square(onCircle(center, radius, head), width / 2));
    return image;
}

QImage IconPainter::canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared to transparent before
    // drawing.
    image.fill(Qt::transparent);
    return image;
}

void IconPainter::fillShape(QPainter &p, const QPainterPath &path, const Tone &tone)
{
    const QRectF box = path.boundingRect();
    // The gradient spans the path's own box from top to bottom, so every shape gets the full
    // light-to-base range wherever it sits.
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0.0, tone.light);
    gradient.setColorAt(1.0, tone.base);
    p.setPen(QPen(tone.line, Line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(gradient);
    p.drawPath(path);
}

QPainterPath IconPainter::roundedPolygon(const QList<QPointF> &points, qreal radius)
{
    QPainterPath path;
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const QPointF v = points[i];
        const QPointF prev = points[(i + n - 1) % n];
        const QPointF next = points[(i + 1) % n];
        const QLineF toPrev(v, prev);
        const QLineF toNext(v, next);
        // The radius is capped at half the shorter adjacent edge, so the cut points of
        // neighbouring corners never cross. A 10-unit square asked for radius 7 gets r = 5, and
        // its cuts meet at the edge midpoints. Consecutive points must differ, because r is
        // divided by each edge length.
        const qreal r = qMin(radius, qMin(toPrev.length(), toNext.length()) / 2);
        const QPointF a = toPrev.pointAt(r / toPrev.length());
        const QPointF b = toNext.pointAt(r / toNext.length());
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        // The vertex becomes the control point of a quadratic curve from the cut on its incoming
        // edge to the cut on its outgoing edge.
        path.quadTo(v, b);
    }
    path.closeSubpath();
    return path;
}

// Turns a line into a fillable outline, so fillShape can give it a gradient and a rim;
// simplified() merges overlaps inside the stroke into one outline.
QPainterPath IconPainter::strokeOf(const QPainterPath &path, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath IconPainter::arrowArc(const QPointF &center, qreal radius, qreal startDeg,
                                   qreal spanDeg, qreal width)
{
    const qreal sign = spanDeg < 0 ? -1.0 : 1.0;
    const qreal headLength = width * 1.7;
    // headDeg is the angle whose arc length equals headLength. For reload, width 15 and radius 39
    // give headLength 25.5 and about 37.5 degrees.
    const qreal headDeg = qRadiansToDegrees(headLength / radius);
    const qreal bodyEnd = startDeg + spanDeg - sign * headDeg;

    QPainterPath body;
    body.arcMoveTo(square(center, radius), startDeg);
    // The body is swept 2 degrees past bodyEnd into the head, so the union overlaps with no seam.
    // For reload, start 105 and span -155 put the tip at -50, bodyEnd at about -12.5, and the
    // sweep at about -119.5 degrees.
    body.arcTo(square(center, radius), startDeg, bodyEnd - startDeg + sign * 2);

    // With width 15, halfBase is 21, so the head's base runs from radius 18 to 60.
    const qreal halfBase = width * 1.4;
    const QPointF tip = onCircle(center, radius, startDeg + spanDeg);
    const QPointF outer = onCircle(center, radius + halfBase, bodyEnd);
    const QPointF inner = onCircle(center, radius - halfBase, bodyEnd);
    const QPainterPath head = roundedPolygon({outer, tip, inner}, 3);
    return strokeOf(body, width).united(head).simplified();
}

void IconPainter::clearAround(QPainter &p, const QPainterPath &path, qreal gap)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Half of the pen width reaches gap + Line/2 beyond the path. The later rim covers Line/2 of
    // that, leaving gap clear: for a gap of 4 the pen is 12 wide, the clear area reaches 6 out,
    // and 4 of it stays empty. This must run before the shape itself is filled, or it would erase
    // that shape too.
    p.setPen(QPen(Qt::black, 2 * gap + Line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.restore();
}

IconPainter::PhotoShape IconPainter::photoShape(const QSizeF &size)
{
    PhotoShape shape;
    // The card is centred on the origin so that photo() can translate and rotate it about its
    // centre.
    const QRectF card(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    shape.card.addRoundedRect(card, 8, 8);

    // For the 64x48 logo photos, 9% of the width is 5.76, so the minimum of 7 applies and the
    // picture is 50x34.
    const qreal margin = qMax(7.0, card.width() * 0.09);
    const QRectF pic = card.adjusted(margin, margin, -margin, -margin);
    shape.picture.addRoundedRect(pic, 3, 3);

    const qreal w = pic.width();
    const qreal h = pic.height();
    shape.sun = square(QPointF(pic.right() - w * 0.27, pic.top() + h * 0.32), h * 0.16);

    shape.hills.moveTo(pic.bottomLeft());
    shape.hills.lineTo(pic.left(), pic.top() + h * 0.72);
    shape.hills.quadTo(pic.left() + w * 0.28, pic.top() + h * 0.28, pic.left() + w * 0.58,
                       pic.top() + h * 0.74);
    shape.hills.quadTo(pic.left() + w * 0.8, pic.top() + h * 0.5, pic.right() + 1,
                       pic.top() + h * 0.66);
    // The hills extend one unit past the picture's right and bottom edges, so after clipping to
    // the picture no sky shows along those edges.
    shape.hills.lineTo(pic.right() + 1, pic.bottom() + 1);
    shape.hills.closeSubpath();
    shape.grassFrom = QPointF(pic.left(), pic.top() + h * 0.4);
    shape.grassTo = QPointF(pic.left(), pic.bottom());
    return shape;
}

void IconPainter::photo(QPainter &p, const QRectF &rect, qreal angle)
{
    p.save();
    p.translate(rect.center());
    // Positive angles turn clockwise on screen, because image y grows downward.
    p.rotate(angle);
    const PhotoShape shape = photoShape(rect.size());
    fillShape(p, shape.card, Paper);

    const QRectF pic = shape.picture.boundingRect();
    QLinearGradient sky(pic.topLeft(), pic.bottomLeft());
    sky.setColorAt(0.0, SkyTop);
    sky.setColorAt(1.0, SkyBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(shape.picture);

    p.save();
    // The inner save keeps this clip to the sun and the hills; it is dropped before the edge is
    // stroked, so the stroke is not cut in half.
    p.setClipPath(shape.picture);
    p.setBrush(Sun);
    p.drawEllipse(shape.sun);
    QLinearGradient grass(shape.grassFrom, shape.grassTo);
    grass.setColorAt(0.0, GrassTop);
    grass.setColorAt(1.0, GrassBottom);
    p.setBrush(grass);
    p.drawPath(shape.hills);
    p.restore();

    p.setPen(QPen(PictureEdge, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape.picture);
    p.restore();
}

void IconPainter::photoStack(QPainter &p)
{
    // The back photo, tilted 9 degrees, is drawn first so the upright front photo covers it.
    photo(p, QRectF(26, 12, 90, 66), 9);
    photo(p, QRectF(6, 30, 92, 68));
}

void IconPainter::folder(QPainter &p, const QRectF &r)
{
    const qreal tab = r.height() * 0.2;
    QPainterPath back;
    back.addRoundedRect(QRectF(r.left(), r.top() + tab, r.width(), r.height() - tab), 6, 6);
    QPainterPath tabPath;
    tabPath.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, tab * 2), 5, 5);
    // The back and its tab are united into one outline, so no rim is drawn between them; the tone
    // reuses Amber's line colour.
    fillShape(p, back.united(tabPath), {QColor("#f6b843"), QColor("#d98f12"), Amber.line});

    QPainterPath front;
    // The front starts at 2.2 tab heights, so a strip of the back shows above it. A height of 40
    // gives a tab of 8, a 16-unit tab rectangle and a front starting 17.6 below the top.
    front.addRoundedRect(QRectF(r.left(), r.top() + tab * 2.2, r.width(), r.height() - tab * 2.2),
                         6, 6);
    fillShape(p, front, Amber);
}

void IconPainter::disc(QPainter &p, const QPointF &center, qreal radius, const Tone &tone)
{
    QPainterPath path;
    path.addEllipse(square(center, radius));
    fillShape(p, path, tone);
}

void IconPainter::glyph(QPainter &p, const QPointF &c, qreal s, Glyph g)
{
    p.save();
    p.setPen(QPen(White, s * 0.28, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.translate(c);
    p.scale(s, s);
    QPen pen = p.pen();
    // The width is set again after scaling because the pen scales with the painter: 0.28 in glyph
    // units is 0.28*s on the canvas, about 17.9 for s = 64.
    pen.setWidthF(0.28);
    p.setPen(pen);
    QPainterPath path;
    switch (g) {
    case Glyph::Plus:
        path.moveTo(-0.5, 0);
        path.lineTo(0.5, 0);
        path.moveTo(0, -0.5);
        path.lineTo(0, 0.5);
        break;
    case Glyph::Cross:
        path.moveTo(-0.38, -0.38);
        path.lineTo(0.38, 0.38);
        path.moveTo(0.38, -0.38);
        path.lineTo(-0.38, 0.38);
        break;
    case Glyph::Check:
        path.moveTo(-0.46, 0.02);
        path.lineTo(-0.14, 0.34);
        path.lineTo(0.46, -0.3);
        break;
    }
    p.drawPath(path);
    p.restore();
}

void IconPainter::badge(QPainter &p, const QPointF &center, qreal radius, const Tone &tone, Glyph g)
{
    QPainterPath circle;
    circle.addEllipse(square(center, radius));
    // A 4-unit gap is cleared around the badge first, so it stands apart from whatever lies
    // underneath.
    clearAround(p, circle, 4);
    disc(p, center, radius, tone);
    // Glyph coordinates span about plus or minus 0.5, so radius 26 gives a scale of 28.6 and a
    // plus sign reaching 14.3 from the centre.
    glyph(p, center, radius * 1.1, g);
}

// A plug and its socket along the falling diagonal; gap 0 means plugged in.
void IconPainter::plug(QPainter &p, qreal gap, const Tone &body, bool onDisc)
{
    const Tone cable{QColor("#7b8794"), QColor("#56616d"), QColor("#2f3740")};
    auto put = [&p, onDisc](const QPainterPath &path, const Tone &tone) {
        if (onDisc) {
            p.setPen(Qt::NoPen);
            p.setBrush(White);
            p.drawPath(path);
        } else {
            fillShape(p, path, tone);
        }
    };

    p.save();
    p.translate(64, 64);
    p.rotate(-45);
    if (onDisc)
        p.scale(0.7, 0.7);

    const qreal prong = 17;
    const qreal cableEnd = onDisc ? 64 : 72;
    // The pins run from plugFace to -gap/2 and the socket starts at +gap/2, so the space between
    // pin tips and socket is exactly gap; connect's 18 leaves 18 units.
    const qreal plugFace = -gap / 2 - prong;
    const qreal socketFace = gap / 2;

    QPainterPath leftCable;
    leftCable.moveTo(-cableEnd, 0);
    // Each cable stops 20 units inside its body, and the bodies are drawn after the cables and
    // pins, so they hide the cable ends and the pin bases.
    leftCable.lineTo(plugFace - 20, 0);
    put(strokeOf(leftCable, 14), cable);
    QPainterPath rightCable;
    rightCable.moveTo(socketFace + 20, 0);
    rightCable.lineTo(cableEnd, 0);
    put(strokeOf(rightCable, 14), cable);

    for (qreal y : {-16.0, 8.0}) {
        QPainterPath pin;
        pin.addRoundedRect(QRectF(plugFace - 4, y, prong + 4, 8), 2, 2);
        put(pin, Metal);
    }
    QPainterPath plugBody;
    plugBody.addRoundedRect(QRectF(plugFace - 40, -25, 40, 50), 10, 10);
    put(plugBody, body);
    QPainterPath socketBody;
    socketBody.addRoundedRect(QRectF(socketFace, -27, 42, 54), 10, 10);
    put(socketBody, body);
    p.restore();
}

void IconPainter::addPhotos(QPainter &p)
{
    photoStack(p);
    badge(p, QPointF(98, 98), 26, Green, Glyph::Plus);
}

void IconPainter::remove(QPainter &p)
{
    photoStack(p);
    badge(p, QPointF(98, 98), 26, Red, Glyph::Cross);
}

void IconPainter::openAlbum(QPainter &p)
{
    QPainterPath back;
    back.addRoundedRect(QRectF(8, 26, 100, 82), 8, 8);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(8, 16, 44, 24), 6, 6);
    fillShape(p, back.united(tab), {QColor("#f6b843"), QColor("#d98f12"), Amber.line});

    photo(p, QRectF(28, 22, 70, 52), -6);

    // The front flap is drawn after the photo, so the photo appears to sit inside the album.
    fillShape(p, roundedPolygon({{28, 54}, {124, 54}, {106, 108}, {6, 108}}, 7), Amber);
}

void IconPainter::saveAlbum(QPainter &p)
{
    // A pentagon whose top-right corner is cut between (100,10) and (118,28).
    fillShape(p, roundedPolygon({{10, 10}, {100, 10}, {118, 28}, {118, 118}, {10, 118}}, 10), Blue);
    QPainterPath shutter;
    shutter.addRoundedRect(QRectF(32, 10, 58, 38), 4, 4);
    fillShape(p, shutter, Metal);
    QPainterPath slot;
    slot.addRoundedRect(QRectF(70, 18, 11, 22), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Metal.line);
    p.drawPath(slot);
    photo(p, QRectF(24, 60, 80, 54));
}

void IconPainter::connect(QPainter &p)
{
    plug(p, 18, Blue, false);
}

void IconPainter::connected(QPainter &p)
{
    disc(p, QPointF(64, 64), 60, Green);
    plug(p, 0, Green, true);
}

void IconPainter::notConnected(QPainter &p)
{
    disc(p, QPointF(64, 64), 60, {QColor("#9ba6b2"), QColor("#646f7b"), QColor("#38414a")});
    plug(p, 34, Metal, true);
}

QPainterPath IconPainter::logoCloud()
{
    QPainterPath cloud;
    cloud.addEllipse(square(QPointF(50, 48), 20));
    cloud.addEllipse(square(QPointF(78, 36), 28));
    cloud.addEllipse(square(QPointF(102, 52), 18));
    cloud.addRoundedRect(QRectF(30, 44, 90, 26), 13, 13);
    // Without WindingFill the default odd-even rule would turn the overlaps into holes.
    // simplified() then merges the ellipses and the bar into one outline, so only the outer edge
    // gets a rim.
    cloud.setFillRule(Qt::WindingFill);
    return cloud.simplified();
}

QPainterPath IconPainter::logoArrow()
{
    return roundedPolygon(
        {{92, 46}, {116, 72}, {101, 72}, {101, 118}, {83, 118}, {83, 72}, {68, 72}}, 4);
}

QList<QPair<QRectF, qreal>> IconPainter::logoPhotos()
{
    // Rect and tilt pairs shared by logo() and logoSvg(), so both draw the same photos.
    return {{QRectF(8, 60, 64, 48), -10}, {QRectF(12, 70, 64, 48), 0}};
}

void IconPainter::logo(QPainter &p)
{
    fillShape(p, logoCloud(), Blue);
    for (const auto &[rect, angle] : logoPhotos())
        photo(p, rect, angle);
    const QPainterPath arrow = logoArrow();
    // Erases a gap of ArrowGap in the cloud and the photos before the arrow is filled over them.
    clearAround(p, arrow, ArrowGap);
    fillShape(p, arrow, Green);
}

void IconPainter::tree(QPainter &p)
{
    QPainterPath links;
    links.moveTo(28, 44);
    links.lineTo(28, 102);
    links.lineTo(60, 102);
    links.moveTo(28, 62);
    links.lineTo(60, 62);
    p.setPen(QPen(Metal.base, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The links are drawn before the folders, so the folders cover their ends.
    p.drawPath(links);

    folder(p, QRectF(8, 8, 52, 40));
    folder(p, QRectF(62, 44, 56, 36));
    folder(p, QRectF(62, 84, 56, 36));
}

void IconPainter::preview(QPainter &p)
{
    const QRectF frame(8, 14, 112, 100);
    QPainterPath window;
    window.addRoundedRect(frame, 10, 10);
    fillShape(p, window, Paper);

    p.save();
    // Clipping to the window makes the title bar's top corners follow its rounding; the window rim
    // is then stroked again, because the bar covers it.
    p.setClipPath(window);
    QPainterPath title;
    title.addRect(QRectF(frame.left(), frame.top(), frame.width(), 24));
    fillShape(p, title, Blue);
    p.restore();
    p.setPen(QPen(Paper.line, Line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(window);

    photo(p, QRectF(16, 46, 56, 44));

    p.setPen(Qt::NoPen);
    p.setBrush(Metal.base);
    for (qreal y : {50.0, 64.0, 78.0})
        p.drawRoundedRect(QRectF(80, y, y == 78.0 ? 20 : 30, 8), 4, 4);
    p.drawRoundedRect(QRectF(18, 98, 92, 8), 4, 4);
}

void IconPainter::options(QPainter &p)
{
    const QPointF c(64, 64);
    const int teeth = 8;
    const qreal outer = 58, root = 44;
    QList<QPointF> points;
    for (int k = 0; k < teeth; ++k) {
        // Teeth are centred on a, 45 degrees apart. Each adds a root point, two tip points at plus
        // or minus 9 degrees, a root point, and a point just above the root in the middle of the
        // gap, for 40 points in all.
        const qreal a = k * 360.0 / teeth + 22.5;
        points << onCircle(c, root, a - 15) << onCircle(c, outer, a - 9)
               << onCircle(c, outer, a + 9) << onCircle(c, root, a + 15)
               << onCircle(c, root + 1, a + 22.5);
    }
    QPainterPath hole;
    hole.addEllipse(square(c, 18));
    fillShape(p, roundedPolygon(points, 4).subtracted(hole), Metal);
}

void IconPainter::help(QPainter &p)
{
    disc(p, QPointF(64, 64), 58, Blue);
    p.setPen(QPen(White, 15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath mark;
    const QRectF arc = square(QPointF(64, 50), 18);
    mark.arcMoveTo(arc, 160);
    // The arc sweeps 215 degrees clockwise from 160, ending at -55, then curves down into the stem
    // ending at (64,74).
    mark.arcTo(arc, 160, -215);
    mark.quadTo(64, 62, 64, 74);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    p.drawEllipse(square(QPointF(64, 96), 9));
}

void IconPainter::reload(QPainter &p)
{
    const QPointF c(64, 64);
    fillShape(p, arrowArc(c, 39, 105, -155, 15), Blue);
    // The same arrow rotated by 180 degrees, so the two chase each other.
    fillShape(p, arrowArc(c, 39, 285, -155, 15), Blue);
}

void IconPainter::rotate(QPainter &p, bool left)
{
    // The arrow head sits on one side; shift the drawing to balance it on the canvas.
    p.translate(left ? -5 : 5, -6);
    // The photo leans the way it turns, which tells left from right at 16 px.
    photo(p, QRectF(26, 58, 76, 56), left ? -12 : 12);
    // Both arcs sweep 150 degrees over the photo: the left one counterclockwise from 10 to 160,
    // the right one clockwise from 170 to 20.
    const QPainterPath arrow = left ? arrowArc(QPointF(64, 82), 50, 10, 150, 16)
                                    : arrowArc(QPointF(64, 82), 50, 170, -150, 16);
    clearAround(p, arrow, 3);
    fillShape(p, arrow, Blue);
}

void IconPainter::flip(QPainter &p)
{
    fillShape(p, roundedPolygon({{54, 18}, {54, 110}, {8, 110}}, 6), Blue);
    fillShape(p, roundedPolygon({{74, 18}, {74, 110}, {120, 110}}, 6),
              {QColor("#f2f8ff"), QColor("#cfe3f8"), Blue.line});
    QPen axis(Metal.line, 5, Qt::CustomDashLine, Qt::RoundCap);
    // Dashes are in units of pen width: 8 on and 11 off at width 5. Round caps add 2.5 to each
    // end, so the visible dashes are about 13 long with gaps of 6.
    axis.setDashPattern({1.6, 2.2});
    p.setPen(axis);
    p.drawLine(QPointF(64, 6), QPointF(64, 122));
}

void IconPainter::cancel(QPainter &p)
{
    disc(p, QPointF(64, 64), 58, Red);
    glyph(p, QPointF(64, 64), 64, Glyph::Cross);
}

void IconPainter::ok(QPainter &p)
{
    disc(p, QPointF(64, 64), 58, Green);
    glyph(p, QPointF(64, 66), 64, Glyph::Check);
}

QByteArray IconPainter::logoSvg()
{
    QByteArray svg;
    QTextStream out(&svg);
    const auto fillRule = [](const QPainterPath &path) {
        // Maps Qt's fill rule to the SVG attribute, so the cloud's WindingFill merge survives in
        // the SVG.
        return path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd";
    };
    // Light to base shade downwards over the shape's own box, as fillShape paints it.
    const auto toneGradient = [&out](const char *id, const Tone &tone) {
        // These gradients use default bounding-box units, so 0 to 1 spans each shape's own box.
        out << "    <linearGradient id=\"" << id << "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
            << "      <stop offset=\"0\" stop-color=\"" << svgColor(tone.light) << "\"/>\n"
            << "      <stop offset=\"1\" stop-color=\"" << svgColor(tone.base) << "\"/>\n"
            << "    </linearGradient>\n";
    };
    const auto outlined = [&out, &fillRule](const QPainterPath &path, const char *gradient,
                                            const Tone &tone) {
        out << "    <path d=\"" << svgPathData(path) << "\" fill=\"url(#" << gradient
            << ")\" fill-rule=\"" << fillRule(path) << "\" stroke=\"" << svgColor(tone.line)
            << "\" stroke-width=\"" << number(Line)
            << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    };

    const QPainterPath arrow = logoArrow();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << IconSize << "\" height=\""
        << IconSize << "\" viewBox=\"0 0 " << IconSize << ' ' << IconSize << "\">\n"
        << "  <title>Velbrin</title>\n"
        << "  <defs>\n";
    toneGradient("blue", Blue);
    toneGradient("green", Green);
    toneGradient("paper", Paper);
    // Picture paths use the same bounding-box sky gradient, which matches photo(), where the sky
    // runs over the picture's box.
    out << "    <linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << svgColor(SkyTop) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << svgColor(SkyBottom) << "\"/>\n"
        << "    </linearGradient>\n"
        // The arrow stands clear of the cloud and photos behind it.
        << "    <mask id=\"arrow-gap\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\""
        << IconSize << "\" height=\"" << IconSize << "\">\n"
        << "      <rect width=\"" << IconSize << "\" height=\"" << IconSize
        << "\" fill=\"#fff\"/>\n"
        << "      <path d=\"" << svgPathData(arrow) << "\" fill=\"#000\" stroke=\"#000\" "
        << "stroke-width=\"" << number(2 * ArrowGap + Line)
        << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
        << "    </mask>\n"
        << "  </defs>\n"
        << "  <g mask=\"url(#arrow-gap)\">\n";
    outlined(logoCloud(), "blue", Blue);

    int index = 0;
    for (const auto &[rect, angle] : logoPhotos()) {
        const PhotoShape shape = photoShape(rect.size());
        // The counter gives each photo its own ids, picture-1, grass-1 and so on, so the
        // definitions of the two photos do not collide.
        const QString clip = QStringLiteral("picture-%1").arg(++index);
        const QString grass = QStringLiteral("grass-%1").arg(index);
        // Translate, then rotate, in the same order as photo(); a tilt of 0 leaves out rotate.
        out << "    <g transform=\"translate(" << number(rect.center().x()) << ' '
            << number(rect.center().y()) << ')';
        if (angle != 0)
            out << " rotate(" << number(angle) << ')';
        out << "\">\n"
            << "      <clipPath id=\"" << clip << "\"><path d=\"" << svgPathData(shape.picture)
            << "\"/></clipPath>\n"
            << "      <linearGradient id=\"" << grass << "\" gradientUnits=\"userSpaceOnUse\" x1=\""
            << number(shape.grassFrom.x()) << "\" y1=\"" << number(shape.grassFrom.y())
            << "\" x2=\"" << number(shape.grassTo.x()) << "\" y2=\"" << number(shape.grassTo.y())
            << "\">\n"
            << "        <stop offset=\"0\" stop-color=\"" << svgColor(GrassTop) << "\"/>\n"
            << "        <stop offset=\"1\" stop-color=\"" << svgColor(GrassBottom) << "\"/>\n"
            << "      </linearGradient>\n";
        out << "  ";
        outlined(shape.card, "paper", Paper);
        // The card, sky, clipped sun and hills, and edge follow the same order as photo().
        out << "      <path d=\"" << svgPathData(shape.picture) << "\" fill=\"url(#sky)\"/>\n"
            << "      <g clip-path=\"url(#" << clip << ")\">\n"
            << "        <circle cx=\"" << number(shape.sun.center().x()) << "\" cy=\""
            << number(shape.sun.center().y()) << "\" r=\"" << number(shape.sun.width() / 2)
            << "\" fill=\"" << svgColor(Sun) << "\"/>\n"
            << "        <path d=\"" << svgPathData(shape.hills) << "\" fill=\"url(#" << grass
            << ")\"/>\n"
            << "      </g>\n"
            << "      <path d=\"" << svgPathData(shape.picture)
            << "\" fill=\"none\" stroke=\"#000\" stroke-opacity=\"" << number(PictureEdge.alphaF())
            << "\" stroke-width=\"2\"/>\n"
            << "    </g>\n";
    }
    out << "  </g>\n";
    outlined(arrow, "green", Green);
    out << "</svg>\n";
    // QTextStream buffers, so it is flushed before the byte array is returned.
    out.flush();
    return svg;
}
