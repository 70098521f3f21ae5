/*
 * Reads, writes and deletes binary secrets under one service name in the system credential store
 * through QtKeychain. Each call builds a job on its own stack, sets the key and hands it to run,
 * which waits in a nested event loop, maps the job's error to a Status and keeps its text for
 * errorString.
 */
#include "keychainsecretstore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

KeychainSecretStore::KeychainSecretStore(const QString &service) : m_service(service) {}

SecretStore::Status KeychainSecretStore::run(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when finished.
    job.setAutoDelete(false);
    // Never fall back to QtKeychain's own unencrypted settings file.
    job.setInsecureFallback(false);

    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    job.start();
    // A backend may report a failure before start() returns.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    switch (job.error()) {
    case QKeychain::NoError:
        m_errorString.clear();
        return Status::Ok;
    case QKeychain::EntryNotFound:
        m_errorString = job.errorString();
        return Status::NotFound;
    default:
        m_errorString = job.errorString();
        return Status::Unavailable;
    }
}

SecretStore::Status KeychainSecretStore::readSecret(const QString &key, QByteArray &secret)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const Status status = run(job);
    // secret is left untouched unless the read succeeded.
    if (status == Status::Ok)
        secret = job.binaryData();
    return status;
}

SecretStore::Status KeychainSecretStore::writeSecret(const QString &key, const QByteArray &secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setBinaryData(secret);
    return run(job);
}

SecretStore::Status KeychainSecretStore::deleteSecret(const QString &key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    return run(job);
}
