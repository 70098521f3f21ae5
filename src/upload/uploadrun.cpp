#include "uploadrun.h"

#include <QFileInfo>
#include <QLocale>

#include "gallery/albumtreemodel.h"
#include "gallery/galleryanswer.h"
#include "gallery/gallerybackend.h"
#include "gallery/gallerysession.h"
#include "gallery/piwigoanswer.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "upload/uploadlog.h"
#include "upload/uploadpreparer.h"

#include <utility>

namespace {

// Servers below this size limit are rare; a smaller photo refused for its size is not likely.
constexpr qint64 LargeUploadBytes = 512 * 1024;

} // namespace

UploadRun::UploadRun(GallerySession *session, PhotoSource photos, QObject *parent)
    : QObject(parent), m_session(session), m_photos(std::move(photos)),
      m_answer(std::make_unique<GallerySendFileAnswer>())
{
    m_pool.setMaxThreadCount(1);
    UploadPreparer::initializeThreads();
    useClient(session->client());
    connect(m_session, &GallerySession::sessionRenewed, this, &UploadRun::slotSessionRenewed);
    connect(m_session, &GallerySession::failed, this, &UploadRun::slotSessionFailed);
    // Queued: the window has shown the new tree before the run speaks of it.
    connect(m_session, &GallerySession::albumsLoaded, this, &UploadRun::slotAlbumsChecked,
            Qt::QueuedConnection);
    connect(m_session, &GallerySession::failed, this, &UploadRun::slotAlbumCheckFailed);
}

UploadRun::~UploadRun()
{
    // No worker outlives the run; its result is then dropped with the run's queued events.
    m_pool.waitForDone();
}

void UploadRun::useClient(GalleryBackend *client)
{
    if (client == m_client)
        return;
    if (m_client)
        m_client->disconnect(this);
    m_client = client;
    connect(m_client, &GalleryBackend::send_file_finished, this, &UploadRun::slotSendFileFinished);
    connect(m_client, &GalleryBackend::data_send_progress, this, &UploadRun::slotSendFileProgress);
    connect(m_client, &GalleryBackend::run_end_finished, this, &UploadRun::slotRunEnded);
}

QString UploadRun::mergeTags(const QString &albumTags, const QString &photoTags)
{
    if (albumTags.isEmpty())
        return photoTags;
    if (photoTags.isEmpty())
        return albumTags;
    return albumTags + QStringLiteral(", ") + photoTags;
}

QStringList UploadRun::keywordsFromTags(const QString &tags)
{
    QStringList keywords;
    for (const QString &tag : tags.split(QLatin1Char(','))) {
        const QString keyword = tag.trimmed();
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }
    return keywords;
}

bool UploadRun::start(const Options &options)
{
    m_count = m_photos.count();
    if (m_count == 0 || m_ending)
        return false;
    // Photos may have been removed since a run stopped early: never address a missing row.
    if (m_index >= m_count || m_index < 0 || options.selection != Selection::Resume)
        m_index = 0;
    m_options = options;
    m_planned = m_count - m_index;
    if (options.selection == Selection::UnsentOnly) {
        for (int row = 0; row < m_count; ++row)
            m_planned -= m_photos.fields(row).sent;
    }
    m_sent = 0;
    m_bytesDone = 0;
    m_sending = false;
    m_cancelled = false;
    m_failure.clear();
    m_skipped.clear();
    m_renewedIndex = -1;
    m_awaitingRenewal = false;
    m_sizeMessageShown = false;
    m_plainTexts = false;
    m_plainTextsOffered = false;
    m_itemIds.clear();
    m_runEndNeeded = false;
    m_endQuietly = false;
    m_albumLater.clear();
    m_duplicateChoice = DuplicateChoice::Ask;
    m_awaitingDuplicateAnswer = false;
    m_addingExisting = false;
    m_duplicatesSkipped.clear();
    m_duplicatesAdded.clear();
    m_checkingAlbum = false;
    dropAhead();
    useClient(m_session->client());
    m_running = true;
    sendNextFile();
    return true;
}

