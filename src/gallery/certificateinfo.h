#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QSslCertificate;
class QSslError;

/// A server certificate the system does not trust, with what the user needs to decide on it.
struct CertificateInfo
{
    /// "host:port" of the server that presented it; its trust is kept under this name.
    QString server;
    QString subject;
    QString issuer;
    /// The host names and addresses it is made out for.
    QStringList names;
    QDateTime validFrom;
    QDateTime validUntil;
    /// SHA-256 of the certificate, as upper-case hex pairs joined by colons.
    QString fingerprint;
    /// The fingerprint the user trusted for this server before; empty unless it changed.
    QString previousFingerprint;
    /// Why the system does not trust it, one text per problem.
    QStringList errors;

    bool isNull() const { return fingerprint.isEmpty(); }
    bool changed() const { return !previousFingerprint.isEmpty(); }

    static QString fingerprintOf(const QSslCertificate &certificate);
    /// Whether two fingerprints name the same certificate, whatever their case or separators.
    static bool sameFingerprint(const QString &a, const QString &b);
    /// trusted: the fingerprint trusted for server so far, if any.
    static CertificateInfo describe(const QSslCertificate &certificate,
                                    const QList<QSslError> &errors, const QString &server,
                                    const QString &trusted);
};
