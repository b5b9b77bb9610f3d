/*
 * Checks the sealed format and the refusals of Crypto. A sealed value is a 12-byte nonce, the
 * ciphertext and a 16-byte tag in one array, so open needs nothing but that array and the 32-byte
 * key. Both functions return an empty optional on failure, which keeps a failure apart from an
 * empty plaintext.
 */
#include "Platform/Storage/Crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, sealsIntoNonceCiphertextTagAndOpensAgain) {
    const QByteArray key = Crypto::newKey();
    ASSERT_EQ(key.size(), 32);
    for (const QByteArray& plain : {QByteArray(), QByteArray("[]"), QByteArray(100000, 'x')}) {
        const auto sealed = Crypto::seal(plain, key);
        ASSERT_TRUE(sealed);
        // The ciphertext is as long as the plaintext: "[]" gives 12 + 2 + 16 = 30 bytes, an empty
        // text 28.
        EXPECT_EQ(sealed->size(), 12 + plain.size() + 16);
        EXPECT_EQ(Crypto::open(*sealed, key), plain);
    }
}

TEST(Crypto, everySealHasItsOwnNonce) {
    const QByteArray key = Crypto::newKey();
    const auto first = Crypto::seal("gleich", key);
    const auto second = Crypto::seal("gleich", key);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->left(12), second->left(12));
    EXPECT_NE(*first, *second);
}

TEST(Crypto, refusesKeysOfTheWrongLength) {
    // 16 bytes would be a valid AES-128 key, but only 32 are accepted.
    EXPECT_FALSE(Crypto::seal("x", QByteArray(16, 'k')));
    const auto sealed = Crypto::seal("x", QByteArray(32, 'k'));
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(Crypto::open(*sealed, QByteArray(31, 'k')));
}

// AES-256-GCM's published test case (key, nonce, plaintext, ciphertext and tag of test case 15): what
// the store files hold opens on any machine, and a single changed byte anywhere is refused.
TEST(Crypto, opensThePublishedTestVectorAndRefusesItChanged) {
    const QByteArray key =
        QByteArray::fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray plain =
        QByteArray::fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                            "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const QByteArray combined =
        QByteArray::fromHex("cafebabefacedbaddecaf888"
                            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                            "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
                            "b094dac5d93471bdec1a502270e3cc6c");
    EXPECT_EQ(Crypto::open(combined, key), plain);
    // One offset for each part of the 92 bytes: 0 is in the nonce, 12 is the first ciphertext byte
    // and 91 the last byte of the tag.
    for (const qsizetype at : {qsizetype(0), qsizetype(12), combined.size() - 1}) {
        QByteArray changed = combined;
        // Flipping one bit makes the byte differ whatever it was.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(Crypto::open(changed, key)) << at;
    }
}

} // namespace
