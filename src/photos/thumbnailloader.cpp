#include "thumbnailloader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtConcurrentRun>

#include "photos/exifthumbnail.h"
#include "photos/reduceddecode.h"
#include "photos/thumbnailcache.h"

namespace {

// Files decoded ahead per worker thread: enough to keep the workers busy while the GUI thread
// builds items and processes events, few enough that a long request holds little memory.
constexpr int AheadPerThread = 3;

std::atomic_int runningCount{0};

// size fitted into box with its aspect ratio kept, to the nearest pixel; a picture that fits
// keeps its own size.
QSize fitted(const QSize &size, const QSize &box)
{
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width * box.height() >= height * box.width())
        return QSize(box.width(),
                     int(qMax<qint64>(1, (2 * height * box.width() + width) / (2 * width))));
    return QSize(int(qMax<qint64>(1, (2 * width * box.height() + height) / (2 * height))),
                 box.height());
}

// The pixels a picture shown at size needs on a screen of devicePixelRatio, but never more
// than the photo has: a small photo is not blown up.
QSize devicePixels(const QSize &size, const QSize &own, qreal devicePixelRatio)
{
    const QSize pixels(qRound(size.width() * devicePixelRatio),
                       qRound(size.height() * devicePixelRatio));
    return pixels.width() <= own.width() && pixels.height() <= own.height() ? pixels : own;
}

// The ratio that shows pixels at size.
qreal pixelRatio(const QSize &pixels, const QSize &size, qreal devicePixelRatio)
{
    if (pixels ==
        QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio)))
        return devicePixelRatio;
    return qreal(pixels.width()) / size.width();
}

