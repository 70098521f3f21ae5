#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "settings/passwordcipher.h"
#include "support/readback.h"
#include "support/testprompter.h"

// config.ini as the options dialog reads and writes it, with the password protected.
class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultsWithoutConfigFile();
    void windowSettingsRoundTrip_data();
    void windowSettingsRoundTrip();
    void imgPathReadsFileText_data();
    void imgPathReadsFileText();
    void imgPathRoundTrip();

    void passwordStoredProtected_data();
    void passwordStoredProtected();
    void legacyClearPasswordIsUsed();
    void unreadablePasswordGivesEmptyField_data();
    void unreadablePasswordGivesEmptyField();
    void unreachableStoreOnSaveWritesNoPassword();
    void emptyPasswordStoredEmpty();
    void emptyResizeFieldStoredEmpty();

private:
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    QByteArray fileContents() const;
    void writeFile(const QByteArray &contents) const;
    static void setPassword(OptDialog &dialog, const QString &password);
    static void pressOk(OptDialog &dialog);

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

void TestConfigStore::setPassword(OptDialog &dialog, const QString &password)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
}

void TestConfigStore::pressOk(OptDialog &dialog)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
}

void TestConfigStore::defaultsWithoutConfigFile()
{
    // The default path is relative: it must land in the working directory of the moment.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    MemorySecretStore secrets;
    TestPrompter prompter;
    {
        OptDialog dialog(nullptr, QStringLiteral("config.ini"), &secrets, &prompter);
        QVERIFY(QDir::setCurrent(previous));

        QCOMPARE(dialog.galleryUrl(), QString());
        QCOMPARE(dialog.userLogin(), QString());
        QCOMPARE(dialog.userPassword(), QString());
        QVERIFY(!dialog.hasConnectionData());
        QVERIFY(!dialog.isAutoConnect());
        QVERIFY(!dialog.isResizeMode());
        QCOMPARE(dialog.resizeSize(), QSize(1024, 1024));
        QCOMPARE(dialog.imgPath(), QString());

        QPoint position;
        QSize size;
        bool showTree = true;
        bool showPreview = false;
        dialog.readWindowSettings(position, size, showTree, showPreview);
        QCOMPARE(position, QPoint(200, 200));
        QCOMPARE(size, QSize(980, 640));
        QCOMPARE(showTree, false);
        QCOMPARE(showPreview, true);

        dialog.setImgPath(QStringLiteral("/photos"));
    }
    QVERIFY(QFile::exists(configPath()));
    QCOMPARE(secrets.accessCount(), 0);
    QCOMPARE(prompter.messages.size(), 0);
}

void TestConfigStore::windowSettingsRoundTrip_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("showTree");
    QTest::addColumn<bool>("showPreview");
    QTest::addRow("the defaults") << QPoint(200, 200) << QSize(980, 640) << false << true;
    QTest::addRow("all changed") << QPoint(-40, 15) << QSize(1280, 1000) << true << false;
}

void TestConfigStore::windowSettingsRoundTrip()
{
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(bool, showTree);
    QFETCH(bool, showPreview);
    MemorySecretStore secrets;
    TestPrompter prompter;

    OptDialog writer(nullptr, configPath(), &secrets, &prompter);
    writer.saveWindowSettings(position, size, showTree, showPreview);

    // On disk already, at the top level, while the writer is still alive.
    const QVariantMap file = keysOnDisk(configPath());
    QCOMPARE(file.value(QStringLiteral("position")).toPoint(), position);
    QCOMPARE(file.value(QStringLiteral("size")).toSize(), size);
    QCOMPARE(file.value(QStringLiteral("show_tree")).toBool(), showTree);
    QCOMPARE(file.value(QStringLiteral("show_preview")).toBool(), showPreview);

    OptDialog reader(nullptr, configPath(), &secrets, &prompter);
    QPoint readPosition;
    QSize readSize;
    bool readTree = !showTree;
    bool readPreview = !showPreview;
    reader.readWindowSettings(readPosition, readSize, readTree, readPreview);
    QCOMPARE(readPosition, position);
    QCOMPARE(readSize, size);
    QCOMPARE(readTree, showTree);
    QCOMPARE(readPreview, showPreview);
}

void TestConfigStore::imgPathReadsFileText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    QTest::addRow("UTF-8")
        << QByteArray("[General]\nimg_path=/home/ana/\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe\n")
        << QStringLiteral("/home/ana/фото");
    QTest::addRow("escapes of an older writer")
        << QByteArray("[General]\nimg_path=/home/ana/\\x444\\x43e\\x442\\x43e\n")
        << QStringLiteral("/home/ana/фото");
    QTest::addRow("key missing") << QByteArray("[General]\ng2url=host\n") << QString();
}

void TestConfigStore::imgPathReadsFileText()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    writeFile(contents);
    MemorySecretStore secrets;
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
    QCOMPARE(dialog.imgPath(), expected);
}

void TestConfigStore::imgPathRoundTrip()
{
    MemorySecretStore secrets;
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
    const QString path = QStringLiteral("/home/ana/Bilder, Grüße=1;x");
    dialog.setImgPath(path);
    QCOMPARE(dialog.imgPath(), path);
    QCOMPARE(keysOnDisk(configPath()).value("img_path").toString(), path);
}

void TestConfigStore::passwordStoredProtected_data()
{
    QTest::addColumn<QString>("password");
    QTest::addRow("ascii") << QStringLiteral("hunter2hunter2");
    QTest::addRow("non-ASCII") << QStringLiteral("пароль-Grüße");
    QTest::addRow("INI specials") << QStringLiteral("a=b;c,\"d\"#e");
}

