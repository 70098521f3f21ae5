#include "thumbnailloader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtConcurrentRun>

#include "photos/reduceddecode.h"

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
    result.thumbnail =
        result.preview.scaled(thumbnailPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.thumbnail.setDevicePixelRatio(
        pixelRatio(thumbnailPixels, fitted(own, thumbnailBox()), devicePixelRatio));
    result.ok = true;
    return result;
}

ThumbnailLoader::ThumbnailLoader(const QStringList &paths, const QStringList &listed,
                                 qreal devicePixelRatio)
    : m_paths(paths), m_devicePixelRatio(devicePixelRatio)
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
            m_pending.insert(m_next,
                             QtConcurrent::run(&m_pool, &ThumbnailLoader::decodeUnlessStopped, path,
                                               m_devicePixelRatio, &m_stopped));
        }
        ++m_next;
    }
}

ThumbnailLoader::Images ThumbnailLoader::take(int index)
{
    const auto it = m_pending.find(index);
    if (it == m_pending.end())
        return decode(m_paths.value(index), m_devicePixelRatio);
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
                                                             const std::atomic_bool *stopped)
{
    if (*stopped)
        return Images();
    ++runningCount;
    Images images = decode(path, devicePixelRatio);
    --runningCount;
    return images;
}
