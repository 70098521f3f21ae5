/*
 * Describes a TLS certificate for display: subject and issuer as attribute=value lists, DNS and IP
 * alternative names, validity dates, a SHA-256 fingerprint and the SSL error texts without
 * repeats. Fingerprints are compared after normalization, so a stored fingerprint in another
 * separator style or case still matches. When the stored one differs from the certificate's,
 * describe keeps it as previousFingerprint.
 */
#include "certificateinfo.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslError>

namespace {

// "CN=gallery.example.org, O=Example" in the certificate's own order.
QString distinguishedName(const QSslCertificate &certificate, bool issuer)
{
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    QStringList parts;
    for (const QByteArray &attribute : attributes) {
        // An attribute with several values, such as two OU entries, adds one part per value.
        const QStringList values =
            issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString &value : values)
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    }
    return parts.join(QStringLiteral(", "));
}

QString normalFingerprint(const QString &fingerprint)
{
    QString hex;
    for (const QChar c : fingerprint) {
        // Only letters and digits are kept, upper-cased, so "ab:cd" and "AB CD" both become
        // "ABCD".
        if (c.isLetterOrNumber())
            hex += c.toUpper();
    }
    return hex;
}

} // namespace

QString CertificateInfo::fingerprintOf(const QSslCertificate &certificate)
{
    // The digest bytes become upper-case hex pairs joined by ':', such as "3F:A0:…".
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

bool CertificateInfo::sameFingerprint(const QString &a, const QString &b)
{
    const QString left = normalFingerprint(a);
    // A fingerprint with no letters or digits never matches anything, not even another empty one.
    return !left.isEmpty() && left == normalFingerprint(b);
}

CertificateInfo CertificateInfo::describe(const QSslCertificate &certificate,
                                          const QList<QSslError> &errors, const QString &server,
                                          const QString &trusted)
{
    CertificateInfo info;
    info.server = server;
    info.subject = distinguishedName(certificate, false);
    info.issuer = distinguishedName(certificate, true);
    const auto names = certificate.subjectAlternativeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Only DNS and IP address entries are listed; other entry types, such as email, are left
        // out.
        if (it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry)
            info.names << it.value();
    }
    info.validFrom = certificate.effectiveDate();
    info.validUntil = certificate.expiryDate();
    info.fingerprint = fingerprintOf(certificate);
    // An empty trusted fingerprint, or one equal to the new one, leaves previousFingerprint unset.
    if (!trusted.isEmpty() && !sameFingerprint(trusted, info.fingerprint))
        info.previousFingerprint = trusted;
    for (const QSslError &error : errors) {
        // An error text reported twice is listed once, in the order first seen.
        if (!info.errors.contains(error.errorString()))
            info.errors << error.errorString();
    }
    return info;
}