void UploadRun::retry()
{
    if (!m_running || m_sending)
        return;
    // Retry was offered as sending without the characters the server cannot store.
    if (std::exchange(m_plainTextsOffered, false))
        m_plainTexts = true;
    sendNextFile();
}

void UploadRun::skip()
{
    if (!m_running || m_sending)
        return;
    m_plainTextsOffered = false;
    skipAndGoOn(
        {m_index, m_photos.fields(m_index).img_path, m_failure, QString(), QString(), QString()});
}

void UploadRun::stop()
{
    m_running = false;
    dropAhead();
    // The photos sent before belong in the album all the same; no summary follows a stop.
    if (std::exchange(m_runEndNeeded, false)) {
        m_endQuietly = true;
        if (!endRun())
            m_endQuietly = false;
    }
}

void UploadRun::cancel()
{
    if (m_ending) {
        m_client->abort();
        return;
    }
    if (!m_running)
        return;
    m_cancelled = true;
    // The aborted command's finished signal, or the renewal's end, then ends the run.
    if (m_waitingForAhead)
        finishRun();
    else if (m_sending)
        m_client->abort();
    else if (!m_awaitingRenewal)
        finishRun();
}

UploadPreparer::Options UploadRun::preparerOptions(const PhotoFields &fields) const
{
    UploadPreparer::Options options;
    options.resize = m_options.resizeMode;
    options.limits = m_options.resizeLimits;
    options.quality = m_options.resizeQuality;
    options.captionFromPhoto = m_options.captionFromPhoto;
    // Every photo is sent from a file: its own, or the prepared copy's.
    options.fileAsItIs = true;
    if (m_options.tagsAsKeywords)
        options.keywords = keywordsFromTags(mergeTags(m_options.albumTags, fields.tags));
    return options;
}

UploadRun::Prepared UploadRun::prepareNow(int index, const PhotoFields &fields,
                                          const UploadPreparer::Options &options, bool checksum)
{
    Prepared prepared;
    prepared.index = index;
    prepared.fields = fields;
    const QFileInfo file(fields.img_path);
    prepared.fileSize = file.size();
    prepared.modified = file.lastModified();
    prepared.result =
        UploadPreparer::prepareUpload(fields, options, &prepared.upload, &prepared.info);
    // Piwigo names photos by their checksum; reading them here keeps that off the window's
    // thread. A file that cannot be read fails when it is sent, with the reason.
    if (prepared.result.ok && checksum)
        prepared.upload.computeMd5(nullptr);
    return prepared;
}

bool UploadRun::needsChecksum() const
{
    return m_client->type() == ServerType::Piwigo;
}

bool UploadRun::stillFits(const Prepared &prepared, int index, const PhotoFields &fields) const
{
    const PhotoFields &was = prepared.fields;
    if (prepared.index != index || was.img_path != fields.img_path ||
        !(was.transform == fields.transform))
        return false;
    // Tags written into the copy, and a caption read from the photo for an empty header.
    if (m_options.tagsAsKeywords && was.tags != fields.tags)
        return false;
    if (m_options.captionFromPhoto && was.header.isEmpty() != fields.header.isEmpty())
        return false;
    const QFileInfo file(fields.img_path);
    return file.size() == prepared.fileSize && file.lastModified() == prepared.modified;
}

void UploadRun::prepareAhead()
{
    if (m_aheadRunning)
        return;
    int next = m_index + 1;
    const int count = m_photos.count();
    while (next < count && m_options.selection == Selection::UnsentOnly &&
           m_photos.fields(next).sent)
        ++next;
    if (next >= count || (m_ahead && m_ahead->index == next))
        return;
    m_ahead.reset();
    m_aheadIndex = next;
    m_aheadRunning = true;
    const PhotoFields fields = m_photos.fields(next);
    const UploadPreparer::Options options = preparerOptions(fields);
    const quint64 generation = m_aheadGeneration;
    const bool checksum = needsChecksum();
    m_pool.start([this, next, fields, options, checksum, generation] {
        auto prepared = std::make_shared<Prepared>(prepareNow(next, fields, options, checksum));
        QMetaObject::invokeMethod(
            this, [this, generation, prepared] { aheadPrepared(generation, prepared); },
            Qt::QueuedConnection);
    });
}

