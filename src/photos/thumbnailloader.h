#pragma once

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

/// Decodes the pictures of a run of photo files ahead on a few worker threads and hands them
/// out in file order to the GUI thread.
class ThumbnailLoader
{
public:
    /// The pictures of one file as plain images, made on any thread. Both are upright (the Exif
    /// orientation applied), keep the photo's aspect ratio, fit their box without being made
    /// larger than the photo, and carry the device pixel ratio they were made for: their size
    /// in device-independent pixels is the fitted size.
    struct Images
    {
        QImage thumbnail;        // null when the file could not be decoded
        QImage preview;          // null when the file could not be decoded
        QSize imageSize{-1, -1}; // the file's own size upright, (-1, -1) when none is known
        bool ok = false;
        QString error; // why there are no pictures; empty when ok
        /// Where the thumbnail came from.
        enum class Source
        {
            None,
            Decoded,
            Cache,
            Exif
        } source = Source::None;
    };

    /// The box a thumbnail fits in, in device-independent pixels.
    static QSize thumbnailBox() { return QSize(88, 79); }
    /// The box a preview fits in, in device-independent pixels.
    static QSize previewBox() { return QSize(320, 240); }

    /// Reads path at reduced size and makes the thumbnail and preview images with enough pixels
    /// for a screen of devicePixelRatio. Thread-safe.
    static Images decode(const QString &path, qreal devicePixelRatio = 1.0);

    /// The pictures the list makes when it adds a file: the thumbnail from a current entry of
    /// the desktop's thumbnail cache (ThumbnailCache; photos larger than the preview box only),
    /// else from the embedded Exif thumbnail when it is large enough and of the photo's shape
    /// (padding cropped), else decoded as decode() does, and then written to the cache. The
    /// image size always comes from the file's header. The preview is made only when withPreview,
    /// or when the file was decoded anyway. Thread-safe.
    static Images listPictures(const QString &path, qreal devicePixelRatio, bool withPreview);

    /// listed: the paths already in the list; files whose duplicateKey matches one of them, or
    /// an earlier file of the run, are not decoded ahead. devicePixelRatio: of the screen the
    /// pictures are shown on, read on the GUI thread. previewsFrom: files from this index on
    /// get their preview too (listPictures), the others their thumbnail only.
    ThumbnailLoader(const QStringList &paths, const QStringList &listed,
                    qreal devicePixelRatio = 1.0, int previewsFrom = 0);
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
    static Images decodeUnlessStopped(const QString &path, qreal devicePixelRatio, bool withPreview,
                                      const std::atomic_bool *stopped);

    QStringList m_paths;
    QSet<QString> m_seen;
    QMap<int, QFuture<Images>> m_pending;
    QList<QFuture<Images>> m_dropped;
    int m_next = 0;
    int m_ahead;
    qreal m_devicePixelRatio;
    int m_previewsFrom;
    std::atomic_bool m_stopped{false};
    QThreadPool m_pool;
};
