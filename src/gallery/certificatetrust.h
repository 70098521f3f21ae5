#pragma once

#include <QString>

/// Where the user's decisions on server certificates the system does not trust are kept.
class CertificateTrust
{
public:
    virtual ~CertificateTrust() = default;

    /// The SHA-256 fingerprint of the certificate trusted for server ("host:port"); empty
    /// when none is.
    virtual QString trustedFingerprint(const QString &server) const = 0;
    /// Trusts the certificate with fingerprint for server, in place of the one before.
    virtual void setTrustedFingerprint(const QString &server, const QString &fingerprint) = 0;
};
