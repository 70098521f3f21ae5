#pragma once

#include <QMetaType>

class QImage;
class QSize;
class QTransform;

/// One of the eight ways to turn a picture by quarter turns and mirror it: an optional
/// left-right mirror, then a number of quarter turns clockwise. The values are numbered as the
/// Exif orientation tag numbers them (1 leaves the picture as it is, 6 turns it right), so the
/// transform that shows a photo upright is the one of its own Exif orientation.
class PhotoTransform
{
public:
    constexpr PhotoTransform() = default;

    /// The transform of an Exif orientation value; none for a value outside 1..8.
    static PhotoTransform fromExif(int orientation);
    int toExif() const;

    static PhotoTransform rotateLeft() { return PhotoTransform(false, 3); }
    static PhotoTransform rotateRight() { return PhotoTransform(false, 1); }
    /// Left-right mirror, the way the flip icon shows it.
    static PhotoTransform flip() { return PhotoTransform(true, 0); }

    bool isIdentity() const { return !m_mirror && m_turns == 0; }
    /// True when width and height trade places.
    bool swapsSides() const { return m_turns % 2 != 0; }

    /// This transform, and then next on its result.
    PhotoTransform then(const PhotoTransform &next) const;
    /// The transform that undoes this one.
    PhotoTransform inverted() const;

    /// The linear map of picture coordinates (y down); a translation is left out, since
    /// QImage::transformed drops it anyway.
    QTransform toQTransform() const;
    /// The picture turned; its device pixel ratio is kept. Every pixel is moved, none is
    /// interpolated, so turning again loses nothing.
    QImage apply(const QImage &image) const;
    QSize apply(const QSize &size) const;

    friend bool operator==(const PhotoTransform &a, const PhotoTransform &b)
    {
        return a.m_mirror == b.m_mirror && a.m_turns == b.m_turns;
    }
    friend bool operator!=(const PhotoTransform &a, const PhotoTransform &b) { return !(a == b); }

private:
    constexpr PhotoTransform(bool mirror, int turns) : m_mirror(mirror), m_turns(turns) {}

    bool m_mirror = false;
    int m_turns = 0; // 0..3, clockwise
};

Q_DECLARE_METATYPE(PhotoTransform)