void TestConfigStore::passwordStoredProtected()
{
    QFETCH(QString, password);
    MemorySecretStore secrets;
    TestPrompter prompter;
    {
        OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
        setPassword(dialog, password);
        pressOk(dialog);

        const QByteArray contents = fileContents();
        QVERIFY(!contents.contains(password.toUtf8()));
        const QString stored = keysOnDisk(configPath()).value("password").toString();
        QVERIFY2(PasswordCipher::isProtected(stored), qPrintable(stored));
        QCOMPARE(secrets.entries().size(), 1);
        QVERIFY(!contents.contains(secrets.entries().cbegin().value().toBase64()));
    }

    OptDialog reopened(nullptr, configPath(), &secrets, &prompter);
    QCOMPARE(reopened.userPassword(), password);
    QCOMPARE(prompter.messages.size(), 0);
}

void TestConfigStore::legacyClearPasswordIsUsed()
{
    writeFile("[General]\ng2url=gallery.example\nlogin=ana\npassword=plain-old-pw\n");
    MemorySecretStore secrets;
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
    QCOMPARE(dialog.userPassword(), QStringLiteral("plain-old-pw"));
    QVERIFY(dialog.hasConnectionData());
    QCOMPARE(secrets.accessCount(), 0);

    // The next Ok stores it protected.
    pressOk(dialog);
    QVERIFY(!fileContents().contains("plain-old-pw"));
    QCOMPARE(prompter.messages.size(), 0);
}

void TestConfigStore::unreadablePasswordGivesEmptyField_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addRow("other user's key") << QStringLiteral("other key");
    QTest::addRow("key lost") << QStringLiteral("no key");
    QTest::addRow("key damaged") << QStringLiteral("short key");
    QTest::addRow("store unreachable") << QStringLiteral("unreachable");
}

void TestConfigStore::unreadablePasswordGivesEmptyField()
{
    QFETCH(QString, situation);
    {
        MemorySecretStore owner;
        TestPrompter prompter;
        OptDialog dialog(nullptr, configPath(), &owner, &prompter);
        dialog.findChild<QLineEdit *>(QStringLiteral("urlEdit"))->setText("gallery.example");
        setPassword(dialog, QStringLiteral("owners-password"));
        pressOk(dialog);
        QCOMPARE(prompter.messages.size(), 0);
    }

    MemorySecretStore other;
    if (situation == QLatin1String("other key"))
        other.writeSecret(QStringLiteral("config-password-key"), PasswordCipher::generateKey());
    else if (situation == QLatin1String("short key"))
        other.writeSecret(QStringLiteral("config-password-key"), QByteArray(8, 'k'));
    else if (situation == QLatin1String("unreachable"))
        other.setReachable(false);
    const QHash<QString, QByteArray> keysBefore = other.entries();
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &other, &prompter);

    QCOMPARE(dialog.userPassword(), QString());
    QCOMPARE(dialog.galleryUrl(), QStringLiteral("gallery.example"));
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(prompter.last().title, QStringLiteral("Password not loaded"));
    QVERIFY(prompter.last().text.contains(QStringLiteral("Enter the password again")));
    // Reading never creates or replaces a key.
    QCOMPARE(other.entries(), keysBefore);
}

void TestConfigStore::unreachableStoreOnSaveWritesNoPassword()
{
    MemorySecretStore secrets;
    secrets.setReachable(false);
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
    dialog.findChild<QLineEdit *>(QStringLiteral("loginEdit"))->setText("ana");
    setPassword(dialog, QStringLiteral("typed-password"));
    QSignalSpy changed(&dialog, &OptDialog::signalDataChanged);
    pressOk(dialog);

    const QVariantMap file = keysOnDisk(configPath());
    QVERIFY(file.contains(QStringLiteral("password")));
    QCOMPARE(file.value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(file.value(QStringLiteral("login")).toString(), QStringLiteral("ana"));
    QVERIFY(!fileContents().contains("typed-password"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(prompter.last().title, QStringLiteral("Password not saved"));
    QVERIFY(prompter.last().text.contains(secrets.errorString()));
    // Still in effect for this run.
    QCOMPARE(dialog.userPassword(), QStringLiteral("typed-password"));
}

void TestConfigStore::emptyPasswordStoredEmpty()
{
    writeFile("[General]\npassword=old-clear-pw\n");
    MemorySecretStore secrets;
    secrets.setReachable(false);
    TestPrompter prompter;
    OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
    setPassword(dialog, QString());
    pressOk(dialog);

    const QVariantMap file = keysOnDisk(configPath());
    QVERIFY(file.contains(QStringLiteral("password")));
    QCOMPARE(file.value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(secrets.accessCount(), 0);
    QCOMPARE(prompter.messages.size(), 0);
}

void TestConfigStore::emptyResizeFieldStoredEmpty()
{
    MemorySecretStore secrets;
    TestPrompter prompter;
    {
        OptDialog dialog(nullptr, configPath(), &secrets, &prompter);
        dialog.findChild<QLineEdit *>(QStringLiteral("widthEdit"))->clear();
        pressOk(dialog);
        const QVariantMap file = keysOnDisk(configPath());
        QVERIFY(file.contains(QStringLiteral("resize_width")));
        QCOMPARE(file.value(QStringLiteral("resize_width")).toString(), QString());
        QCOMPARE(file.value(QStringLiteral("resize_height")).toString(), QStringLiteral("1024"));
    }
    OptDialog reopened(nullptr, configPath(), &secrets, &prompter);
    QCOMPARE(reopened.findChild<QLineEdit *>(QStringLiteral("widthEdit"))->text(), QString());
    QCOMPARE(reopened.resizeSize(), QSize(0, 1024));
}

QTEST_MAIN(TestConfigStore)
#include "tst_configstore.moc"
