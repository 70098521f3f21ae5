// Times photo preparation with resizing against the straightforward path (full decode, smooth
// scale, quality 100, Exiv2 copy) on the same files in the same run, compares the outputs
// (pixel size, PSNR, metadata) and measures the peak memory of one preparation.

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/benchfigures.h"
#include "support/photofixtures.h"
#include "upload/uploadpreparer.h"

#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 5;
const QSize Limits(1024, 1024);
constexpr double RatioGoal = 0.45;
constexpr double PsnrGoal = 40.0;

QTextStream out(stdout);

std::string exivPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Shapes of a given fineness with grain of a given strength: compresses at about the rate of a
// camera photo (3 to 6 MB for 12 MP).
QImage makePicture(const QSize &size, double waveScale, int grain, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 24) * (2 * grain + 1) / 256 - grain;
            const double wave =
                40 * std::sin(x / (37.0 * waveScale)) * std::cos(y / (53.0 * waveScale)) +
                30 * std::sin((x + y) / (211.0 * waveScale));
            line[x] = qRgb(qBound(0, int(90 + x * 120 / size.width() + wave) + noise, 255),
                           qBound(0, int(110 + wave + y * 60 / size.height()) + noise, 255),
                           qBound(0, int(160 - y * 100 / size.height() - wave) + noise, 255));
        }
    }
    return image;
}

bool writePhoto(const QString &path, const QImage &picture)
{
    // Saved at quality 92, then tagged by writeCameraMetadata; a false from either step stops main
    // with an error before any timing starts.
    return picture.save(path, "jpg", 92) &&
           writeCameraMetadata(path, picture.size(), QString(),
                               QStringLiteral("Shot from the pier"));
}

// The straightforward resize path, as the program did it before: the reference.
QByteArray straightforwardPrepare(const QString &path, const QSize &limits)
{
    try {
        // The file is copied whole into a MemIo and opened from memory, so the source metadata can
        // still be read after the temporary output is written.
        Exiv2::FileIo file(exivPath(path));
        Exiv2::BasicIo::AutoPtr memory(new Exiv2::MemIo);
        memory->transfer(file);
        std::unique_ptr<Exiv2::Image> source(Exiv2::ImageFactory::open(memory).release());
        source->readMetadata();

        QImageReader reader(path);
        // The format comes from the bytes rather than the suffix. Auto-transform is off, so pixels
        // stay as stored and the orientation tag travels with the copied Exif. The allocation
        // limit is in megabytes.
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
        reader.setAllocationLimit(1024);
        QImage image = reader.read();
        // Works in place on image. A null image from a failed read is caught by the check just
        // after.
        UploadPreparer::resizeImage(image, limits);

        // The directory exists only for this call and is removed on return, which comes after
        // readAll. The output keeps the source file name, so its suffix picks the format at save.
        const QTemporaryDir tempDir;
        const QString tempPath = tempDir.filePath(QFileInfo(path).fileName());
        // The reference always saves at quality 100. A null image or a failed save returns empty,
        // which every caller treats as a failed preparation.
        if (image.isNull() || !image.save(tempPath, QFileInfo(path).suffix().toLatin1(), 100))
            return QByteArray();
        std::unique_ptr<Exiv2::Image> target(
            Exiv2::ImageFactory::open(exivPath(tempPath)).release());
        // The new file's own metadata is read first, then replaced by the source's IPTC, Exif and
        // comment before writing.
        target->readMetadata();
        target->setIptcData(source->iptcData());
        target->setExifData(source->exifData());
        target->setComment(source->comment());
        target->writeMetadata();
        QFile result(tempPath);
        return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
    } catch (const std::exception &) {
        // Any std::exception thrown while opening, reading or writing through Exiv2 ends here with
        // an empty result.
        return QByteArray();
    }
}

QByteArray prepare(const QString &path, const QSize &limits)
{
    PhotoFields fields;
    fields.img_path = path;
    QByteArray data;
    SendFileInfo info;
    UploadPreparer::Options options;
    options.resize = true;
    options.limits = limits;
    // Only the bytes are used; the filled SendFileInfo is dropped, and callers judge success by
    // whether data is empty.
    UploadPreparer::prepare(fields, options, &data, &info);
    return data;
}