void UploadRun::aheadPrepared(quint64 generation, const std::shared_ptr<Prepared> &prepared)
{
    if (generation != m_aheadGeneration)
        return;
    m_aheadRunning = false;
    m_ahead = prepared;
    if (std::exchange(m_waitingForAhead, false) && m_running)
        sendNextFile();
}

void UploadRun::dropAhead()
{
    ++m_aheadGeneration;
    m_ahead.reset();
    m_aheadIndex = -1;
    m_aheadRunning = false;
    m_waitingForAhead = false;
}

void UploadRun::sendNextFile()
{
    Prepared prepared;
    for (;;) {
        // Escape can hide the progress dialog and let the user delete photos mid-run.
        if (m_index >= m_photos.count()) {
            finishRun();
            return;
        }
        const PhotoFields fields = m_photos.fields(m_index);
        if (m_options.selection == Selection::UnsentOnly && fields.sent) {
            // Sent by an earlier run: neither sent nor skipped in this one.
            if (m_index + 1 >= m_count) {
                finishRun();
                return;
            }
            ++m_index;
            emit totalProgress(m_index);
            continue;
        }
        if (m_aheadRunning && m_aheadIndex == m_index) {
            // Its preparation is under way: wait for it rather than do it twice.
            m_waitingForAhead = true;
            return;
        }
        if (m_ahead && stillFits(*m_ahead, m_index, fields))
            prepared = std::move(*m_ahead);
        else
            prepared = prepareNow(m_index, fields, preparerOptions(fields), needsChecksum());
        m_ahead.reset();
        if (prepared.result.ok) {
            // The texts as they stand now; a caption read from the photo stays.
            SendFileInfo &info = prepared.info;
            if (!fields.header.isEmpty())
                info.caption = fields.header;
            else if (!m_options.captionFromPhoto)
                info.caption = info.file_name;
            info.untitled = fields.header.isEmpty() && !m_options.captionFromPhoto;
            info.summary = fields.subheader;
            info.description = fields.description;
            info.tags = fields.tags;
            if (m_plainTexts) {
                for (QString *text :
                     {&info.caption, &info.summary, &info.description, &info.tags, &info.file_name})
                    *text = without_four_byte_characters(*text);
            }
            break;
        }
        const UploadPreparer::Result &result = prepared.result;
        m_skipped.append(tr("%1 (%2)").arg(fields.img_path, result.reason));
        qCDebug(lcUpload) << "skipped photo" << m_index << result.reason;
        emit photoSkipped(
            {m_index, fields.img_path, result.reason, result.title, result.text, QString()});
        // A photo that cannot be prepared is skipped; the run goes on with the next one.
        if (m_index + 1 >= m_count) {
            finishRun();
            return;
        }
        ++m_index;
        emit totalProgress(m_index);
    }

    SendFileInfo info = prepared.info;
    const UploadData upload = prepared.upload;
    prepared = Prepared();
    emit photoStarted(m_index, m_photos.count(), info.file_name);
    m_fileName = info.file_name;
    m_fileBytes = upload.size();
    m_fileTotal = m_fileBytes;
    m_bytesAhead = bytesAhead();
    emit runProgress(m_bytesDone, m_bytesDone + m_fileTotal + m_bytesAhead);
    info.tags = mergeTags(m_options.albumTags, info.tags);
    if (!m_client->send_file(m_options.albumName, info, upload, m_answer.get())) {
        // Only possible when another command is in flight; ask rather than stall.
        fail(m_client->error_string(), m_client->error_string(), false);
        return;
    }
    m_sending = true;
    prepareAhead();
}

