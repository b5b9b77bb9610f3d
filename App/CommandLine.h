#pragma once

#include "Core/Search/QueryMode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// The process entry's decisions: which command-line mode runs, with which operands. Deciding is pure;
// running prints through the console and returns the exit status, so tests run it in-process.
// Nothing here needs a QCoreApplication: the decision is made before one exists.
namespace CommandLine {

enum class Mode {
    help,
    unknownArgument, // operand: the rejected word
    version,
    test,
    wouldRemove, // operand: application path
    clips,
    keyTest,
    indexCheck, // operands: the words after the option
    dumpState,
    show, // operand: optional text
    scrollTest,
    hotkeys,
    paths,  // operand: text
    pick,   // operands: query, id
    search, // operand: text; mode
    unknownSearchMode, // operand: the --mode word
    type,   // operand: text; msPerKey
    startApplication,
};

// The words an option takes from those right after it.
enum class Operands {
    none,
    one,      // without it the option is passed over
    two,      // without both the option is passed over
    optionalOne, // the next word if there is one
    rest,     // every word after the option
};

// One row per option: its word, the mode it chooses, what it takes, its help text. Of several options
// given, the one with the lowest precedence wins.
struct Flag {
    QString option;
    Mode mode;
    Operands operands;
    int precedence;
    QString description;
};

// The option table in the order --help prints it; decide reads it, and so does the self-test.
const QList<Flag>& knownFlags();
// Operand options accepted although they are no rows of the table.
const QStringList& knownOptions();

struct Decision {
    Mode mode = Mode::startApplication;
    QStringList operands;
    QueryMode searchMode = QueryMode::auto_;
    std::int64_t msPerKey = 60;
};

// args: the process arguments without the program path.
Decision decide(const QStringList& args);

using Handler = std::function<int(const Decision&)>;
using Handlers = std::map<Mode, Handler>;

// Runs the decision: help, the usage errors and the version are answered here, every other mode by its
// handler. Returns the exit status.
int execute(const Decision& decision, const Handlers& handlers);

QStringList helpLines();
QString versionText();

} // namespace CommandLine
