#pragma once

#include <memory>

class Clock;
class Keychain;

// The sealed store as the installed program runs it, with a keyring in memory and the test's clock.
namespace TestSecureStore {

// A fresh store for a test: nothing cached, running as the installed program, the given keyring and
// clock (the store's own clock when none is given).
void open(std::shared_ptr<Keychain> keychain, std::shared_ptr<Clock> clock = nullptr);
// What a new start of the process sees: nothing cached or read yet, the same keyring and clock.
void restart(std::shared_ptr<Keychain> keychain, std::shared_ptr<Clock> clock = nullptr);
// Undoes open() when the test ends.
void close();

} // namespace TestSecureStore
