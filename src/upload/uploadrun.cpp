#include "uploadrun.h"

#include "gallery/galleryanswer.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "upload/uploadlog.h"
#include "upload/uploadpreparer.h"

UploadRun::UploadRun(RemoteGallery *client, PhotoSource photos, QObject *parent)
    : QObject(parent), m_client(client), m_photos(std::move(photos)),
      m_answer(std::make_unique<GallerySendFileAnswer>())
{
    connect(m_client, &RemoteGallery::send_file_finished, this, &UploadRun::slotSendFileFinished);
    connect(m_client, &RemoteGallery::data_send_progress, this, &UploadRun::slotSendFileProgress);
}

UploadRun::~UploadRun() = default;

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
    if (m_count == 0)
        return false;
    // Photos may have been removed since a run stopped early: never address a missing row.
    if (m_index >= m_count || m_index < 0)
        m_index = 0;
    m_options = options;
    m_skipped.clear();
    m_running = true;
    sendNextFile();
    return true;
}

void UploadRun::retry()
{
    if (m_running)
        sendNextFile();
}

void UploadRun::stop()
{
    m_running = false;
}

void UploadRun::cancel()
{
    // The answer to the photo in flight then ends the run instead of starting the next one.
    m_count = 0;
}

void UploadRun::sendNextFile()
{
    QByteArray data;
    SendFileInfo info;
    for (;;) {
        // Escape can hide the progress dialog and let the user delete photos mid-run.
        if (m_index >= m_photos.count()) {
            finishRun();
            return;
        }
        const PhotoFields fields = m_photos.fields(m_index);
        UploadPreparer::Options preparerOptions;
        preparerOptions.resize = m_options.resizeMode;
        preparerOptions.limits = m_options.resizeLimits;
        if (m_options.tagsAsKeywords)
            preparerOptions.keywords =
                keywordsFromTags(mergeTags(m_options.albumTags, fields.tags));
        const UploadPreparer::Result result =
            UploadPreparer::prepare(fields, preparerOptions, &data, &info);
        if (result.ok && !data.isNull())
            break;
        m_skipped.append(tr("%1 (%2)").arg(fields.img_path, result.reason));
        qCDebug(lcUpload) << "skipped photo" << m_index << result.reason;
        emit photoSkipped({m_index, fields.img_path, result.reason, result.title, result.text});
        // A photo that cannot be prepared is skipped; the run goes on with the next one.
        if (m_index + 1 >= m_count) {
            finishRun();
            return;
        }
        ++m_index;
        emit totalProgress(m_index);
    }

    emit photoStarted(m_index, m_photos.count(), info.file_name);
    info.tags = mergeTags(m_options.albumTags, info.tags);
    if (!m_client->send_file(m_options.albumName, info, data, m_answer.get())) {
        // Only possible when another command is in flight; end the run rather than stall.
        m_running = false;
        emit refused(m_client->error_string());
    }
}

void UploadRun::slotSendFileProgress(int done, int total)
{
    // The transfer may end with (0, 0); a 0 maximum would turn a bar into a busy indicator.
    if (!m_running || total <= 0)
        return;
    emit fileProgress(done, total);
}

void UploadRun::slotSendFileFinished(bool error)
{
    if (!m_running)
        return;
    qCDebug(lcUpload) << "slotSendFileFinished error =" << (error ? "true" : "false");
    if (error) {
        emit transportFailed(m_client->error_string());
        return;
    }

    const int status = m_answer->m_status;
    qCDebug(lcUpload) << "slotSendFileFinished status =" << status;
    if (status != 0) {
        m_running = false;
        emit refused(m_answer->statusMessage());
        return;
    }

    emit photoSent(m_index);
    if (m_index + 1 < m_count) {
        ++m_index;
        emit totalProgress(m_index);
        sendNextFile();
        return;
    }
    finishRun();
}

void UploadRun::finishRun()
{
    m_running = false;
    const Summary summary{m_count, m_skipped};
    m_index = 0;
    m_count = 0;
    m_skipped.clear();
    emit finished(summary);
}