// Applies a stored orientation as QImageReader's automatic transform does: mirror, then turn.
QImage turned(QImage image, QImageIOHandler::Transformations turn)
{
    const bool mirror = turn.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = turn.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (turn.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Pictures whose preview is their whole picture decode as fast as a cache entry reads.
bool worthCaching(const QSize &upright)
{
    return upright.width() > ThumbnailLoader::previewBox().width() ||
           upright.height() > ThumbnailLoader::previewBox().height();
}

// The embedded Exif thumbnail in the photo's shape, upright and scaled to pixels; null when
// there is none, it is too small, or its shape is too far from the photo's. Padding (cameras
// fill 160 x 120 whatever the photo's shape) is cropped from the middle.
QImage exifThumbnail(QFile &file, const QSize &stored, QImageIOHandler::Transformations turn,
                     const QSize &pixels)
{
    QByteArray bytes = embeddedThumbnail(&file);
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // The part of the thumbnail in the photo's shape, in the stored orientation.
    const qint64 w = image.width();
    const qint64 h = image.height();
    QRect part = image.rect();
    const qint64 heightInShape = (2 * w * stored.height() + stored.width()) / (2 * stored.width());
    if (heightInShape < h - 1)
        part.setHeight(int(heightInShape));
    else if (heightInShape > h + 1)
        part.setWidth(int((2 * h * stored.width() + stored.height()) / (2 * stored.height())));
    // More than a quarter cut away is no padding: a thumbnail of something else.
    if (part.isEmpty() || 4 * qint64(part.width()) * part.height() < 3 * w * h)
        return QImage();
    part.moveCenter(image.rect().center());
    const bool across = turn.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = across ? part.size().transposed() : part.size();
    if (upright.width() + 1 < pixels.width() || upright.height() + 1 < pixels.height())
        return QImage();
    if (part != image.rect())
        image = image.copy(part);
    image = turned(std::move(image), turn);
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString ThumbnailLoader::duplicateKey(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return absolute.toCaseFolded();
#else
    return absolute;
#endif
}

ThumbnailLoader::Images ThumbnailLoader::decode(const QString &path, qreal devicePixelRatio)
{
    const auto pixelsFor = [devicePixelRatio](const QSize &own, const QSize &box) {
        return devicePixels(fitted(own, box), own, devicePixelRatio);
    };

    Images result;
    // One open of a regular file for the whole decode; a FIFO or device is never opened.
    QFile file;
    if (!openPicture(file, path, &result.error))
        return result;
    QImageReader reader(&file);
    // The reader tells the stored size; the orientation turns it afterwards.
    const QSize stored = reader.size();
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool across = turn.testFlag(QImageIOHandler::TransformationRotate90);
    if (stored.isValid())
        result.imageSize = across ? stored.transposed() : stored;

    // Asked for in the stored orientation, so a JPEG still decodes at reduced DCT scale.
    const QSize wanted = stored.isValid() ? pixelsFor(result.imageSize, previewBox()) : QSize();
    QImage image = readReduced(&file, across ? wanted.transposed() : wanted, &result.error);
    if (image.isNull())
        return result;
    if (!stored.isValid())
        result.imageSize = across ? image.size().transposed() : image.size();

    const QSize own = result.imageSize;
    const QSize previewPixels = pixelsFor(own, previewBox());
    const QSize storedPixels = across ? previewPixels.transposed() : previewPixels;
    if (image.size() != storedPixels)
        image = image.scaled(storedPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.preview = turned(std::move(image), turn);
    result.preview.setDevicePixelRatio(
        pixelRatio(previewPixels, fitted(own, previewBox()), devicePixelRatio));

    const QSize thumbnailPixels = pixelsFor(own, thumbnailBox());
    // By way of the picture a cache entry holds, so a thumbnail read back from the cache is
    // the very one decoded before.
    result.thumbnail =
        ThumbnailCache::entryPicture(result.preview, own, ThumbnailCache::sideFor(thumbnailPixels))
            .scaled(thumbnailPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.thumbnail.setDevicePixelRatio(
        pixelRatio(thumbnailPixels, fitted(own, thumbnailBox()), devicePixelRatio));
    result.ok = true;
    result.source = Images::Source::Decoded;
    return result;
}

ThumbnailLoader::Images ThumbnailLoader::listPictures(const QString &path, qreal devicePixelRatio,
                                                      bool withPreview)
{
    QImage thumbnail;
    Images::Source source = Images::Source::None;
    QSize upright;
    QSize pixels;
    QSize shown;
    {
        QFile file;
        if (!openPicture(file, path))
            return decode(path, devicePixelRatio);
        QImageReader reader(&file);
        const QSize stored = reader.size();
        const QImageIOHandler::Transformations turn = reader.transformation();
        if (!stored.isValid() || stored.isEmpty())
            return decode(path, devicePixelRatio);
        upright =
            turn.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
        shown = fitted(upright, thumbnailBox());
        pixels = devicePixels(shown, upright, devicePixelRatio);
        // A picture not worth an entry decodes faster than the cache is searched.
        if (worthCaching(upright))
            thumbnail = ThumbnailCache::read(QFileInfo(path), upright, pixels);
        source = Images::Source::Cache;
        if (thumbnail.isNull() && reader.format() == "jpeg") {
            thumbnail = exifThumbnail(file, stored, turn, pixels);
            source = Images::Source::Exif;
        }
    }
    if (!thumbnail.isNull()) {
        thumbnail.setDevicePixelRatio(pixelRatio(pixels, shown, devicePixelRatio));
        Images result;
        if (withPreview)
            result = decode(path, devicePixelRatio);
        if (!withPreview || !result.ok) {
            result = Images();
            result.ok = true;
        }
        result.imageSize = upright;
        result.thumbnail = thumbnail;
        result.source = source;
        return result;
    }

    Images result = decode(path, devicePixelRatio);
    if (result.ok && worthCaching(result.imageSize))
        ThumbnailCache::write(QFileInfo(path), result.preview, result.imageSize, pixels);
    return result;
}

ThumbnailLoader::ThumbnailLoader(const QStringList &paths, const QStringList &listed,
                                 qreal devicePixelRatio, int previewsFrom)
    : m_paths(paths), m_devicePixelRatio(devicePixelRatio), m_previewsFrom(previewsFrom)
{
    for (const QString &path : listed)
        m_seen.insert(duplicateKey(path));
    m_ahead = AheadPerThread * qMax(1, m_pool.maxThreadCount());
}

ThumbnailLoader::~ThumbnailLoader()
{
    stop();
}

void ThumbnailLoader::stop()
{
    m_stopped = true;
    // Decodes not yet started return at once; waiting may run them here, which is harmless.
    for (QFuture<Images> &future : m_pending)
        future.waitForFinished();
    for (QFuture<Images> &future : m_dropped)
        future.waitForFinished();
    m_pending.clear();
    m_dropped.clear();
    // A finished future does not mean its thread has left the task yet.
    m_pool.waitForDone();
}

void ThumbnailLoader::prefetch(int index)
{
    if (m_stopped)
        return;
    while (!m_pending.isEmpty() && m_pending.firstKey() < index)
        m_dropped << m_pending.take(m_pending.firstKey());
    m_dropped.removeIf([](const QFuture<Images> &future) { return future.isFinished(); });

    m_next = qMax(m_next, index);
    while (m_pending.size() < m_ahead && m_next < m_paths.size()) {
        const QString &path = m_paths.at(m_next);
        // A likely duplicate is skipped here; should it be added after all, take() decodes it.
        if (!m_seen.contains(duplicateKey(path))) {
            m_seen.insert(duplicateKey(path));
            m_pending.insert(m_next, QtConcurrent::run(
                                         &m_pool, &ThumbnailLoader::decodeUnlessStopped, path,
                                         m_devicePixelRatio, m_next >= m_previewsFrom, &m_stopped));
        }
        ++m_next;
    }
}

ThumbnailLoader::Images ThumbnailLoader::take(int index)
{
    const auto it = m_pending.find(index);
    if (it == m_pending.end())
        return listPictures(m_paths.value(index), m_devicePixelRatio, index >= m_previewsFrom);
    const QFuture<Images> future = *it;
    m_pending.erase(it);
    return future.result();
}

int ThumbnailLoader::runningDecodes()
{
    return runningCount;
}

ThumbnailLoader::Images ThumbnailLoader::decodeUnlessStopped(const QString &path,
                                                             qreal devicePixelRatio,
                                                             bool withPreview,
                                                             const std::atomic_bool *stopped)
{
    if (*stopped)
        return Images();
    ++runningCount;
    Images images = listPictures(path, devicePixelRatio, withPreview);
    --runningCount;
    return images;
}
