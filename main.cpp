// Process entry: decide the command-line mode before any application object exists, then run it.
#include "Core/CommandLine.h"
#include "Core/HeadlessPaths.h"
#include "Core/HeadlessSearch.h"
#include "Core/HeadlessTyping.h"
#include "Platform/ProcessApplication.h"
#include "UI/WindowedStart.h"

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

    // Handlers of the modes, each connected here as its part of the program exists.
    CommandLine::Handlers handlers;
    handlers[CommandLine::Mode::search] = [&](const CommandLine::Decision& d) {
        guiApplication();
        return HeadlessSearch::make()->run(d.operands.value(0), d.searchMode);
    };
    handlers[CommandLine::Mode::paths] = [&](const CommandLine::Decision& d) {
        guiApplication();
        return HeadlessPaths::make()->run(d.operands.value(0));
    };
    handlers[CommandLine::Mode::type] = [&](const CommandLine::Decision& d) {
        guiApplication();
        return HeadlessTyping::make()->run(d.operands.value(0), d.msPerKey);
    };
    handlers[CommandLine::Mode::startApplication] = [&](const CommandLine::Decision&) {
        return WindowedStart::run(argc, argv);
    };
    return CommandLine::execute(decision, handlers);
}
