/*
 * Keeps secrets in a hash by key. Each operation first counts an access, then fails with
 * Unavailable and an error text while marked unreachable; otherwise it works on the hash.
 */
#include "memorysecretstore.h"

#include <utility>

SecretStore::Status MemorySecretStore::unreachable()
{
    m_errorString = QStringLiteral("The secret store is not reachable");
    return Status::Unavailable;
}

SecretStore::Status MemorySecretStore::readSecret(const QString &key, QByteArray &secret)
{
    // Counted before the reachability check, so refused calls count too.
    ++m_accessCount;
    if (!m_reachable)
        return unreachable();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) {
        // std::exchange empties the action before calling it, so it runs once even if it reads
        // again.
        if (m_onNotFound)
            std::exchange(m_onNotFound, nullptr)();
        m_errorString = QStringLiteral("Entry not found");
        return Status::NotFound;
    }
    secret = it.value();
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::addSecret(const QString &key, QByteArray &secret)
{
    ++m_accessCount;
    if (!m_reachable)
        return unreachable();
    const auto it = m_entries.constFind(key);
    // A key already held hands its stored secret back through secret instead of being replaced; Ok
    // either way.
    if (it != m_entries.constEnd())
        secret = it.value();
    else
        m_entries.insert(key, secret);
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::writeSecret(const QString &key, const QByteArray &secret)
{
    ++m_accessCount;
    if (!m_reachable)
        return unreachable();
    m_entries.insert(key, secret);
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::deleteSecret(const QString &key)
{
    ++m_accessCount;
    if (!m_reachable)
        return unreachable();
    if (m_entries.remove(key) == 0) {
        m_errorString = QStringLiteral("Entry not found");
        return Status::NotFound;
    }
    return Status::Ok;
}
