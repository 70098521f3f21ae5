/*
 * Makes test pictures in memory and on disk, and measures them again: generated images (plain
 * colours, noise, textures, quadrants), JPEG and PNG files written row by row through libjpeg and
 * libpng, and Exif and IPTC metadata set through Exiv2. psnr and cornerColours compare decoded
 * results with what was drawn. The PNG writer is split into a holder struct and a setjmp-guarded
 * run, so the struct's destructor frees libpng's structures and closes the file on every return,
 * including after an error jump. The functions share no state.
 */
#include "photofixtures.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <png.h>
#include <vector>

QStringList writePlainPhotos(const QString &folder, int count, const QSize &size)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // Hues step by 47 degrees modulo 360 (0, 47, 94, …), so the first 360 photos all get
        // different hues; saturation and value stay fixed.
        image.fill(QColor::fromHsv((i * 47) % 360, 200, 220));
        const QString path = folder + QStringLiteral("/photo_%1.jpg").arg(i + 1);
        // Stops at the first failed save and returns an empty list; files already written stay in
        // folder.
        if (!image.save(path, "JPEG", 90))
            return {};
        paths << path;
    }
    return paths;
}

QImage noisePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed makes every call with the same size give the same pixels.
    quint32 seed = 2024;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step. Its top five bits (seed >> 27) give noise from 0 to 31,
            // which is added to each channel's gradient and wrapped by & 255, so a bright edge can
            // turn dark.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27);
            line[x] = qRgb((x * 255 / size.width() + noise) & 255,
                           (y * 255 / size.height() + noise) & 255, ((x + y) / 16 + noise) & 255);
        }
    }
    return image;
}

double psnr(const QImage &first, const QImage &second)
{
    // Both a size mismatch and a null first picture return 0. Both pictures are converted to
    // RGB32, so pictures of different formats compare on the same R, G and B samples.
    if (first.size() != second.size() || first.isNull())
        return 0;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int red = qRed(lineA[x]) - qRed(lineB[x]);
            const int green = qGreen(lineA[x]) - qGreen(lineB[x]);
            const int blue = qBlue(lineA[x]) - qBlue(lineB[x]);
            squares += red * red + green * green + blue * blue;
        }
    }
    // The mean runs over every sample, three per pixel. Example: a difference of one level in
    // every sample gives meanSquare 1 and 10·log10(65025) ≈ 48.1. No difference at all would
    // divide by zero, so 99 is returned instead.
    const double meanSquare = squares / (3.0 * a.width() * a.height());
    return meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

bool writeCameraMetadata(const QString &path, const QSize &size, const QString &description,
                         const QString &comment)
{
    // Exiv2 reports failure by throwing, so any std::exception becomes false.
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // Loads what the file holds, so that writeMetadata writes back what this call does not
        // set. The Exif and IPTC built below replace the file's own Exif and IPTC entirely; they
        // are not added to them.
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Velbrin Camera Works";
        exif["Exif.Image.Model"] = "VX-100";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        if (!description.isEmpty())
            exif["Exif.Image.ImageDescription"] = description.toStdString();
        exif["Exif.Photo.DateTimeOriginal"] = "2023:05:17 14:32:08";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
        // The pixel dimensions come from size as passed; they are not read from the file, so they
        // match the JPEG only when the caller passes its real size.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Caption"] = "Harbour at dawn";
        iptc["Iptc.Application2.Byline"] = "A. Photographer";
        iptc["Iptc.Application2.Keywords"] = "harbour";
        image->setExifData(exif);
        image->setIptcData(iptc);
        // An empty comment leaves the comment loaded by readMetadata in place, so the file keeps
        // its existing JPEG comment.
        if (!comment.isEmpty())
            image->setComment(comment.toStdString());
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QImage quadrantPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // With an odd size the right and bottom blocks take the extra column or row: width 5 gives 2
    // red columns and 3 green ones.
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(220, 30, 30));
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, QColor(30, 200, 40));
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, QColor(30, 40, 220));
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight,
                     QColor(235, 220, 30));
    return image;
}

QString cornerColours(const QImage &image)
{
    if (image.isNull())
        return QString();
    // These are the same four colours quadrantPicture paints. A pixel matches one only when each
    // channel lies within 39 levels of it. That leaves room for JPEG error, and each pair of
    // colours differs by far more than that in some channel.
    const struct
    {
        char name;
        QRgb colour;
    } known[] = {{'r', qRgb(220, 30, 30)},
                 {'g', qRgb(30, 200, 40)},
                 {'b', qRgb(30, 40, 220)},
                 {'y', qRgb(235, 220, 30)}};
    // A little inside each corner, away from the edge blocks of a JPEG.
    const int dx = qMax(1, image.width() / 8);
    // Example: a 64×48 picture is sampled at (8, 6), (55, 6), (8, 41) and (55, 41).
    const int dy = qMax(1, image.height() / 8);
    const QPoint corners[] = {{dx, dy},
                              {image.width() - 1 - dx, dy},
                              {dx, image.height() - 1 - dy},
                              {image.width() - 1 - dx, image.height() - 1 - dy}};
    QString names;
    for (const QPoint &corner : corners) {
        const QRgb pixel = image.pixel(corner);
        // A corner that matches none of the colours gives '?', so a picture of another kind shows
        // up in the string instead of failing.
        QChar name = QLatin1Char('?');
        for (const auto &candidate : known) {
            if (qAbs(qRed(pixel) - qRed(candidate.colour)) < 40 &&
                qAbs(qGreen(pixel) - qGreen(candidate.colour)) < 40 &&
                qAbs(qBlue(pixel) - qBlue(candidate.colour)) < 40)
                name = QLatin1Char(candidate.name);
        }
        names += name;
    }
    return names;
}

