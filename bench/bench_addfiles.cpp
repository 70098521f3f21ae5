// Photo loading speed: ThumbViewer::addFiles against a bare scaled QImageReader read of the
// same files on one and on two threads, measured in the same run, plus the memory the list
// keeps per 100 photos.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListWidgetItem>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrentMap>

#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/benchfigures.h"
#include "support/photofixtures.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <functional>

namespace {

constexpr int PhotoCount = 40;
constexpr int Variants = 4; // distinct pictures per size; the files differ in their metadata
constexpr int Runs = 3;
const QList<QSize> PhotoSizes{QSize(4000, 3000), QSize(6000, 4000)};

// Smooth waves with a little grain: photo-like content without hard edges.
QImage wavyImage(const QSize &size)
{
    // Every pixel draws from one linear congruential step seeded the same for every call, so two
    // images of one size come out identical; the top four bits of the seed, 0 to 15, less 8 give a
    // grain of -8 to 7.
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double wave =
                40 * std::sin(x / 37.0) * std::cos(y / 53.0) + 30 * std::sin((x + y) / 211.0);
            // Red ramps up left to right, green up top to bottom, blue down top to bottom, each
            // moved by the wave and the grain and clamped to 0..255; at x = 0, y = 0 with no wave
            // or grain the pixel is (90, 110, 160).
            line[x] = qRgb(std::clamp(int(90 + x * 120 / size.width() + wave) + grain, 0, 255),
                           std::clamp(int(110 + wave + y * 60 / size.height()) + grain, 0, 255),
                           std::clamp(int(160 - y * 100 / size.height() - wave) + grain, 0, 255));
        }
    }
    return image;
}

// The thumbnail read the photo list makes, bare: size query, then a scaled read.
QImage bareRead(const QString &path, int quality = -1)
{
    QImageReader reader(path);
    if (quality >= 0)
        reader.setQuality(quality);
    // The full size decides the orientation: only a wider than tall picture gets 320 x 240, so a
    // square one gets 240 x 320.
    const QSize size = reader.size();
    reader.setScaledSize(size.width() > size.height() ? QSize(320, 240) : QSize(240, 320));
    return reader.read();
}

