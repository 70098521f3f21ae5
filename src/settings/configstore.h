#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include "gallery/certificatetrust.h"
#include "gallery/connectionsettings.h"
#include "settings/passwordvault.h"
#include "settings/resizesettings.h"
#include "settings/windowsettings.h"

#include <memory>

class SecretStore;

/// The configuration file: one table of keys with their defaults, read and written as typed
/// groups. Every setter is on disk when it returns.
class ConfigStore : public CertificateTrust
{
public:
    enum class Key
    {
        GalleryUrl,
        Login,
        Password,
        ResizeMode,
        ResizeWidth,
        ResizeHeight,
        AutoConnect,
        ImgPath,
        Position,
        Size,
        ShowTree,
        ShowPreview,
        TagsAsKeywords,
        ResizeQuality,
        CaptionFromPhoto,
        Maximized,
        ServerType,
    };

    /// A relative path is resolved against the working directory at construction. secrets
    /// stays owned by the caller; null means the system's credential store, owned here.
    explicit ConfigStore(const QString &path = QStringLiteral("config.ini"),
                         SecretStore *secrets = nullptr);
    ~ConfigStore() override;

    static QString keyName(Key key);
    /// The stored value, or the key's default when the file has none.
    QVariant value(Key key) const;
    void setValue(Key key, const QVariant &value);

    /// The password comes back empty, with a text for the user in failure, when it cannot be
    /// read; failure is cleared otherwise.
    ConnectionSettings connection(QString *failure = nullptr);
    /// The server type as the file stores it: "auto", "gallery2" or "piwigo".
    static QString serverTypeName(ServerType type);
    /// Any other text, and none, is ServerType::Automatic.
    static ServerType serverTypeFromName(const QString &name);
    /// The secret store is asked before the file is touched, so a slow store cannot leave the
    /// file half written. A password that cannot be protected is stored empty, with a text
    /// for the user in failure.
    void setConnection(const ConnectionSettings &connection, QString *failure = nullptr);

    ResizeSettings resize() const;
    void setResize(const ResizeSettings &resize);

    /// Whether tags go into the uploaded photos as IPTC keywords when the album has no tag
    /// field.
    bool tagsAsKeywords() const;
    void setTagsAsKeywords(bool enabled);

    /// Whether a photo with an empty header is sent with a title taken from its own
    /// metadata.
    bool captionFromPhoto() const;
    void setCaptionFromPhoto(bool enabled);

    WindowSettings window() const;
    void setWindow(const WindowSettings &window);

    QString imgPath() const;
    void setImgPath(const QString &path);

    /// The album name (AlbumNameRole) chosen last in the gallery at galleryUrl; empty when
    /// none was stored. Kept per address in the group last_album.
    QString lastAlbum(const QString &galleryUrl) const;
    /// An empty galleryUrl stores nothing.
    void setLastAlbum(const QString &galleryUrl, const QString &albumName);

    /// The kind of server the probe found at galleryUrl in an earlier connect, Automatic when
    /// none was stored. Kept per address in the group server_types, keyed like last_album.
    ServerType foundServerType(const QString &galleryUrl) const;
    /// An empty galleryUrl stores nothing.
    void setFoundServerType(const QString &galleryUrl, ServerType type);

    /// Kept per server ("host:port") in the group trusted_certificates, keyed like last_album;
    /// a server has one trusted certificate at most.
    QString trustedFingerprint(const QString &server) const override;
    /// An empty server stores nothing.
    void setTrustedFingerprint(const QString &server, const QString &fingerprint) override;

    /// The absolute path of the file.
    QString path() const;
    /// True once a write to the file has failed in this run (read-only file or folder, full
    /// disk); the values set are still in effect until the program ends.
    bool writeFailed() const;

private:
    void write(Key key, const QVariant &value);
    void sync();
    void restrictFile();

    QSettings m_settings;
    std::unique_ptr<SecretStore> m_ownedSecrets;
    PasswordVault m_vault;
};
