/*
 * Holds the command bookkeeping that every gallery server kind shares. begin_command marks one
 * command as running and records its answer object. send hands one request to the HttpEngine and
 * keeps its finish handler until request_finished. end_command frees the backend before the
 * finished signal. Steps that parse on a worker go through run_off_thread, whose one-thread pool
 * and generation number let abort() end them at once and drop their late results.
 */
#include "gallerybackend.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "gallery/galleryanswer.h"
#include "gallery/httpengine.h"
#include "gallery/httpresponse.h"
#include "gallery/uploaddata.h"

#include <climits>
#include <utility>

GalleryBackend::GalleryBackend(QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), m_engine(new HttpEngine(nam, this)),
      m_response(std::make_unique<HttpResponse>()), m_pool(std::make_unique<QThreadPool>())
{
    // One worker thread runs the off-thread steps one after another, in the order they were
    // started.
    m_pool->setMaxThreadCount(1);
    connect(m_engine, &HttpEngine::request_finished, this, [this](bool error) {
        // The handler is taken out before it runs, so a handler that sends the next request stores
        // its own handler without having it cleared on return.
        const FinishHandler finish = std::exchange(m_finish, nullptr);
        if (finish)
            finish(error);
    });
    connect(m_engine, &HttpEngine::data_send_progress, this, [this](qint64 done, qint64 total) {
        // Progress of other requests, such as the login or the album list, is not passed on.
        if (m_sending_file)
            send_progress(done, total);
    });
    connect(m_engine, &HttpEngine::proxy_authentication_required, this,
            &GalleryBackend::proxy_authentication_required);
}

GalleryBackend::~GalleryBackend()
{
    // Work in flight reads only what it was given; its end, posted to this object, is dropped.
    m_pool->waitForDone();
}

void GalleryBackend::run_off_thread(std::function<void()> work, FinishHandler done)
{
    // Each start raises the number, so a result whose number no longer matches belongs to work
    // that abort() ended or a later start replaced, and is dropped.
    const quint64 generation = ++m_off_thread_generation;
    m_off_thread_done = std::move(done);
    m_pool->start([this, work = std::move(work), generation] {
        work();
        // The end is posted to this object's thread, so done never runs on the worker.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != m_off_thread_generation || !m_off_thread_done)
                    return;
                std::exchange(m_off_thread_done, nullptr)(false);
            },
            Qt::QueuedConnection);
    });
}

bool GalleryBackend::send_file(const QString &album_name, const SendFileInfo &info,
                               const QByteArray &data, GallerySendFileAnswer *answer)
{
    return send_file(album_name, info, UploadData(data), answer);
}

bool GalleryBackend::add_to_album(const QString &album_name, const QString &item_id,
                                  GallerySendFileAnswer *answer)
{
    // The command is begun and then refused, so the backend is idle again and error_string() holds
    // the reason; no signal follows the false.
    Q_UNUSED(album_name)
    Q_UNUSED(item_id)
    if (!begin_command(answer))
        return false;
    return refuse_command(tr("This gallery cannot put a photo it holds into another album."));
}

bool GalleryBackend::end_run(const QString &album_name, const QStringList &item_ids,
                             GalleryAnswer *answer)
{
    Q_UNUSED(album_name)
    Q_UNUSED(item_ids)
    if (!begin_command(answer))
        return false;
    // end_command comes before the signal, so a slot reacting to run_end_finished may start the
    // next command.
    end_command();
    emit run_end_finished(false);
    return true;
}

QString GalleryBackend::error_string() const
{
    // A refusal by this object outranks a cancelled worker step, which outranks the engine's own
    // error text.
    if (!m_refusal.isEmpty())
        return m_refusal;
    if (m_cancelled_off_thread)
        return QCoreApplication::translate("HttpEngine", "Cancelled");
    return m_engine->error_string();
}

void GalleryBackend::abort()
{
    if (!m_busy)
        return;
    // A worker step is in flight. Raising the generation drops its later result, and done(true)
    // runs here, so the finished signal comes from inside abort().
    if (m_off_thread_done) {
        ++m_off_thread_generation;
        m_cancelled_off_thread = true;
        std::exchange(m_off_thread_done, nullptr)(true);
        return;
    }
    m_engine->abort();
}

bool GalleryBackend::was_cancelled() const
{
    return m_cancelled_off_thread || m_engine->was_cancelled();
}

CertificateInfo GalleryBackend::untrusted_certificate() const
{
    return m_engine->untrusted_certificate();
}

void GalleryBackend::set_certificate_trust(const CertificateTrust *trust)
{
    m_engine->set_certificate_trust(trust);
}

void GalleryBackend::set_transfer_timeout(int milliseconds)
{
    m_engine->set_transfer_timeout(milliseconds);
}

bool GalleryBackend::begin_command(GalleryAnswer *answer)
{
    // A refusal here leaves the running command and its m_answer untouched.
    if (m_busy) {
        m_refusal = tr("Another gallery command is still running.");
        return false;
    }
    if (!answer) {
        m_refusal = tr("No answer object was given for the gallery command.");
        return false;
    }
    // These flags are cleared so that the previous command's refusal, cancel or stored-photo state
    // does not carry over.
    m_refusal.clear();
    m_cancelled_off_thread = false;
    m_busy = true;
    m_sending_file = false;
    m_photo_may_be_stored = false;
    m_answer = answer;
    return true;
}

bool GalleryBackend::refuse_command(const QString &reason)
{
    end_command();
    m_refusal = reason;
    return false;
}

void GalleryBackend::send(const HttpRequest &request, FinishHandler finish)
{
    m_finish = std::move(finish);
    m_engine->send_request(request, m_response.get());
}

void GalleryBackend::send_progress(qint64 done, qint64 total)
{
    // Both counts are clamped for the int signal, so a 3,000,000,000-byte upload reports
    // 2,147,483,647 instead of a wrapped negative number.
    emit data_send_progress(int(qMin<qint64>(done, INT_MAX)), int(qMin<qint64>(total, INT_MAX)));
}
