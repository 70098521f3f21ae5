/*
 * Tests SettingsLocation::resolve, which picks the settings file from an optional named path and
 * the working folder. It also moves an old config.ini from the working folder to the standard path
 * once. init gives each test fresh temporary home and working folders and points XDG_CONFIG_HOME
 * at the home, so the standard path falls under it. Each test writes files, calls resolve, and
 * checks the Move outcome, the returned paths and what is on disk. Many then open a ConfigStore to
 * confirm later reads and writes go to the resolved file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/startup.h"
#include "settings/configstore.h"
#include "settings/memorysecretstore.h"
#include "settings/passwordcipher.h"
#include "settings/settingslocation.h"
#include "support/readback.h"

#include <sys/stat.h>

namespace {

// A config.ini as older versions left it: every key in use, a group, and text in the escapes
// Qt 4 wrote.
const QByteArray UsedConfig = "[General]\n"
                              "g2url=gallery.example/g2\n"
                              "login=ana\n"
                              "resize_mode=true\n"
                              "resize_width=1600\n"
                              "resize_height=1200\n"
                              "auto_connect=false\n"
                              "img_path=/home/ana/Fotos/M\\xfcnchen\n"
                              "position=@Point(120 80)\n"
                              "size=@Size(1100 700)\n"
                              "show_tree=true\n"
                              "show_preview=false\n"
                              "\n"
                              "[last_album]\n"
                              "67616c6c6572792e6578616d706c652f6732=album42\n";

// True only when the file opens and every byte is written. Empty contents write 0 of 0 bytes and
// still succeed, leaving an empty file.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Where the settings file is found, and the one-time move of a config.ini from the working
// folder into the user's settings folder.
class TestSettingsLocation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void standardPathIsTheUsersConfigFolder();
    void oldFileMovedWithAllKeys_data();
    void oldFileMovedWithAllKeys();
    void protectedPasswordReadableAfterMove();
    void readOnlyWorkingFolderLeavesOldFile();
    void existingNewFileWins();
    void startedFromRootPersists();
    void namedFileUsedAsItIs_data();
    void namedFileUsedAsItIs();
    void copyFailureKeepsOldFile();

private:
    // A path in the working folder, by default the settings file name resolve looks for there.
    QString working(const QString &name = SettingsLocation::fileName()) const
    {
        return m_working->filePath(name);
    }
    // Where resolve should put the settings: the program's folder under the temporary config home.
    QString standardFile() const { return m_home->filePath(QStringLiteral("velbrin/config.ini")); }

    // Held by pointer so init can replace both each test; the replaced folders are removed on
    // destruction.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_working;
};

void TestSettingsLocation::initTestCase()
{
    // The names main() sets: they decide the folder.
    Startup::setIdentity();
}

void TestSettingsLocation::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_working = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_working->isValid());
    // Never the real home's settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
}

void TestSettingsLocation::standardPathIsTheUsersConfigFolder()
{
    // Both SettingsLocation and Qt's AppConfigLocation must land in the temporary home, so the
    // path follows XDG_CONFIG_HOME and the program's names.
    QCOMPARE(SettingsLocation::standardPath(), standardFile());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
             m_home->filePath(QStringLiteral("velbrin")));
}

void TestSettingsLocation::oldFileMovedWithAllKeys_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addRow("every key, a group and escapes") << UsedConfig;
    QTest::addRow("keys unknown to this version")
        << QByteArray("[General]\nlogin=ana\nfuture_option=7\n[future_group]\nx=1\n");
    QTest::addRow("empty file") << QByteArray();
}

void TestSettingsLocation::oldFileMovedWithAllKeys()
{
    QFETCH(QByteArray, contents);
    QVERIFY(writeFile(working(), contents));
    // A copy kept in the working folder, since the move removes the original the keys are compared
    // against.
    QVERIFY(writeFile(working(QStringLiteral("expected.ini")), contents));

    const SettingsLocation::Result result = SettingsLocation::resolve(QString(), m_working->path());

    QCOMPARE(result.move, SettingsLocation::Move::Moved);
    QCOMPARE(result.path, standardFile());
    QCOMPARE(result.oldPath, working());
    QVERIFY(!QFile::exists(working()));
    QCOMPARE(readFile(standardFile()), contents);
    // Besides equal bytes, the parsed keys must match, groups and escaped text included.
    QCOMPARE(keysOnDisk(standardFile()), keysOnDisk(working(QStringLiteral("expected.ini"))));
    // It holds the server address and the protected password: the owner's alone.
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(standardFile()).constData(), &info) == 0);
    // Masking with 07777 keeps only the permission bits, dropping the file type. The result must
    // be exactly owner read and write.
    QCOMPARE(int(info.st_mode & 07777), 0600);

    // Moved once: a later start finds the file in its place and moves nothing.
    const SettingsLocation::Result again = SettingsLocation::resolve(QString(), m_working->path());
    QCOMPARE(again.move, SettingsLocation::Move::None);
    QCOMPARE(again.path, standardFile());
}

void TestSettingsLocation::protectedPasswordReadableAfterMove()
{
    MemorySecretStore secrets;
    ConnectionSettings connection;
    connection.url = QStringLiteral("gallery.example");
    connection.login = QStringLiteral("ana");
    connection.password = QStringLiteral("Sea-Salt 42");
    {
        ConfigStore old(working(), &secrets);
        QString failure;
        old.setConnection(connection, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        old.setImgPath(QStringLiteral("/photos"));
    }
    // The password is on disk in protected form, so the move must carry ciphertext that still
    // opens.
    QVERIFY(PasswordCipher::isProtected(keysOnDisk(working()).value("password").toString()));

    const SettingsLocation::Result result = SettingsLocation::resolve(QString(), m_working->path());
    QCOMPARE(result.move, SettingsLocation::Move::Moved);

    // A new store on the new path, as the next start makes it: the key is the user's, not the
    // file's, so the moved password opens.
    ConfigStore moved(result.path, &secrets);
    // Preset to a non-empty text, so the check below shows connection() clears it on success
    // rather than leaving it untouched.
    QString failure = QStringLiteral("not cleared");
    const ConnectionSettings back = moved.connection(&failure);
    QCOMPARE(failure, QString());
    QCOMPARE(back.password, connection.password);
    QCOMPARE(back.login, connection.login);
    QCOMPARE(moved.imgPath(), QStringLiteral("/photos"));
}

void TestSettingsLocation::readOnlyWorkingFolderLeavesOldFile()
{
    QVERIFY(writeFile(working(), UsedConfig));
    const QString folder = m_working->path();
    // Sets 0555: read and enter for all, write for none, so the old file cannot be removed.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));
    bool immutable = false;
    // Drops the immutable flag if one was set, then gives the owner write access back so the
    // temporary folder can be deleted.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QString probe = working(QStringLiteral("probe"));
    // If the probe can still be written, as for root, the folder is made immutable instead. The
    // test skips if even that does not stop writes.
    if (writeFile(probe, "x")) {
        // Root writes into a 0555 folder; an immutable folder holds even for root.
        QFile::remove(probe);
        immutable =
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        if (!immutable || writeFile(probe, "x"))
            QSKIP("The working folder cannot be made read-only for this user: chmod does not "
                  "bind root here and chattr +i is not available on this file system.");
    }

    const SettingsLocation::Result result = SettingsLocation::resolve(QString(), folder);
    // OldLeft: the new file was made but the old one could not be removed. The standard path is
    // still the one to use.
    QCOMPARE(result.move, SettingsLocation::Move::OldLeft);
    QCOMPARE(result.path, standardFile());
    QCOMPARE(readFile(working()), UsedConfig);
    // The copy holds the same keys as the untouched old file.
    QCOMPARE(keysOnDisk(standardFile()), keysOnDisk(working()));

    MemorySecretStore secrets;
    {
        ConfigStore store(result.path, &secrets);
        store.setImgPath(QStringLiteral("/changed"));
        // The write went to the new file, even though the working folder is read-only.
        QVERIFY(!store.writeFailed());
    }
    // The next start reads the new file only, though the old one is still there.
    const SettingsLocation::Result again = SettingsLocation::resolve(QString(), folder);
    QCOMPARE(again.move, SettingsLocation::Move::None);
    QCOMPARE(again.path, standardFile());
    // The change made through the new file is what the next start sees, and the old file still
    // holds its original text.
    QCOMPARE(ConfigStore(again.path, &secrets).imgPath(), QStringLiteral("/changed"));
    QCOMPARE(readFile(working()), UsedConfig);
}

void TestSettingsLocation::existingNewFileWins()
{
    QVERIFY(QDir().mkpath(QFileInfo(standardFile()).absolutePath()));
    QVERIFY(writeFile(standardFile(), "[General]\nlogin=new\n"));
    QVERIFY(writeFile(working(), "[General]\nlogin=old\n"));

    const SettingsLocation::Result result = SettingsLocation::resolve(QString(), m_working->path());
    // Both files exist, so nothing moves: the new file is used and the old one is left as it was.
    QCOMPARE(result.move, SettingsLocation::Move::None);
    QCOMPARE(result.path, standardFile());
    QCOMPARE(keysOnDisk(standardFile()).value("login").toString(), QStringLiteral("new"));
    QCOMPARE(readFile(working()), QByteArray("[General]\nlogin=old\n"));
}

void TestSettingsLocation::startedFromRootPersists()
{
    // Resolving from "/" would move a real /config.ini, so the test skips rather than touch it.
    if (QFileInfo::exists(QStringLiteral("/config.ini")))
        QSKIP("This machine has a /config.ini, which would be moved.");
    const SettingsLocation::Result result =
        SettingsLocation::resolve(QString(), QStringLiteral("/"));
    QCOMPARE(result.move, SettingsLocation::Move::None);
    QCOMPARE(result.path, standardFile());

    MemorySecretStore secrets;
    {
        ConfigStore store(result.path, &secrets);
        store.setWindow({QPoint(10, 20), QSize(900, 600), true, false});
        QVERIFY(!store.writeFailed());
    }
    // Resolving from "/" a second time yields the same file, and the window size written there is
    // read back.
    QCOMPARE(ConfigStore(SettingsLocation::resolve(QString(), QStringLiteral("/")).path, &secrets)
                 .window()
                 .size,
             QSize(900, 600));
}

void TestSettingsLocation::namedFileUsedAsItIs_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("expected"); // below the working folder
    // The absolute row's path is filled in at run time, since the temporary folder is known only
    // then.
    QTest::addRow("absolute") << QString() << QStringLiteral("portable/settings.ini");
    QTest::addRow("relative") << QStringLiteral("portable/settings.ini")
                              << QStringLiteral("portable/settings.ini");
    // Naming the working folder's own config.ini uses it in place: no move happens.
    QTest::addRow("config.ini of the working folder")
        << QStringLiteral("./config.ini") << QStringLiteral("config.ini");
}

void TestSettingsLocation::namedFileUsedAsItIs()
{
    QFETCH(QString, named);
    QFETCH(QString, expected);
    if (named.isEmpty())
        named = working(expected);
    // Only the folder is made; the named file does not exist yet, and the store's write creates
    // it.
    QVERIFY(QDir(m_working->path()).mkpath(QStringLiteral("portable")));
    // An old config.ini is present, to show that naming a file stops the move.
    QVERIFY(writeFile(working(), UsedConfig));

    const SettingsLocation::Result result = SettingsLocation::resolve(named, m_working->path());
    QCOMPARE(result.move, SettingsLocation::Move::None);
    QCOMPARE(result.path, working(expected));

    MemorySecretStore secrets;
    ConfigStore store(result.path, &secrets);
    store.setImgPath(QStringLiteral("/portable/photos"));
    QCOMPARE(keysOnDisk(working(expected)).value("img_path").toString(),
             QStringLiteral("/portable/photos"));
    // Neither the standard file nor its folder is created, and the old file stays.
    QVERIFY(!QFile::exists(standardFile()));
    QVERIFY(!QFile::exists(QFileInfo(standardFile()).absolutePath()));
    QVERIFY(QFile::exists(working()));
}

void TestSettingsLocation::copyFailureKeepsOldFile()
{
    // A file where the settings folder should be: nothing can be written there.
    QVERIFY(writeFile(m_home->filePath(QStringLiteral("velbrin")), "not a folder"));
    QVERIFY(writeFile(working(), UsedConfig));

    const SettingsLocation::Result result = SettingsLocation::resolve(QString(), m_working->path());
    // On failure resolve falls back to the old file in the working folder and leaves it unchanged.
    QCOMPARE(result.move, SettingsLocation::Move::Failed);
    QCOMPARE(result.path, working());
    QCOMPARE(readFile(working()), UsedConfig);
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
