#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPair>
#include <QRectF>
#include <QStringList>

class QPainter;
class QPointF;

// Paints Velbrin's icon set and wait-indicator frames in one shared style.
class IconPainter
{
public:
    static constexpr int IconSize = 128;
    static constexpr int FrameSize = 32;
    static constexpr int FrameCount = 16;

    // File base names of the icons, in tool bar order where they have one.
    static QStringList iconNames();
    // A null image for an unknown name. Sizes other than IconSize scale the same drawing.
    static QImage paintIcon(const QString &name, int size = IconSize);
    // The program's icon (the "logo" picture) as a scalable SVG document of the same shapes.
    static QByteArray logoSvg();
    // index runs from 1 to FrameCount.
    static QImage paintWaitFrame(int index);

private:
    struct Tone
    {
        QColor light;
        QColor base;
        QColor line;
    };
    enum class Glyph
    {
        Plus,
        Cross,
        Check
    };

    // A photo card centred on the origin, with its picture's parts.
    struct PhotoShape
    {
        QPainterPath card;
        QPainterPath picture;
        QRectF sun;
        QPainterPath hills; // clipped to picture
        QPointF grassFrom, grassTo;
    };

    static const Tone Blue, Green, Red, Amber, Metal, Paper;
    static const QColor SkyTop, SkyBottom, Sun, GrassTop, GrassBottom, PictureEdge;
    // The clear gap between the logo's arrow and what lies under it.
    static constexpr qreal ArrowGap = 3;

    static QImage canvas(int size);
    static void fillShape(QPainter &p, const QPainterPath &path, const Tone &tone);
    static QPainterPath roundedPolygon(const QList<QPointF> &points, qreal radius);
    static QPainterPath strokeOf(const QPainterPath &path, qreal width);
    static QPainterPath arrowArc(const QPointF &center, qreal radius, qreal startDeg, qreal spanDeg,
                                 qreal width);
    static void clearAround(QPainter &p, const QPainterPath &path, qreal gap);
    static PhotoShape photoShape(const QSizeF &size);
    static void photo(QPainter &p, const QRectF &rect, qreal angle = 0);
    static QPainterPath logoCloud();
    static QPainterPath logoArrow();
    // Each photo's place and its turn in degrees, bottom one first.
    static QList<QPair<QRectF, qreal>> logoPhotos();
    static void photoStack(QPainter &p);
    static void folder(QPainter &p, const QRectF &rect);
    static void disc(QPainter &p, const QPointF &center, qreal radius, const Tone &tone);
    static void glyph(QPainter &p, const QPointF &center, qreal size, Glyph g);
    static void badge(QPainter &p, const QPointF &center, qreal radius, const Tone &tone, Glyph g);
    static void plug(QPainter &p, qreal gap, const Tone &body, bool onDisc);

    static void addPhotos(QPainter &p);
    static void openAlbum(QPainter &p);
    static void saveAlbum(QPainter &p);
    static void connect(QPainter &p);
    static void connected(QPainter &p);
    static void notConnected(QPainter &p);
    static void logo(QPainter &p);
    static void tree(QPainter &p);
    static void preview(QPainter &p);
    static void options(QPainter &p);
    static void help(QPainter &p);
    static void reload(QPainter &p);
    static void remove(QPainter &p);
    static void rotate(QPainter &p, bool left);
    static void flip(QPainter &p);
    static void cancel(QPainter &p);
    static void ok(QPainter &p);
};
