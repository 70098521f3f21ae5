/*
 * Drives one gallery connection for the user interface over two backends, a Gallery2 client and a
 * Piwigo client, with m_remote pointing at the one whose results count. connectTo settles the
 * server kind in one of these ways: it is named, read from the address, remembered for that
 * address, or probed through the Piwigo client. It then logs in. The login result either loads the
 * albums or repeats the command whose session ended, as m_loginFor says. Album and new-album
 * results that look like an ended session log in once more before failing, and the retried flags
 * keep this to one attempt. Problems reach the user through failed(), and the connection state
 * through stateChanged().
 */
#include "gallerysession.h"

#include "gallery/albumtreemodel.h"
#include "gallery/galleryanswer.h"
#include "gallery/piwigoclient.h"
#include "gallery/remotegallery.h"

#include <utility>

// Neither client has a QObject parent; the unique_ptrs own them. m_remote starts at the Gallery2
// client, the same default as ConnectionSettings.
GallerySession::GallerySession(QObject *parent, QNetworkAccessManager *nam)
    : QObject(parent), m_gallery2(std::make_unique<RemoteGallery>(nullptr, nam)),
      m_piwigo(std::make_unique<PiwigoClient>(nullptr, nam)), m_remote(m_gallery2.get()),
      m_loginAnswer(std::make_unique<GalleryLoginAnswer>()),
      m_albumsAnswer(std::make_unique<GalleryGetAlbumAnswer>()),
      m_newAlbumAnswer(std::make_unique<GalleryNewAlbumAnswer>()),
      m_albumModel(new AlbumTreeModel(this))
{
    // Every album load fills this session's model, so each answer replaces the tree the views
    // show.
    m_albumsAnswer->m_model = m_albumModel;
    // Results from both clients go to the same slots, which read the answer through m_remote; only
    // the Piwigo client probes.
    for (GalleryBackend *client : {static_cast<GalleryBackend *>(m_gallery2.get()),
                                   static_cast<GalleryBackend *>(m_piwigo.get())}) {
        connect(client, &GalleryBackend::login_finished, this, &GallerySession::slotLoginResult);
        connect(client, &GalleryBackend::get_albums_finished, this,
                &GallerySession::slotAlbumsResult);
        connect(client, &GalleryBackend::new_album_finished, this,
                &GallerySession::slotNewAlbumResult);
        connect(client, &GalleryBackend::proxy_authentication_required, this,
                &GallerySession::proxyAuthenticationRequired);
    }
    connect(m_piwigo.get(), &PiwigoClient::probe_finished, this, &GallerySession::slotProbeResult);
}

GallerySession::~GallerySession() = default;

bool GallerySession::isBusy() const
{
    // A probe or command on either client makes the session busy.
    return m_gallery2->is_busy() || m_piwigo->is_busy();
}

ServerType GallerySession::serverType() const
{
    return m_remote->type();
}

void GallerySession::rememberServerType(const QString &url, ServerType type)
{
    // Automatic is not a kind that was found, so it is never remembered.
    if (type == ServerType::Automatic)
        return;
    m_probedUrl = url;
    m_probedType = type;
}

QString GallerySession::readOnlyReason() const
{
    return m_remote == m_piwigo.get() ? m_piwigo->read_only_reason() : QString();
}

QString GallerySession::errorString() const
{
    return m_remote->error_string();
}

QString GallerySession::rootAlbumName() const
{
    return m_albumsAnswer->m_root_name;
}

QString GallerySession::rootAlbumTitle() const
{
    return m_albumsAnswer->m_root_title;
}

