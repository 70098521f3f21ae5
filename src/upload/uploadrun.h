#pragma once

#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "photos/photoitem.h"
#include "upload/uploadpreparer.h"

#include <functional>
#include <memory>

class GalleryBackend;
class GallerySendFileAnswer;
class GallerySession;
struct GalleryFailure;

/// Sends the photo list into one album, one photo after another: prepares each photo, uploads
/// it and reports every step as a signal. Shows nothing itself and asks nothing; the window
/// answers a failure (transportFailed() or refused()) with retry(), skip() or stop().
///
/// A run ends with exactly one of finished(), interrupted() or (after a failure answered with
/// stop()) nothing more. A run that did not finish resumes at the photo where it stopped.
///
/// When the server has ended the session (it answers as the guest, or rejects the auth token),
/// the run has the session log in again and sends the same photo once more: nothing the server
/// stored is sent twice. A refusal answered as the logged-in user is final: the user may not
/// add to the album, and the run stops with albumRefused(). Gallery2 gives a deleted album the
/// answer it gives a file over PHP's upload limit: the run reloads the album list to tell them
/// apart, and stops with albumRefused() when the album is gone; Piwigo stores such a photo
/// outside any album, and the run checks the list alike. A photo the server refuses as too
/// large is skipped and the run goes on. A text the server cannot store (Piwigo: emoji) is
/// refused with the offer that retry() sends the photos of the run without such characters.
///
/// A photo the gallery holds already (Piwigo, by its bytes) is not sent: the run reports it
/// with duplicateFound() and waits for answerDuplicates(), whose choice holds for the rest of
/// the run. At its end the run tells the server it is over (GalleryBackend::end_run: Piwigo
/// shows the photos in the album only then) before finished() comes, also after cancel() or
/// stop() once photos went out.
///
/// While a photo is on the wire the next one is prepared on a worker thread (one ahead at
/// most, written to a private temporary file, so memory stays bounded). It is used when its
/// turn comes only if what it was made from is unchanged (file, turn, and the tags or header
/// where they went into the copy); its texts are taken as they stand then.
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

    /// Which photos start() sends.
    enum class Selection
    {
        /// From the photo where the last run stopped (the first after a finished run).
        Resume,
        /// From the first photo, leaving out those whose fields say sent.
        UnsentOnly,
        /// Every photo, from the first.
        All,
    };

    struct Options
    {
        QString albumName;
        /// As the user knows the album, for messages about it.
        QString albumTitle;
        Selection selection = Selection::Resume;
        /// Added in front of every photo's own tags; empty for none.
        QString albumTags;
        bool resizeMode = false;
        QSize resizeLimits;
        /// JPEG quality of a scaled copy.
        int resizeQuality = 90;
        /// Writes each photo's tags, album tags first, into the uploaded copy as IPTC Keywords:
        /// for albums without a tag field, which would drop them.
        bool tagsAsKeywords = false;
        /// A photo with an empty header takes its title from its own metadata.
        bool captionFromPhoto = false;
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
        /// What the user can do about it, said once at the end of the run: for a photo
        /// refused as too large.
        QString advice;
    };

    /// A photo the gallery holds already, as another item with texts of its own.
    struct DuplicatePhoto
    {
        int index = 0;
        QString path;
        QString fileName;
        /// The gallery's photo: its id, title (empty when unknown) and albums' titles.
        QString itemId;
        QString title;
        QStringList albums;
    };

    /// What to do with the photos the gallery holds already.
    enum class DuplicateChoice
    {
        Ask,
        /// Not sent; listed in the summary.
        Skip,
        /// The gallery's photo goes into this album too, its texts untouched.
        AddToAlbum,
    };

    struct Summary
    {
        /// The photos this run was meant to send; photos left out as sent before not counted.
        int count = 0;
        /// The photos the server accepted in this run.
        int sent = 0;
        /// "path (reason)" for every photo that was not sent.
        QStringList skipped;
        /// Ended by cancel(): the photo in flight was abandoned, the rest not tried.
        bool cancelled = false;
        /// "path (the gallery's photo)" for the photos not sent as the gallery has them, and
        /// for those whose photo in the gallery was added to the album instead (counted sent).
        QStringList duplicatesSkipped;
        QStringList duplicatesAdded;
        /// Why the server may show the photos in the album only later: it did not take the
        /// word that the run is over. Empty when it did.
        QString albumLater;
    };

    /// session (not owned) carries the uploads and must outlive the run.
    explicit UploadRun(GallerySession *session, PhotoSource photos, QObject *parent = nullptr);
    ~UploadRun() override;

    /// Starts sending; false when the list is empty (nothing happens then).
    bool start(const Options &options);
    /// After a failure: sends the same photo again.
    void retry();
    /// After a failure: lists the photo as not sent, with the failure, and goes on.
    void skip();
    /// After a failure: ends the run; the next start() resumes at this photo.
    void stop();
    /// Aborts the photo in flight at once (the server stores nothing of it) and ends the run
    /// with finished(), its summary marked cancelled.
    void cancel();
    /// After duplicateFound(): what to do with this photo and the others like it in this run;
    /// Ask leaves the photo unsent and asks again at the next.
    void answerDuplicates(DuplicateChoice choice);

    /// Also while the run's end is told to the server.
    bool isRunning() const { return m_running || m_ending; }
    /// "“title” (photo id)", or "photo id" when the title is not known.
    static QString existingPhoto(const DuplicatePhoto &photo);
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
    /// Bytes of the whole run sent so far and expected in all: the photos sent, the current
    /// one as far as it went, and the photos still to send at their size on disk (a resized
    /// copy is smaller, so total is an estimate). Sent with each fileProgress() and at each
    /// photoStarted().
    void runProgress(qint64 done, qint64 total);
    /// The server accepted the photo at index.
    void photoSent(int index);
    /// Photos done so far, sent or skipped.
    void totalProgress(int done);
    void photoSkipped(const UploadRun::SkippedPhoto &photo);
    /// The photo's upload failed in transport; error is the transport's reason. With
    /// photoMayBeStored the photo had reached the server in full and only the answer was lost:
    /// it may be in the album already. The run waits for retry(), skip() or stop().
    void transportFailed(const QString &error, bool photoMayBeStored);
    /// The server refused a photo, or the upload could not be started; message names the photo
    /// and holds the server's words. The run waits for retry(), skip() or stop().
    void refused(const QString &message);
    /// The gallery holds the photo's bytes already; the run waits for answerDuplicates().
    void duplicateFound(const UploadRun::DuplicatePhoto &photo);
    /// The photos are sent; the run tells the server it is over, then finished() comes.
    void ending();
    /// The session ended and could not be renewed, or the album list the run loaded to check
    /// its album failed; the session's failed() says why.
    void interrupted();
    /// The album takes no photos: it is gone from the gallery, or the user may not add to it.
    /// message says which, in words; the run has stopped (as stop() does) at the refused photo.
    void albumRefused(const QString &message);
    void finished(const UploadRun::Summary &summary);

