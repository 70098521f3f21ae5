// Big photo lists: opening an album file of 5 000, 10 000 and 20 000 small JPEGs and adding the
// same files with Add photos, each in a process of its own, with the time and the memory the
// list holds per photo beyond its thumbnails.
//
// The photos are 160 x 120 JPEGs of one colour each at quality 90 (about 1.3 KB), so that
// decoding costs little and the list's own work shows.
//
//   bench_biglist [--before OLD_BINARY [--before-max N]]
//
// measures an older build of this program on the same files in the same run too (for counts
// up to N, 10 000 by default: an old list may take minutes for more).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QListWidgetItem>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "photos/albumfile.h"
#include "photos/photoitem.h"
#include "photos/thumbviewer.h"
#include "support/benchfigures.h"
#include "support/photofixtures.h"

#include <malloc.h>

namespace {

const QList<int> Counts{5000, 10000, 20000};
const QSize PhotoSize(160, 120);

// Bytes allocated and still in use: unlike the resident size, not lowered by memory that
// earlier work freed and the list then reused.
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// One measurement in this process: "album" or "add" of the first count photos listed in
// album. Prints "seconds heldKiB thumbnailBytes items".
int measure(const QString &mode, const QString &album, int count)
{
    QList<PhotoFields> photos = AlbumFile::read(album).mid(0, count);
    QStringList paths;
    for (const PhotoFields &photo : photos)
        paths << photo.img_path;
    QTemporaryDir scratch;
    const QString part = scratch.filePath(QStringLiteral("part.g2a"));
    if (mode == QLatin1String("album") && !AlbumFile::write(part, photos))
        return 1;
    photos.clear();

    ThumbViewer viewer;
    const qint64 before = heapBytes();
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("album"))
        viewer.openAlbum(part);
    else
        viewer.addFiles(paths);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 after = heapBytes();

    qint64 thumbnails = 0;
    for (int r = 0; r < viewer.count(); ++r) {
        const QIcon icon = viewer.item(r)->data(Qt::DecorationRole).value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        if (!sizes.isEmpty())
            thumbnails += benchfigures::pixmapBytes(icon.pixmap(sizes.first()));
    }
    QTextStream(stdout) << seconds << ' ' << (after - before) / 1024 << ' ' << thumbnails << ' '
                        << viewer.count() << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Never the user's thumbnail cache: an empty one for each measuring process.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--one"))
        return measure(args.at(2), args.at(3), args.at(4).toInt());

    QString before;
    int beforeMax = 10000;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--before"))
            before = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--before-max"))
            beforeMax = args.at(i + 1).toInt();
    }

    QTextStream out(stdout);
    QTemporaryDir dir;
    out << "Writing " << Counts.last() << " photos of " << PhotoSize.width() << " x "
        << PhotoSize.height() << " px..." << Qt::endl;
    const QStringList files = writePlainPhotos(dir.path(), Counts.last(), PhotoSize);
    if (files.size() != Counts.last()) {
        out << "could not write the photos" << Qt::endl;
        return 1;
    }
    QList<PhotoFields> photos;
    for (const QString &file : files)
        photos << PhotoFields{file, QStringLiteral("Title"), QString(), QString(), QString()};
    const QString album = dir.filePath(QStringLiteral("big.g2a"));
    if (!AlbumFile::write(album, photos))
        return 1;

    out << "load average at start: " << benchfigures::loadAverage() << Qt::endl;
    out << "build   mode   photos   seconds   photos/s   KiB/photo held   of it thumbnails   beyond"
        << Qt::endl;
    int status = 0;
    struct Run
    {
        QString build;
        QString program;
        QString mode;
        int count;
    };
    QList<Run> runs;
    for (const QString &mode : {QStringLiteral("album"), QStringLiteral("add")}) {
        for (const int count : Counts) {
            if (!before.isEmpty() && count <= beforeMax)
                runs << Run{QStringLiteral("before"), before, mode, count};
            runs << Run{QStringLiteral("this"), app.applicationFilePath(), mode, count};
        }
    }
    for (const Run &run : runs) {
        const QString &mode = run.mode;
        const int count = run.count;
        {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(run.program,
                        {QStringLiteral("--one"), mode, album, QString::number(count)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                out << mode << ' ' << count << ": failed" << Qt::endl;
                status = 1;
                continue;
            }
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 4)
                return 1;
            const double seconds = figures.at(0).toDouble();
            const double heldKiB = figures.at(1).toDouble() / count;
            const double thumbKiB = figures.at(2).toDouble() / 1024 / count;
            out << qSetFieldWidth(6) << run.build << qSetFieldWidth(7) << mode << qSetFieldWidth(9)
                << count << qSetFieldWidth(10) << QString::number(seconds, 'f', 2)
                << qSetFieldWidth(11) << QString::number(count / seconds, 'f', 0)
                << qSetFieldWidth(17) << QString::number(heldKiB, 'f', 1) << qSetFieldWidth(19)
                << QString::number(thumbKiB, 'f', 1) << qSetFieldWidth(9)
                << QString::number(heldKiB - thumbKiB, 'f', 1) << qSetFieldWidth(0)
                << (figures.at(3).toInt() == count ? "" : "  (items missing)") << Qt::endl;
        }
    }
    out << "goal: album of 20000 in under 5 s, under 60 KB per photo beyond the thumbnails"
        << Qt::endl;
    return status;
}
