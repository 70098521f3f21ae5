/*
 * Tests the password cipher on its own, then its use with the system Secret Service over D-Bus.
 * The cipher tests are data-driven: each `_data` slot builds rows, and Qt Test runs the slot of
 * the same name once per row. The keychain tests skip when there is no session bus. Each one uses
 * a randomly named service and deletes the key it creates. storePasswordThroughKeychain routes
 * every log message through a temporary handler and filter, then checks that neither the password
 * nor the key appears in them.
 */
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "app/startup.h"
#include "settings/configstore.h"
#include "settings/keychainsecretstore.h"
#include "settings/passwordcipher.h"
#include "settings/settingslocation.h"

// The password cipher, and the round trip through the system's Secret Service.
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void cipherRoundTrip_data();
    void cipherRoundTrip();
    void cipherUsesFreshNonce();
    void cipherRejects_data();
    void cipherRejects();
    void clearValuesAreNotProtected_data();
    void clearValuesAreNotProtected();

    void keychainRoundTrip();
    void storePasswordThroughKeychain();
    void movedPasswordOpensUnderProgramNames();

private:
    // Builds a key of exactly KeySize bytes, all equal to fill. Fixed keys let rows compare
    // results; for example, key('a') and key('b') differ in every byte.
    static QByteArray key(char fill) { return QByteArray(PasswordCipher::KeySize, fill); }
};

void TestSecretStore::cipherRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addRow("ascii") << QStringLiteral("s3cret");
    QTest::addRow("spaces") << QStringLiteral(" pass word ");
    QTest::addRow("INI and base64 specials") << QStringLiteral("a=b;c,d\"e/f+g\\h#[x]");
    QTest::addRow("non-ASCII") << QStringLiteral("пароль-Grüße-密码");
    QTest::addRow("32 characters") << QString(32, QLatin1Char('z'));
    // A password that itself begins with the marker must still be encrypted and come back whole.
    QTest::addRow("starts with the marker") << PasswordCipher::marker() + QStringLiteral("abc");
}

void TestSecretStore::cipherRoundTrip()
{
    QFETCH(QString, password);
    const QByteArray k = PasswordCipher::generateKey();
    QCOMPARE(k.size(), PasswordCipher::KeySize);

    const QString stored = PasswordCipher::encrypt(password, k);
    QVERIFY(PasswordCipher::isProtected(stored));
    // Only the text after the marker is searched. Otherwise a password sharing characters with the
    // marker, as in the last row, could match the marker and fail wrongly.
    QVERIFY(!stored.mid(PasswordCipher::marker().size()).contains(password));
    // Printable ASCII only, so it survives any INI writer unquoted.
    for (QChar c : stored)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7f, qPrintable(stored));

    // The same key is used for decrypting, so only the stored string carries the nonce and
    // ciphertext.
    const std::optional<QString> back = PasswordCipher::decrypt(stored, k);
    QVERIFY(back.has_value());
    QCOMPARE(*back, password);
}

void TestSecretStore::cipherUsesFreshNonce()
{
    const QByteArray k = key('k');
    const QString a = PasswordCipher::encrypt(QStringLiteral("same"), k);
    const QString b = PasswordCipher::encrypt(QStringLiteral("same"), k);
    // The same plaintext and key give two different stored strings, so each encrypt call must draw
    // a new nonce; both must still decrypt.
    QVERIFY(a != b);
    QCOMPARE(PasswordCipher::decrypt(a, k).value_or(QString()), QStringLiteral("same"));
    QCOMPARE(PasswordCipher::decrypt(b, k).value_or(QString()), QStringLiteral("same"));
}

void TestSecretStore::cipherRejects_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("decryptKey");

    const QByteArray k = key('a');
    const QString good = PasswordCipher::encrypt(QStringLiteral("password"), k);
    const QString marker = PasswordCipher::marker();
    QString flipped = good;
    // A character three from the end lies in the encoded body, before any trailing padding.
    // Writing 'B' over an 'A' and 'A' over anything else guarantees the character really changes,
    // so authentication must fail.
    const int last = int(flipped.size()) - 3;
    flipped[last] = flipped.at(last) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    QTest::addRow("other key") << good << key('b');
    // Half a key must be refused rather than used.
    QTest::addRow("short key") << good << k.left(16);
    QTest::addRow("empty key") << good << QByteArray();
    QTest::addRow("ciphertext changed") << flipped << k;
    QTest::addRow("truncated") << good.left(good.size() - 4) << k;
    QTest::addRow("marker only") << marker << k;
    QTest::addRow("not base64") << marker + QStringLiteral("@@@not base64@@@") << k;
    // Four base64 characters decode to three bytes, too few to hold a nonce and tag, so decryption
    // must fail before it starts.
    QTest::addRow("shorter than nonce and tag") << marker + QStringLiteral("AAAA") << k;
    // Valid ciphertext without its prefix is still refused: the marker is required.
    QTest::addRow("no marker") << good.mid(marker.size()) << k;
}

