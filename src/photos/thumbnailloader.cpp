#include "thumbnailloader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrentRun>

namespace {

// Files decoded ahead per worker thread: enough to keep the workers busy while the GUI thread
// builds items and processes events, few enough that a long request holds little memory.
constexpr int AheadPerThread = 3;

std::atomic_int runningCount{0};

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

ThumbnailLoader::Images ThumbnailLoader::decode(const QString &path)
{
    Images result;
    QImageReader reader(path);
    reader.setAutoDetectImageFormat(true);

    result.imageSize = reader.size();
    // The reader scales to exactly this size, so every picture comes out 4:3 or 3:4.
    reader.setScaledSize(result.imageSize.width() > result.imageSize.height() ? QSize(320, 240)
                                                                              : QSize(240, 320));
    const QImage image = reader.read();
    if (image.isNull())
        return result;

    if (image.width() > image.height()) {
        result.thumbnail = image.scaledToWidth(88, Qt::FastTransformation);
        result.preview = image.scaledToWidth(320, Qt::FastTransformation);
    } else {
        result.thumbnail = image.scaledToHeight(79, Qt::FastTransformation);
        result.preview = image.scaledToHeight(240, Qt::FastTransformation);
    }
    result.ok = true;
    return result;
}

ThumbnailLoader::ThumbnailLoader(const QStringList &paths, const QStringList &listed)
    : m_paths(paths)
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
                                               &m_stopped));
        }
        ++m_next;
    }
}

ThumbnailLoader::Images ThumbnailLoader::take(int index)
{
    const auto it = m_pending.find(index);
    if (it == m_pending.end())
        return decode(m_paths.value(index));
    const QFuture<Images> future = *it;
    m_pending.erase(it);
    return future.result();
}

int ThumbnailLoader::runningDecodes()
{
    return runningCount;
}

ThumbnailLoader::Images ThumbnailLoader::decodeUnlessStopped(const QString &path,
                                                             const std::atomic_bool *stopped)
{
    if (*stopped)
        return Images();
    ++runningCount;
    Images images = decode(path);
    --runningCount;
    return images;
}
