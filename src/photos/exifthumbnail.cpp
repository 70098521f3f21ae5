#include "exifthumbnail.h"

#include <QIODevice>

namespace {

// The TIFF structure inside an Exif segment, read with its own byte order.
class Tiff
{
public:
    explicit Tiff(const QByteArray &bytes) : m_bytes(bytes)
    {
        m_little = bytes.startsWith("II");
        m_valid = (m_little || bytes.startsWith("MM")) && number(2, 2) == 42;
    }

    bool isValid() const { return m_valid; }

    quint32 number(qint64 at, int size) const
    {
        if (at < 0 || at + size > m_bytes.size())
            return 0;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(m_bytes.at(at + (m_little ? size - 1 - i : i)));
            value = (value << 8) | byte;
        }
        return value;
    }

    // The offset of the directory after the one at offset; 0 when there is none.
    quint32 nextDirectory(quint32 offset) const
    {
        const quint32 entries = number(offset, 2);
        return number(qint64(offset) + 2 + 12 * qint64(entries), 4);
    }

    // The value of a LONG or SHORT tag of the directory at offset; 0 when it is missing.
    quint32 tag(quint32 offset, quint16 wanted) const
    {
        const quint32 entries = number(offset, 2);
        for (quint32 i = 0; i < entries; ++i) {
            const qint64 entry = qint64(offset) + 2 + 12 * qint64(i);
            if (entry + 12 > m_bytes.size())
                return 0;
            if (number(entry, 2) != wanted)
                continue;
            const quint32 type = number(entry + 2, 2);
            return type == 3 ? number(entry + 8, 2) : type == 4 ? number(entry + 8, 4) : 0;
        }
        return 0;
    }

    QByteArray mid(quint32 offset, quint32 length) const
    {
        if (length == 0 || qint64(offset) + length > m_bytes.size())
            return QByteArray();
        return m_bytes.mid(offset, length);
    }

private:
    QByteArray m_bytes;
    bool m_little = false;
    bool m_valid = false;
};

QByteArray fromExif(const QByteArray &segment)
{
    const Tiff tiff(segment.mid(6));
    if (!tiff.isValid())
        return QByteArray();
    const quint32 first = tiff.number(4, 4);
    const quint32 second = first ? tiff.nextDirectory(first) : 0;
    if (second == 0)
        return QByteArray();
    // Compression 6 is JPEG; an uncompressed thumbnail is rare and not read here.
    const quint32 compression = tiff.tag(second, 0x0103);
    if (compression != 0 && compression != 6)
        return QByteArray();
    const QByteArray thumbnail = tiff.mid(tiff.tag(second, 0x0201), tiff.tag(second, 0x0202));
    return thumbnail.startsWith("\xff\xd8") ? thumbnail : QByteArray();
}

} // namespace

QByteArray embeddedThumbnail(QIODevice *device)
{
    if (!device->isSequential())
        device->seek(0);
    if (device->read(2) != QByteArray("\xff\xd8", 2))
        return QByteArray();
    // Exif sits in one of the first application segments, before any picture data.
    for (int segments = 0; segments < 32; ++segments) {
        QByteArray marker = device->read(2);
        while (marker.size() == 2 && marker.at(0) == '\xff' && marker.at(1) == '\xff')
            marker = marker.mid(1) + device->read(1);
        if (marker.size() != 2 || marker.at(0) != '\xff')
            return QByteArray();
        const quint8 code = quint8(marker.at(1));
        // Start of scan, end of image or a frame header: no Exif segment follows.
        if (code == 0xda || code == 0xd9 ||
            (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc))
            return QByteArray();
        const QByteArray length = device->read(2);
        if (length.size() != 2)
            return QByteArray();
        const int bytes = (quint8(length.at(0)) << 8 | quint8(length.at(1))) - 2;
        if (bytes < 0)
            return QByteArray();
        if (code == 0xe1) {
            const QByteArray segment = device->read(bytes);
            if (segment.startsWith(QByteArray("Exif\0\0", 6)))
                return fromExif(segment);
            continue;
        }
        if (device->skip(bytes) != bytes)
            return QByteArray();
    }
    return QByteArray();
}