void TestSecretStore::cipherRejects()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, decryptKey);
    QVERIFY(!PasswordCipher::decrypt(stored, decryptKey).has_value());
}

void TestSecretStore::clearValuesAreNotProtected_data()
{
    QTest::addColumn<QString>("value");
    QTest::addRow("empty") << QString();
    QTest::addRow("legacy password") << QStringLiteral("hunter2");
    // The marker counts only as a prefix; found later in the string it means nothing.
    QTest::addRow("marker not at start") << QStringLiteral("x") + PasswordCipher::marker();
}

void TestSecretStore::clearValuesAreNotProtected()
{
    QFETCH(QString, value);
    QVERIFY(!PasswordCipher::isProtected(value));
    // Encrypting an empty password gives an empty string, so an unset password stays empty and
    // unprotected.
    QVERIFY(PasswordCipher::encrypt(QString(), key('a')).isEmpty());
}

// QSKIP must stand in the test function itself to end it.
#define REQUIRE_SESSION_BUS()                                                                      \
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))                                   \
    QSKIP("No D-Bus session bus, so no Secret Service to test against; run under "                 \
          "'dbus-run-session -- scripts/with-keyring.sh'")

// Holds every message text recorded during storePasswordThroughKeychain. It is static because the
// handler is a plain function with no context to write into.
static QStringList s_messages;
static void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    s_messages.append(text);
}

// Called by QLoggingCategory for each category. Turning on all four levels makes messages that the
// rules would hide reach the recorder too.
static void enableAllCategories(QLoggingCategory *category)
{
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, true);
}

// A service name of its own, so a developer's real keyring entries are never touched.
static QString testService()
{
    // A random 32-bit number is appended, so different tests and runs get different service names.
    return QStringLiteral("Velbrin test %1").arg(QRandomGenerator::global()->generate());
}

void TestSecretStore::keychainRoundTrip()
{
    REQUIRE_SESSION_BUS();
    KeychainSecretStore store(testService());
    const QByteArray secret = PasswordCipher::generateKey();

    QCOMPARE(store.writeSecret(QStringLiteral("k"), secret), SecretStore::Status::Ok);
    QByteArray back;
    QCOMPARE(store.readSecret(QStringLiteral("k"), back), SecretStore::Status::Ok);
    QCOMPARE(back, secret);
    // Adding never replaces what is held; it hands back the held entry.
    QByteArray other = PasswordCipher::generateKey();
    // other is passed by reference. It comes back equal to secret, so callers must use whatever
    // addSecret leaves in it as the key.
    QCOMPARE(store.addSecret(QStringLiteral("k"), other), SecretStore::Status::Ok);
    QCOMPARE(other, secret);
    QCOMPARE(store.deleteSecret(QStringLiteral("k")), SecretStore::Status::Ok);
    // After deletion, reading gives NotFound and leaves a non-empty error text.
    QCOMPARE(store.readSecret(QStringLiteral("k"), back), SecretStore::Status::NotFound);
    QVERIFY(!store.errorString().isEmpty());
    // With none held, it is stored and read back.
    const QByteArray fresh = PasswordCipher::generateKey();
    QByteArray added = fresh;
    QCOMPARE(store.addSecret(QStringLiteral("k"), added), SecretStore::Status::Ok);
    QCOMPARE(added, fresh);
    QCOMPARE(store.readSecret(QStringLiteral("k"), back), SecretStore::Status::Ok);
    QCOMPARE(back, fresh);
    // Removes the entry so nothing under the random name stays in the keyring.
    QCOMPARE(store.deleteSecret(QStringLiteral("k")), SecretStore::Status::Ok);
}

