#include "photofixtures.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <cmath>
#include <exiv2/exiv2.hpp>

QStringList writePlainPhotos(const QString &folder, int count, const QSize &size)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 47) % 360, 200, 220));
        const QString path = folder + QStringLiteral("/photo_%1.jpg").arg(i + 1);
        if (!image.save(path, "JPEG", 90))
            return {};
        paths << path;
    }
    return paths;
}

QImage noisePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 2024;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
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
    const double meanSquare = squares / (3.0 * a.width() * a.height());
    return meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

bool writeCameraMetadata(const QString &path, const QSize &size, const QString &description,
                         const QString &comment)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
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
        exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Caption"] = "Harbour at dawn";
        iptc["Iptc.Application2.Byline"] = "A. Photographer";
        iptc["Iptc.Application2.Keywords"] = "harbour";
        image->setExifData(exif);
        image->setIptcData(iptc);
        if (!comment.isEmpty())
            image->setComment(comment.toStdString());
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
