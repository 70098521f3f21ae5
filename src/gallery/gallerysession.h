#pragma once

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include "gallery/certificateinfo.h"
#include "gallery/connectionsettings.h"
#include "gallery/newalbuminfo.h"

#include <memory>

class AlbumTreeModel;
class CertificateTrust;
class GalleryBackend;
class GalleryGetAlbumAnswer;
class GalleryLoginAnswer;
class GalleryNewAlbumAnswer;
class PiwigoClient;
class QNetworkAccessManager;
class RemoteGallery;

/// Why a gallery command failed, ready to be shown to the user.
struct GalleryFailure
{
    enum class Command
    {
        Login,
        Albums,
        NewAlbum,
    };
    enum class Kind
    {
        Transport, ///< no answer arrived, or the login could not be renewed: not connected now
        Refused,   ///< the server answered with a non-zero status
        NoAlbums,  ///< logged in, but the server lists no album this user may add photos to
        /// The server's certificate is trusted neither by the system nor by the user; nothing
        /// was sent. certificate says which one, and whether it changed.
        Untrusted,
        Cancelled, ///< abort() ended the command
    };

    Command command = Command::Login;
    Kind kind = Kind::Transport;
    QString title;
    QString text;
    /// For Untrusted: the certificate to decide on.
    CertificateInfo certificate = {};
};

/// One connection to one gallery: logs in, loads the album tree into its model, makes new
/// albums and keeps the connection state. Knows no widgets; failures come out as data for the
/// window to show.
///
/// The gallery is a Gallery2 (RemoteGallery) or a Piwigo (PiwigoClient) server, as the
/// settings say; set to find out, the connect first asks the address whether Piwigo's web API
/// answers there (an address naming ws.php or main.php says it at once), and remembers the
/// answer for that address.
///
/// A successful login is followed by an album load on its own, and so is a new album. Every
/// command started ends with exactly one of albumsLoaded() or failed() (a new album with
/// albumsLoaded() and then albumCreated()); a command refused at the start (another one in
/// flight) returns false and sends nothing, with errorString() saying why.
///
/// Servers end idle sessions and then treat the client as the guest user. When an answer shows
/// that, the session logs in again once with the settings of the last connect and repeats the
/// album load or the new album; only when that fails is the failure reported and the state
/// NotConnected.
///
/// A transport failure, an untrusted certificate included, leaves the session NotConnected; a
/// cancelled album load or new album leaves the state as it was.
class GallerySession : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        NotConnected,
        Connected,
    };

    /// nam (not owned) carries the requests when given.
    explicit GallerySession(QObject *parent = nullptr, QNetworkAccessManager *nam = nullptr);
    ~GallerySession() override;

    /// Logs in with settings; the album load follows on success. Also while connected: it
    /// starts the session anew (with changed settings, say).
    bool connectTo(const ConnectionSettings &settings);
    /// Empties the album model and fetches the albums again.
    bool reloadAlbums();
    /// Logs in again with the settings of the last connect, without loading the albums; ends
    /// with sessionRenewed() or failed(). For a command that found the session gone.
    bool renewSession();
    /// Makes an album with info's texts in the album parentName (rootAlbumName() for the top
    /// level); the server names it. On success the albums are loaded again (albumsLoading,
    /// albumsLoaded) and albumCreated() names the new album.
    bool createAlbum(const QString &parentName, const NewAlbumInfo &info);
    /// connectTo() with the settings of the last connect, for a command to be repeated (after
    /// the user trusted the server's certificate, say).
    bool reconnect();
    /// Ends the command in flight at once; it fails with Kind::Cancelled. Nothing happens when
    /// none runs.
    void abort();
    /// The certificates the user trusts (not owned; null: only those the system trusts).
    void setCertificateTrust(const CertificateTrust *trust);

    State state() const { return m_state; }
    /// The gallery address of the last connect.
    QString galleryUrl() const { return m_settings.url; }
    /// The user name of the last connect.
    QString loginName() const { return m_settings.login; }
    bool isBusy() const;
    QString errorString() const;

    /// The album tree of the last load; owned by the session, the same object for its life,
    /// emptied when a load starts and given the new tree whole when the load ends.
    AlbumTreeModel *albumModel() const { return m_albumModel; }
    /// The root album of the last load, which the tree leaves out; empty when none was named.
    QString rootAlbumName() const;
    QString rootAlbumTitle() const;
    /// The client that carries this session's commands, for the upload run: the one of the
    /// kind of server of the last connect.
    GalleryBackend *client() const { return m_remote; }
    /// The kind of server of the last connect (Gallery2 before any).
    ServerType serverType() const;
    /// Takes type as found for url before (in an earlier run, say): a connect to url with
    /// the type left to be found asks no more. A login that is not understood probes again.
    void rememberServerType(const QString &url, ServerType type);
    /// Why the account of the last login may not add photos anywhere; empty when it may (or
    /// when the server says so per album, see AlbumWritableRole).
    QString readOnlyReason() const;

