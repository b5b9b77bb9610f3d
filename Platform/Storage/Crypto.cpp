#include "Platform/Storage/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}
unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

} // namespace

namespace Crypto {

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(out), count) != 1) return {};
    return out;
}

QByteArray newKey() {
    return randomBytes(keyLength);
}

std::optional<QByteArray> seal(const QByteArray& plaintext, const QByteArray& key) {
    if (key.size() != keyLength) return std::nullopt;
    const QByteArray nonce = randomBytes(nonceLength);
    if (nonce.size() != nonceLength) return std::nullopt;
    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;

    QByteArray out(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    std::memcpy(out.data(), nonce.constData(), nonceLength);
    unsigned char* cipher = bytes(out) + nonceLength;
    int written = 0;
    if (!plaintext.isEmpty() && EVP_EncryptUpdate(context.get(), cipher, &written, bytes(plaintext),
                                                  static_cast<int>(plaintext.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(), cipher + written, &finalWritten) != 1) return std::nullopt;
    if (written + finalWritten != plaintext.size()) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, cipher + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> open(const QByteArray& combined, const QByteArray& key) {
    if (key.size() != keyLength || combined.size() < nonceLength + tagLength) return std::nullopt;
    const int cipherLength = static_cast<int>(combined.size()) - nonceLength - tagLength;
    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(combined)) != 1)
        return std::nullopt;

    QByteArray plain(cipherLength, Qt::Uninitialized);
    int written = 0;
    if (cipherLength > 0 && EVP_DecryptUpdate(context.get(), bytes(plain), &written,
                                              bytes(combined) + nonceLength, cipherLength) != 1)
        return std::nullopt;
    // OpenSSL takes the expected tag through a non-const pointer but does not change it.
    QByteArray tag = combined.right(tagLength);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) != 1)
        return std::nullopt;
    int finalWritten = 0;
    // The tag is checked here: a wrong key or a changed byte fails.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &finalWritten) != 1) return std::nullopt;
    plain.truncate(written + finalWritten);
    return plain;
}

} // namespace Crypto
