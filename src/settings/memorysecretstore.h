#pragma once

#include <QHash>

#include "settings/secretstore.h"

/// Secret store held in memory, for tests and tools; can pretend to be unreachable.
class MemorySecretStore : public SecretStore
{
public:
    Status readSecret(const QString &key, QByteArray &secret) override;
    Status writeSecret(const QString &key, const QByteArray &secret) override;
    Status deleteSecret(const QString &key) override;
    QString errorString() const override { return m_errorString; }

    void setReachable(bool reachable) { m_reachable = reachable; }
    bool isReachable() const { return m_reachable; }
    /// Every call of read, write or delete, reached or not.
    int accessCount() const { return m_accessCount; }
    const QHash<QString, QByteArray> &entries() const { return m_entries; }

private:
    Status unreachable();

    QHash<QString, QByteArray> m_entries;
    QString m_errorString;
    bool m_reachable = true;
    int m_accessCount = 0;
};
