/*
 * Implements PasswordCipher with libsodium's secretbox. encrypt puts a random nonce in front of
 * the authenticated ciphertext and encodes both as unpadded base64url after the marker. decrypt
 * reverses each step and gives nothing on any mismatch. The library starts once, on first use, in
 * sodiumReady, and every entry point returns an empty result when it cannot start. Plaintext UTF-8
 * buffers are zeroed after use.
 */
#include "passwordcipher.h"

#include <sodium.h>

namespace {

constexpr auto Base64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool sodiumReady()
{
    // The static is set once, on the first call. sodium_init gives 1 when the library is already
    // started and -1 on failure, so both 0 and 1 count as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace

// Compilation fails if KeySize in the header differs from the library's key size.
static_assert(PasswordCipher::KeySize == crypto_secretbox_KEYBYTES);

QString PasswordCipher::marker()
{
    return QStringLiteral("velbrin-sb1:");
}

QByteArray PasswordCipher::generateKey()
{
    if (!sodiumReady())
        return {};
    QByteArray key(KeySize, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

bool PasswordCipher::isProtected(const QString &stored)
{
    return stored.startsWith(marker());
}

QString PasswordCipher::encrypt(const QString &password, const QByteArray &key)
{
    if (password.isEmpty() || key.size() != KeySize || !sodiumReady())
        return {};

    QByteArray plain = password.toUtf8();
    // Nonce, then MAC, then ciphertext. A 3-byte password gives 24 + 16 + 3 = 43 bytes, which is
    // 58 base64 characters after the marker.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The ciphertext is written right after the nonce in the same buffer, so a single buffer holds
    // the whole stored value.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    wipe(plain);
    // Base64 output is plain ASCII, so the Latin-1 conversion keeps every character.
    return marker() + QString::fromLatin1(box.toBase64(Base64Options));
}

std::optional<QString> PasswordCipher::decrypt(const QString &stored, const QByteArray &key)
{
    if (!isProtected(stored) || key.size() != KeySize || !sodiumReady())
        return std::nullopt;

    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(marker().size()).toLatin1(),
                                       Base64Options | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &box = *decoded;
    const qsizetype headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter than nonce plus MAC cannot be a box.
    if (box.size() < headerSize)
        return std::nullopt;

    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - headerSize, Qt::Uninitialized);
    // The MAC is checked first, so a wrong key or a changed byte gives nothing rather than garbled
    // text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0) {
        return std::nullopt;
    }
    QString password = QString::fromUtf8(plain);
    wipe(plain);
    return password;
}
