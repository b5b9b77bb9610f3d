/*
 * Encrypts and decrypts byte arrays with AES-256-GCM through OpenSSL functions looked up at run
 * time. The first call that needs the library loads it and keeps the table of function pointers
 * for the rest of the process. Sealing draws a fresh nonce and returns nonce, ciphertext and tag
 * as one array; opening cuts that array apart again and returns the plaintext only after the tag
 * has matched. Failures come back as an empty array or an empty optional, never as partial output.
 */
#include "Platform/Storage/Crypto.h"

#include "Platform/Log.h"
#include "Platform/RuntimeLibrary.h"

// Types and constants only: the functions are looked up in the library at first use.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// OpenSSL's library is opened when something is first sealed or opened, not linked: most processes
// (every command line) never do, and linking it cost each of them a tenth of its start.
constexpr const char* libraryName = "libcrypto.so.3";

// The log line of this component.
QString missingLibraryText(const QString& reason) {
    return QStringLiteral("Verschluesselung nicht verfuegbar: Bibliothek ") +
           QString::fromLatin1(libraryName) + QStringLiteral(" fehlt oder passt nicht (libssl3): ") + reason;
}

// The pointer types are taken from OpenSSL's own declarations, so a call with wrong arguments
// fails to compile even though nothing is linked.
struct Calls {
    decltype(&RAND_bytes) randomBytes = nullptr;
    decltype(&EVP_CIPHER_CTX_new) newContext = nullptr;
    decltype(&EVP_CIPHER_CTX_free) freeContext = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) control = nullptr;
    decltype(&EVP_aes_256_gcm) aes256gcm = nullptr;
    decltype(&EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&EVP_EncryptFinal_ex) encryptFinal = nullptr;
    decltype(&EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&EVP_DecryptUpdate) decryptUpdate = nullptr;
    decltype(&EVP_DecryptFinal_ex) decryptFinal = nullptr;
};

std::optional<Calls> load() {
    RuntimeLibrary library(QString::fromLatin1(libraryName));
    Calls calls;
    library.find(calls.randomBytes, "RAND_bytes");
    library.find(calls.newContext, "EVP_CIPHER_CTX_new");
    library.find(calls.freeContext, "EVP_CIPHER_CTX_free");
    library.find(calls.control, "EVP_CIPHER_CTX_ctrl");
    library.find(calls.aes256gcm, "EVP_aes_256_gcm");
    library.find(calls.encryptInit, "EVP_EncryptInit_ex");
    library.find(calls.encryptUpdate, "EVP_EncryptUpdate");
    library.find(calls.encryptFinal, "EVP_EncryptFinal_ex");
    library.find(calls.decryptInit, "EVP_DecryptInit_ex");
    library.find(calls.decryptUpdate, "EVP_DecryptUpdate");
    library.find(calls.decryptFinal, "EVP_DecryptFinal_ex");
    // Single lookups are not checked above; this one test decides for all of them, so callers
    // never meet a table with gaps.
    if (!library.complete()) {
        Log::write(missingLibraryText(library.error()));
        return std::nullopt;
    }
    return calls;
}

// The library's functions; none when it cannot be opened, which every caller takes as OpenSSL failing.
const Calls* openssl() {
    // Initialised once, even when threads race for it. A failure is kept too: it is logged once
    // and not tried again until the process restarts.
    static const std::optional<Calls> calls = load();
    return calls ? &*calls : nullptr;
}

// The deleter carries the table because the free function is known only at run time. unique_ptr
// skips it for a null context.
struct ContextFree {
    const Calls* calls;
    void operator()(EVP_CIPHER_CTX* context) const { calls->freeContext(context); }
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
    // Zero bytes need no library, so an empty result means failure only when count is positive.
    if (count <= 0) return out;
    const Calls* c = openssl();
    if (!c || c->randomBytes(bytes(out), count) != 1) return {};
    return out;
}

QByteArray newKey() {
    return randomBytes(keyLength);
}

std::optional<QByteArray> seal(const QByteArray& plaintext, const QByteArray& key) {
    // OpenSSL gets the key as a bare pointer without a length, so a shorter key would be read past
    // its end. This also stops the empty key that newKey returns on failure.
    if (key.size() != keyLength) return std::nullopt;
    const QByteArray nonce = randomBytes(nonceLength);
    if (nonce.size() != nonceLength) return std::nullopt;
    const Calls* c = openssl();
    if (!c) return std::nullopt;
    Context context(c->newContext(), ContextFree{c});
    if (!context) return std::nullopt;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce handed over.
    if (c->encryptInit(context.get(), c->aes256gcm(), nullptr, nullptr, nullptr) != 1 ||
        c->control(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        c->encryptInit(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;

    // For 5 bytes of plaintext this is 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12
    // and the tag at 17.
    QByteArray out(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    std::memcpy(out.data(), nonce.constData(), nonceLength);
    unsigned char* cipher = bytes(out) + nonceLength;
    int written = 0;
    if (!plaintext.isEmpty() && c->encryptUpdate(context.get(), cipher, &written, bytes(plaintext),
                                                 static_cast<int>(plaintext.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (c->encryptFinal(context.get(), cipher + written, &finalWritten) != 1) return std::nullopt;
    if (written + finalWritten != plaintext.size()) return std::nullopt;
    // The tag exists only after the final step has succeeded.
    if (c->control(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, cipher + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> open(const QByteArray& combined, const QByteArray& key) {
    // The minimum of 28 bytes is a sealed empty plaintext; it keeps cipherLength from going
    // negative.
    if (key.size() != keyLength || combined.size() < nonceLength + tagLength) return std::nullopt;
    const int cipherLength = static_cast<int>(combined.size()) - nonceLength - tagLength;
    const Calls* c = openssl();
    if (!c) return std::nullopt;
    Context context(c->newContext(), ContextFree{c});
    if (!context) return std::nullopt;
    // The nonce is read from the first 12 bytes of the combined data.
    if (c->decryptInit(context.get(), c->aes256gcm(), nullptr, nullptr, nullptr) != 1 ||
        c->control(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        c->decryptInit(context.get(), nullptr, nullptr, bytes(key), bytes(combined)) != 1)
        return std::nullopt;

    // What is decrypted into this buffer is unverified until the final step, so it must not leave
    // the function earlier.
    QByteArray plain(cipherLength, Qt::Uninitialized);
    int written = 0;
    if (cipherLength > 0 && c->decryptUpdate(context.get(), bytes(plain), &written,
                                             bytes(combined) + nonceLength, cipherLength) != 1)
        return std::nullopt;
    // OpenSSL takes the expected tag through a non-const pointer but does not change it.
    QByteArray tag = combined.right(tagLength);
    // The expected tag must be set before the final step, which compares against it.
    if (c->control(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) != 1) return std::nullopt;
    int finalWritten = 0;
    // The tag is checked here: a wrong key or a changed byte fails.
    if (c->decryptFinal(context.get(), bytes(plain) + written, &finalWritten) != 1) return std::nullopt;
    plain.truncate(written + finalWritten);
    // A sealed empty plaintext gives an empty array here, so callers must test the optional, not
    // the array's size.
    return plain;
}

} // namespace Crypto
