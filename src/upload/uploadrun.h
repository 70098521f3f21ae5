#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "photos/photoitem.h"

#include <functional>
#include <memory>

class GallerySendFileAnswer;
class GallerySession;
class RemoteGallery;
struct GalleryFailure;

/// Sends the photo list into one album, one photo after another: prepares each photo, uploads
/// it and reports every step as a signal. Shows nothing itself and asks nothing; the window
/// answers a transport failure with retry() or stop().
///
/// A run ends with exactly one of finished(), refused(), interrupted() or (after a transport
/// failure answered with stop()) nothing more. A run that did not finish resumes at the photo
/// where it stopped.
///
/// When the server has ended the session (it refuses the upload as it would the guest's, or
/// rejects the auth token), the run has the session log in again and sends the same photo once
/// more: nothing the server stored is sent twice. A photo the server refuses as too large is
/// skipped and the run goes on.
class UploadRun : public QObject
{
    Q_OBJECT

public:
    /// Where the run reads its photos. Read at every step, so photos removed during a run are
    /// noticed and texts edited during a run are sent as they are when the photo's turn comes.
    struct PhotoSource
    {
        std::function<int()> count;
        std::function<PhotoFields(int)> fields;
    };

    struct Options
    {
        QString albumName;
        /// Added in front of every photo's own tags; empty for none.
        QString albumTags;
        bool resizeMode = false;
        QSize resizeLimits;
        /// JPEG quality of a scaled copy.
        int resizeQuality = 90;
        /// Writes each photo's tags, album tags first, into the uploaded copy as IPTC Keywords:
        /// for albums without a tag field, which would drop them.
        bool tagsAsKeywords = false;
    };

    /// A photo that could not be prepared. messageText is empty for failures that are only
    /// listed at the end, not shown when they happen.
    struct SkippedPhoto
    {
        int index = 0;
        QString path;
        QString reason;
        QString messageTitle;
        QString messageText;
    };

    struct Summary
    {
        /// The photos the run was meant to send (0 after a cancel).
        int count = 0;
        /// "path (reason)" for every photo that was not sent.
        QStringList skipped;
    };

    /// session (not owned) carries the uploads and must outlive the run.
    explicit UploadRun(GallerySession *session, PhotoSource photos, QObject *parent = nullptr);
    ~UploadRun() override;

    /// Starts sending; false when the list is empty (nothing happens then).
    bool start(const Options &options);
    /// After transportFailed(): sends the same photo again.
    void retry();
    /// After transportFailed(): ends the run; the next start() resumes at this photo.
    void stop();
    /// The photo in flight is finished, then the run ends as complete.
    void cancel();

    bool isRunning() const { return m_running; }
    /// The photo being sent, or where the next run starts.
    int currentIndex() const { return m_index; }

    /// The tags sent with a photo: the album's tags, then the photo's own.
    static QString mergeTags(const QString &albumTags, const QString &photoTags);
    /// The keywords of a tag text: split on commas, trimmed, empty ones dropped.
    static QStringList keywordsFromTags(const QString &tags);

signals:
    void photoStarted(int index, int count, const QString &fileName);
    /// Bytes of the current photo sent so far; never reported with a total of 0.
    void fileProgress(int done, int total);
    /// The server accepted the photo at index.
    void photoSent(int index);
    /// Photos done so far, sent or skipped.
    void totalProgress(int done);
    void photoSkipped(const UploadRun::SkippedPhoto &photo);
    void transportFailed(const QString &error);
    /// The server refused a photo, or the upload could not be started; the run is over.
    void refused(const QString &message);
    /// The session ended and could not be renewed; the session's failed() says why.
    void interrupted();
    void finished(const UploadRun::Summary &summary);

private:
    void sendNextFile();
    void slotSendFileFinished(bool error);
    void slotSendFileProgress(int done, int total);
    void slotSessionRenewed();
    void slotSessionFailed();
    /// Lists the current photo as not sent and goes on with the next one.
    void skipAndGoOn(const SkippedPhoto &photo);
    bool looksTooLarge() const;
    void finishRun();

    GallerySession *m_session;
    RemoteGallery *m_client;
    PhotoSource m_photos;
    std::unique_ptr<GallerySendFileAnswer> m_answer;
    Options m_options;
    int m_index = 0;
    int m_count = 0;
    bool m_running = false;
    QStringList m_skipped;
    /// The photo in flight: its name and size, for messages about it.
    QString m_fileName;
    qint64 m_fileBytes = 0;
    /// The photo for which the session was renewed already; a second refusal is final.
    int m_renewedIndex = -1;
    bool m_awaitingRenewal = false;
    bool m_sizeMessageShown = false;
};
