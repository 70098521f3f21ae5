#pragma once

#include <QImage>

class QFile;
class QIODevice;
class QSize;
class QString;

/// Pictures larger than this many pixels are not decoded whole: at four bytes a pixel that is
/// a gigabyte. Reduced reads (readReduced) hold far less and are not limited by it.
constexpr qint64 MaxWholeDecodePixels = 250'000'000;

/// Reads the picture at path at reduced size without ever holding it at full size: the result
/// keeps the picture's aspect ratio, is at least atLeast in both directions (the whole picture
/// when it is smaller, or when atLeast is empty) and is in the stored orientation (the Exif
/// orientation is not applied).
///
/// PNG files go through libpng row by row, 16-bit samples scaled to 8 bits, averaged over
/// square blocks, so memory stays at a few rows plus the result. Interlaced PNGs reduced by 8 or
/// more are read from their first pass (every 8th pixel of every 8th row) and averaged from
/// there; reduced by less they are read whole, refused when the 8-bit picture would need more
/// than QImageReader::allocationLimit(). Other files go through QImageReader at a scaled size,
/// which libjpeg decodes at reduced DCT scale. Formats without a reduced decode are read whole
/// under Qt's allocation limit.
///
/// Only a regular file is opened (RegularFile::open). A null image on failure, with the reason
/// in error when given.
QImage readReduced(const QString &path, const QSize &atLeast, QString *error = nullptr);

/// Opens the picture at path for readReduced(QIODevice *): only a regular file, never with an
/// open that waits (RegularFile::open). On failure error, when given, says why.
bool openPicture(QFile &file, const QString &path, QString *error = nullptr);

/// The same from an open device (a file or the bytes of one in a buffer), read from its
/// start.
QImage readReduced(QIODevice *device, const QSize &atLeast, QString *error = nullptr);
