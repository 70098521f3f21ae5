#pragma once

#include <QHash>

#include "settings/secretstore.h"

#include <functional>

/// Secret store held in memory, for tests and tools; can pretend to be unreachable.
class MemorySecretStore : public SecretStore
{
public:
    Status readSecret(const QString &key, QByteArray &secret) override;
    Status writeSecret(const QString &key, const QByteArray &secret) override;
    Status deleteSecret(const QString &key) override;
    /// Atomic: a key already held is never replaced.
    Status addSecret(const QString &key, QByteArray &secret) override;
    QString errorString() const override { return m_errorString; }

    void setReachable(bool reachable) { m_reachable = reachable; }
    bool isReachable() const { return m_reachable; }
    /// Every call of read, write or delete, reached or not.
    int accessCount() const { return m_accessCount; }
    const QHash<QString, QByteArray> &entries() const { return m_entries; }
    /// Runs once, the next time a read finds no entry, before the read returns: lets a test
    /// put another program's access into that gap.
    void onceOnNotFound(std::function<void()> action) { m_onNotFound = std::move(action); }

private:
    Status unreachable();

    QHash<QString, QByteArray> m_entries;
    QString m_errorString;
    bool m_reachable = true;
    int m_accessCount = 0;
    std::function<void()> m_onNotFound;
};