bool writeOrientation(const QString &path, int orientation)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // Unlike writeCameraMetadata, this starts from the file's own Exif, so only the
        // orientation changes; the value is stored as given.
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

// Owns the libpng write state, the open file and the two row buffers of one writePngRows call. The
// destructor frees the libpng structures and closes the file however the call ends.
struct PngWrite
{
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<quint16> samples;
    std::vector<png_byte> row;

    ~PngWrite()
    {
        png_destroy_write_struct(&png, &info);
        if (file)
            std::fclose(file);
    }
};

// Holds no object with a destructor: a libpng error jumps back here.
bool runPngWrite(PngWrite &write, const QSize &size, int bitDepth, bool alpha, bool interlaced,
                 const PngRowFill &fillRow)
{
    // setjmp returns 0 on the first pass. When libpng hits an error it jumps back here with a
    // non-zero value and the write returns false, leaving the cleanup to PngWrite.
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_init_io(write.png, write.file);
    // Level 1 favours speed over size, which keeps large test pictures quick to write.
    png_set_compression_level(write.png, 1);
    png_set_IHDR(write.png, write.info, png_uint_32(size.width()), png_uint_32(size.height()),
                 bitDepth, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write.png, write.info);
    // Has libpng swap the two bytes of each 16-bit sample, because the row holds the samples as
    // native quint16 values while PNG stores them high byte first.
    if (bitDepth == 16)
        png_set_swap(write.png);
    const int channels = alpha ? 4 : 3;
    // For Adam7, png_set_interlace_handling returns the number of passes. Every pass is given all
    // rows in full and libpng keeps only that pass's pixels, so fillRow runs once per row in each
    // pass.
    const int passes = interlaced ? png_set_interlace_handling(write.png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            fillRow(y, write.samples.data());
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < channels; ++c) {
                    // samples always holds four channels per pixel, as fillRow writes them; for
                    // RGB the alpha sample at c = 3 is skipped. At 8 bits only the high byte is
                    // kept: 0xABCD becomes 0xAB.
                    const quint16 sample = write.samples[size_t(x) * 4 + size_t(c)];
                    const size_t at = size_t(x) * size_t(channels) + size_t(c);
                    if (bitDepth == 16)
                        reinterpret_cast<quint16 *>(write.row.data())[at] = sample;
                    else
                        write.row[at] = png_byte(sample >> 8);
                }
            }
            png_write_row(write.png, write.row.data());
        }
    }
    png_write_end(write.png, write.info);
    return true;
}

} // namespace

bool writePngRows(const QString &path, const QSize &size, int bitDepth, bool alpha, bool interlaced,
                  const PngRowFill &fillRow)
{
    PngWrite write;
    // Each early return below still runs PngWrite's destructor, which closes the file.
    write.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!write.file)
        return false;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (write.png)
        write.info = png_create_info_struct(write.png);
    // When png_create_write_struct fails, info stays null too, so this one test covers both
    // allocations.
    if (!write.info)
        return false;
    // samples holds width RGBA quint16 values for fillRow. row is sized for four channels of
    // bitDepth/8 bytes each, even when only three are written: width 100 at 16 bits gives 800
    // bytes.
    write.samples.resize(size_t(size.width()) * 4);
    write.row.resize(size_t(size.width()) * 4 * size_t(bitDepth / 8));
    return runPngWrite(write, size, bitDepth, alpha, interlaced, fillRow);
}

bool writeJpegRows(const QString &path, const QSize &size, const JpegRowFill &fillRow)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    // Three RGB components per pixel, matching the width × 3 buffer that fillRow fills.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uchar> row(size_t(size.width()) * 3);
    // jpeg_write_scanlines advances next_scanline by the rows it accepts, so fillRow is asked for
    // each row once, top to bottom, into one reused buffer.
    while (int(info.next_scanline) < size.height()) {
        fillRow(int(info.next_scanline), row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The result depends on fclose, which flushes what stdio still holds buffered.
    return std::fclose(file) == 0;
}

bool writeExifThumbnail(const QString &path, const QImage &thumbnail, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The thumbnail is encoded in memory first; if that fails, false is returned before the file
    // is touched.
    if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "JPEG", 90))
        return false;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        // The orientation and the thumbnail both go into the file's existing Exif, so its other
        // tags stay.
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.data()),
                                                long(jpeg.size()));
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QImage texturedImage(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed is mixed into a fixed starting state, so each seed gives its own repeatable
    // pattern.
    quint32 state = 2463534242u ^ (seed * 2654435761u);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A shift-and-xor step. Its low six bits give noise from -32 to 31, which is added in
            // full to red and blue and halved for green, each result clamped to 0..255.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 0x3f) - 32;
            const int r = std::clamp(x * 255 / image.width() + noise, 0, 255);
            const int g = std::clamp(y * 255 / image.height() + noise / 2, 0, 255);
            // Blue forms a checker of 40-pixel squares at 60 and 180 before noise.
            const int b =
                std::clamp(((x / 40 + y / 40 + int(seed)) % 2) * 120 + 60 + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}
