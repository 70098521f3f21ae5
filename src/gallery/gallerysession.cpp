#include "gallerysession.h"

#include <QStandardItemModel>

#include "gallery/galleryanswer.h"
#include "gallery/remotegallery.h"

#include <utility>

GallerySession::GallerySession(QObject *parent, QNetworkAccessManager *nam)
    : QObject(parent), m_remote(std::make_unique<RemoteGallery>(nullptr, nam)),
      m_loginAnswer(std::make_unique<GalleryLoginAnswer>()),
      m_albumsAnswer(std::make_unique<GalleryGetAlbumAnswer>()),
      m_albumModel(new QStandardItemModel(this))
{
    m_albumsAnswer->m_model = m_albumModel;
    connect(m_remote.get(), &RemoteGallery::login_finished, this, &GallerySession::slotLoginResult);
    connect(m_remote.get(), &RemoteGallery::get_albums_finished, this,
            &GallerySession::slotAlbumsResult);
}

GallerySession::~GallerySession() = default;

bool GallerySession::isBusy() const
{
    return m_remote->is_busy();
}

QString GallerySession::errorString() const
{
    return m_remote->error_string();
}

bool GallerySession::connectTo(const ConnectionSettings &settings)
{
    if (!m_remote->login(settings.url, settings.login, settings.password, m_loginAnswer.get()))
        return false;
    m_settings = settings;
    m_loginFor = LoginFor::Connect;
    return true;
}

bool GallerySession::reloadAlbums()
{
    m_loadAfterLogin = false;
    m_loadRetried = false;
    if (!startAlbumLoad())
        return false;
    emit albumsLoading();
    return true;
}

bool GallerySession::startAlbumLoad()
{
    if (!m_remote->get_albums(m_albumsAnswer.get()))
        return false;
    // The answer arrives through the event loop, so the model is empty before it is filled.
    m_albumModel->clear();
    return true;
}

bool GallerySession::renewSession()
{
    return relogin(LoginFor::SomeoneElse);
}

bool GallerySession::relogin(LoginFor reason)
{
    if (!m_remote->login(m_settings.url, m_settings.login, m_settings.password,
                         m_loginAnswer.get()))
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

void GallerySession::slotLoginResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    const LoginFor reason = std::exchange(m_loginFor, LoginFor::Connect);
    const QString problem = error ? m_remote->error_string() : m_loginAnswer->statusMessage();
    if (reason != LoginFor::Connect && (error || m_loginAnswer->m_status != 0)) {
        failRenewal(reason == LoginFor::AlbumsAgain ? Command::Albums : Command::Login, problem);
        return;
    }
    if (error) {
        emit failed({Command::Login, Kind::Transport, tr("Connection Error"), problem});
        setState(State::NotConnected);
        return;
    }
    if (m_loginAnswer->m_status != 0) {
        emit failed({Command::Login, Kind::Refused, tr("Error"), problem});
        return;
    }
    if (m_state != State::Connected)
        setState(State::Connected);
    switch (reason) {
    case LoginFor::Connect:
        m_loadRetried = false;
        m_loadAfterLogin = true;
        if (startAlbumLoad())
            emit albumsLoading();
        break;
    case LoginFor::AlbumsAgain:
        emit sessionRenewed();
        m_loadRetried = true;
        m_loadAfterLogin = true;
        startAlbumLoad();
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
    if (error) {
        emit failed(
            {Command::Albums, Kind::Transport, tr("Connection Error"), m_remote->error_string()});
        setState(State::NotConnected);
        return;
    }
    // A list that turns empty without a new login is the guest's view of an ended session.
    const bool looksLost =
        answer.m_session_lost ||
        (answer.m_status == 0 && m_albumModel->rowCount() == 0 && !m_loadAfterLogin);
    if (looksLost && !m_loadRetried && !m_settings.password.isEmpty()) {
        if (relogin(LoginFor::AlbumsAgain))
            return;
    }
    if (answer.m_session_lost) {
        failRenewal(Command::Albums, tr("The server still treats Velbrin as a guest."));
        return;
    }
    if (answer.m_status != 0) {
        emit failed({Command::Albums, Kind::Refused, tr("Error"), answer.statusMessage()});
        return;
    }
    emit albumsLoaded();
    if (m_albumModel->rowCount() == 0) {
        emit failed({Command::Albums, Kind::NoAlbums, tr("No albums"),
                     tr("The server lists no album that %1 may add photos to.\n"
                        "The server says: %2")
                         .arg(m_settings.login, answer.m_status_text)});
    }
}
