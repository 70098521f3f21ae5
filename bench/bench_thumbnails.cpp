// Thumbnails without a full decode, each figure beside its reference in the same run:
//  - 200 camera JPEGs (12 MP) with an embedded Exif thumbnail added with ThumbViewer::addFiles,
//    against the bare scaled read on two threads; and the same photos without one;
//  - an album of 60 and of 500 such photos (no embedded thumbnail) opened with an empty
//    thumbnail cache, then again with the entries the first open wrote.
// The list is shown (offscreen) while it loads. The cache is a temporary folder.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrentMap>

#include "photos/albumfile.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/benchfigures.h"
#include "support/photofixtures.h"

#include <algorithm>
#include <unistd.h>

namespace {

// The number of distinct pictures. Every listed file is a hard link to one of them, chosen by
// index modulo Variants.
constexpr int Variants = 4;
constexpr int ExifCount = 200;
constexpr int PlainCount = 40;
const QSize PhotoSize(4000, 3000);

// The read the list made before, bare: size query, then a scaled read.
bool bareRead(const QString &path)
{
    // The size is taken from the header first, so the scaled size can follow the orientation. A
    // 4000 x 3000 photo is read as 320 x 240.
    QImageReader reader(path);
    const QSize size = reader.size();
    reader.setScaledSize(size.width() > size.height() ? QSize(320, 240) : QSize(240, 320));
    return !reader.read().isNull();
}

double bareTwoThreads(const QStringList &files)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QElapsedTimer timer;
    timer.start();
    // blockingMapped returns only after all files have been read on the two pool threads.
    const QList<bool> read = QtConcurrent::blockingMapped<QList<bool>>(&pool, files, bareRead);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Returns photos per second, for example 200 files in 4 s gives 50. It returns 0 if any read
    // failed, which main treats as failure.
    return read.count(true) == files.size() ? files.size() / seconds : 0;
}

// Files count links named in folder to the variants, as a folder of photos from one camera.
QStringList linked(const QString &folder, const QStringList &variants, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // For i = 7 this makes img_0007.jpg, linked to variants.at(3). A failed link, for example
        // to a name that already exists, returns an empty list.
        const QString path = folder + QStringLiteral("/img_%1.jpg").arg(i, 4, 10, QChar('0'));
        if (::link(QFile::encodeName(variants.at(i % variants.size())).constData(),
                   QFile::encodeName(path).constData()) != 0)
            return {};
        files << path;
    }
    return files;
}

int withIcons(const ThumbViewer &list)
{
    int icons = 0;
    for (int r = 0; r < list.count(); ++r)
        icons += list.item(r)->data(Qt::DecorationRole).value<QIcon>().isNull() ? 0 : 1;
    return icons;
}

