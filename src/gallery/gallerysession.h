#pragma once

#include <QObject>
#include <QString>

#include <memory>

class GalleryGetAlbumAnswer;
class GalleryLoginAnswer;
class QNetworkAccessManager;
class QStandardItemModel;
class RemoteGallery;
struct ConnectionSettings;

/// Why a gallery command failed, ready to be shown to the user.
struct GalleryFailure
{
    enum class Command
    {
        Login,
        Albums,
    };
    enum class Kind
    {
        Transport, ///< no answer arrived; the session is no longer connected
        Refused,   ///< the server answered with a non-zero status
    };

    Command command = Command::Login;
    Kind kind = Kind::Transport;
    QString title;
    QString text;
};

/// One connection to one gallery: logs in, loads the album tree into its model and keeps the
/// connection state. Knows no widgets; failures come out as data for the window to show.
///
/// A successful login is followed by an album load on its own. Every command started ends
/// with exactly one of albumsLoaded() or failed(); a command refused at the start (another one
/// in flight) returns false and sends nothing, with errorString() saying why.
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

    /// Logs in with settings; the album load follows on success.
    bool connectTo(const ConnectionSettings &settings);
    /// Empties the album model and fetches the albums again.
    bool reloadAlbums();

    State state() const { return m_state; }
    bool isBusy() const;
    QString errorString() const;

    /// The album tree of the last load; owned by the session, emptied when a load starts.
    QStandardItemModel *albumModel() const { return m_albumModel; }
    /// The client that carries this session's commands, for the upload run.
    RemoteGallery *client() const { return m_remote.get(); }

signals:
    void stateChanged(GallerySession::State state);
    /// An album load has started; the model is empty now.
    void albumsLoading();
    void albumsLoaded();
    void failed(const GalleryFailure &failure);

private:
    void slotLoginResult(bool error);
    void slotAlbumsResult(bool error);
    void setState(State state);

    std::unique_ptr<RemoteGallery> m_remote;
    std::unique_ptr<GalleryLoginAnswer> m_loginAnswer;
    std::unique_ptr<GalleryGetAlbumAnswer> m_albumsAnswer;
    QStandardItemModel *m_albumModel = nullptr;
    State m_state = State::NotConnected;
};
