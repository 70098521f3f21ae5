#pragma once

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

/// Decodes the pictures of a run of photo files ahead on a few worker threads and hands them
/// out in file order to the GUI thread.
class ThumbnailLoader
{
public:
    /// The pictures of one file as plain images, made on any thread.
    struct Images
    {
        QImage thumbnail;        // null when the file could not be decoded
        QImage preview;          // null when the file could not be decoded
        QSize imageSize{-1, -1}; // the file's own size, (-1, -1) when the reader could tell none
        bool ok = false;
    };

    /// Reads path at reduced size and makes the thumbnail and preview images. Thread-safe.
    static Images decode(const QString &path);

    /// listed: the paths already in the list; files whose duplicateKey matches one of them, or
    /// an earlier file of the run, are not decoded ahead.
    ThumbnailLoader(const QStringList &paths, const QStringList &listed);
    /// Calls stop(): no worker outlives the loader.
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader &) = delete;
    ThumbnailLoader &operator=(const ThumbnailLoader &) = delete;

    /// Stops the look-ahead and waits for every started decode. Idempotent.
    void stop();
    /// Keeps files index .. index + look-ahead decoding; results of files before index are
    /// dropped. Indexes only grow.
    void prefetch(int index);
    /// The pictures of file index, waiting for its decode or decoding it here when it was not
    /// decoded ahead.
    Images take(int index);

    /// Two paths name the same photo when their keys are equal: the absolute, cleaned path
    /// (case-folded where file names ignore case).
    static QString duplicateKey(const QString &path);

    /// Number of decodes running at this moment in all loaders.
    static int runningDecodes();

private:
    static Images decodeUnlessStopped(const QString &path, const std::atomic_bool *stopped);

    QStringList m_paths;
    QSet<QString> m_seen;
    QMap<int, QFuture<Images>> m_pending;
    QList<QFuture<Images>> m_dropped;
    int m_next = 0;
    int m_ahead;
    std::atomic_bool m_stopped{false};
    QThreadPool m_pool;
};
