#pragma once

#include "settings/secretstore.h"

namespace QKeychain {
class Job;
}

/// Secret store backed by the operating system's credential service through QtKeychain.
/// Each call waits for its job in a local event loop.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(const QString &service = QStringLiteral("Velbrin"));

    Status readSecret(const QString &key, QByteArray &secret) override;
    Status writeSecret(const QString &key, const QByteArray &secret) override;
    Status deleteSecret(const QString &key) override;
    QString errorString() const override { return m_errorString; }

    QString service() const { return m_service; }

private:
    Status run(QKeychain::Job &job);

    QString m_service;
    QString m_errorString;
};
