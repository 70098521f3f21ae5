#include "gallerysession.h"

#include <QStandardItemModel>

#include "gallery/connectionsettings.h"
#include "gallery/galleryanswer.h"
#include "gallery/remotegallery.h"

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
    return m_remote->login(settings.url, settings.login, settings.password, m_loginAnswer.get());
}

bool GallerySession::reloadAlbums()
{
    if (!m_remote->get_albums(m_albumsAnswer.get()))
        return false;
    // The answer arrives through the event loop, so the model is empty before it is filled.
    m_albumModel->clear();
    emit albumsLoading();
    return true;
}

void GallerySession::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void GallerySession::slotLoginResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    if (error) {
        emit failed(
            {Command::Login, Kind::Transport, tr("Connection Error"), m_remote->error_string()});
        setState(State::NotConnected);
        return;
    }
    if (m_loginAnswer->m_status != 0) {
        emit failed({Command::Login, Kind::Refused, tr("Error"), m_loginAnswer->statusMessage()});
        return;
    }
    setState(State::Connected);
    reloadAlbums();
}

void GallerySession::slotAlbumsResult(bool error)
{
    using Command = GalleryFailure::Command;
    using Kind = GalleryFailure::Kind;
    if (error) {
        emit failed(
            {Command::Albums, Kind::Transport, tr("Connection Error"), m_remote->error_string()});
        setState(State::NotConnected);
        return;
    }
    if (m_albumsAnswer->m_status != 0) {
        emit failed({Command::Albums, Kind::Refused, tr("Error"), m_albumsAnswer->statusMessage()});
        return;
    }
    emit albumsLoaded();
}