// The list is taken by value, so sorting leaves the caller's order; with an even count this picks
// the upper of the two middle values, with Runs = 3 the second smallest.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double processCpuSeconds()
{
    timespec now{};
    // Process CPU time sums every thread of the process, so a pass spread over two threads can
    // show close to 2 cores.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// CPU time over wall time of the last rate(): how many cores the work got on a shared machine.
double lastCores = 0;

// Photos per second for one pass of work over the files.
double rate(const std::function<int()> &work)
{
    QElapsedTimer timer;
    const double cpuBefore = processCpuSeconds();
    timer.start();
    const int done = work();
    const double seconds = timer.nsecsElapsed() / 1e9;
    lastCores = (processCpuSeconds() - cpuBefore) / seconds;
    // A pass that read fewer than PhotoCount photos scores 0, which main treats as a failed run
    // and ends with status 1.
    return done == PhotoCount ? PhotoCount / seconds : 0.0;
}

QString figure(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the application still starts, on the offscreen platform, unless a platform
    // is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The list writes the thumbnail cache: a temporary one, empty at every run, never the user's.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "load average at start: " << benchfigures::loadAverage() << ", "
        << QThread::idealThreadCount() << " cores\n";
    out.flush();

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QElapsedTimer timer;
    timer.start();
    QList<QList<QByteArray>> encoded(PhotoSizes.size());
    for (int s = 0; s < PhotoSizes.size(); ++s) {
        for (int v = 0; v < Variants; ++v) {
            const QString path = dir.filePath(QStringLiteral("base_%1_%2.jpg").arg(s).arg(v));
            // Each of the eight base pictures gets its own seed, s * Variants + v, from 0 to 7.
            if (!texturedImage(PhotoSizes.at(s), quint32(s * Variants + v)).save(path, "JPEG", 90))
                return 1;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            encoded[s] << file.readAll();
            // Only the encoded bytes are kept; the base file goes, so the folder holds just the
            // photos and, later, the wavy picture.
            file.remove();
        }
    }
    // The sizes alternate, as in a folder from two cameras.
    QStringList files;
    qint64 totalBytes = 0;
    for (int i = 0; i < PhotoCount; ++i) {
        const int s = i % int(PhotoSizes.size());
        const QString path = dir.filePath(QStringLiteral("photo_%1.jpg").arg(i, 2, 10, QChar('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(encoded.at(s).at((i / int(PhotoSizes.size())) % Variants)) < 0)
            return 1;
        file.close();
        // The metadata is what makes files that share an encoding differ.
        if (!writeCameraMetadata(path, PhotoSizes.at(s), QStringLiteral("Photo number %1").arg(i)))
            return 1;
        files << path;
        totalBytes += QFileInfo(path).size();
    }
    out << "generated " << PhotoCount << " JPEGs (4000x3000 and 6000x4000, quality 90, Exif and "
        << "IPTC), " << totalBytes / PhotoCount / 1024 << " KiB each on average, in "
        << timer.elapsed() << " ms\n";
    out.flush();

    // Warm the page cache so no side pays for the first read from disk.
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }

    QThreadPool twoThreads;
    // The pool is capped at two threads, so the two-thread reference runs at most two reads at
    // once.
    twoThreads.setMaxThreadCount(2);

    QList<double> listRates;
    QList<double> listCores;
    QList<double> twoCores;
    QList<double> oneRates;
    QList<double> twoRates;
    QList<double> fastRates;
    QList<double> ratios;
    qint64 rssPer100 = 0;
    qint64 pixmapPer100 = 0;
    for (int run = 0; run < Runs; ++run) {
        double one = 0;
        double two = 0;
        double fast = 0;
        double list = 0;
        const auto measureOne = [&one, &files] {
            one = rate([&files] {
                int read = 0;
                for (const QString &path : std::as_const(files))
                    read += bareRead(path).isNull() ? 0 : 1;
                return read;
            });
        };
        const auto measureTwo = [&two, &files, &twoThreads, &twoCores] {
            two = rate([&files, &twoThreads] {
                // The results come back one per file in order, and only the successful reads are
                // counted.
                const QList<bool> read = QtConcurrent::blockingMapped<QList<bool>>(
                    &twoThreads, files,
                    [](const QString &path) { return !bareRead(path).isNull(); });
                return int(read.count(true));
            });
            twoCores << lastCores;
        };
        const auto measureFast = [&fast, &files] {
            fast = rate([&files] {
                int read = 0;
                for (const QString &path : std::as_const(files))
                    read += bareRead(path, 49).isNull() ? 0 : 1;
                return read;
            });
        };
        const auto measureList = [&list, &files, &rssPer100, &pixmapPer100, &listCores, run,
                                  &cacheHome] {
            // Every run decodes: an empty thumbnail cache of its own.
            qputenv("XDG_CACHE_HOME",
                    QFile::encodeName(cacheHome.filePath(QStringLiteral("run%1").arg(run))));
            const qint64 rssBefore = benchfigures::procStatusKiB("VmRSS");
            // A fresh list each run, inside the lambda, so the RSS read at the end of run 0 still
            // includes everything it holds.
            ThumbViewer viewer;
            list = rate([&viewer, &files] {
                viewer.addFiles(files);
                return viewer.count();
            });
            listCores << lastCores;
            if (run == 0) {
                // RSS growth in KiB scaled to 100 photos: 8000 KiB over 40 photos gives 20000 KiB
                // per 100.
                rssPer100 = (benchfigures::procStatusKiB("VmRSS") - rssBefore) * 100 / PhotoCount;
                qint64 bytes = 0;
                for (int i = 0; i < viewer.count(); ++i) {
                    const QListWidgetItem *item = viewer.item(i);
                    // Only the previews the list keeps; reading another would decode it.
                    if (viewer.hasPreviewAtHand(item))
                        bytes +=
                            benchfigures::pixmapBytes(item->data(PreviewRole).value<QPixmap>());
                    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
                    // Every size the icon holds is counted, not only the first.
                    for (const QSize &size : icon.availableSizes())
                        bytes += benchfigures::pixmapBytes(icon.pixmap(size));
                }
                pixmapPer100 = bytes * 100 / PhotoCount;
            }
        };
        // addFiles and its reference run back to back, taking turns at going first.
        if (run % 2 == 0) {
            measureOne();
            measureList();
            measureTwo();
            measureFast();
        } else {
            measureList();
            measureOne();
            measureFast();
            measureTwo();
        }
        // Any pass that read fewer than all photos ends the benchmark with status 1 before its
        // figures are kept.
        if (one <= 0 || two <= 0 || fast <= 0 || list <= 0)
            return 1;
        oneRates << one;
        twoRates << two;
        fastRates << fast;
        listRates << list;
        // The ratio is taken within each run and its median printed later, rather than the ratio
        // of the two medians.
        ratios << list / one;
    }

    // How far the fast JPEG read (quality below 50) is from the default one, for the record: on
    // the fixtures, whose hard 40 px checker aliases, and on a photo-like picture.
    const auto psnrs = [](const QString &path) {
        const QImage plain = bareRead(path);
        const QImage fast = bareRead(path, 49);
        // The second figure compares both reads scaled to 88 px wide, 88 x 66 for a 4:3 photo, as
        // a smaller thumbnail would show them.
        return std::make_pair(psnr(plain, fast),
                              psnr(plain.scaledToWidth(88, Qt::FastTransformation),
                                   fast.scaledToWidth(88, Qt::FastTransformation)));
    };
    // The first photo is photo_00, of the first size, 4000 x 3000, like the wavy picture.
    const auto fixturePsnr = psnrs(files.first());
    const QString wavyPath = dir.filePath(QStringLiteral("wavy.jpg"));
    if (!wavyImage(PhotoSizes.first()).save(wavyPath, "JPEG", 90))
        return 1;
    const auto wavyPsnr = psnrs(wavyPath);

    const QString runs =
        QStringLiteral(" photos/s (median of %1 runs of %2)\n").arg(Runs).arg(PhotoCount);
    out << "addFiles:                         " << figure(median(listRates)) << runs;
    out << "  cores it got (CPU time / wall time): " << QString::number(median(listCores), 'f', 2)
        << "; bare read 2 threads got " << QString::number(median(twoCores), 'f', 2) << "\n";
    out << "reference bare read 1 thread:     " << figure(median(oneRates)) << runs;
    out << "reference bare read 2 threads:    " << figure(median(twoRates)) << runs;
    out << "info: bare read, quality 49:      " << figure(median(fastRates)) << runs
        << "  (fast DCT, no fancy upsampling, fast final scale; not used by the list)\n"
        << "  PSNR of the quality 49 read against the default read, 320x240 / 88x66 thumbnail: "
        << "photo-like picture " << QString::number(wavyPsnr.first, 'f', 1) << " / "
        << QString::number(wavyPsnr.second, 'f', 1) << " dB, checkered fixture "
        << QString::number(fixturePsnr.first, 'f', 1) << " / "
        << QString::number(fixturePsnr.second, 'f', 1) << " dB\n";
    QStringList perRun;
    for (double ratio : std::as_const(ratios))
        perRun << QString::number(ratio, 'f', 2);
    out << "addFiles / bare read 1 thread:    " << QString::number(median(ratios), 'f', 2)
        << " (goal >= 1.80; per run " << perRun.join(' ') << ")\n";
    out << "bare 2 threads / bare 1 thread:   "
        << QString::number(median(twoRates) / median(oneRates), 'f', 2) << "\n";
    out << "memory per 100 photos: pixmaps " << pixmapPer100 / 1024
        << " KiB (thumbnails + the previews kept at hand, pixel bytes), RSS growth " << rssPer100
        << " KiB (first run, includes allocator slack)\n";
    out << "load average at end: " << benchfigures::loadAverage() << "\n";
    // The exit status is 1 if ThumbnailLoader::runningDecodes() does not report zero once all
    // measuring is done.
    return ThumbnailLoader::runningDecodes() == 0 ? 0 : 1;
}
