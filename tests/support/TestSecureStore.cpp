/*
 * Works on process-wide state in AppIdentity and SecureStore, so tests in one process share it.
 * open() overrides the identity and then goes through restart(); close() passes nullopt for the
 * override and resets the store.
 */
#include "TestSecureStore.h"

#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/Keychain.h"

namespace TestSecureStore {

void open(std::shared_ptr<Keychain> keychain, std::shared_ptr<Clock> clock) {
    AppIdentity::overrideRunningAsApp(true);
    restart(std::move(keychain), std::move(clock));
}

void restart(std::shared_ptr<Keychain> keychain, std::shared_ptr<Clock> clock) {
    SecureStore::resetForTesting();
    SecureStore::setKeychain(std::move(keychain));
    // Without a clock, setClock() is not called at all.
    if (clock) SecureStore::setClock(std::move(clock));
}

void close() {
    AppIdentity::overrideRunningAsApp(std::nullopt);
    SecureStore::resetForTesting();
}

} // namespace TestSecureStore