void TestSecretStore::storePasswordThroughKeychain()
{
    REQUIRE_SESSION_BUS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config.ini"));
    const QString password = QStringLiteral("Real-Keyring-Pass");
    KeychainSecretStore keychain(testService());
    s_messages.clear();
    // qInstallMessageHandler returns the handler it replaces. The guard puts that handler back on
    // every exit, including a failed check that returns early.
    const QtMessageHandler previousHandler = qInstallMessageHandler(recordMessage);
    const auto restoreHandler =
        qScopeGuard([previousHandler] { qInstallMessageHandler(previousHandler); });
    // Every category at every level, whatever QT_LOGGING_RULES says.
    const QLoggingCategory::CategoryFilter previousFilter =
        QLoggingCategory::installFilter(enableAllCategories);
    // Restores the previous filter the same way, so later tests see the normal logging rules.
    const auto restoreFilter =
        qScopeGuard([previousFilter] { QLoggingCategory::installFilter(previousFilter); });

    QString failure;
    {
        // The store lives only in this block, so the file is read after it is destroyed, as a
        // later start would find it.
        ConfigStore store(config, &keychain);
        ConnectionSettings connection;
        connection.password = password;
        store.setConnection(connection, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // Neither the plaintext bytes may be on disk, nor anything other than the marked ciphertext
    // form.
    QVERIFY(!contents.contains(password.toUtf8()));
    QVERIFY(contents.contains(PasswordCipher::marker().toUtf8()));

    // A second keychain object: the key must come from the Secret Service, not from memory.
    KeychainSecretStore reopened(keychain.service());
    ConfigStore store(config, &reopened);
    // Reading the password through the fresh object proves the key was fetched back from the
    // Secret Service.
    QCOMPARE(store.connection(&failure).password, password);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QByteArray key;
    // The key is kept under this fixed name. It is read here only so the logs can be searched for
    // it.
    QCOMPARE(reopened.readSecret(QStringLiteral("config-password-key"), key),
             SecretStore::Status::Ok);
    const QString printed = s_messages.join(QLatin1Char('\n'));
    // The password, and the key in both base64 and hex, must be absent from every captured
    // message.
    QVERIFY(!printed.contains(password));
    QVERIFY(!printed.contains(QString::fromLatin1(key.toBase64())));
    QVERIFY(!printed.contains(QString::fromLatin1(key.toHex())));

    QCOMPARE(reopened.deleteSecret(QStringLiteral("config-password-key")), SecretStore::Status::Ok);
}

void TestSecretStore::movedPasswordOpensUnderProgramNames()
{
    REQUIRE_SESSION_BUS();
    QTemporaryDir working;
    QTemporaryDir home;
    QVERIFY(working.isValid() && home.isValid());
    const QString password = QStringLiteral("Moved-Keyring-Pass");
    KeychainSecretStore keychain(testService());
    // Deletes the key on any exit, including a failed check.
    const auto removeKey =
        qScopeGuard([&keychain] { keychain.deleteSecret(QStringLiteral("config-password-key")); });
    const QString previousName = QCoreApplication::applicationName();
    const QByteArray previousHome = qgetenv("XDG_CONFIG_HOME");
    // Puts back the application name and XDG_CONFIG_HOME. isNull separates "was unset", which is
    // then unset again, from "was set", which is restored.
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(previousName);
        if (previousHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousHome);
    });

    // Written as an older version did: in the working folder, under the test's own name.
    QString failure;
    {
        // Created before setIdentity, so it runs under the test binary's own names.
        ConfigStore old(working.filePath(QStringLiteral("config.ini")), &keychain);
        ConnectionSettings connection;
        connection.password = password;
        old.setConnection(connection, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Moved and read as the program does it, with its own names and a new keychain object.
    Startup::setIdentity();
    // Points the config home at a temporary folder, so the move lands there and not in the user's
    // real settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // No file is named, so resolve looks in the working folder and must move the old file.
    const SettingsLocation::Result moved = SettingsLocation::resolve(QString(), working.path());
    QCOMPARE(moved.move, SettingsLocation::Move::Moved);
    // The key is looked up by service name alone. The new names and new file location therefore do
    // not change which key opens the password.
    KeychainSecretStore reopened(keychain.service());
    ConfigStore store(moved.path, &reopened);
    QCOMPARE(store.connection(&failure).password, password);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