// Builds one line per Exif datum, then one per IPTC datum, then the comment, in Exiv2's order. Two
// outputs compare equal only with the same keys and values in the same order.
QString metadataText(const QByteArray &jpeg)
{
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                      long(jpeg.size()))
                .release());
        image->readMetadata();
        QString text;
        for (const auto &datum : image->exifData())
            text += QString::fromStdString(datum.key() + "=" + datum.toString()) + '\n';
        for (const auto &datum : image->iptcData())
            text += QString::fromStdString(datum.key() + "=" + datum.toString()) + '\n';
        return text + QString::fromStdString(image->comment());
    } catch (const std::exception &) {
        // An unreadable buffer gives an empty text. Two of those would compare equal, which is why
        // the comparison also demands a keyword.
        return QString();
    }
}

// Values must not be empty. With the five runs used here, index 2 of the sorted list is the true
// middle; an even count would take the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Child mode: one preparation in a fresh process, after a small warm-up that loads the
// plug-ins; prints the resident size before it and the peak during it.
int measureOne(const QString &mode, const QString &path, const QString &warmUp)
{
    // Any mode other than "straightforward" runs prepare().
    const bool straightforward = mode == QLatin1String("straightforward");
    const auto run = [&](const QString &file) {
        return straightforward ? straightforwardPrepare(file, Limits) : prepare(file, Limits);
    };
    // The warm-up loads image plug-ins and makes the first allocations, so they do not count in
    // the peak that follows.
    if (run(warmUp).isEmpty())
        return 1;
    const qint64 before = benchfigures::procStatusKiB("VmRSS:");
    // Linux lets a process reset its peak resident size (VmHWM) to the current one.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets VmHWM to the current size. Where that is refused, the child exits 1 and the
    // parent reports -1.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return 1;
    clearRefs.close();
    if (run(path).isEmpty())
        return 1;
    // Prints the two KiB figures separated by one space, the exact shape peakMiB splits.
    out << before << ' ' << benchfigures::procStatusKiB("VmHWM:") << Qt::endl;
    return 0;
}

// Peak resident size above the one before, of one preparation in a fresh process, in MiB.
double peakMiB(const QString &mode, const QString &path, const QString &warmUp)
{
    QProcess child;
    // Restarts this executable with "--one", which main dispatches before it makes any fixtures.
    child.start(QCoreApplication::applicationFilePath(), {"--one", mode, path, warmUp});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> figures = child.readAllStandardOutput().simplified().split(' ');
    if (figures.size() != 2)
        return -1;
    // For output "200000 251200", (251200 - 200000) / 1024 = 50.0 MiB.
    return (figures.at(1).toLongLong() - figures.at(0).toLongLong()) / 1024.0;
}

struct Photo
{
    QString path;
    QSize size;
    QString group;
    // Milliseconds per run for each path, Runs entries each once measure() has finished.
    std::vector<double> prepare, straightforward;
    double psnr = 0;
    bool sameSize = false;
    bool sameMetadata = false;
};

bool measure(Photo &photo)
{
    QByteArray prepared, reference;
    for (int run = 0; run < Runs; ++run) {
        // Alternating the order spreads the machine's noise over both paths.
        for (int turn = 0; turn < 2; ++turn) {
            QElapsedTimer timer;
            timer.start();
            // Run 0 times prepare first, run 1 the straightforward path first, and so on. With
            // five runs, prepare leads three times.
            if ((run + turn) % 2 == 0) {
                prepared = prepare(photo.path, Limits);
                photo.prepare.push_back(timeMs(timer));
            } else {
                reference = straightforwardPrepare(photo.path, Limits);
                photo.straightforward.push_back(timeMs(timer));
            }
        }
    }
    // Only the last run's outputs are compared.
    if (prepared.isEmpty() || reference.isEmpty())
        return false;
    const QImage preparedImage = QImage::fromData(prepared, "jpg");
    const QImage referenceImage = QImage::fromData(reference, "jpg");
    // Two undecodable outputs both have an empty size, so the null check keeps them from counting
    // as the same size.
    photo.sameSize = preparedImage.size() == referenceImage.size() && !preparedImage.isNull();
    photo.psnr = photo.sameSize ? psnr(preparedImage, referenceImage) : 0;
    // Two empty texts would be equal, so the "harbour" keyword is also required in the prepared
    // output.
    photo.sameMetadata = metadataText(prepared) == metadataText(reference) &&
                         metadataText(prepared).contains("Iptc.Application2.Keywords=harbour");
    return true;
}