// Seconds for the list, shown, to take all photos through load.
double shownLoad(const std::function<void(ThumbViewer &)> &load, int expected)
{
    ThumbViewer list;
    list.resize(900, 700);
    list.show();
    // The list must be exposed for the timing to mean anything; -1 is returned otherwise.
    if (!QTest::qWaitForWindowExposed(&list))
        return -1;
    QElapsedTimer timer;
    timer.start();
    load(list);
    // The time covers the load call plus one pass of the event loop.
    QCoreApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The figure counts only when every expected item has an icon by then.
    return withIcons(list) == expected ? seconds : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

int main(int argc, char **argv)
{
    // This must happen before QApplication is built to take effect.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Never the user's cache.
    const auto freshCache = [&dir](const QString &name) {
        // Each name gives a folder inside the temporary directory that no earlier step has used.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache-") + name)));
    };
    freshCache(QStringLiteral("start"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "load average at start: " << benchfigures::loadAverage() << Qt::endl;

    QStringList plain;
    QStringList camera;
    for (int v = 0; v < Variants; ++v) {
        const QImage picture = texturedImage(PhotoSize, quint32(v));
        plain << dir.filePath(QStringLiteral("plain_%1.jpg").arg(v));
        camera << dir.filePath(QStringLiteral("camera_%1.jpg").arg(v));
        // The same picture is saved twice; only the camera copy gets the 160 x 120 Exif thumbnail.
        // Any failure exits with 1.
        if (!picture.save(plain.last(), "JPEG", 90) || !picture.save(camera.last(), "JPEG", 90) ||
            !writeCameraMetadata(plain.last(), PhotoSize) ||
            !writeCameraMetadata(camera.last(), PhotoSize) ||
            !writeExifThumbnail(camera.last(), picture.scaled(160, 120, Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation)))
            return 1;
    }
    out << "photos: " << PhotoSize.width() << " x " << PhotoSize.height() << " JPEGs, quality 90, "
        << QFileInfo(plain.first()).size() / 1024 << " KiB, camera ones with a 160 x 120 Exif "
        << "thumbnail" << Qt::endl;

    // One file, one thread: the embedded thumbnail against the reduced decode of the photo.
    {
        QList<double> embedded;
        QList<double> decoded;
        // Fifteen rounds, so the median is element 7. Each round cycles to the next variant.
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer timer;
            timer.start();
            const ThumbnailLoader::Images fast =
                ThumbnailLoader::listPictures(camera.at(i % Variants), 1.0, false);
            embedded << timer.nsecsElapsed() / 1e6;
            timer.start();
            const ThumbnailLoader::Images full = ThumbnailLoader::decode(plain.at(i % Variants));
            decoded << timer.nsecsElapsed() / 1e6;
            // The run fails unless the fast path actually took its picture from the embedded Exif
            // thumbnail and the full decode succeeded.
            if (fast.source != ThumbnailLoader::Images::Source::Exif || !full.ok)
                return 1;
        }
        out << "thumbnail from the embedded Exif thumbnail: " << fixed(median(embedded))
            << " ms/photo; reference reduced decode of the photo: " << fixed(median(decoded))
            << " ms/photo (median of 15, one thread)" << Qt::endl;
    }

    const QStringList cameraFiles = linked(dir.filePath("camera"), camera, ExifCount);
    const QStringList plainFiles = linked(dir.filePath("plain"), plain, PlainCount);
    if (cameraFiles.isEmpty() || plainFiles.isEmpty())
        return 1;
    {
        freshCache(QStringLiteral("exif"));
        const double bare = bareTwoThreads(cameraFiles);
        const double seconds =
            shownLoad([&cameraFiles](ThumbViewer &list) { list.addFiles(cameraFiles); }, ExifCount);
        if (bare <= 0 || seconds <= 0)
            return 1;
        // Throughput of addFiles over the bare read: 200 photos in 2 s is 100 per second, against
        // a bare 25 per second gives 4.00.
        const double ratio = ExifCount / seconds / bare;
        out << "addFiles, " << ExifCount
            << " camera JPEGs with Exif thumbnails: " << fixed(ExifCount / seconds)
            << " photos/s; reference bare read 2 threads: " << fixed(bare) << " photos/s; ratio "
            << fixed(ratio, 2) << " (goal >= 3.00)" << Qt::endl;
    }
    {
        freshCache(QStringLiteral("plain"));
        const double bare = bareTwoThreads(plainFiles);
        const double seconds =
            shownLoad([&plainFiles](ThumbViewer &list) { list.addFiles(plainFiles); }, PlainCount);
        if (bare <= 0 || seconds <= 0)
            return 1;
        out << "addFiles, " << PlainCount
            << " JPEGs without one (decoded, cache written): " << fixed(PlainCount / seconds)
            << " photos/s; reference bare read 2 threads: " << fixed(bare) << " photos/s; ratio "
            << fixed(PlainCount / seconds / bare, 2) << " (was about 1.0)" << Qt::endl;
    }

    // Albums: cold, then with the entries the cold open wrote.
    const QStringList albumFiles = linked(dir.filePath("album"), plain, 500);
    // The 500 album links are made once. The 60 album uses the first 60 of them.
    for (const int count : {60, 500}) {
        QList<PhotoFields> photos;
        for (int i = 0; i < count; ++i)
            photos << PhotoFields{albumFiles.at(i), QStringLiteral("Title"), QString(), QString(),
                                  QString()};
        const QString album = dir.filePath(QStringLiteral("album_%1.g2a").arg(count));
        if (!AlbumFile::write(album, photos))
            return 1;
        // A fresh cache per album size is needed: the 60 photos also appear in the 500 album, and
        // their entries would otherwise make its cold open warm.
        freshCache(QStringLiteral("album%1").arg(count));
        const auto open = [&album](ThumbViewer &list) { list.openAlbum(album); };
        const double cold = shownLoad(open, count);
        // A new list opens the same album again and now finds the entries the cold open wrote.
        const double cached = shownLoad(open, count);
        if (cold <= 0 || cached <= 0)
            return 1;
        out << "album of " << count << " photos, thumbnails cached: " << fixed(cached, 2)
            << " s; reference the same album cold (empty cache): " << fixed(cold, 2) << " s; ratio "
            << fixed(cached / cold, 3) << " (goal: 500 under 2 s, 60 well under"
            << " 1 s)" << Qt::endl;
    }
    out << "load average at end: " << benchfigures::loadAverage() << Qt::endl;
    // The exit code is nonzero if any thumbnail decode is still running at the end.
    return ThumbnailLoader::runningDecodes() == 0 ? 0 : 1;
}
