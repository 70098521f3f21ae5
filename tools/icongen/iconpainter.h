#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>

class QPainter;
class QPainterPath;
class QPointF;
class QRectF;

// Paints Velbrin's icon set and wait-indicator frames in one shared style.
class IconPainter
{
public:
    static constexpr int IconSize = 128;
    static constexpr int FrameSize = 32;
    static constexpr int FrameCount = 16;

    // File base names of the icons, in tool bar order where they have one.
    static QStringList iconNames();
    // A null image for an unknown name.
    static QImage paintIcon(const QString &name);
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

    static const Tone Blue, Green, Red, Amber, Metal, Paper;

    static QImage canvas(int size);
    static void fillShape(QPainter &p, const QPainterPath &path, const Tone &tone);
    static QPainterPath roundedPolygon(const QList<QPointF> &points, qreal radius);
    static QPainterPath strokeOf(const QPainterPath &path, qreal width);
    static QPainterPath arrowArc(const QPointF &center, qreal radius, qreal startDeg, qreal spanDeg,
                                 qreal width);
    static void clearAround(QPainter &p, const QPainterPath &path, qreal gap);
    static void photo(QPainter &p, const QRectF &rect, qreal angle = 0);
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