bool GallerySession::connectTo(const ConnectionSettings &settings)
{
    // The busy client refuses this login and gives the reason in error_string(); the stored
    // settings stay unchanged.
    if (isBusy()) {
        // The busy client says why.
        return m_remote->login(settings.url, settings.login, settings.password,
                               m_loginAnswer.get());
    }
    m_settings = settings;
    m_loginFor = LoginFor::Connect;
    m_createdAlbum.clear();
    ServerType type = settings.serverType;
    if (type == ServerType::Automatic) {
        // An address copied from the browser may name the page that says the kind.
        const QString written = settings.url.section(QLatin1Char('?'), 0, 0).trimmed();
        if (written.endsWith(QLatin1String("/ws.php"), Qt::CaseInsensitive))
            type = ServerType::Piwigo;
        else if (written.endsWith(QLatin1String("/main.php"), Qt::CaseInsensitive))
            type = ServerType::Gallery2;
        else if (m_probedUrl == settings.url)
            type = m_probedType;
    }
    // A kind remembered, not named: a login that is not understood asks the address anew.
    m_kindRemembered = settings.serverType == ServerType::Automatic &&
                       type != ServerType::Automatic && m_probedUrl == settings.url;
    // The kind is still unknown: the Piwigo client probes the address, and slotProbeResult logs in
    // once the kind is found.
    if (type == ServerType::Automatic) {
        m_remote = m_piwigo.get();
        return m_piwigo->probe(settings.url);
    }
    m_remote = type == ServerType::Piwigo ? static_cast<GalleryBackend *>(m_piwigo.get())
                                          : m_gallery2.get();
    return startLogin();
}

bool GallerySession::startLogin()
{
    return m_remote->login(m_settings.url, m_settings.login, m_settings.password,
                           m_loginAnswer.get());
}

void GallerySession::slotProbeResult(bool error)
{
    // A failed probe fails the connect as a login would, so a cancel or an untrusted certificate
    // is reported by its own kind.
    if (error) {
        emit failed(transportFailure(GalleryFailure::Command::Login));
        setState(State::NotConnected);
        return;
    }
    // The kind was just found, so it is remembered for this address. m_kindRemembered stays false,
    // so a login that is not understood does not start another probe.
    m_probedUrl = m_settings.url;
    m_probedType = m_piwigo->found_piwigo() ? ServerType::Piwigo : ServerType::Gallery2;
    m_kindRemembered = false;
    m_remote = m_probedType == ServerType::Piwigo ? static_cast<GalleryBackend *>(m_piwigo.get())
                                                  : m_gallery2.get();
    emit serverTypeFound(m_probedUrl, m_probedType);
    // The prober is idle inside its finished signal.
    startLogin();
}

bool GallerySession::reconnect()
{
    return connectTo(m_settings);
}

void GallerySession::abort()
{
    // Both clients are told to abort, because the probe and the commands may run on either; an
    // idle client ignores the call.
    m_gallery2->abort();
    m_piwigo->abort();
}

void GallerySession::setCertificateTrust(const CertificateTrust *trust)
{
    m_gallery2->set_certificate_trust(trust);
    m_piwigo->set_certificate_trust(trust);
}

bool GallerySession::reloadAlbums()
{
    if (!startAlbumLoad())
        return false;
    // m_loadAfterLogin false means an empty list will be taken as a lost session. m_loadRetried
    // false allows one new login for it.
    m_loadAfterLogin = false;
    m_loadRetried = false;
    m_createdAlbum.clear();
    emit albumsLoading();
    return true;
}

bool GallerySession::startAlbumLoad()
{
    // The model is cleared only once the load has started, so a refused start keeps the albums
    // shown.
    if (!m_remote->get_albums(m_albumsAnswer.get()))
        return false;
    // The answer arrives through the event loop, so the model is empty before it is filled.
    m_albumModel->clear();
    m_albumsAnswer->m_root_name.clear();
    m_albumsAnswer->m_root_title.clear();
    return true;
}

bool GallerySession::createAlbum(const QString &parentName, const NewAlbumInfo &info)
{
    if (!m_remote->new_album(parentName, info, m_newAlbumAnswer.get()))
        return false;
    // The parent and texts are kept so that sendNewAlbum can repeat the command after a new login.
    m_newAlbumParent = parentName;
    m_newAlbumInfo = info;
    m_newAlbumRetried = false;
    return true;
}

bool GallerySession::sendNewAlbum()
{
    return m_remote->new_album(m_newAlbumParent, m_newAlbumInfo, m_newAlbumAnswer.get());
}

bool GallerySession::renewSession()
{
    return relogin(LoginFor::SomeoneElse);
}

bool GallerySession::relogin(LoginFor reason)
{
    // A login that did not start leaves m_loginFor unchanged.
    if (!startLogin())
        return false;
    m_loginFor = reason;
    return true;
}

