#include "configstore.h"

#include <QFile>

#include "settings/keychainsecretstore.h"

#include <iterator>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds the server address and the protected password: for the owner's eyes only.
void restrictToOwner(const QString &path)
{
    if (!QFile::exists(path)) {
        // Made empty and private before QSettings first writes, so it never shows more.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            file.close();
        return;
    }
    if (QFile::permissions(path) != OwnerOnly)
        QFile::setPermissions(path, OwnerOnly);
}

struct KeyEntry
{
    ConfigStore::Key key;
    const char *name;
    QVariant defaultValue;
};

const KeyEntry &entry(ConfigStore::Key key)
{
    using Key = ConfigStore::Key;
    // In the order of Key, so a key is its own index.
    static const KeyEntry table[] = {
        {Key::GalleryUrl, "g2url", QString()},
        {Key::Login, "login", QString()},
        {Key::Password, "password", QString()},
        {Key::ResizeMode, "resize_mode", false},
        {Key::ResizeWidth, "resize_width", 1024},
        {Key::ResizeHeight, "resize_height", 1024},
        {Key::AutoConnect, "auto_connect", false},
        {Key::ImgPath, "img_path", QString()},
        {Key::Position, "position", QPoint(200, 200)},
        {Key::Size, "size", QSize(980, 640)},
        {Key::ShowTree, "show_tree", false},
        {Key::ShowPreview, "show_preview", true},
        {Key::TagsAsKeywords, "tags_as_keywords", true},
        {Key::ResizeQuality, "resize_quality", 90},
        {Key::CaptionFromPhoto, "caption_from_photo", false},
        {Key::Maximized, "maximized", false},
        {Key::ServerType, "server_type", QStringLiteral("auto")},
    };
    static_assert(std::size(table) == std::size_t(Key::ServerType) + 1, "one row for every key");
    const KeyEntry &row = table[std::size_t(key)];
    Q_ASSERT(row.key == key);
    return row;
}

// Hex of the UTF-8 bytes: any address becomes a valid key, and one that stays distinct where
// INI keys are compared without regard to case (Windows).
QString lastAlbumKey(const QString &galleryUrl)
{
    return QStringLiteral("last_album/") +
           QString::fromLatin1(galleryUrl.trimmed().toUtf8().toHex());
}

QString serverTypeKey(const QString &galleryUrl)
{
    return QStringLiteral("server_types/") +
           QString::fromLatin1(galleryUrl.trimmed().toUtf8().toHex());
}

// Host names are compared without case, so their key is made of the lower-case name.
QString trustedCertificateKey(const QString &server)
{
    return QStringLiteral("trusted_certificates/") +
           QString::fromLatin1(server.trimmed().toLower().toUtf8().toHex());
}

} // namespace

ConfigStore::ConfigStore(const QString &path, SecretStore *secrets)
    : m_settings(path, QSettings::IniFormat),
      m_ownedSecrets(secrets ? nullptr : std::make_unique<KeychainSecretStore>()),
      m_vault(secrets ? secrets : m_ownedSecrets.get())
{}

void ConfigStore::restrictFile()
{
    const QString path = m_settings.fileName();
    if (!path.isEmpty())
        restrictToOwner(path);
}

ConfigStore::~ConfigStore() = default;

QString ConfigStore::keyName(Key key)
{
    return QString::fromLatin1(entry(key).name);
}

QVariant ConfigStore::value(Key key) const
{
    const KeyEntry &row = entry(key);
    return m_settings.value(QLatin1String(row.name), row.defaultValue);
}

void ConfigStore::setValue(Key key, const QVariant &value)
{
    write(key, value);
    sync();
}

void ConfigStore::write(Key key, const QVariant &value)
{
    m_settings.setValue(QLatin1String(entry(key).name), value);
}

void ConfigStore::sync()
{
    // Flushed now rather than at exit, so a crash loses nothing the user confirmed.
    restrictFile();
    m_settings.sync();
    // QSettings replaces the file on each write; an old or copied file may have come wider.
    restrictFile();
}

QString ConfigStore::serverTypeName(ServerType type)
{
    switch (type) {
    case ServerType::Gallery2:
        return QStringLiteral("gallery2");
    case ServerType::Piwigo:
        return QStringLiteral("piwigo");
    case ServerType::Automatic:
        break;
    }
    return QStringLiteral("auto");
}

ServerType ConfigStore::serverTypeFromName(const QString &name)
{
    // Files written before there was a choice, and names this version does not know, leave
    // it to the connect to find out.
    if (name.compare(QLatin1String("gallery2"), Qt::CaseInsensitive) == 0)
        return ServerType::Gallery2;
    if (name.compare(QLatin1String("piwigo"), Qt::CaseInsensitive) == 0)
        return ServerType::Piwigo;
    return ServerType::Automatic;
}