signals:
    void stateChanged(GallerySession::State state);
    /// An album load has started; the model is empty now.
    void albumsLoading();
    void albumsLoaded();
    /// The server had ended the session and a new login succeeded.
    void sessionRenewed();
    /// A new album was made and the albums loaded again; the model holds it.
    void albumCreated(const QString &albumName);
    void failed(const GalleryFailure &failure);
    /// A probe found the kind of server at url.
    void serverTypeFound(const QString &url, ServerType type);
    /// A proxy asks for a login, for this session's commands or an upload's: fill in
    /// authenticator before returning (connect directly), or leave it and the command fails.
    /// Qt keeps a login that worked for the rest of the run.
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    /// Why a login is in flight.
    enum class LoginFor
    {
        Connect,       ///< the user's connect: albums follow
        AlbumsAgain,   ///< the album load found the session gone
        NewAlbumAgain, ///< the new album found the session gone
        SomeoneElse,   ///< renewSession(): the caller repeats its own command
    };

    void slotProbeResult(bool error);
    /// Logs in with m_settings through the client of its kind.
    bool startLogin();
    void slotLoginResult(bool error);
    void slotAlbumsResult(bool error);
    void slotNewAlbumResult(bool error);
    bool startAlbumLoad();
    bool sendNewAlbum();
    /// The words for a new album the server did not make.
    QString newAlbumRefusal() const;
    bool relogin(LoginFor reason);
    void failRenewal(GalleryFailure::Command command, const QString &reason);
    /// The failure of a command whose transport failed: cancelled, untrusted or other.
    GalleryFailure transportFailure(GalleryFailure::Command command) const;
    void setState(State state);

    std::unique_ptr<RemoteGallery> m_gallery2;
    std::unique_ptr<PiwigoClient> m_piwigo;
    /// The client of the kind of server of the last connect (or of the probe in flight).
    GalleryBackend *m_remote = nullptr;
    /// The address a probe found the kind of, and that kind.
    QString m_probedUrl;
    ServerType m_probedType = ServerType::Gallery2;
    /// The login in flight speaks the kind remembered for the address, not one named or probed.
    bool m_kindRemembered = false;
    std::unique_ptr<GalleryLoginAnswer> m_loginAnswer;
    std::unique_ptr<GalleryGetAlbumAnswer> m_albumsAnswer;
    std::unique_ptr<GalleryNewAlbumAnswer> m_newAlbumAnswer;
    AlbumTreeModel *m_albumModel = nullptr;
    State m_state = State::NotConnected;
    ConnectionSettings m_settings;
    LoginFor m_loginFor = LoginFor::Connect;
    /// The album load in flight comes straight after a login: an empty list is the truth then.
    bool m_loadAfterLogin = false;
    /// The album load in flight repeats one that found the session gone; no second try.
    bool m_loadRetried = false;
    /// The new album in flight, kept to repeat it once after a new login.
    QString m_newAlbumParent;
    NewAlbumInfo m_newAlbumInfo;
    bool m_newAlbumRetried = false;
    /// The album just made, announced once the load in flight has filled the model.
    QString m_createdAlbum;
};
