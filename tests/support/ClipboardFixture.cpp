/*
 * Builds the history's fakes for each test and opens the sealed store on the same keychain and
 * clock. A test must call makeHistory() or startHistory() before copy(), which polls through
 * `history`.
 */
#include "ClipboardFixture.h"

#include "Core/Clipboard/SecureStore.h"
#include "TestSecureStore.h"

void ClipboardFixture::SetUp() {
    keychain = std::make_shared<FakeKeychain>();
    clock = std::make_shared<ManualClock>(1.7e9);
    TestSecureStore::open(keychain, clock);
    pasteboard = std::make_shared<FakePasteboard>();
    windows = std::make_shared<FakeWindowSystem>();
}

void ClipboardFixture::TearDown() {
    // Destroyed before the store closes, so the history never outlives the store it was made on.
    history.reset();
    TestSecureStore::close();
}

ClipboardHistory& ClipboardFixture::makeHistory() {
    history = std::make_unique<ClipboardHistory>(pasteboard, windows, clock);
    return *history;
}

ClipboardHistory& ClipboardFixture::startHistory() {
    makeHistory().start();
    return *history;
}

void ClipboardFixture::copy(const QString& text, const QStringList& types, std::optional<QString> app) {
    windows->frontmost = std::move(app);
    pasteboard->copy(text, types);
    clock->advance(1);
    history->poll();
}

void ClipboardFixture::makeStoreUnavailable() {
    TestSecureStore::restart(keychain, clock);
    keychain->lookupStatus = Keychain::interactionNotAllowed;
    // The forced status shows only once the store asks the keyring, which this read brings about.
    SecureStore::readJson(QStringLiteral("probe.enc"));
    ASSERT_TRUE(SecureStore::unavailable());
}
