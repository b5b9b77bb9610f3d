#pragma once

#include <QByteArray>
#include <optional>

// AES-256-GCM in the combined form the store files use: a 12-byte nonce, the ciphertext (as long as the
// plaintext) and the 16-byte tag, with no associated data.
namespace Crypto {

inline constexpr int keyLength = 32;
inline constexpr int nonceLength = 12;
inline constexpr int tagLength = 16;

// Bytes from OpenSSL's generator; empty when it fails, which callers treat as "no key".
QByteArray randomBytes(int count);
QByteArray newKey();

// A fresh random nonce per call. Nothing when the key has the wrong length or OpenSSL fails.
std::optional<QByteArray> seal(const QByteArray& plaintext, const QByteArray& key);
// Nothing for anything shorter than nonce and tag, a wrong key or any changed byte.
std::optional<QByteArray> open(const QByteArray& combined, const QByteArray& key);

} // namespace Crypto
