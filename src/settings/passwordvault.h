#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class SecretStore;

/// Protects the config file's password with a per-user key kept in the system's secret store.
/// A failure text is for the user; the failure pointer may be null and is cleared on success.
class PasswordVault
{
    Q_DECLARE_TR_FUNCTIONS(PasswordVault)

public:
    /// secrets is not owned and must outlive the vault.
    explicit PasswordVault(SecretStore *secrets);
    ~PasswordVault();
    PasswordVault(const PasswordVault &) = delete;
    PasswordVault &operator=(const PasswordVault &) = delete;

    /// The clear password for a stored value; a value without the marker is a password kept in
    /// the clear and comes back as it is. When the password cannot be read: empty, with a text
    /// for the user in failure. Never creates a key.
    QString reveal(const QString &stored, QString *failure);
    /// The value to store for a password; an empty password gives an empty value without
    /// asking the secret store. When the password cannot be protected: empty (it is then not
    /// stored at all), with a text for the user in failure.
    QString protect(const QString &password, QString *failure);

private:
    enum class KeyResult
    {
        Ok,
        Missing,
        Unreachable
    };

    KeyResult fetchKey(bool createIfMissing);

    SecretStore *m_secrets;
    /// The password key, once read from or created in the secret store.
    QByteArray m_key;
};