void UploadRun::fail(const QString &reason, const QString &message, bool transport)
{
    const bool mayBeStored = transport && m_client->photo_may_be_stored();
    // Skipped, such a photo is listed with the warning that it may be in the album after all.
    m_failure = mayBeStored
                    ? tr("sent in full, but no answer came; it may be in the album: %1").arg(reason)
                    : reason;
    qCDebug(lcUpload) << "photo" << m_index << "failed:" << reason;
    if (transport)
        emit transportFailed(message, mayBeStored);
    else
        emit refused(message);
}

void UploadRun::goOn()
{
    if (m_index + 1 >= m_count) {
        finishRun();
        return;
    }
    ++m_index;
    emit totalProgress(m_index);
    sendNextFile();
}

void UploadRun::slotSendFileProgress(int done, int total)
{
    // The transfer may end with (0, 0); a 0 maximum would turn a bar into a busy indicator.
    if (!m_running || total <= 0)
        return;
    emit fileProgress(done, total);
    m_fileTotal = total;
    emit runProgress(m_bytesDone + done, m_bytesDone + m_fileTotal + m_bytesAhead);
}

qint64 UploadRun::bytesAhead() const
{
    qint64 bytes = 0;
    const int count = m_photos.count();
    for (int row = m_index + 1; row < count; ++row) {
        const PhotoFields fields = m_photos.fields(row);
        if (m_options.selection == Selection::UnsentOnly && fields.sent)
            continue;
        bytes += QFileInfo(fields.img_path).size();
    }
    return bytes;
}

void UploadRun::slotSendFileFinished(bool error)
{
    if (!m_running || !std::exchange(m_sending, false))
        return;
    qCDebug(lcUpload) << "slotSendFileFinished error =" << (error ? "true" : "false");
    const bool addingExisting = std::exchange(m_addingExisting, false);
    // Anything but the gallery's word that it holds the photo may have stored something.
    const bool duplicate = !error && !m_answer->m_duplicate_id.isEmpty();
    m_runEndNeeded = m_runEndNeeded || !duplicate;
    if (error && m_cancelled) {
        finishRun();
        return;
    }
    if (error) {
        fail(m_client->error_string(), m_client->error_string(), true);
        return;
    }
    if (duplicate) {
        handleDuplicate();
        return;
    }

    const GallerySendFileAnswer &answer = *m_answer;
    qCDebug(lcUpload) << "slotSendFileFinished status =" << answer.m_status;
    if (answer.m_status != 0) {
        // Only an answer as the guest (or a deleted cookie, a stale token) means the session
        // ended; a refusal answered as the user is about the user's rights.
        if (answer.m_session_lost && m_renewedIndex != m_index && m_session->renewSession()) {
            m_renewedIndex = m_index;
            m_awaitingRenewal = true;
            return;
        }
        if (!answer.m_session_lost && answer.m_status == 403 &&
            answer.m_status_text.contains(QLatin1String("doesn't have permission"))) {
            stopForAlbum(tr("%1 may not add photos to \"%2\". Ask the gallery's administrator "
                            "for that right, or choose another album.")
                             .arg(m_session->loginName(), m_options.albumTitle));
            return;
        }
        // Piwigo keeps a photo sent to a deleted album outside any album: the list tells.
        if (answer.m_album_missing && m_session->reloadAlbums()) {
            m_checkingAlbum = true;
            return;
        }
        if (answer.m_text_unstorable && !m_plainTexts) {
            m_plainTextsOffered = true;
            fail(answer.m_status_text,
                 tr("%1 was not accepted.\n%2\nRetry sends it, and the photos after it, without "
                    "those characters.")
                     .arg(m_fileName, answer.m_status_text),
                 false);
            return;
        }
        // Gallery2 answers so for a deleted album as for a file over PHP's upload limit.
        if (answer.m_status == 403 && answer.m_status_text == QLatin1String("Upload failed: ''.") &&
            m_session->reloadAlbums()) {
            m_checkingAlbum = true;
            return;
        }
        reportRefusal();
        return;
    }

    ++m_sent;
    m_bytesDone += m_fileTotal;
    if (!answer.m_item_id.isEmpty())
        m_itemIds.append(answer.m_item_id);
    if (addingExisting)
        m_duplicatesAdded.append(tr("%1 (%2)").arg(m_duplicate.path, existingPhoto(m_duplicate)));
    emit photoSent(m_index);
    if (m_cancelled)
        finishRun();
    else
        goOn();
}

