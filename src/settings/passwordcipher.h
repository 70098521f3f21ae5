#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Turns a password into the printable protected form kept in the config file and back:
/// a marker, then base64url of a random nonce followed by the secretbox ciphertext.
class PasswordCipher
{
public:
    static constexpr int KeySize = 32;

    /// Starts every protected value; a value without it is a password kept in the clear.
    static QString marker();

    /// A fresh random key of KeySize bytes; empty if the crypto library cannot start.
    static QByteArray generateKey();
    static bool isProtected(const QString &stored);
    /// The protected form of a non-empty password; empty on a bad key or an empty password.
    static QString encrypt(const QString &password, const QByteArray &key);
    /// The password inside a protected value, or nothing when the value is damaged or was
    /// made with another key.
    static std::optional<QString> decrypt(const QString &stored, const QByteArray &key);
};
