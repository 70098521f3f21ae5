#pragma once

#include <QString>

/// A certificate and its private key for the test gallery's HTTPS, made with the openssl
/// command into a folder of the caller's (a temporary one: keys are never kept).
struct TestCertificate
{
    enum class Kind
    {
        Valid,     ///< self-signed for 127.0.0.1 and localhost, valid for 30 days from now
        WrongHost, ///< self-signed for wrong.example only
        Expired,   ///< self-signed for 127.0.0.1 and localhost, valid in January 2020 only
    };

    QString certFile;
    QString keyFile;

    bool isNull() const { return certFile.isEmpty(); }
    /// Writes name.pem and name.key into dir; each call makes a new key, so two certificates
    /// of the same kind differ. Null, with the reason in error, when openssl fails.
    static TestCertificate create(const QString &dir, const QString &name, Kind kind,
                                  QString *error = nullptr);
    /// The SHA-256 fingerprint as openssl prints it ("AB:CD:..."); empty on failure.
    QString opensslFingerprint() const;
};
