#include "Platform/Storage/Crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, sealsIntoNonceCiphertextTagAndOpensAgain) {
    const QByteArray key = Crypto::newKey();
    ASSERT_EQ(key.size(), 32);
    for (const QByteArray& plain : {QByteArray(), QByteArray("[]"), QByteArray(100000, 'x')}) {
        const auto sealed = Crypto::seal(plain, key);
        ASSERT_TRUE(sealed);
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
    EXPECT_FALSE(Crypto::seal("x", QByteArray(16, 'k')));
    const auto sealed = Crypto::seal("x", QByteArray(32, 'k'));
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(Crypto::open(*sealed, QByteArray(31, 'k')));
}

} // namespace