void printPhoto(const Photo &photo)
{
    const double prepareMs = median(photo.prepare);
    const double straightMs = median(photo.straightforward);
    // A ratio below 1 means prepare was faster than the reference.
    out << QStringLiteral("  %1 x %2, %3 KiB: prepare %4 ms  straightforward %5 ms  ratio %6  "
                          "PSNR %7 dB  size %8  metadata %9\n")
               .arg(photo.size.width())
               .arg(photo.size.height())
               .arg(QFileInfo(photo.path).size() / 1024)
               .arg(prepareMs, 0, 'f', 1)
               .arg(straightMs, 0, 'f', 1)
               .arg(prepareMs / straightMs, 0, 'f', 2)
               .arg(photo.psnr, 0, 'f', 1)
               .arg(photo.sameSize ? "same" : "DIFFERENT")
               .arg(photo.sameMetadata ? "same" : "DIFFERENT");
}

// The mean over the photos of their medians, for both paths, and the worst PSNR.
void printGroup(const QString &name, const std::vector<const Photo *> &photos)
{
    double prepareMs = 0;
    double straightMs = 0;
    // Starts high so the first photo's PSNR replaces it.
    double worstPsnr = 99;
    bool same = true;
    for (const Photo *photo : photos) {
        // Dividing each median by the count sums to their mean. Every call passes at least one
        // photo, so the count is never zero.
        prepareMs += median(photo->prepare) / photos.size();
        straightMs += median(photo->straightforward) / photos.size();
        worstPsnr = std::min(worstPsnr, photo->psnr);
        same = same && photo->sameSize && photo->sameMetadata;
    }
    out << QStringLiteral("%1 (%2 photos): prepare %3 ms/photo  reference straightforward %4 "
                          "ms/photo  ratio %5 (goal <= %6)  worst PSNR %7 dB (goal >= %8)  "
                          "size and metadata %9\n")
               .arg(name)
               .arg(photos.size())
               .arg(prepareMs, 0, 'f', 1)
               .arg(straightMs, 0, 'f', 1)
               .arg(prepareMs / straightMs, 0, 'f', 2)
               .arg(RatioGoal, 0, 'f', 2)
               .arg(worstPsnr, 0, 'f', 1)
               .arg(PsnrGoal, 0, 'f', 0)
               .arg(same ? "same" : "DIFFERENT");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child mode is recognised by exactly five arguments.
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--one"))
        return measureOne(arguments.at(2), arguments.at(3), arguments.at(4));

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    struct Fixture
    {
        QSize size;
        double waveScale;
        int grain;
        QString group;
    };
    // Order matters: indices 8 and 9 are read by position for the single-photo groups, and 0 and 4
    // for the memory figures. A smaller waveScale gives finer shapes and a larger grain gives
    // stronger noise.
    const QList<Fixture> fixtures = {
        {QSize(4000, 3000), 1.0, 8, "12 MP"},      {QSize(3000, 4000), 0.25, 16, "12 MP"},
        {QSize(4032, 3024), 0.5, 8, "12 MP"},      {QSize(4000, 3000), 0.25, 24, "12 MP"},
        {QSize(6000, 4000), 1.0, 8, "24 MP"},      {QSize(4000, 6000), 0.25, 16, "24 MP"},
        {QSize(6016, 4016), 0.5, 8, "24 MP"},      {QSize(6000, 4000), 0.25, 24, "24 MP"},
        {QSize(4001, 3001), 0.25, 16, "odd size"}, {QSize(4000, 3000), 0, 0, "pixel noise"},
    };
    std::vector<Photo> photos;
    for (int i = 0; i < fixtures.size(); ++i) {
        const Fixture &fixture = fixtures.at(i);
        Photo photo;
        photo.path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        photo.size = fixture.size;
        photo.group = fixture.group;
        // Grain 0 selects noisePicture, so makePicture never sees the waveScale of 0 that would
        // divide by zero.
        const QImage picture =
            fixture.grain == 0 ? noisePicture(fixture.size)
                               : makePicture(fixture.size, fixture.waveScale, fixture.grain, 7 + i);
        if (!writePhoto(photo.path, picture)) {
            out << "could not make " << photo.path << Qt::endl;
            return 1;
        }
        photos.push_back(photo);
    }
    const QString warmUp = dir.filePath(QStringLiteral("warm-up.jpg"));
    // The warm-up photo is smaller than every fixture and uses its own seed.
    if (!writePhoto(warmUp, makePicture(QSize(1600, 1200), 1.0, 8, 1)))
        return 1;

    out << "Resize before upload, limits 1024 x 1024, median of " << Runs
        << " runs per photo; both paths on the same files, alternating\n"
        << Qt::endl;
    for (Photo &photo : photos) {
        if (!measure(photo)) {
            out << "preparation failed for " << photo.path << Qt::endl;
            return 1;
        }
        printPhoto(photo);
    }
    out << Qt::endl;
    std::vector<const Photo *> goalSet;
    // goalSet gathers only the 12 and 24 MP photos, indices 0 to 7, for the combined line.
    for (const QString &group : {QStringLiteral("12 MP"), QStringLiteral("24 MP")}) {
        std::vector<const Photo *> members;
        for (const Photo &photo : photos) {
            if (photo.group == group)
                members.push_back(&photo);
        }
        printGroup(group, members);
        goalSet.insert(goalSet.end(), members.begin(), members.end());
    }
    printGroup(QStringLiteral("all 12 and 24 MP"), goalSet);
    out << "outside the goal set:\n";
    printGroup(QStringLiteral("  odd size (no exact DCT scale: full decode)"), {&photos.at(8)});
    printGroup(QStringLiteral("  pixel noise (worst case)"), {&photos.at(9)});

    out << "\npeak resident memory of one preparation above the process before it "
           "(fresh process each):\n";
    // Index 0 is the first 12 MP fixture (4000 x 3000), and index 4 the first 24 MP one (6000 x
    // 4000).
    for (const int index : {0, 4}) {
        const Photo &photo = photos.at(size_t(index));
        out << QStringLiteral("  %1 x %2: prepare %3 MiB  straightforward %4 MiB  file %5 MiB\n")
                   .arg(photo.size.width())
                   .arg(photo.size.height())
                   .arg(peakMiB("prepare", photo.path, warmUp), 0, 'f', 1)
                   .arg(peakMiB("straightforward", photo.path, warmUp), 0, 'f', 1)
                   .arg(QFileInfo(photo.path).size() / 1048576.0, 0, 'f', 1);
    }

    // A picture far over any photo: 16000 x 16000 pixels, 1 GB decoded whole, small on disk.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    const QSize hugeSize(16000, 16000);
    // The callback fills one row of 16-bit RGBA: red ramps with x, green with y, blue sits at the
    // middle value, and alpha is opaque.
    if (!writePngRows(huge, hugeSize, 8, false, false, [hugeSize](int y, quint16 *rgba) {
            for (int x = 0; x < hugeSize.width(); ++x, rgba += 4) {
                rgba[0] = quint16(x * 65535 / hugeSize.width());
                rgba[1] = quint16(y * 65535 / hugeSize.height());
                rgba[2] = 0x8000;
                rgba[3] = 0xffff;
            }
        }))
        return 1;
    QElapsedTimer hugeTimer;
    hugeTimer.start();
    // Only prepare() handles this picture. Its time is taken in this process, while its peak comes
    // from a separate child below.
    const QByteArray hugeSent = prepare(huge, Limits);
    const double hugeMs = timeMs(hugeTimer);
    out << QStringLiteral("\n16000 x 16000 PNG (%1 MiB file) scaled: %2 ms, %3 bytes sent, peak %4 "
                          "MiB above the process before it\n")
               .arg(QFileInfo(huge).size() / 1048576.0, 0, 'f', 2)
               .arg(hugeMs, 0, 'f', 0)
               .arg(hugeSent.size())
               .arg(peakMiB("prepare", huge, warmUp), 0, 'f', 1);
    out.flush();
    return 0;
}
