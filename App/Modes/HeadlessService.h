#pragma once

#include "App/Modes/HeadlessSetup.h"
#include "Core/Search/QueryMode.h"
#include "Platform/Session/Bus.h"
#include "Platform/Session/BusConnection.h"

#include <QString>
#include <cstdint>
#include <optional>

// "--paths", "--search" and "--type" beside a running Tastlin: the command line hands its request over
// the session bus to the running program, whose file index is loaded and kept fresh, and prints what it
// answers, with its exit status. The running program runs the same modes as the command line would, so
// the output and the waits are the same; only the values are collected instead of printed.
namespace HeadlessService {

Bus::Request pathsRequest(const QString& text);
Bus::Request searchRequest(const QString& text, QueryMode mode);
Bus::Request typeRequest(const QString& text, std::int64_t msPerKey);

// Longest the command line waits for an answer: the mode's own waits, and a margin for a running
// program that is still building its index.
int answerTimeoutMilliseconds(const Bus::Request& request);

// Command line: prints the running program's answer and returns its exit status; none when no running
// program answered (the command line then searches by itself, as it does without one).
// Empty `connection`: a connection of its own to the session bus, when the environment names one, closed
// before this returns.
std::optional<int> askRunning(const Bus::Request& request,
                              const std::optional<BusConnection>& connection = std::nullopt);

// Running program, main thread: runs the request on `setup` (empty: the program's own sources) and
// returns what the command line prints. Turns the event loop while it waits, as the command line does.
Bus::Answer answer(const Bus::Request& request, HeadlessSetup setup = {});

} // namespace HeadlessService