void UploadRun::reportRefusal()
{
    const GallerySendFileAnswer &answer = *m_answer;
    if (looksTooLarge()) {
        const QString size = QLocale().formattedDataSize(m_fileBytes, 1);
        SkippedPhoto photo{m_index,
                           m_photos.fields(m_index).img_path,
                           tr("%1, probably larger than the server accepts").arg(size),
                           QString(),
                           QString(),
                           QString()};
        // Said once, with the run's summary.
        if (!std::exchange(m_sizeMessageShown, true))
            photo.advice = tr("Turn on \"Resize images before upload\" in the options, or ask "
                              "the server's administrator to raise its upload limits.");
        skipAndGoOn(photo);
        return;
    }
    fail(answer.statusMessage(),
         tr("%1 was not accepted.\n%2").arg(m_fileName, answer.statusMessage()), false);
}

void UploadRun::stopForAlbum(const QString &message)
{
    qCDebug(lcUpload) << "photo" << m_index << "stopped the run:" << m_answer->m_status
                      << m_answer->m_status_text;
    m_failure = message;
    // As a stop: the photos sent before still go into the album.
    stop();
    emit albumRefused(message);
}

void UploadRun::slotAlbumsChecked()
{
    if (!std::exchange(m_checkingAlbum, false) || !m_running)
        return;
    if (m_cancelled) {
        finishRun();
        return;
    }
    const QString &album = m_options.albumName;
    if (album != m_session->rootAlbumName() &&
        !m_session->albumModel()->findAlbum(album).isValid()) {
        stopForAlbum(tr("The album \"%1\" no longer exists on the gallery. Choose another album "
                        "and send again: the photos not sent yet go then.")
                         .arg(m_options.albumTitle));
        return;
    }
    reportRefusal();
}

void UploadRun::slotAlbumCheckFailed(const GalleryFailure &failure)
{
    // An empty list is checked when it is loaded; the window shows any other failure.
    if (!m_checkingAlbum || failure.kind == GalleryFailure::Kind::NoAlbums)
        return;
    m_checkingAlbum = false;
    if (!m_running)
        return;
    m_running = false;
    dropAhead();
    emit interrupted();
}

bool UploadRun::looksTooLarge() const
{
    const GallerySendFileAnswer &answer = *m_answer;
    // PHP refuses a file over upload_max_filesize with an empty reason, and a body over
    // post_max_size never reaches the gallery, which then shows its front page.
    if (answer.m_album_missing || answer.m_text_unstorable)
        return false;
    const bool sizeAnswer =
        (answer.m_status == 403 && answer.m_status_text == QLatin1String("Upload failed: ''.")) ||
        (answer.m_status == GalleryAnswer::StatusNotUnderstood && answer.m_http_status == 200);
    return sizeAnswer && m_fileBytes >= LargeUploadBytes;
}

void UploadRun::skipAndGoOn(const SkippedPhoto &photo)
{
    m_skipped.append(tr("%1 (%2)").arg(photo.path, photo.reason));
    qCDebug(lcUpload) << "skipped photo" << photo.index << photo.reason;
    emit photoSkipped(photo);
    goOn();
}

void UploadRun::slotSessionRenewed()
{
    if (!std::exchange(m_awaitingRenewal, false) || !m_running)
        return;
    if (m_cancelled) {
        finishRun();
        return;
    }
    // The server stored nothing of the refused upload: the same photo goes again.
    sendNextFile();
}

void UploadRun::slotSessionFailed()
{
    if (!std::exchange(m_awaitingRenewal, false) || !m_running)
        return;
    m_running = false;
    emit interrupted();
}

QString UploadRun::existingPhoto(const DuplicatePhoto &photo)
{
    if (photo.title.isEmpty())
        return tr("photo %1").arg(photo.itemId);
    return tr("“%1” (photo %2)").arg(photo.title, photo.itemId);
}