ConnectionSettings ConfigStore::connection(QString *failure)
{
    ConnectionSettings connection;
    connection.url = value(Key::GalleryUrl).toString();
    connection.login = value(Key::Login).toString();
    connection.password = m_vault.reveal(value(Key::Password).toString(), failure);
    connection.autoConnect = value(Key::AutoConnect).toBool();
    // A file from before there was a choice was written for a Gallery2 server; a new one
    // leaves it to the connect to find out.
    const QString type = value(Key::ServerType).toString();
    connection.serverType =
        m_settings.contains(keyName(Key::ServerType)) || connection.url.isEmpty()
            ? serverTypeFromName(type)
            : ServerType::Gallery2;
    return connection;
}

void ConfigStore::setConnection(const ConnectionSettings &connection, QString *failure)
{
    const QString password = m_vault.protect(connection.password, failure);

    write(Key::GalleryUrl, connection.url);
    write(Key::Login, connection.login);
    write(Key::Password, password);
    write(Key::AutoConnect, connection.autoConnect);
    write(Key::ServerType, serverTypeName(connection.serverType));
    sync();
}

ResizeSettings ConfigStore::resize() const
{
    ResizeSettings resize;
    resize.enabled = value(Key::ResizeMode).toBool();
    resize.width = value(Key::ResizeWidth).toString();
    resize.height = value(Key::ResizeHeight).toString();
    // An unreadable or out-of-range value falls back to the default, never to quality 0.
    bool ok = false;
    const int quality = value(Key::ResizeQuality).toInt(&ok);
    if (ok && quality >= 1 && quality <= 100)
        resize.quality = quality;
    return resize;
}

void ConfigStore::setResize(const ResizeSettings &resize)
{
    write(Key::ResizeMode, resize.enabled);
    write(Key::ResizeWidth, resize.width);
    write(Key::ResizeHeight, resize.height);
    write(Key::ResizeQuality, resize.quality);
    sync();
}

bool ConfigStore::tagsAsKeywords() const
{
    return value(Key::TagsAsKeywords).toBool();
}

void ConfigStore::setTagsAsKeywords(bool enabled)
{
    setValue(Key::TagsAsKeywords, enabled);
}

bool ConfigStore::captionFromPhoto() const
{
    return value(Key::CaptionFromPhoto).toBool();
}

void ConfigStore::setCaptionFromPhoto(bool enabled)
{
    setValue(Key::CaptionFromPhoto, enabled);
}

WindowSettings ConfigStore::window() const
{
    WindowSettings window;
    window.position = value(Key::Position).toPoint();
    window.size = value(Key::Size).toSize();
    window.showTree = value(Key::ShowTree).toBool();
    window.showPreview = value(Key::ShowPreview).toBool();
    window.maximized = value(Key::Maximized).toBool();
    return window;
}

void ConfigStore::setWindow(const WindowSettings &window)
{
    write(Key::Position, window.position);
    write(Key::Size, window.size);
    write(Key::ShowTree, window.showTree);
    write(Key::ShowPreview, window.showPreview);
    write(Key::Maximized, window.maximized);
    sync();
}

QString ConfigStore::imgPath() const
{
    return value(Key::ImgPath).toString();
}

void ConfigStore::setImgPath(const QString &path)
{
    setValue(Key::ImgPath, path);
}

QString ConfigStore::lastAlbum(const QString &galleryUrl) const
{
    if (galleryUrl.trimmed().isEmpty())
        return QString();
    return m_settings.value(lastAlbumKey(galleryUrl)).toString();
}

void ConfigStore::setLastAlbum(const QString &galleryUrl, const QString &albumName)
{
    if (galleryUrl.trimmed().isEmpty())
        return;
    m_settings.setValue(lastAlbumKey(galleryUrl), albumName);
    sync();
}

ServerType ConfigStore::foundServerType(const QString &galleryUrl) const
{
    if (galleryUrl.trimmed().isEmpty())
        return ServerType::Automatic;
    return serverTypeFromName(m_settings.value(serverTypeKey(galleryUrl)).toString());
}

void ConfigStore::setFoundServerType(const QString &galleryUrl, ServerType type)
{
    if (galleryUrl.trimmed().isEmpty())
        return;
    m_settings.setValue(serverTypeKey(galleryUrl), serverTypeName(type));
    sync();
}

QString ConfigStore::trustedFingerprint(const QString &server) const
{
    if (server.trimmed().isEmpty())
        return QString();
    return m_settings.value(trustedCertificateKey(server)).toString();
}

void ConfigStore::setTrustedFingerprint(const QString &server, const QString &fingerprint)
{
    if (server.trimmed().isEmpty())
        return;
    m_settings.setValue(trustedCertificateKey(server), fingerprint);
    sync();
}

QString ConfigStore::path() const
{
    return m_settings.fileName();
}

bool ConfigStore::writeFailed() const
{
    // QSettings keeps the first error it met; a damaged file read is a FormatError.
    return m_settings.status() == QSettings::AccessError;
}
