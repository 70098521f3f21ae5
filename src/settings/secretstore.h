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
    /// Text of the last failure; never contains a secret.
    virtual QString errorString() const = 0;
};
