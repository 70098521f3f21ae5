#include "phototransform.h"

#include <QImage>
#include <QSize>
#include <QTransform>

namespace {

struct Orientation
{
    bool mirror;
    int turns;
};

// Exif orientations 1..8 as a mirror followed by quarter turns clockwise: 4 (upside-down
// mirror) is a left-right mirror turned half round, 5 (transpose) one turned left.
constexpr Orientation ExifOrientations[] = {
    {false, 0}, {true, 0}, {false, 2}, {true, 2}, {true, 3}, {false, 1}, {true, 1}, {false, 3},
};

} // namespace

PhotoTransform PhotoTransform::fromExif(int orientation)
{
    if (orientation < 1 || orientation > 8)
        return PhotoTransform();
    const Orientation &entry = ExifOrientations[orientation - 1];
    return PhotoTransform(entry.mirror, entry.turns);
}

int PhotoTransform::toExif() const
{
    for (int i = 0; i < 8; ++i) {
        if (ExifOrientations[i].mirror == m_mirror && ExifOrientations[i].turns == m_turns)
            return i + 1;
    }
    return 1;
}

PhotoTransform PhotoTransform::then(const PhotoTransform &next) const
{
    // A mirror reverses the sense of the turns made before it.
    const int turns = next.m_mirror ? next.m_turns - m_turns : next.m_turns + m_turns;
    return PhotoTransform(m_mirror != next.m_mirror, (turns % 4 + 4) % 4);
}

PhotoTransform PhotoTransform::inverted() const
{
    // A mirrored transform is a reflection, its own inverse.
    return m_mirror ? *this : PhotoTransform(false, (4 - m_turns) % 4);
}

QTransform PhotoTransform::toQTransform() const
{
    QTransform transform;
    if (m_mirror)
        transform.scale(-1, 1);
    // Qt's y axis points down, so a positive angle turns clockwise on screen.
    return transform * QTransform().rotate(90.0 * m_turns);
}

QImage PhotoTransform::apply(const QImage &image) const
{
    if (image.isNull() || isIdentity())
        return image;
    // mirrored() and the pure quarter turns of transformed() move pixels without filtering.
    QImage result = m_mirror ? image.mirrored(true, false) : image;
    if (m_turns != 0)
        result = result.transformed(QTransform().rotate(90.0 * m_turns));
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QSize PhotoTransform::apply(const QSize &size) const
{
    return swapsSides() ? size.transposed() : size;
}