void GallerySession::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void GallerySession::failRenewal(GalleryFailure::Command command, const QString &reason)
{
    emit failed({command, GalleryFailure::Kind::Transport, tr("Connection Error"),
                 tr("The gallery ended the session, and logging in again failed:\n%1\n"
                    "Connect again when the server is reachable.")
                     .arg(reason)});
    setState(State::NotConnected);
}

GalleryFailure GallerySession::transportFailure(GalleryFailure::Command command) const
{
    using Kind = GalleryFailure::Kind;
    // A cancel is checked first, then a certificate the user may decide to trust, and only then a
    // plain transport error.
    if (m_remote->was_cancelled())
        return {command, Kind::Cancelled, tr("Cancelled"), m_remote->error_string()};
    const CertificateInfo certificate = m_remote->untrusted_certificate();
    if (!certificate.isNull())
        return {command, Kind::Untrusted, tr("Untrusted certificate"), m_remote->error_string(),
                certificate};
    return {command, Kind::Transport, tr("Connection Error"), m_remote->error_string()};
}

void GallerySession::slotLoginResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    // The reason falls back to Connect at once, so the next login result counts as a connect
    // unless relogin sets the reason again.
    const LoginFor reason = std::exchange(m_loginFor, LoginFor::Connect);
    const QString problem = error ? m_remote->error_string() : m_loginAnswer->statusMessage();
    // This login was a renewal for another command. If it fails in transport or is refused, it is
    // reported against that command, not as a connect.
    if (reason != LoginFor::Connect && (error || m_loginAnswer->m_status != 0)) {
        const Command command = reason == LoginFor::AlbumsAgain     ? Command::Albums
                                : reason == LoginFor::NewAlbumAgain ? Command::NewAlbum
                                                                    : Command::Login;
        // The user's cancel, or a certificate to decide on, is no reason to explain a renewal.
        const GalleryFailure failure = error ? transportFailure(command) : GalleryFailure();
        // A cancel or an untrusted certificate goes out as it is; only a plain transport error or
        // a refusal is explained as a failed renewal.
        if (error && failure.kind != Kind::Transport) {
            emit failed(failure);
            setState(State::NotConnected);
            return;
        }
        failRenewal(command, problem);
        return;
    }
    if (error) {
        emit failed(transportFailure(Command::Login));
        setState(State::NotConnected);
        return;
    }
    // The login was not understood and the kind had been remembered, not named. The memory is
    // cleared and the address probed again. std::exchange allows this only once per connect.
    if (m_loginAnswer->m_status == GalleryAnswer::StatusNotUnderstood &&
        std::exchange(m_kindRemembered, false)) {
        // The address serves another kind now than when it was found out.
        m_probedUrl.clear();
        m_remote = m_piwigo.get();
        m_piwigo->probe(m_settings.url);
        return;
    }
    m_kindRemembered = false;
    // A refused login leaves the connection state as it was.
    if (m_loginAnswer->m_status != 0) {
        emit failed({Command::Login, Kind::Refused, tr("Error"), problem});
        return;
    }
    // The state is set only when it changes, so a renewal does not emit stateChanged again.
    if (m_state != State::Connected)
        setState(State::Connected);
    switch (reason) {
    case LoginFor::Connect:
        // This first load after login may be empty without the session having ended, and
        // m_loadAfterLogin records that.
        m_loadRetried = false;
        m_loadAfterLogin = true;
        if (startAlbumLoad())
            emit albumsLoading();
        break;
    case LoginFor::AlbumsAgain:
        emit sessionRenewed();
        // The repeated load is marked as retried, so a second empty or guest list fails instead of
        // logging in again.
        m_loadRetried = true;
        m_loadAfterLogin = true;
        startAlbumLoad();
        break;
    case LoginFor::NewAlbumAgain:
        emit sessionRenewed();
        m_newAlbumRetried = true;
        sendNewAlbum();
        break;
    case LoginFor::SomeoneElse:
        emit sessionRenewed();
        break;
    }
}

