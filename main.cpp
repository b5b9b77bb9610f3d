// Process entry: decide the command-line mode before any application object exists, then run it.
#include "Core/CommandLine.h"
#include "Platform/ProcessApplication.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    const CommandLine::Decision decision = CommandLine::decide(args);

    // Handlers of the modes, each connected here as its part of the program exists.
    CommandLine::Handlers handlers;
    (void)argc;
    return CommandLine::execute(decision, handlers);
}