void UploadRun::handleDuplicate()
{
    const GallerySendFileAnswer &answer = *m_answer;
    // The titles as the album tree shows them, where it has the album.
    QStringList albums = answer.m_duplicate_albums;
    const AlbumTreeModel *model = m_session->albumModel();
    for (qsizetype i = 0; model && i < albums.size(); ++i) {
        const QModelIndex album = model->findAlbum(answer.m_duplicate_album_names.value(i));
        if (album.isValid())
            albums[i] = album.data(Qt::DisplayRole).toString();
    }
    m_duplicate = {m_index,
                   m_photos.fields(m_index).img_path,
                   m_fileName,
                   answer.m_duplicate_id,
                   answer.m_duplicate_title,
                   albums};
    qCDebug(lcUpload) << "photo" << m_index << "is in the gallery as" << answer.m_duplicate_id;
    if (m_duplicateChoice == DuplicateChoice::Ask) {
        m_awaitingDuplicateAnswer = true;
        emit duplicateFound(m_duplicate);
        return;
    }
    applyDuplicateChoice();
}

void UploadRun::answerDuplicates(DuplicateChoice choice)
{
    if (!m_running || !std::exchange(m_awaitingDuplicateAnswer, false))
        return;
    m_duplicateChoice = choice;
    applyDuplicateChoice();
}

void UploadRun::applyDuplicateChoice()
{
    if (m_duplicateChoice == DuplicateChoice::AddToAlbum) {
        if (!m_client->add_to_album(m_options.albumName, m_duplicate.itemId, m_answer.get())) {
            fail(m_client->error_string(), m_client->error_string(), false);
            return;
        }
        m_sending = true;
        m_addingExisting = true;
        return;
    }
    const QString reason = tr("already in the gallery as %1").arg(existingPhoto(m_duplicate));
    m_duplicatesSkipped.append(tr("%1 (%2)").arg(m_duplicate.path, reason));
    emit photoSkipped({m_index, m_duplicate.path, reason, QString(), QString(), QString()});
    goOn();
}

void UploadRun::finishRun()
{
    m_running = false;
    m_sending = false;
    m_awaitingDuplicateAnswer = false;
    dropAhead();
    m_summaryCancelled = std::exchange(m_cancelled, false);
    // The summary waits for the server's word that the photos are in the album.
    if (std::exchange(m_runEndNeeded, false) && endRun())
        return;
    emitSummary();
}

bool UploadRun::endRun()
{
    m_ending = true;
    m_albumLater.clear();
    if (!m_endQuietly)
        emit ending();
    // Gallery2 ends it at once, from inside the call.
    if (m_client->end_run(m_options.albumName, m_itemIds, m_answer.get()))
        return true;
    m_ending = false;
    m_albumLater = m_client->error_string();
    qCDebug(lcUpload) << "the run's end could not be told:" << m_albumLater;
    return false;
}

void UploadRun::slotRunEnded(bool error)
{
    if (!std::exchange(m_ending, false))
        return;
    const GallerySendFileAnswer &answer = *m_answer;
    if (error)
        m_albumLater = m_client->error_string();
    else if (answer.m_status != 0)
        m_albumLater =
            answer.m_status_text.isEmpty() ? answer.statusMessage() : answer.m_status_text;
    if (!m_albumLater.isEmpty())
        qCDebug(lcUpload) << "the run's end was not taken:" << m_albumLater;
    if (std::exchange(m_endQuietly, false))
        return;
    emitSummary();
}

void UploadRun::emitSummary()
{
    const Summary summary{m_planned,
                          m_sent,
                          m_skipped,
                          m_summaryCancelled,
                          m_duplicatesSkipped,
                          m_duplicatesAdded,
                          std::exchange(m_albumLater, QString())};
    m_index = 0;
    m_count = 0;
    m_planned = 0;
    m_sent = 0;
    m_bytesDone = 0;
    m_skipped.clear();
    m_itemIds.clear();
    m_duplicatesSkipped.clear();
    m_duplicatesAdded.clear();
    emit finished(summary);
}
