// Process entry: decide the command-line mode before any application object exists, then run it.
#include "App/CommandLine.h"
#include "App/Diagnostics/KeyRouteCheck.h"
#include "App/Diagnostics/ScrollCheck.h"
#include "App/Modes/ClipsMode.h"
#include "App/Modes/DumpStateMode.h"
#include "App/Modes/HeadlessCheckRun.h"
#include "App/Modes/HeadlessPaths.h"
#include "App/Modes/HeadlessSearch.h"
#include "App/Modes/HeadlessService.h"
#include "App/Modes/HeadlessTyping.h"
#include "App/Modes/HotkeysMode.h"
#include "App/Modes/IndexCheckMode.h"
#include "App/Modes/PickMode.h"
#include "App/Modes/ShowMode.h"
#include "App/Modes/WouldRemoveMode.h"
#include "App/ProcessApplication.h"
#include "App/WindowedStart.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const CommandLine::Decision decision = CommandLine::decide(args);

    // Made by the mode that needs one and kept until main returns, after everything that used it.
    std::unique_ptr<QCoreApplication> app;
    // The clipboard and keep-awake sources need the GUI classes, also in a search without a window.
    const auto guiApplication = [&] { app = ProcessApplication::make(argc, argv, true); };
    const auto plainApplication = [&] { app = ProcessApplication::make(argc, argv, false); };

    // Asking a running Tastlin needs neither the GUI classes nor the display, whose connection and plugin
    // are the larger part of a one-shot's start: the GUI application is made only when no running
    // Tastlin answered and this process searches by itself with a mode that needs it.
    const auto askFirst = [&](const Bus::Request& request, bool guiWhenAlone = true) {
        plainApplication();
        const std::optional<int> status = HeadlessService::askRunning(request);
        if (!status && guiWhenAlone) {
            app.reset();
            guiApplication();
        }
        return status;
    };

    // Handlers of the modes, each connected here as its part of the program exists.
    CommandLine::Handlers handlers;
    handlers[CommandLine::Mode::search] = [&](const CommandLine::Decision& d) {
        // A running Tastlin answers from its loaded index; without one this process searches itself.
        if (const auto status = askFirst(HeadlessService::searchRequest(d.operands.value(0), d.searchMode)))
            return *status;
        return HeadlessSearch::make()->run(d.operands.value(0), d.searchMode);
    };
    handlers[CommandLine::Mode::paths] = [&](const CommandLine::Decision& d) {
        // Only file results are printed: the file source alone answers, without the GUI classes.
        if (const auto status = askFirst(HeadlessService::pathsRequest(d.operands.value(0)), false))
            return *status;
        return HeadlessPaths::make(HeadlessPaths::fileSetup())->run(d.operands.value(0));
    };
    handlers[CommandLine::Mode::type] = [&](const CommandLine::Decision& d) {
        if (const auto status = askFirst(HeadlessService::typeRequest(d.operands.value(0), d.msPerKey)))
            return *status;
        return HeadlessTyping::make()->run(d.operands.value(0), d.msPerKey);
    };
    handlers[CommandLine::Mode::clips] = [&](const CommandLine::Decision&) {
        plainApplication();
        return ClipsMode::run();
    };
    handlers[CommandLine::Mode::pick] = [&](const CommandLine::Decision& d) {
        plainApplication();
        return PickMode::run(d.operands.value(0), d.operands.value(1));
    };
    handlers[CommandLine::Mode::show] = [&](const CommandLine::Decision& d) {
        plainApplication();
        return ShowMode::run(d.operands.isEmpty() ? std::nullopt
                                                  : std::optional<QString>(d.operands.first()));
    };
    handlers[CommandLine::Mode::dumpState] = [&](const CommandLine::Decision&) {
        plainApplication();
        return DumpStateMode::run();
    };
    handlers[CommandLine::Mode::hotkeys] = [&](const CommandLine::Decision&) {
        // Without a display this is the offscreen platform, where no hot key can be registered; the
        // report says so.
        guiApplication();
        return HotkeysMode::run();
    };
    handlers[CommandLine::Mode::wouldRemove] = [&](const CommandLine::Decision& d) {
        plainApplication();
        return WouldRemoveMode::run(d.operands.value(0));
    };
    handlers[CommandLine::Mode::indexCheck] = [&](const CommandLine::Decision& d) {
        plainApplication();
        return IndexCheckMode::run(d.operands);
    };
    handlers[CommandLine::Mode::test] = [&](const CommandLine::Decision&) {
        guiApplication();
        return runHeadlessChecks();
    };
    handlers[CommandLine::Mode::keyTest] = [&](const CommandLine::Decision&) {
        guiApplication();
        return KeyRouteCheck::run();
    };
    handlers[CommandLine::Mode::scrollTest] = [&](const CommandLine::Decision&) {
        guiApplication();
        return ScrollCheck::run();
    };
    handlers[CommandLine::Mode::startApplication] = [&](const CommandLine::Decision&) {
        return WindowedStart::run(argc, argv);
    };
    return CommandLine::execute(decision, handlers);
}
