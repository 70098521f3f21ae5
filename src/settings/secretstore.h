#pragma once

#include <QByteArray>
#include <QString>

/// Keeps small per-user secrets outside the configuration file, in a store the user's
/// account protects.
class SecretStore
{
public:
    enum class Status
    {
        Ok,
        NotFound,    ///< the store answered, but holds no such entry
        Unavailable, ///< the store cannot be reached or refused; see errorString()
    };

    virtual ~SecretStore() = default;

    virtual Status readSecret(const QString &key, QByteArray &secret) = 0;
    virtual Status writeSecret(const QString &key, const QByteArray &secret) = 0;
    virtual Status deleteSecret(const QString &key) = 0;
    /// Stores secret under key unless the key already holds one; either way secret ends as what
    /// the store holds, read back after writing, so two programs making the same entry at once
    /// agree on it. As atomic as the store allows; this default narrows the window to the time
    /// between the read and the write.
    virtual Status addSecret(const QString &key, QByteArray &secret);
    /// Text of the last failure; never contains a secret.
    virtual QString errorString() const = 0;
};
