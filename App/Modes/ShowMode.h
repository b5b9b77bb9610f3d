#pragma once

#include "Platform/Session/BusConnection.h"

#include <QString>
#include <optional>

// "--show [text]": asks the running program to open its panel with the text in the field. No answer is
// awaited; only a request that could not be sent (no session bus) fails.
// Main thread. Returns the exit status.
namespace ShowMode {

// operand: the word after the option, if any; one that begins with "--" counts as no text.
int run(const std::optional<QString>& operand, const BusConnection& connection = BusConnection::session());

} // namespace ShowMode
