#include "secretstore.h"

SecretStore::Status SecretStore::addSecret(const QString &key, QByteArray &secret)
{
    QByteArray held;
    const Status found = readSecret(key, held);
    if (found == Status::Ok) {
        secret = held;
        return Status::Ok;
    }
    if (found == Status::Unavailable)
        return found;
    const Status written = writeSecret(key, secret);
    if (written != Status::Ok)
        return written;
    // Another program may have written between our read and write: the last write wins,
    // and both sides must use that one.
    return readSecret(key, secret);
}
