/*
 * Sits between the config file and the secret store. reveal turns a stored value into the password
 * and protect turns a password into the value to store, both through PasswordCipher with the one
 * key under PasswordKeyName. fetchKey keeps the key in m_key once it has been read or created, so
 * later calls do not ask the store again. reveal never creates a key; protect does. Each failure
 * gives an empty result and a text for the user.
 */
#include "passwordvault.h"

#include "settings/passwordcipher.h"
#include "settings/secretstore.h"

#include <optional>

namespace {

// One key per user account protects the password of every config file.
const QString PasswordKeyName = QStringLiteral("config-password-key");

// failure may be null; the text is then dropped.
void report(QString *failure, const QString &text)
{
    if (failure)
        *failure = text;
}

} // namespace

PasswordVault::PasswordVault(SecretStore *secrets) : m_secrets(secrets) {}

// Overwrites the cached key before its memory is released.
PasswordVault::~PasswordVault()
{
    if (!m_key.isEmpty())
        m_key.fill('\0');
}

QString PasswordVault::reveal(const QString &stored, QString *failure)
{
    // Cleared first, so a successful call leaves no old text behind.
    report(failure, QString());
    // A password kept in the clear needs no key, so it works without any secret store.
    if (!PasswordCipher::isProtected(stored))
        return stored;

    // A new key could not open a value made with another key, so reading never creates one.
    switch (fetchKey(false)) {
    case KeyResult::Ok:
        break;
    case KeyResult::Missing:
        report(failure,
               tr("The saved password cannot be read: it was saved by another user, or its "
                  "key in the system's secret store is gone. Enter the password again."));
        return {};
    case KeyResult::Unreachable:
        report(failure, tr("The saved password cannot be read because the system's secret store "
                           "cannot be reached:\n%1\nEnter the password again.")
                            .arg(m_secrets->errorString()));
        return {};
    }

    const std::optional<QString> password = PasswordCipher::decrypt(stored, m_key);
    if (!password) {
        report(failure,
               tr("The saved password cannot be read: its stored value was changed or damaged, "
                  "or it was saved with a different key than the one in the system's secret "
                  "store. Enter the password again."));
        return {};
    }
    return *password;
}

QString PasswordVault::protect(const QString &password, QString *failure)
{
    report(failure, QString());
    if (password.isEmpty())
        return {};

    // With createIfMissing set, fetchKey gives only Ok or Unreachable.
    if (fetchKey(true) != KeyResult::Ok) {
        report(failure,
               tr("The password was not saved because the system's secret store cannot be "
                  "reached:\n%1\nIt stays in effect until the program ends; enter it again "
                  "at the next start.")
                   .arg(m_secrets->errorString()));
        return {};
    }
    return PasswordCipher::encrypt(password, m_key);
}

PasswordVault::KeyResult PasswordVault::fetchKey(bool createIfMissing)
{
    // A cached key of the right size means the store is not asked again.
    if (m_key.size() == PasswordCipher::KeySize)
        return KeyResult::Ok;

    QByteArray key;
    switch (m_secrets->readSecret(PasswordKeyName, key)) {
    case SecretStore::Status::Ok:
        if (key.size() == PasswordCipher::KeySize) {
            m_key = key;
            return KeyResult::Ok;
        }
        break; // damaged entry: as good as none
    case SecretStore::Status::NotFound:
        break;
    case SecretStore::Status::Unavailable:
        return KeyResult::Unreachable;
    }
    if (!createIfMissing)
        return KeyResult::Missing;

    // Another instance may be making the key at this moment: use the one the store ends up with.
    key = PasswordCipher::generateKey();
    // addSecret may hand back a key that another instance stored first. The size check then
    // applies to that key. A damaged entry that addSecret returns fails this check and gives
    // Unreachable.
    const bool added = !key.isEmpty() &&
                       m_secrets->addSecret(PasswordKeyName, key) == SecretStore::Status::Ok &&
                       key.size() == PasswordCipher::KeySize;
    if (added)
        m_key = key;
    // fill detaches key from the data it shares with m_key, so only this local copy is zeroed.
    key.fill('\0');
    return added ? KeyResult::Ok : KeyResult::Unreachable;
}