private:
    void sendNextFile();
    void slotSendFileFinished(bool error);
    void slotSendFileProgress(int done, int total);
    void slotSessionRenewed();
    void slotSessionFailed();
    /// The album list the run asked for, to see whether its album is still there.
    void slotAlbumsChecked();
    void slotAlbumCheckFailed(const GalleryFailure &failure);
    /// The refusal of the current photo, when neither the session nor the album explains it:
    /// too large (skipped), or a question.
    void reportRefusal();
    /// Stops the run at the current photo: the album takes no photos, message says why.
    void stopForAlbum(const QString &message);
    /// Lists the current photo as not sent and goes on with the next one.
    void skipAndGoOn(const SkippedPhoto &photo);
    /// The next photo, or the end of the run after the last.
    void goOn();
    /// Reports a failure and waits for the answer.
    void fail(const QString &reason, const QString &message, bool transport);
    bool looksTooLarge() const;
    /// The size on disk of the photos after the current one that this run still sends.
    qint64 bytesAhead() const;
    void finishRun();
    /// Tells the server the run is over; false when there is nothing to wait for.
    bool endRun();
    void slotRunEnded(bool error);
    void emitSummary();
    void handleDuplicate();
    void applyDuplicateChoice();

    /// One photo made ready to send, with what it was made from.
    struct Prepared
    {
        int index = -1;
        PhotoFields fields;
        qint64 fileSize = -1;
        QDateTime modified;
        UploadPreparer::Result result;
        UploadData upload;
        SendFileInfo info;
    };
    UploadPreparer::Options preparerOptions(const PhotoFields &fields) const;
    /// The server compares photos by their MD5 (Piwigo): read it while preparing.
    bool needsChecksum() const;
    /// Prepared from fields as they are now, on the calling thread; with checksum its MD5 is
    /// read too, for a server that compares photos by it.
    static Prepared prepareNow(int index, const PhotoFields &fields,
                               const UploadPreparer::Options &options, bool checksum);
    /// Whether prepared still stands for the photo at index as it is now.
    bool stillFits(const Prepared &prepared, int index, const PhotoFields &fields) const;
    /// Starts preparing the photo after the current one on the worker.
    void prepareAhead();
    void aheadPrepared(quint64 generation, const std::shared_ptr<Prepared> &prepared);
    /// Drops the photo prepared ahead, and the one being prepared when it arrives.
    void dropAhead();

    /// Follows the session's client: a connect may have changed the kind of server.
    void useClient(GalleryBackend *client);

    GallerySession *m_session;
    GalleryBackend *m_client = nullptr;
    PhotoSource m_photos;
    std::unique_ptr<GallerySendFileAnswer> m_answer;
    Options m_options;
    int m_index = 0;
    int m_count = 0;
    /// Photos this run is meant to send, and those the server accepted.
    int m_planned = 0;
    int m_sent = 0;
    bool m_running = false;
    /// A send_file command of this run is in flight.
    bool m_sending = false;
    bool m_cancelled = false;
    /// The last failure, as skip() lists it.
    QString m_failure;
    QStringList m_skipped;
    /// The photo in flight: its name and size, for messages about it.
    QString m_fileName;
    qint64 m_fileBytes = 0;
    /// Bytes of the photos sent in this run; the upload size of the current photo as reported
    /// (its body, a little larger than the file); the estimate of the photos after it.
    qint64 m_bytesDone = 0;
    qint64 m_fileTotal = 0;
    qint64 m_bytesAhead = 0;
    /// The photo for which the session was renewed already; a second refusal is final.
    int m_renewedIndex = -1;
    bool m_awaitingRenewal = false;
    bool m_sizeMessageShown = false;
    /// The photos of this run go without the characters the server cannot store (emoji, for
    /// Piwigo's utf8mb3 database): offered with the refusal, taken by retry().
    bool m_plainTexts = false;
    bool m_plainTextsOffered = false;
    /// The album list is being loaded to see whether the album is still there.
    bool m_checkingAlbum = false;

    /// The ids the server gave the photos of this run, for the run's end.
    QStringList m_itemIds;
    /// A photo may have reached the server: the run's end must be told.
    bool m_runEndNeeded = false;
    /// The run's end is being told; after stop() no summary follows.
    bool m_ending = false;
    bool m_endQuietly = false;
    QString m_albumLater;
    bool m_summaryCancelled = false;
    DuplicateChoice m_duplicateChoice = DuplicateChoice::Ask;
    DuplicatePhoto m_duplicate;
    bool m_awaitingDuplicateAnswer = false;
    /// The photo in flight is the gallery's own, being added to the album.
    bool m_addingExisting = false;
    QStringList m_duplicatesSkipped;
    QStringList m_duplicatesAdded;

    /// One worker thread: the photo after the one on the wire.
    QThreadPool m_pool;
    std::shared_ptr<Prepared> m_ahead;
    int m_aheadIndex = -1;
    bool m_aheadRunning = false;
    /// The current photo's turn came while it was still being prepared ahead.
    bool m_waitingForAhead = false;
    /// Told apart the photos prepared for a run (or a resumed part of one) from later ones.
    quint64 m_aheadGeneration = 0;
};
