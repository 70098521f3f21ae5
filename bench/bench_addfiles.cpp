// Photo loading speed: ThumbViewer::addFiles against a bare scaled QImageReader read of the
// same files, plus the memory the list keeps per 100 photos.

#include "photos/photoitem.h"
#include "photos/thumbviewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListWidgetItem>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int PhotoCount = 40;
constexpr int Runs = 3;
const QSize PhotoSize(4000, 3000);

// Noise over a gradient compresses roughly like a photo (a few MB at quality 90).
QImage texturedImage()
{
    QImage image(PhotoSize, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 0x3f) - 32;
            const int r = std::clamp(x * 255 / image.width() + noise, 0, 255);
            const int g = std::clamp(y * 255 / image.height() + noise / 2, 0, 255);
            const int b = std::clamp(((x / 40 + y / 40) % 2) * 120 + 60 + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 pixmapBytes(const QPixmap &pixmap)
{
    return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QElapsedTimer timer;
    timer.start();
    QImage base = texturedImage();
    QStringList files;
    qint64 totalBytes = 0;
    for (int i = 0; i < PhotoCount; ++i) {
        // Each file differs a little, so no two are byte-identical.
        base.setPixel(i, i, qRgb(i * 6, 255 - i * 6, i));
        const QString path = dir.filePath(QStringLiteral("photo_%1.jpg").arg(i, 2, 10, QChar('0')));
        if (!base.save(path, "JPEG", 90))
            return 1;
        files << path;
        totalBytes += QFileInfo(path).size();
    }
    out << "generated " << PhotoCount << " JPEGs of " << PhotoSize.width() << "x"
        << PhotoSize.height() << ", " << totalBytes / PhotoCount / 1024 << " KiB each, in "
        << timer.elapsed() << " ms\n";

    // Warm the page cache so neither side pays for the first read from disk.
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }

    QList<double> listRates;
    QList<double> readerRates;
    qint64 rssPer100 = 0;
    qint64 pixmapPer100 = 0;
    for (int run = 0; run < Runs; ++run) {
        {
            timer.restart();
            int read = 0;
            for (const QString &path : std::as_const(files)) {
                QImageReader reader(path);
                reader.setScaledSize(QSize(320, 240));
                if (!reader.read().isNull())
                    ++read;
            }
            const double seconds = timer.nsecsElapsed() / 1e9;
            if (read != PhotoCount)
                return 1;
            readerRates << PhotoCount / seconds;
        }
        {
            const qint64 rssBefore = rssKiB();
            ThumbViewer list;
            timer.restart();
            list.addFiles(files);
            const double seconds = timer.nsecsElapsed() / 1e9;
            if (list.count() != PhotoCount)
                return 1;
            listRates << PhotoCount / seconds;
            if (run == 0) {
                rssPer100 = (rssKiB() - rssBefore) * 100 / PhotoCount;
                qint64 bytes = 0;
                for (int i = 0; i < list.count(); ++i) {
                    const QListWidgetItem *item = list.item(i);
                    bytes += pixmapBytes(item->data(PreviewRole).value<QPixmap>());
                    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
                    for (const QSize &size : icon.availableSizes())
                        bytes += pixmapBytes(icon.pixmap(size));
                }
                pixmapPer100 = bytes * 100 / PhotoCount;
            }
        }
    }

    out << "ThumbViewer::addFiles:          " << QString::number(median(listRates), 'f', 1)
        << " photos/s (median of " << Runs << " runs of " << PhotoCount << ")\n";
    out << "QImageReader scaled 320x240:    " << QString::number(median(readerRates), 'f', 1)
        << " photos/s (median of " << Runs << " runs of " << PhotoCount << ")\n";
    out << "addFiles / bare reader:         "
        << QString::number(median(listRates) / median(readerRates), 'f', 2) << "\n";
    out << "memory per 100 photos: pixmaps " << pixmapPer100 / 1024
        << " KiB (preview + thumbnail pixel bytes), RSS growth " << rssPer100
        << " KiB (first run, includes allocator slack)\n";
    return 0;
}
