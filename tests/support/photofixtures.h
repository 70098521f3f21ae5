#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QImage;

/// Gradients with independent noise of up to 32 levels on every pixel: real work for the
/// encoder and scaler, and a worst case for a reduced decode, far noisier than a photo.
QImage noisePicture(const QSize &size);
/// Noise over a gradient and a checker: compresses roughly like a photo (MBs at quality 90);
/// seed varies the pattern.
QImage texturedImage(const QSize &size, quint32 seed);

/// count plain JPEGs photo_1.jpg, photo_2.jpg ... in folder, each of another colour, at
/// quality 90; their paths, or an empty list when one could not be written.
QStringList writePlainPhotos(const QString &folder, int count, const QSize &size);

/// Peak signal-to-noise ratio over the R, G and B samples of two pictures; 99 for identical
/// pictures, 0 when the sizes differ.
double psnr(const QImage &first, const QImage &second);

/// Gives the JPEG at path the Exif and IPTC a camera and a photo manager would have written
/// (make, model, date, exposure, pixel size; caption, by-line, keyword), plus description and
/// comment when given. False when Exiv2 fails.
bool writeCameraMetadata(const QString &path, const QSize &size,
                         const QString &description = QString(),
                         const QString &comment = QString());

/// Four solid quadrants: red top left, green top right, blue bottom left, yellow bottom right.
/// A turned or mirrored copy shows where each corner went.
QImage quadrantPicture(const QSize &size);

/// The colours near the four corners of a picture in reading order (top left, top right,
/// bottom left, bottom right), each the nearest of r, g, b and y, or "?" when none is near:
/// "rgby" for quadrantPicture, "bryg" for it turned right.
QString cornerColours(const QImage &image);

/// Sets Exif.Image.Orientation (1 to 8) of the JPEG at path through Exiv2. False when Exiv2
/// fails.
bool writeOrientation(const QString &path, int orientation);

/// Fills row y of a picture: width pixels of 16-bit R, G, B, A samples.
using PngRowFill = std::function<void(int y, quint16 *rgba)>;

/// A PNG of size written row by row through libpng, so any size costs a few rows of memory:
/// bitDepth 8 or 16 (8 keeps the high bytes), RGB or RGBA, Adam7 interlaced when asked. False
/// when libpng fails.
bool writePngRows(const QString &path, const QSize &size, int bitDepth, bool alpha, bool interlaced,
                  const PngRowFill &fillRow);

/// Fills row y of a picture: width pixels of 8-bit R, G, B samples.
using JpegRowFill = std::function<void(int y, uchar *rgb)>;

/// A baseline JPEG of size at quality 75 written row by row through libjpeg. False when the
/// file cannot be written.
bool writeJpegRows(const QString &path, const QSize &size, const JpegRowFill &fillRow);

/// Gives the JPEG at path an embedded Exif thumbnail (thumbnail as a JPEG at quality 90) and
/// the Exif orientation, through Exiv2, as a camera stores them. False when Exiv2 fails.
bool writeExifThumbnail(const QString &path, const QImage &thumbnail, int orientation = 1);
