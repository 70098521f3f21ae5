// Times photo preparation with resizing for 12 MP and 24 MP JPEGs, step by step, with the
// peak resident memory; the unresized preparation (a plain file read) is the reference.

#include "photos/uploadpreparer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtMath>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 5;
const QSize Limits(1024, 1024);

QTextStream out(stdout);

std::string exivPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Smooth shapes with fine grain: compresses at about the rate of a camera photo.
QImage makePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double wave = 40 * qSin(x / 37.0) * qCos(y / 53.0) + 30 * qSin((x + y) / 211.0);
            line[x] = qRgb(qBound(0, int(90 + x * 120 / size.width() + wave) + grain, 255),
                           qBound(0, int(110 + wave + y * 60 / size.height()) + grain, 255),
                           qBound(0, int(160 - y * 100 / size.height() - wave) + grain, 255));
        }
    }
    return image;
}

bool makePhoto(const QString &path, const QSize &size)
{
    if (!makePicture(size).save(path, "jpg", 92))
        return false;
    auto image = Exiv2::ImageFactory::open(exivPath(path));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Velbrin Camera Works";
    exif["Exif.Image.Model"] = "VX-100";
    exif["Exif.Image.Orientation"] = uint16_t(1);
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
    image->setComment("Shot from the pier");
    image->writeMetadata();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray procStatus(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).simplified();
    }
    return "?";
}

// Linux lets a process reset its peak resident size (VmHWM) to the current one.
bool resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

struct Steps
{
    std::vector<double> readMetadata, decode, scale, encode, copyMetadata, readBack, prepare,
        reference;
};

double timeMs(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

// The steps of a resized preparation, one by one, with the same Qt and Exiv2 calls.
bool runSteps(const QString &path, Steps &steps)
{
    std::unique_ptr<Exiv2::Image> source;
    steps.readMetadata.push_back(timeMs([&] {
        Exiv2::FileIo file(exivPath(path));
        Exiv2::BasicIo::AutoPtr memory(new Exiv2::MemIo);
        memory->transfer(file);
        source.reset(Exiv2::ImageFactory::open(memory).release());
        source->readMetadata();
    }));
    QImage image;
    steps.decode.push_back(timeMs([&] {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
        reader.setAllocationLimit(1024);
        image = reader.read();
    }));
    steps.scale.push_back(timeMs([&] { UploadPreparer::resizeImage(image, Limits); }));
    QTemporaryDir tempDir;
    const QString tempPath = tempDir.filePath(QStringLiteral("photo.jpg"));
    bool saved = false;
    steps.encode.push_back(timeMs([&] { saved = image.save(tempPath, "jpg", 100); }));
    steps.copyMetadata.push_back(timeMs([&] {
        std::unique_ptr<Exiv2::Image> target(
            Exiv2::ImageFactory::open(exivPath(tempPath)).release());
        target->readMetadata();
        target->setIptcData(source->iptcData());
        target->setExifData(source->exifData());
        target->setComment(source->comment());
        target->writeMetadata();
    }));
    QByteArray data;
    steps.readBack.push_back(timeMs([&] {
        QFile file(tempPath);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
    }));
    return saved && !data.isEmpty() && image.width() == Limits.width();
}

void bench(const QString &path, const QSize &size)
{
    PhotoFields fields;
    fields.img_path = path;
    Steps steps;
    QByteArray uploaded;
    for (int run = 0; run < Runs; ++run) {
        if (!runSteps(path, steps)) {
            out << "step run failed for " << path << Qt::endl;
            return;
        }
    }

    const QByteArray rssBefore = procStatus("VmRSS:");
    const bool peakReset = resetPeakRss();
    for (int run = 0; run < Runs; ++run) {
        QByteArray data;
        SendFileInfo info;
        bool ok = false;
        steps.prepare.push_back(
            timeMs([&] { ok = UploadPreparer::prepare(fields, true, Limits, &data, &info).ok; }));
        if (!ok) {
            out << "prepare failed for " << path << Qt::endl;
            return;
        }
        uploaded = data;
    }
    const QByteArray peak = procStatus("VmHWM:");
    for (int run = 0; run < Runs; ++run) {
        QByteArray data;
        SendFileInfo info;
        steps.reference.push_back(
            timeMs([&] { UploadPreparer::prepare(fields, false, Limits, &data, &info); }));
    }

    out << QStringLiteral("%1 x %2 (%3 MP), file %4 KiB, uploaded %5 KiB\n")
               .arg(size.width())
               .arg(size.height())
               .arg(size.width() * size.height() / 1e6, 0, 'f', 0)
               .arg(QFile(path).size() / 1024)
               .arg(uploaded.size() / 1024);
    const auto line = [](const char *name, const std::vector<double> &values) {
        out << QStringLiteral("  %1 %2 ms\n")
                   .arg(QLatin1String(name), -34)
                   .arg(median(values), 8, 'f', 1);
    };
    line("read metadata (file -> MemIo)", steps.readMetadata);
    line("decode", steps.decode);
    line("scale to 1024 wide (smooth)", steps.scale);
    line("encode JPEG quality 100", steps.encode);
    line("copy metadata (Exiv2 write)", steps.copyMetadata);
    line("read back", steps.readBack);
    line("whole prepare, resizing on", steps.prepare);
    line("reference: prepare, resizing off", steps.reference);
    out << "  RSS before prepare " << rssBefore << ", peak during " << Runs << " prepare calls "
        << peak << (peakReset ? "" : " (peak not reset: process-wide)") << "\n"
        << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QList<QSize> sizes = {QSize(4000, 3000), QSize(6000, 4000)};
    QStringList paths;
    for (const QSize &size : sizes) {
        const QString path =
            dir.filePath(QStringLiteral("photo-%1x%2.jpg").arg(size.width()).arg(size.height()));
        if (!makePhoto(path, size)) {
            out << "could not make " << path << Qt::endl;
            return 1;
        }
        paths << path;
    }
    out << "Median of " << Runs << " runs, limits 1024 x 1024\n" << Qt::endl;
    for (int i = 0; i < sizes.size(); ++i)
        bench(paths.at(i), sizes.at(i));
    return 0;
}
