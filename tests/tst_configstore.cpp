/*
 * Tests ConfigStore, which keeps settings in an INI file through QSettings, and PasswordVault,
 * which protects the password with a key kept in a secret store. init() gives each test a fresh
 * temporary folder, so no file carries over from an earlier test. Most tests write through one
 * store, then inspect the raw file with keysOnDisk, QSettings or fileContents, and often reopen a
 * second store on the same path to show that values reached disk at once and read back.
 * MemorySecretStore keeps keys in memory, counts accesses and can be made unreachable, so tests
 * can check when, and whether, the key is asked for.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/configstore.h"
#include "settings/memorysecretstore.h"
#include "settings/passwordcipher.h"
#include "settings/passwordvault.h"
#include "support/readback.h"

#include <sys/stat.h>

// Registers the key enum so it can be a QTest column.
Q_DECLARE_METATYPE(ConfigStore::Key)

namespace {

// Notes what the config file holds, unsaved changes of this process included, each time the
// password key is asked for.
class WatchingSecretStore : public MemorySecretStore
{
public:
    explicit WatchingSecretStore(const QString &configPath) : m_configPath(configPath) {}

    // Records the login on disk at the moment the key is asked for, then answers exactly as the
    // plain in-memory store would.
    Status readSecret(const QString &key, QByteArray &secret) override
    {
        // A fresh QSettings is opened on the same path for every call, so each entry reflects the
        // file at that instant.
        loginsSeen.append(QSettings(m_configPath, QSettings::IniFormat).value("login").toString());
        return MemorySecretStore::readSecret(key, secret);
    }

    // One entry per readSecret call, in call order. secretStoreAskedBeforeFileTouched expects
    // exactly one.
    QStringList loginsSeen;

private:
    QString m_configPath;
};

// Returns the permission bits of the file, masked with 07777, or -1 when stat fails, for example
// when the file does not exist. 0600 means read and write for the owner only.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Builds a full connection for a fixed gallery and login, with only the password varying, so tests
// can see what becomes of the password on disk.
ConnectionSettings connectionWith(const QString &password)
{
    ConnectionSettings connection;
    connection.url = QStringLiteral("gallery.example");
    connection.login = QStringLiteral("ana");
    connection.password = password;
    return connection;
}

} // namespace

// config.ini through the settings store, with the password protected by the vault.
class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keyTableNamesAndDefaults_data();
    void keyTableNamesAndDefaults();
    void defaultsWithoutConfigFile();
    void defaultPathIsInWorkingDirectory();
    void setValueWritesUnderKeyName();
    void windowSettingsRoundTrip_data();
    void windowSettingsRoundTrip();
    void serverTypeReadsFileText_data();
    void serverTypeReadsFileText();
    void imgPathReadsFileText_data();
    void imgPathReadsFileText();
    void imgPathRoundTrip();
    void resizeRoundTrip_data();
    void resizeRoundTrip();
    void resizeQualityReadsFileText_data();
    void resizeQualityReadsFileText();
    void writeFailureReported_data();
    void writeFailureReported();
    void fileReadableByOwnerOnly_data();
    void fileReadableByOwnerOnly();
    void tagsAsKeywordsReadsFileText_data();
    void tagsAsKeywordsReadsFileText();
    void tagsAsKeywordsRoundTrip_data();
    void tagsAsKeywordsRoundTrip();
    void lastAlbumRoundTrip_data();
    void lastAlbumRoundTrip();
    void lastAlbumKeptPerGallery_data();
    void lastAlbumKeptPerGallery();
    void lastAlbumReadsFileText_data();
    void lastAlbumReadsFileText();
    void trustedCertificateKeptPerServer_data();
    void trustedCertificateKeptPerServer();

    void passwordStoredProtected_data();
    void passwordStoredProtected();
    void legacyClearPasswordUsedAndReprotected();
    void unreadablePasswordGivesEmptyPassword_data();
    void unreadablePasswordGivesEmptyPassword();
    void unreachableStoreOnSaveWritesNoPassword();
    void secretStoreAskedBeforeFileTouched();
    void emptyPasswordStoredEmpty();

    void vaultLeavesStoreAlone_data();
    void vaultLeavesStoreAlone();
    void vaultKeyMadeOnceAndKept();
    void vaultsRacingForTheKeyAgree();

private:
    // Recomputed from m_dir on every call, so it always names the file in the folder init() made
    // for the current test.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    // Returns the raw bytes of the config file, or an empty array when it cannot be opened, such
    // as before it exists.
    QByteArray fileContents() const;
    // Replaces the file's contents with the given bytes. A failed open is recorded as a test
    // failure through QVERIFY.
    void writeFile(const QByteArray &contents) const;

    // Held by pointer so init() can replace it before each test. Destroying the previous
    // QTemporaryDir removes its folder and files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConfigStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestConfigStore::fileContents() const
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestConfigStore::writeFile(const QByteArray &contents) const
{
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Each row pairs a key with its name in the file and its default. The default's type is part of
// the check, since the test compares type names before values.
void TestConfigStore::keyTableNamesAndDefaults_data()
{
    using Key = ConfigStore::Key;
    QTest::addColumn<ConfigStore::Key>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addRow("gallery url") << Key::GalleryUrl << "g2url" << QVariant(QString());
    QTest::addRow("login") << Key::Login << "login" << QVariant(QString());
    QTest::addRow("password") << Key::Password << "password" << QVariant(QString());
    QTest::addRow("resize mode") << Key::ResizeMode << "resize_mode" << QVariant(false);
    // At key level the width and height defaults are the int 1024, while resize() hands the same
    // defaults back as the text "1024".
    QTest::addRow("resize width") << Key::ResizeWidth << "resize_width" << QVariant(1024);
    QTest::addRow("resize height") << Key::ResizeHeight << "resize_height" << QVariant(1024);
    QTest::addRow("auto connect") << Key::AutoConnect << "auto_connect" << QVariant(false);
    QTest::addRow("image folder") << Key::ImgPath << "img_path" << QVariant(QString());
    QTest::addRow("position") << Key::Position << "position" << QVariant(QPoint(200, 200));
    QTest::addRow("size") << Key::Size << "size" << QVariant(QSize(980, 640));
    QTest::addRow("show tree") << Key::ShowTree << "show_tree" << QVariant(false);
    QTest::addRow("show preview") << Key::ShowPreview << "show_preview" << QVariant(true);
    QTest::addRow("tags as keywords")
        << Key::TagsAsKeywords << "tags_as_keywords" << QVariant(true);
    QTest::addRow("resize quality") << Key::ResizeQuality << "resize_quality" << QVariant(90);
    QTest::addRow("caption from photo")
        << Key::CaptionFromPhoto << "caption_from_photo" << QVariant(false);
    QTest::addRow("maximized") << Key::Maximized << "maximized" << QVariant(false);
    QTest::addRow("server type") << Key::ServerType << "server_type" << QVariant("auto");
}

void TestConfigStore::keyTableNamesAndDefaults()
{
    QFETCH(ConfigStore::Key, key);
    QFETCH(QString, name);
    QFETCH(QVariant, defaultValue);
    MemorySecretStore secrets;
    const ConfigStore store(configPath(), &secrets);

    // keyName is static, so the name table is checked without going through the store's file.
    QCOMPARE(ConfigStore::keyName(key), name);
    const QVariant value = store.value(key);
    // Type names are compared first, so a default with the right value but the wrong type, such as
    // the text "1024" instead of the number, fails here.
    QCOMPARE(value.typeName(), defaultValue.typeName());
    QCOMPARE(value, defaultValue);
    // Reading a default must not create the file.
    QVERIFY(!QFile::exists(configPath()));
}

void TestConfigStore::defaultsWithoutConfigFile()
{
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);

    // Preset to non-empty text, so the check below proves that connection() clears it on success
    // rather than leaving it untouched.
    QString failure = QStringLiteral("not cleared");
    const ConnectionSettings connection = store.connection(&failure);
    QCOMPARE(connection.url, QString());
    QCOMPARE(connection.login, QString());
    QCOMPARE(connection.password, QString());
    QVERIFY(!connection.autoConnect);
    QVERIFY(!connection.hasConnectionData());
    QCOMPARE(failure, QString());

    const ResizeSettings resize = store.resize();
    QVERIFY(!resize.enabled);
    QCOMPARE(resize.width, QStringLiteral("1024"));
    QCOMPARE(resize.height, QStringLiteral("1024"));
    // limits() turns the two texts into numbers: "1024" and "1024" give QSize(1024, 1024).
    QCOMPARE(resize.limits(), QSize(1024, 1024));

    const WindowSettings window = store.window();
    QCOMPARE(window.position, QPoint(200, 200));
    QCOMPARE(window.size, QSize(980, 640));
    QCOMPARE(window.showTree, false);
    QCOMPARE(window.showPreview, true);
    QCOMPARE(window.maximized, false);

    QCOMPARE(store.imgPath(), QString());
    QVERIFY(store.tagsAsKeywords());
    QVERIFY(!store.captionFromPhoto());
    QVERIFY(!QFile::exists(configPath()));
    // With no password on disk, the secret store is never consulted.
    QCOMPARE(secrets.accessCount(), 0);
}

void TestConfigStore::defaultPathIsInWorkingDirectory()
{
    // Relative: it must land in the working directory of the moment the store is made.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // A default-constructed store takes its relative path from the current directory at
    // construction. Restoring the directory right afterwards shows that later writes still go to
    // the fixture folder.
    ConfigStore store;
    QVERIFY(QDir::setCurrent(previous));

    // This first write creates the file.
    store.setImgPath(QStringLiteral("/photos"));
    QVERIFY(QFile::exists(configPath()));
    // Compared through canonicalFilePath, so two spellings of the same file count as equal.
    QCOMPARE(QFileInfo(store.path()).canonicalFilePath(),
             QFileInfo(configPath()).canonicalFilePath());
    QCOMPARE(keysOnDisk(configPath()).value("img_path").toString(), QStringLiteral("/photos"));
}

void TestConfigStore::setValueWritesUnderKeyName()
{
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);
    // setValue writes at once under the text keyName gives the key. The file must then hold just
    // these two keys, and the typed readers must see the new values.
    store.setValue(ConfigStore::Key::ShowTree, true);
    store.setValue(ConfigStore::Key::ResizeHeight, QStringLiteral("700"));

    const QVariantMap file = keysOnDisk(configPath());
    // Exactly two keys: setting values must not write defaults for the other keys.
    QCOMPARE(file.size(), 2);
    QCOMPARE(file.value("show_tree").toBool(), true);
    QCOMPARE(file.value("resize_height").toString(), QStringLiteral("700"));
    QVERIFY(store.window().showTree);
    QCOMPARE(store.resize().height, QStringLiteral("700"));
}

void TestConfigStore::windowSettingsRoundTrip_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("showTree");
    QTest::addColumn<bool>("showPreview");
    QTest::addColumn<bool>("maximized");
    QTest::addRow("the defaults") << QPoint(200, 200) << QSize(980, 640) << false << true << false;
    // A negative coordinate and every flag flipped from its default must all survive the round
    // trip.
    QTest::addRow("all changed") << QPoint(-40, 15) << QSize(1280, 1000) << true << false << true;
}

void TestConfigStore::windowSettingsRoundTrip()
{
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(bool, showTree);
    QFETCH(bool, showPreview);
    QFETCH(bool, maximized);
    MemorySecretStore secrets;

    ConfigStore writer(configPath(), &secrets);
    // Aggregate initialization in the order position, size, showTree, showPreview, maximized, the
    // same order as the columns.
    writer.setWindow({position, size, showTree, showPreview, maximized});

    // On disk already, at the top level, while the writer is still alive.
    const QVariantMap file = keysOnDisk(configPath());
    QCOMPARE(file.value(QStringLiteral("position")).toPoint(), position);
    QCOMPARE(file.value(QStringLiteral("size")).toSize(), size);
    QCOMPARE(file.value(QStringLiteral("show_tree")).toBool(), showTree);
    QCOMPARE(file.value(QStringLiteral("show_preview")).toBool(), showPreview);
    QCOMPARE(file.value(QStringLiteral("maximized")).toBool(), maximized);

    // A second store on the same file and secret store reads the file as the next run would.
    const ConfigStore reader(configPath(), &secrets);
    const WindowSettings read = reader.window();
    QCOMPARE(read.position, position);
    QCOMPARE(read.size, size);
    QCOMPARE(read.showTree, showTree);
    QCOMPARE(read.showPreview, showPreview);
    QCOMPARE(read.maximized, maximized);
}

void TestConfigStore::serverTypeReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<ServerType>("expected");
    QTest::addColumn<QString>("written");
    // A file from before there was a choice was written for Gallery2; a new one finds out.
    QTest::addRow("older file") << QByteArray("[General]\ng2url=host\n") << ServerType::Gallery2
                                << "gallery2";
    // An empty QByteArray writes an empty file with no keys at all, which gives Automatic.
    QTest::addRow("new file") << QByteArray() << ServerType::Automatic << "auto";
    QTest::addRow("chosen Piwigo") << QByteArray("[General]\ng2url=host\nserver_type=piwigo\n")
                                   << ServerType::Piwigo << "piwigo";
    QTest::addRow("chosen automatic") << QByteArray("[General]\ng2url=host\nserver_type=auto\n")
                                      << ServerType::Automatic << "auto";
    // An unrecognized name falls back to Automatic and is written back as auto, so the unknown
    // text is not kept.
    QTest::addRow("unknown name") << QByteArray("[General]\ng2url=host\nserver_type=zenphoto\n")
                                  << ServerType::Automatic << "auto";
}

void TestConfigStore::serverTypeReadsFileText()
{
    QFETCH(QByteArray, contents);
    QFETCH(ServerType, expected);
    QFETCH(QString, written);
    writeFile(contents);
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);
    const ConnectionSettings connection = store.connection();
    QCOMPARE(connection.serverType, expected);
    // Written back as it was read: a Gallery2 connection stays one.
    store.setConnection(connection);
    // A QSettings opened after the save reads what is actually on disk.
    QSettings file(configPath(), QSettings::IniFormat);
    QCOMPARE(file.value("server_type").toString(), written);
}

void TestConfigStore::imgPathReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    // Raw UTF-8 bytes in the file must read as the expected path.
    QTest::addRow("UTF-8")
        << QByteArray("[General]\nimg_path=/home/ana/\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe\n")
        << QStringLiteral("/home/ana/фото");
    // Backslash-x escapes in the file must read as the same path as the UTF-8 row.
    QTest::addRow("escapes of an older writer")
        << QByteArray("[General]\nimg_path=/home/ana/\\x444\\x43e\\x442\\x43e\n")
        << QStringLiteral("/home/ana/фото");
    // A file without img_path gives an empty string, not an error.
    QTest::addRow("key missing") << QByteArray("[General]\ng2url=host\n") << QString();
}

void TestConfigStore::imgPathReadsFileText()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    writeFile(contents);
    MemorySecretStore secrets;
    const ConfigStore store(configPath(), &secrets);
    QCOMPARE(store.imgPath(), expected);
}

void TestConfigStore::imgPathRoundTrip()
{
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);
    // Comma, equals sign, semicolon and non-ASCII letters all need care in INI text. The value
    // must come back unchanged from memory and from disk.
    const QString path = QStringLiteral("/home/ana/Bilder, Grüße=1;x");
    store.setImgPath(path);
    QCOMPARE(store.imgPath(), path);
    QCOMPARE(keysOnDisk(configPath()).value("img_path").toString(), path);
}

void TestConfigStore::resizeRoundTrip_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("limits");
    QTest::addColumn<int>("quality");
    // limits() gives 0 for empty text, so an emptied width with height 1024 gives QSize(0, 1024).
    QTest::addRow("emptied width")
        << false << QString() << QStringLiteral("1024") << QSize(0, 1024) << 90;
    QTest::addRow("switched on, both set")
        << true << QStringLiteral("800") << QStringLiteral("600") << QSize(800, 600) << 75;
    // Quality 1 is the lowest value kept, as resizeQualityReadsFileText shows.
    QTest::addRow("both emptied") << true << QString() << QString() << QSize(0, 0) << 1;
}

void TestConfigStore::resizeRoundTrip()
{
    QFETCH(bool, enabled);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, limits);
    QFETCH(int, quality);
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        ResizeSettings resize;
        resize.enabled = enabled;
        resize.width = width;
        resize.height = height;
        resize.quality = quality;
        store.setResize(resize);

        // An emptied field is stored as an empty value, neither dropped nor written as "0".
        const QVariantMap file = keysOnDisk(configPath());
        QVERIFY(file.contains(QStringLiteral("resize_width")));
        QVERIFY(file.contains(QStringLiteral("resize_height")));
        QCOMPARE(file.value(QStringLiteral("resize_mode")).toBool(), enabled);
        QCOMPARE(file.value(QStringLiteral("resize_width")).toString(), width);
        QCOMPARE(file.value(QStringLiteral("resize_height")).toString(), height);
        QCOMPARE(file.value(QStringLiteral("resize_quality")).toInt(), quality);
    }
    const ConfigStore reopened(configPath(), &secrets);
    const ResizeSettings read = reopened.resize();
    QCOMPARE(read.enabled, enabled);
    QCOMPARE(read.width, width);
    QCOMPARE(read.height, height);
    QCOMPARE(read.limits(), limits);
    QCOMPARE(read.quality, quality);
}

void TestConfigStore::resizeQualityReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("quality");
    // Without the key, quality is 90.
    QTest::addRow("older file without the key")
        << QByteArray("[General]\nresize_mode=true\n") << 90;
    QTest::addRow("stored value") << QByteArray("[General]\nresize_quality=65\n") << 65;
    // These rows show the accepted range is 1 to 100 inclusive: 1 is kept, while 0, 101 and
    // non-numeric text all give 90.
    QTest::addRow("lowest") << QByteArray("[General]\nresize_quality=1\n") << 1;
    QTest::addRow("zero gives the default") << QByteArray("[General]\nresize_quality=0\n") << 90;
    QTest::addRow("over 100 gives the default")
        << QByteArray("[General]\nresize_quality=101\n") << 90;
    QTest::addRow("not a number gives the default")
        << QByteArray("[General]\nresize_quality=best\n") << 90;
}

void TestConfigStore::resizeQualityReadsFileText()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, quality);
    writeFile(contents);
    MemorySecretStore secrets;
    const ConfigStore store(configPath(), &secrets);
    QCOMPARE(store.resize().quality, quality);
}

void TestConfigStore::writeFailureReported_data()
{
    QTest::addColumn<QString>("name"); // inside the test folder, which holds a file "plain"
    QTest::addColumn<bool>("failed");
    QTest::addRow("writable folder") << "config.ini" << false;
    // A path through plain cannot be created, because plain is a regular file and not a folder.
    QTest::addRow("folder is a file") << "plain/config.ini" << true;
    // folder is a directory the test makes, so no INI file can be written under that name.
    QTest::addRow("file is a folder") << "folder" << true;
}

void TestConfigStore::fileReadableByOwnerOnly_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::addRow("new file") << -1;
    // Existing files with looser modes must also be tightened to 0600 on the next save, not only
    // new files.
    QTest::addRow("old file open to all") << 0644;
    QTest::addRow("old file group-writable") << 0664;
}

void TestConfigStore::fileReadableByOwnerOnly()
{
    QFETCH(int, modeBefore);
    // The usual umask, which leaves new files readable by all.
    const mode_t mask = ::umask(022);
    if (modeBefore >= 0) {
        // Only rows with an earlier file create it here, then set the row's mode on it before the
        // store opens it.
        writeFile("[General]\nlogin=ana\n");
        QVERIFY(::chmod(QFile::encodeName(configPath()).constData(), mode_t(modeBefore)) == 0);
    }
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        // After a save that includes a password, the file must be 0600 whatever the umask and the
        // earlier mode.
        store.setConnection(connectionWith(QStringLiteral("secret")));
        QCOMPARE(modeOf(configPath()), 0600);
        // QSettings writes through a new file each time: the mode must survive that.
        store.setImgPath(QStringLiteral("/photos"));
        // A second, separate write must leave the mode at 0600 too.
        QCOMPARE(modeOf(configPath()), 0600);
        QVERIFY(!store.writeFailed());
    }
    ::umask(mask);
    // After the store is destroyed, the last value written is on disk.
    QVERIFY(fileContents().contains("img_path=/photos"));
}

void TestConfigStore::writeFailureReported()
{
    QFETCH(QString, name);
    QFETCH(bool, failed);
    // Creates config.ini empty, copies it to plain so that plain is a regular file, and makes a
    // directory named folder. The row's name then picks one of the three.
    writeFile("");
    QVERIFY(QFile::copy(configPath(), m_dir->filePath("plain")));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    MemorySecretStore secrets;
    // Each row opens the store on a different path inside the test folder.
    ConfigStore store(m_dir->filePath(name), &secrets);
    store.setImgPath(QStringLiteral("/photos"));
    // The setter returns nothing, so the failure is read afterwards through writeFailed.
    QCOMPARE(store.writeFailed(), failed);
    // Still in effect for this run.
    QCOMPARE(store.imgPath(), QStringLiteral("/photos"));
}

void TestConfigStore::tagsAsKeywordsReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("expected");
    // An older file that lacks the key gives true, the default.
    QTest::addRow("older file without the key")
        << QByteArray("[General]\ng2url=host\nresize_mode=true\n") << true;
    QTest::addRow("switched off") << QByteArray("[General]\ntags_as_keywords=false\n") << false;
    QTest::addRow("switched on") << QByteArray("[General]\ntags_as_keywords=true\n") << true;
}

void TestConfigStore::tagsAsKeywordsReadsFileText()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, expected);
    writeFile(contents);
    MemorySecretStore secrets;
    const ConfigStore store(configPath(), &secrets);
    QCOMPARE(store.tagsAsKeywords(), expected);
}

void TestConfigStore::tagsAsKeywordsRoundTrip_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addRow("off") << false;
    QTest::addRow("on") << true;
}

void TestConfigStore::tagsAsKeywordsRoundTrip()
{
    QFETCH(bool, enabled);
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        store.setTagsAsKeywords(enabled);
        // On disk while the writer is still alive, as the only key.
        const QVariantMap file = keysOnDisk(configPath());
        // A key list holding only this name shows that no defaults are written beside it.
        QCOMPARE(file.keys(), QStringList{QStringLiteral("tags_as_keywords")});
        QCOMPARE(file.value(QStringLiteral("tags_as_keywords")).toBool(), enabled);
    }
    const ConfigStore reopened(configPath(), &secrets);
    QCOMPARE(reopened.tagsAsKeywords(), enabled);
}

void TestConfigStore::lastAlbumRoundTrip_data()
{
    QTest::addColumn<QString>("url");
    QTest::addRow("host and port") << "127.0.0.1:8080";
    // Slashes, a query, a fragment and INI special characters in the URL must not split the key or
    // the line.
    QTest::addRow("path, query and INI specials")
        << "http://example.org/gallery2/main.php?g2_view=x&a=b;c,d#top";
    // A non-ASCII host must encode to a key of the same flat form.
    QTest::addRow("non-ASCII host and slashes") << "https://фото.example/a/b/c/";
}

void TestConfigStore::lastAlbumRoundTrip()
{
    QFETCH(QString, url);
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        // Album ids are text, and "15" is stored as it is.
        store.setLastAlbum(url, QStringLiteral("15"));
        QCOMPARE(store.lastAlbum(url), QStringLiteral("15"));
        // On disk while the writer is still alive, as the one key of its group.
        const QVariantMap file = keysOnDisk(configPath());
        QCOMPARE(file.size(), 1);
        // With exactly one entry, firstKey is the album key.
        const QString key = file.firstKey();
        QVERIFY2(key.startsWith(QStringLiteral("last_album/")), qPrintable(key));
        // After the 11 characters of "last_album/" no further slash may follow, so the URL's own
        // slashes do not open nested groups.
        QVERIFY2(!key.mid(11).contains(QLatin1Char('/')), qPrintable(key));
        QCOMPARE(file.first().toString(), QStringLiteral("15"));
    }
    const ConfigStore reopened(configPath(), &secrets);
    QCOMPARE(reopened.lastAlbum(url), QStringLiteral("15"));
    // A URL with one extra character finds nothing: lookup uses the whole URL, not a prefix of it.
    QCOMPARE(reopened.lastAlbum(url + QStringLiteral("x")), QString());
}

void TestConfigStore::lastAlbumKeptPerGallery_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("two hosts") << "gallery.example"
                               << "photos.example";
    QTest::addRow("two ports") << "127.0.0.1:8080"
                               << "127.0.0.1:8081";
    // Paths that differ only in case, and one URL that is a prefix of another, must still get
    // separate entries.
    QTest::addRow("paths differing in case only") << "host/Gallery2"
                                                  << "host/gallery2";
    QTest::addRow("one a prefix of the other") << "host/g"
                                               << "host/g2";
}

void TestConfigStore::lastAlbumKeptPerGallery()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        store.setLastAlbum(first, QStringLiteral("15"));
        // The second gallery finds nothing before it has an entry of its own.
        QCOMPARE(store.lastAlbum(second), QString());
        store.setLastAlbum(second, QStringLiteral("20"));
        // Overwriting the first gallery's album must leave the second gallery's untouched.
        store.setLastAlbum(first, QStringLiteral("12"));
    }
    const ConfigStore reopened(configPath(), &secrets);
    QCOMPARE(reopened.lastAlbum(first), QStringLiteral("12"));
    QCOMPARE(reopened.lastAlbum(second), QStringLiteral("20"));
    // Two keys for two galleries: the rewrite replaced the first value instead of adding a key.
    QCOMPARE(keysOnDisk(configPath()).size(), 2);
}

void TestConfigStore::lastAlbumReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addRow("older file without the group")
        << QByteArray("[General]\ng2url=gallery.example\nlogin=ana\n");
    // An existing last_album group whose only entry belongs to another gallery. The check at the
    // end expects it to answer for photos.example.
    QTest::addRow("group of other galleries only")
        << QByteArray("[General]\ng2url=gallery.example\n[last_album]\n"
                      "70686f746f732e6578616d706c65=20\n");
    // No file at all. Empty contents skip writeFile, so the file is never created.
    QTest::addRow("no file") << QByteArray();
}

void TestConfigStore::lastAlbumReadsFileText()
{
    QFETCH(QByteArray, contents);
    if (!contents.isEmpty())
        writeFile(contents);
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);
    QCOMPARE(store.lastAlbum(QStringLiteral("gallery.example")), QString());
    // An empty URL also gives an empty answer.
    QCOMPARE(store.lastAlbum(QString()), QString());

    // Adding the album leaves the keys already there as they were.
    store.setLastAlbum(QStringLiteral("gallery.example"), QStringLiteral("15"));
    // A second store opened while the first is still alive reads the file as the next run would.
    ConfigStore reopened(configPath(), &secrets);
    QCOMPARE(reopened.lastAlbum(QStringLiteral("gallery.example")), QStringLiteral("15"));
    // These checks apply only to rows whose file held those keys.
    if (contents.contains("g2url"))
        QCOMPARE(reopened.connection().url, QStringLiteral("gallery.example"));
    if (contents.contains("last_album"))
        QCOMPARE(reopened.lastAlbum(QStringLiteral("photos.example")), QStringLiteral("20"));
}

void TestConfigStore::trustedCertificateKeptPerServer_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("two ports") << "127.0.0.1:8443"
                               << "127.0.0.1:9443";
    QTest::addRow("two hosts") << "gallery.example:443"
                               << "photos.example:443";
    // IPv6 hosts carry colons inside brackets, and each must still get its own entry.
    QTest::addRow("IPv6 hosts") << "[::1]:443"
                                << "[::2]:443";
}

void TestConfigStore::trustedCertificateKeptPerServer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString a = QStringLiteral("AA:BB:CC");
    const QString b = QStringLiteral("DD:EE:FF");
    MemorySecretStore secrets;
    {
        ConfigStore store(configPath(), &secrets);
        // A server that was never trusted has no fingerprint.
        QCOMPARE(store.trustedFingerprint(first), QString());
        store.setTrustedFingerprint(first, a);
        QCOMPARE(store.trustedFingerprint(second), QString());
        store.setTrustedFingerprint(second, b);
        // A newly trusted certificate takes the place of the one before.
        store.setTrustedFingerprint(first, b);
        // An empty server name is not stored: it reads back empty, and the file keeps two entries.
        store.setTrustedFingerprint(QString(), a);
    }
    const ConfigStore reopened(configPath(), &secrets);
    QCOMPARE(reopened.trustedFingerprint(first), b);
    QCOMPARE(reopened.trustedFingerprint(second), b);
    // Host names are the same whatever their case.
    QCOMPARE(reopened.trustedFingerprint(first.toUpper()), b);
    QCOMPARE(reopened.trustedFingerprint(QString()), QString());
    const QVariantMap file = keysOnDisk(configPath());
    // Exactly two keys: the replaced fingerprint overwrote its own entry and the empty server
    // wrote none.
    QCOMPARE(file.size(), 2);
    // 21 is the length of "trusted_certificates/". The rest of the key may hold no slash, so the
    // server name never opens nested groups.
    for (const QString &key : file.keys())
        QVERIFY2(key.startsWith(QStringLiteral("trusted_certificates/")) &&
                     !key.mid(21).contains(QLatin1Char('/')),
                 qPrintable(key));
}

void TestConfigStore::passwordStoredProtected_data()
{
    QTest::addColumn<QString>("password");
    QTest::addRow("ascii") << QStringLiteral("hunter2hunter2");
    QTest::addRow("non-ASCII") << QStringLiteral("пароль-Grüße");
    // Quotes, comma, semicolon, equals sign and # must survive the protected form and the INI
    // encoding.
    QTest::addRow("INI specials") << QStringLiteral("a=b;c,\"d\"#e");
}

void TestConfigStore::passwordStoredProtected()
{
    QFETCH(QString, password);
    MemorySecretStore secrets;
    QString failure;
    {
        ConfigStore store(configPath(), &secrets);
        store.setConnection(connectionWith(password), &failure);
        QCOMPARE(failure, QString());

        const QByteArray contents = fileContents();
        // The clear password appears nowhere in the file.
        QVERIFY(!contents.contains(password.toUtf8()));
        const QString stored = keysOnDisk(configPath()).value("password").toString();
        // isProtected recognizes the protected form, so a password stored in clear would fail
        // here.
        QVERIFY2(PasswordCipher::isProtected(stored), qPrintable(stored));
        // The first protected save leaves exactly one key in the secret store.
        QCOMPARE(secrets.entries().size(), 1);
        // The key itself, in its base64 form, must not appear in the file either.
        QVERIFY(!contents.contains(secrets.entries().cbegin().value().toBase64()));
    }

    // A new store has no key in memory: it must come from the secret store.
    ConfigStore reopened(configPath(), &secrets);
    const ConnectionSettings read = reopened.connection(&failure);
    QCOMPARE(read.password, password);
    QCOMPARE(read.url, QStringLiteral("gallery.example"));
    QCOMPARE(read.login, QStringLiteral("ana"));
    // failure is reused from the save and must be empty again after a successful read.
    QCOMPARE(failure, QString());
}

void TestConfigStore::legacyClearPasswordUsedAndReprotected()
{
    // A clear password in the file, without the protected marker.
    writeFile("[General]\ng2url=gallery.example\nlogin=ana\npassword=plain-old-pw\n");
    MemorySecretStore secrets;
    ConfigStore store(configPath(), &secrets);
    QString failure;
    const ConnectionSettings connection = store.connection(&failure);
    QCOMPARE(connection.password, QStringLiteral("plain-old-pw"));
    QVERIFY(connection.hasConnectionData());
    QCOMPARE(failure, QString());
    // Reading a clear password needs no key, so the secret store is not asked.
    QCOMPARE(secrets.accessCount(), 0);

    // The next save stores it protected.
    store.setConnection(connection, &failure);
    QCOMPARE(failure, QString());
    // After setConnection the file holds only the protected form, and the store still returns the
    // same password.
    QVERIFY(!fileContents().contains("plain-old-pw"));
    QVERIFY(PasswordCipher::isProtected(keysOnDisk(configPath()).value("password").toString()));
    QCOMPARE(store.connection(&failure).password, QStringLiteral("plain-old-pw"));
}

void TestConfigStore::unreadablePasswordGivesEmptyPassword_data()
{
    // situation chooses how the second secret store differs from the owner's, and cause is text
    // the failure message must contain.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cause"); // part of the message
    QTest::addRow("other user's key")
        << QStringLiteral("other key") << QStringLiteral("saved with a different key");
    QTest::addRow("key lost") << QStringLiteral("no key") << QStringLiteral("key");
    QTest::addRow("key damaged") << QStringLiteral("short key") << QStringLiteral("key");
    QTest::addRow("store unreachable")
        << QStringLiteral("unreachable") << QStringLiteral("cannot be reached");
    QTest::addRow("stored value altered")
        << QStringLiteral("altered") << QStringLiteral("changed or damaged");
}

void TestConfigStore::unreadablePasswordGivesEmptyPassword()
{
    QFETCH(QString, situation);
    QFETCH(QString, cause);
    // The owner's store makes and keeps the key used for the first save.
    MemorySecretStore owner;
    {
        ConfigStore store(configPath(), &owner);
        QString failure;
        store.setConnection(connectionWith(QStringLiteral("owners-password")), &failure);
        QCOMPARE(failure, QString());
    }

    // other starts empty, and for "no key" it stays that way.
    MemorySecretStore other;
    // "other key" gets a fresh key of full size, "short key" one of only 8 bytes, and
    // "unreachable" a store that refuses access.
    if (situation == QLatin1String("other key"))
        other.writeSecret(QStringLiteral("config-password-key"), PasswordCipher::generateKey());
    else if (situation == QLatin1String("short key"))
        other.writeSecret(QStringLiteral("config-password-key"), QByteArray(8, 'k'));
    else if (situation == QLatin1String("unreachable"))
        other.setReachable(false);
    if (situation == QLatin1String("altered")) {
        // The owner's own key, but one byte of the box flipped in the file.
        other.writeSecret(QStringLiteral("config-password-key"),
                          owner.entries().value(QStringLiteral("config-password-key")));
        QSettings file(configPath(), QSettings::IniFormat);
        const QString stored = file.value(QStringLiteral("password")).toString();
        QVERIFY(PasswordCipher::isProtected(stored));
        // The stored text is the marker followed by URL-safe base64 without padding. Decoding what
        // follows the marker gives the raw box.
        QByteArray box =
            QByteArray::fromBase64(stored.mid(PasswordCipher::marker().size()).toLatin1(),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // XOR with 0x01 flips the lowest bit of the last byte, so the box no longer matches what
        // was protected.
        box[box.size() - 1] = char(box.at(box.size() - 1) ^ 0x01);
        // Written back with the same marker and encoding, so only the flipped bit differs from the
        // owner's value.
        file.setValue(QStringLiteral("password"),
                      PasswordCipher::marker() +
                          QString::fromLatin1(box.toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals)));
    }
    // A copy taken before the store is opened, for the comparison at the end.
    const QHash<QString, QByteArray> keysBefore = other.entries();

    ConfigStore store(configPath(), &other);
    QString failure;
    const ConnectionSettings read = store.connection(&failure);
    // The password is dropped, but the rest of the connection is still read.
    QCOMPARE(read.password, QString());
    QCOMPARE(read.url, QStringLiteral("gallery.example"));
    // Every cause asks for the password again, and the row's cause text says why.
    QVERIFY2(failure.contains(QStringLiteral("Enter the password again")), qPrintable(failure));
    QVERIFY2(failure.contains(cause), qPrintable(failure));
    if (situation == QLatin1String("unreachable"))
        QVERIFY2(failure.contains(other.errorString()), qPrintable(failure));
    // A second read, without a failure pointer, also gives an empty password.
    QCOMPARE(store.connection().password, QString());
    // Reading never creates or replaces a key.
    QCOMPARE(other.entries(), keysBefore);
}

void TestConfigStore::unreachableStoreOnSaveWritesNoPassword()
{
    MemorySecretStore secrets;
    // The store refuses every access from the start.
    secrets.setReachable(false);
    ConfigStore store(configPath(), &secrets);
    QString failure;
    store.setConnection(connectionWith(QStringLiteral("typed-password")), &failure);

    const QVariantMap file = keysOnDisk(configPath());
    // The password key is written empty rather than left out, the login is still saved, and the
    // typed password never reaches the file.
    QVERIFY(file.contains(QStringLiteral("password")));
    QCOMPARE(file.value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(file.value(QStringLiteral("login")).toString(), QStringLiteral("ana"));
    QVERIFY(!fileContents().contains("typed-password"));
    // failure starts with the fixed sentence and carries the secret store's own error text.
    QVERIFY2(failure.startsWith(QStringLiteral("The password was not saved because")),
             qPrintable(failure));
    QVERIFY2(failure.contains(secrets.errorString()), qPrintable(failure));
}

void TestConfigStore::secretStoreAskedBeforeFileTouched()
{
    // old-login is on disk before the save.
    writeFile("[General]\nlogin=old-login\n");
    WatchingSecretStore secrets(configPath());
    ConfigStore store(configPath(), &secrets);
    QString failure;
    store.setConnection(connectionWith(QStringLiteral("pw")), &failure);

    QCOMPARE(failure, QString());
    // A single readSecret call, which saw old-login: the key was fetched before the file was
    // written.
    QCOMPARE(secrets.loginsSeen, QStringList{QStringLiteral("old-login")});
    // After the save, the new login is on disk.
    QCOMPARE(keysOnDisk(configPath()).value("login").toString(), QStringLiteral("ana"));
}

void TestConfigStore::emptyPasswordStoredEmpty()
{
    // A clear password on disk must be replaced by an empty value when the new password is empty.
    writeFile("[General]\npassword=old-clear-pw\n");
    MemorySecretStore secrets;
    // The store is unreachable, so any key lookup would report a failure. accessCount 0 shows that
    // none is made.
    secrets.setReachable(false);
    ConfigStore store(configPath(), &secrets);
    QString failure;
    store.setConnection(connectionWith(QString()), &failure);

    const QVariantMap file = keysOnDisk(configPath());
    QVERIFY(file.contains(QStringLiteral("password")));
    QCOMPARE(file.value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(secrets.accessCount(), 0);
    QCOMPARE(failure, QString());
}

void TestConfigStore::vaultLeavesStoreAlone_data()
{
    QTest::addColumn<bool>("protecting");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Neither a clear value nor an empty one needs a key, whether revealing or protecting.
    QTest::addRow("reveal legacy password")
        << false << QStringLiteral("plain-pw") << QStringLiteral("plain-pw");
    QTest::addRow("reveal empty value") << false << QString() << QString();
    QTest::addRow("protect empty password") << true << QString() << QString();
}

void TestConfigStore::vaultLeavesStoreAlone()
{
    QFETCH(bool, protecting);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    MemorySecretStore secrets;
    // The store is unreachable, yet failure must end empty, because these cases never reach it.
    secrets.setReachable(false);
    PasswordVault vault(&secrets);
    QString failure = QStringLiteral("not cleared");
    const QString result =
        protecting ? vault.protect(input, &failure) : vault.reveal(input, &failure);
    QCOMPARE(result, expected);
    QCOMPARE(failure, QString());
    QCOMPARE(secrets.accessCount(), 0);
}

void TestConfigStore::vaultKeyMadeOnceAndKept()
{
    MemorySecretStore secrets;
    QString failure;
    QString stored;
    {
        PasswordVault vault(&secrets);
        // The first protect makes the key and stores it under config-password-key, KeySize bytes
        // long.
        stored = vault.protect(QStringLiteral("pw-1"), &failure);
        QCOMPARE(failure, QString());
        QVERIFY(PasswordCipher::isProtected(stored));
        QCOMPARE(secrets.entries().keys(), QStringList{QStringLiteral("config-password-key")});
        QCOMPARE(secrets.entries().value(QStringLiteral("config-password-key")).size(),
                 PasswordCipher::KeySize);

        // The key is kept: the store is not asked again.
        const int accesses = secrets.accessCount();
        // Protecting and revealing with the kept key leave accessCount where it was.
        const QString second = vault.protect(QStringLiteral("pw-2"), &failure);
        QCOMPARE(vault.reveal(second, &failure), QStringLiteral("pw-2"));
        QCOMPARE(secrets.accessCount(), accesses);
    }

    // The key bytes are kept to show that a new vault reuses them rather than making another.
    const QByteArray key = secrets.entries().value(QStringLiteral("config-password-key"));
    PasswordVault reopened(&secrets);
    // A new vault has no key in memory, so it reads the stored one to reveal the first password.
    QCOMPARE(reopened.reveal(stored, &failure), QStringLiteral("pw-1"));
    QCOMPARE(failure, QString());
    QCOMPARE(secrets.entries().value(QStringLiteral("config-password-key")), key);
}

void TestConfigStore::vaultsRacingForTheKeyAgree()
{
    // Two programs start at once: the second looks for the key, finds none and makes one,
    // all while the first is between finding none and writing its own.
    MemorySecretStore secrets;
    PasswordVault first(&secrets);
    PasswordVault second(&secrets);
    QString secondStored;
    QString failure;
    // The callback runs once, when a lookup finds no key. The second vault then protects, and so
    // makes its key, inside the first vault's protect.
    secrets.onceOnNotFound([&] {
        QString secondFailure;
        secondStored = second.protect(QStringLiteral("pw-second"), &secondFailure);
        QCOMPARE(secondFailure, QString());
    });
    // first.protect triggers the callback. When it returns, both vaults must have ended on the one
    // key the store holds.
    const QString firstStored = first.protect(QStringLiteral("pw-first"), &failure);
    QCOMPARE(failure, QString());
    QVERIFY(PasswordCipher::isProtected(secondStored));
    // One key entry, and each vault reveals the other's password, so neither kept a key of its
    // own.
    QCOMPARE(secrets.entries().size(), 1);

    QCOMPARE(first.reveal(secondStored, &failure), QStringLiteral("pw-second"));
    QCOMPARE(failure, QString());
    QCOMPARE(second.reveal(firstStored, &failure), QStringLiteral("pw-first"));
    QCOMPARE(failure, QString());
    // And a third, started later, reads both.
    PasswordVault later(&secrets);
    QCOMPARE(later.reveal(firstStored, &failure), QStringLiteral("pw-first"));
    QCOMPARE(later.reveal(secondStored, &failure), QStringLiteral("pw-second"));
}

QTEST_MAIN(TestConfigStore)
#include "tst_configstore.moc"