void GallerySession::slotAlbumsResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    const GalleryGetAlbumAnswer &answer = *m_albumsAnswer;
    // Only a load that fills the model announces the album made before it.
    const QString created = std::exchange(m_createdAlbum, QString());
    if (error) {
        const GalleryFailure failure = transportFailure(Command::Albums);
        emit failed(failure);
        if (failure.kind != Kind::Cancelled)
            setState(State::NotConnected);
        return;
    }
    // A list that turns empty without a new login is the guest's view of an ended session.
    const bool looksLost =
        answer.m_session_lost ||
        (answer.m_status == 0 && m_albumModel->rowCount() == 0 && !m_loadAfterLogin);
    // Without a password there is nothing to log in again with, so the failure is reported at
    // once.
    if (looksLost && !m_loadRetried && !m_settings.password.isEmpty()) {
        if (relogin(LoginFor::AlbumsAgain)) {
            m_createdAlbum = created;
            return;
        }
    }
    // The session is still lost after one new login, or no new login could be started.
    if (answer.m_session_lost) {
        failRenewal(Command::Albums, tr("The server still treats Velbrin as a guest."));
        return;
    }
    if (answer.m_status != 0) {
        emit failed({Command::Albums, Kind::Refused, tr("Error"), answer.statusMessage()});
        return;
    }
    emit albumsLoaded();
    if (!created.isEmpty())
        emit albumCreated(created);
    // albumsLoaded still comes first, so the views show the empty tree before this warning.
    if (m_albumModel->rowCount() == 0) {
        emit failed({Command::Albums, Kind::NoAlbums, tr("No albums"),
                     tr("The server lists no album that %1 may add photos to.\n"
                        "The server says: %2")
                         .arg(m_settings.login, answer.m_status_text)});
    }
}

void GallerySession::slotNewAlbumResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    const GalleryNewAlbumAnswer &answer = *m_newAlbumAnswer;
    if (error) {
        const GalleryFailure failure = transportFailure(Command::NewAlbum);
        emit failed(failure);
        if (failure.kind != Kind::Cancelled)
            setState(State::NotConnected);
        return;
    }
    // Served as the guest, the command was refused for want of permission: nothing was made.
    if (answer.m_session_lost && !m_newAlbumRetried && !m_settings.password.isEmpty()) {
        if (relogin(LoginFor::NewAlbumAgain))
            return;
    }
    if (answer.m_session_lost) {
        failRenewal(Command::NewAlbum, tr("The server still treats Velbrin as a guest."));
        return;
    }
    if (answer.m_status != 0) {
        emit failed({Command::NewAlbum, Kind::Refused, tr("New album"), newAlbumRefusal()});
        return;
    }
    // The client is idle inside its finished signal: the load starts.
    startAlbumLoad();
    // These flags are set after the load starts. slotAlbumsResult announces the new album once the
    // list that holds it arrives.
    m_loadAfterLogin = false;
    m_loadRetried = false;
    m_createdAlbum = answer.m_album_name;
    emit albumsLoading();
}

QString GallerySession::newAlbumRefusal() const
{
    const GalleryNewAlbumAnswer &answer = *m_newAlbumAnswer;
    // Gallery2 fails the command inside itself and prints its error in place of a status.
    const bool galleryError = answer.m_status == GalleryAnswer::StatusNotUnderstood &&
                              answer.m_status_text.startsWith(QLatin1String("Error ("));
    // An answer that is neither a protocol answer nor a Gallery2 error, such as an HTML page, is
    // shown with its raw text.
    if (answer.m_status == GalleryAnswer::StatusNotUnderstood && !galleryError)
        return tr("The album was not created.\n%1").arg(answer.m_status_text);
    QString text = tr("The gallery refused to create the album: %1").arg(answer.statusMessage());
    // A known error name in the text adds a hint that names the login.
    if (answer.m_status_text.contains(QLatin1String("ERROR_PERMISSION_DENIED")))
        text += tr("\n%1 may not create albums in that album.").arg(m_settings.login);
    else if (answer.m_status_text.contains(QLatin1String("ERROR_MISSING_OBJECT")))
        text += tr("\nThat album is gone from the server, or %1 may not see it. Reload the "
                   "albums and choose again.")
                    .arg(m_settings.login);
    return text;
}
