#include "Platform/Desktop/DesktopEntries.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopKeyFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <mutex>

namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");
const QString desktopSuffix = QStringLiteral(".desktop");
// Said when an Exec line would put a file name into a command text that no positional parameter reaches.
const QString refusedText = QStringLiteral(
    "„%1“ wird nicht gestartet: Sein Befehl würde einen Dateinamen als Befehlstext ausführen lassen.");

QString withoutSuffix(const QString& id) {
    return id.endsWith(desktopSuffix) ? id.chopped(desktopSuffix.size()) : id;
}

QString lastDottedPart(const QString& name) {
    return name.section(QLatin1Char('.'), -1);
}

bool sameIgnoringCase(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file for %f and %F: a file URL becomes its local path; anything else is passed as it is.
QString asFile(const QString& item) {
    const QUrl url(item);
    return url.isLocalFile() ? url.toLocalFile() : item;
}

// One word of an Exec line after its field codes were expanded, with the files left out: `pieces` are the
// texts between the file codes, `codes` the codes (f F u U) in order, so `pieces` has one more element.
// A word that was nothing but a file code is `whole`: %F and %U then give one argument per file. `dropped`
// are the file codes of a quoted word, which never takes a file: a shell's script passes them on.
struct Word {
    QStringList pieces;
    QList<char16_t> codes;
    bool whole = false;
    QList<char16_t> dropped;

    QList<char16_t> asked() const { return codes + dropped; }

    QString text() const { return pieces.join(QString()); }
    bool hasFiles() const { return !codes.isEmpty(); }
};

bool isFileCode(char16_t code) {
    return code == u'f' || code == u'F' || code == u'u' || code == u'U';
}

// The words the program gets, before the files are known. Field codes are expanded first and a word that
// was only codes giving nothing is removed (the desktop entry rules), so that what follows decides on the
// words a shell really sees: "-c%o" is "-c", and "%d" before "-c" is gone. Inside a quoted word, or one
// holding a blank, codes are dropped: the rules forbid them there, and such a word is a text or a script.
QList<Word> expandedWords(const QList<DesktopEntries::ExecToken>& tokens, const DesktopEntry& entry,
                          bool filesGiven) {
    QList<Word> words;
    for (const DesktopEntries::ExecToken& token : tokens) {
        const QString& t = token.text;
        const bool literal =
            token.quoted || std::any_of(t.begin(), t.end(), [](QChar c) {
                return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
            });
        if (!literal && t.size() == 2 && t.front() == QLatin1Char('%') && isFileCode(t.back().unicode())) {
            if (filesGiven) words.append(Word{{QString(), QString()}, {t.back().unicode()}, true, {}});
            continue;
        }
        if (!literal && t == QLatin1String("%i")) {
            if (!entry.icon.isEmpty()) {
                words.append(Word{{QStringLiteral("--icon")}, {}, false, {}});
                words.append(Word{{entry.icon}, {}, false, {}});
            }
            continue;
        }
        Word word;
        word.pieces << QString();
        bool hadCode = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c != QLatin1Char('%') || i + 1 == t.size()) {
                word.pieces.back() += c;
                continue;
            }
            const char16_t code = t.at(++i).unicode();
            if (code == u'%') {
                word.pieces.back() += QLatin1Char('%');
                continue;
            }
            hadCode = true;
            if (literal) {
                if (filesGiven && isFileCode(code)) word.dropped << code;
                continue;
            }
            switch (code) {
            case u'f':
            case u'F':
            case u'u':
            case u'U':
                if (filesGiven) {
                    word.codes << code;
                    word.pieces << QString();
                }
                break;
            case u'i':
                word.pieces.back() += entry.icon;
                break;
            case u'c':
                word.pieces.back() += entry.name;
                break;
            case u'k':
                word.pieces.back() += entry.path;
                break;
            default:
                break; // deprecated (%d %D %n %N %v %m) or unknown codes are dropped
            }
        }
        // A word made only of codes that gave nothing is no argument at all; quoted ("%f") it would hand
        // the program an empty one.
        if (hadCode && !word.hasFiles() && word.text().isEmpty()) continue;
        words.append(std::move(word));
    }
    return words;
}

// A word that runs as a command text, and who runs it. A shell takes further words as its positional
// parameters; the other programs here (wrappers that hand a command string to a shell, interpreters that
// run a script given as text) have no place for a file name beside their command text.
struct Script {
    qsizetype index = -1;
    QString program;
    bool shell = false;
    bool takesName = true; // the first word after the script is $0, not $1
};

// What one program does with the words after it.
struct ScriptReading {
    QList<Script> scripts;
    bool fileInOptions = false; // a file name would land among the program's options
    bool splitsWords = false;   // env -S: the words it runs cannot be known here
};

const QSet<QString>& namedShells() {
    static const QSet<QString> names{
        QStringLiteral("sh"),  QStringLiteral("bash"),  QStringLiteral("dash"), QStringLiteral("zsh"),
        QStringLiteral("ksh"), QStringLiteral("ksh93"), QStringLiteral("mksh"), QStringLiteral("pdksh"),
        QStringLiteral("ash"), QStringLiteral("yash"),  QStringLiteral("posh"), QStringLiteral("rbash")};
    return names;
}

// Option letters that take a command text (in a cluster the rest of the word, else the next word), long
// options that do (as "--x text" or "--x=text"), whether options still count after an operand (as GNU
// getopt reads them: "flock <dir> -c …"), and whether the operands are command text (watch, ssh after its
// host). Unknown options are read as flags.
struct CommandTaker {
    QString letters;
    QStringList longOptions;
    bool optionsAfterOperands = false;
    bool operandsAreText = false;
    qsizetype operandsBeforeText = 0;
};

const QHash<QString, CommandTaker>& commandTakers() {
    static const QHash<QString, CommandTaker> table{
        {QStringLiteral("flock"), {QStringLiteral("c"), {QStringLiteral("--command")}, true}},
        {QStringLiteral("script"), {QStringLiteral("c"), {QStringLiteral("--command")}, true}},
        {QStringLiteral("su"),
         {QStringLiteral("cC"), {QStringLiteral("--command"), QStringLiteral("--session-command")}, true}},
        {QStringLiteral("runuser"),
         {QStringLiteral("cC"), {QStringLiteral("--command"), QStringLiteral("--session-command")}, true}},
        {QStringLiteral("watch"), {QString(), {}, false, true, 0}},
        {QStringLiteral("ssh"), {QString(), {}, false, true, 1}},
        {QStringLiteral("python"), {QStringLiteral("c"), {}}},
        {QStringLiteral("python2"), {QStringLiteral("c"), {}}},
        {QStringLiteral("python3"), {QStringLiteral("c"), {}}},
        {QStringLiteral("perl"), {QStringLiteral("eE"), {}}},
        {QStringLiteral("ruby"), {QStringLiteral("e"), {}}},
        {QStringLiteral("node"),
         {QStringLiteral("ep"), {QStringLiteral("--eval"), QStringLiteral("--print")}}},
        {QStringLiteral("nodejs"),
         {QStringLiteral("ep"), {QStringLiteral("--eval"), QStringLiteral("--print")}}},
        {QStringLiteral("php"), {QStringLiteral("rBRFE"), {}}},
        {QStringLiteral("lua"), {QStringLiteral("e"), {}}},
        {QStringLiteral("luajit"), {QStringLiteral("e"), {}}},
    };
    return table;
}

// A shell's options up to its first operand: "-c" may stand in a cluster ("-lc", "-ec") and among others
// ("-e -c"); "-o name", "-O name", "--rcfile file" and "--init-file file" take the next word; fish's
// "--command=text" and "-C"/"--init-command" (fish only) carry a text of their own.
ScriptReading readShell(const QList<Word>& words, qsizetype k, const QString& shell, bool takesName) {
    ScriptReading reading;
    bool command = false;
    qsizetype j = k + 1;
    while (j < words.size()) {
        const QString word = words.at(j).text();
        const bool hasFiles = words.at(j).hasFiles();
        if (word == QLatin1String("--") || word == QLatin1String("-")) {
            ++j;
            break;
        }
        if (word.startsWith(QLatin1String("--"))) {
            reading.fileInOptions = reading.fileInOptions || hasFiles;
            if (word.startsWith(QLatin1String("--command=")) ||
                word.startsWith(QLatin1String("--init-command=")))
                reading.scripts << Script{j, shell, false, takesName};
            if (word == QLatin1String("--init-command") && j + 1 < words.size())
                reading.scripts << Script{j + 1, shell, false, takesName};
            if (word == QLatin1String("--command")) command = true;
            if (word == QLatin1String("--rcfile") || word == QLatin1String("--init-file") ||
                word == QLatin1String("--init-command"))
                ++j;
            ++j;
            continue;
        }
        if (word.size() < 2 || (word.front() != QLatin1Char('-') && word.front() != QLatin1Char('+'))) break;
        reading.fileInOptions = reading.fileInOptions || hasFiles;
        for (qsizetype i = 1; i < word.size(); ++i) {
            if (word.at(i) == QLatin1Char('c') && word.front() == QLatin1Char('-')) command = true;
            // fish's -C takes a text; elsewhere it is a flag (bash, dash: noclobber).
            const bool initCommand = word.at(i) == QLatin1Char('C') && shell == QLatin1String("fish");
            if (initCommand && j + 1 < words.size())
                reading.scripts << Script{j + 1, shell, false, takesName};
            if (word.at(i) == QLatin1Char('o') || word.at(i) == QLatin1Char('O') || initCommand) ++j;
        }
        ++j;
    }
    if (command && j < words.size()) reading.scripts << Script{j, shell, true, takesName};
    return reading;
}

ScriptReading readTaker(const QList<Word>& words, qsizetype k, const QString& program,
                        const CommandTaker& taker) {
    ScriptReading reading;
    qsizetype operands = 0;
    for (qsizetype j = k + 1; j < words.size(); ++j) {
        const QString word = words.at(j).text();
        const bool isOption = word.size() > 1 && word.front() == QLatin1Char('-') &&
                              (operands == 0 || taker.optionsAfterOperands);
        if (isOption && word.startsWith(QLatin1String("--"))) {
            reading.fileInOptions = reading.fileInOptions || words.at(j).hasFiles();
            for (const QString& option : taker.longOptions) {
                if (word.startsWith(option + QLatin1Char('='))) reading.scripts << Script{j, program};
                if (word == option && j + 1 < words.size()) reading.scripts << Script{j + 1, program};
            }
            continue;
        }
        if (isOption) {
            reading.fileInOptions = reading.fileInOptions || words.at(j).hasFiles();
            for (qsizetype i = 1; i < word.size(); ++i) {
                if (!taker.letters.contains(word.at(i))) continue;
                // The text is the rest of the cluster, or the next word.
                reading.scripts << Script{i + 1 < word.size() ? j : j + 1, program};
                break;
            }
            continue;
        }
        if (taker.operandsAreText && operands >= taker.operandsBeforeText)
            reading.scripts << Script{j, program};
        ++operands;
    }
    reading.scripts.erase(std::remove_if(reading.scripts.begin(), reading.scripts.end(),
                                         [&words](const Script& s) { return s.index >= words.size(); }),
                          reading.scripts.end());
    return reading;
}

// Every word that some program of the line would run as a command text. Each word is looked at as a
// possible program, not only the first shell-named one: "env -u sh bash -c …" runs bash, and a word that
// only might be a program costs no more than a file passed as a parameter.
ScriptReading scriptsOf(const QList<Word>& words) {
    static const QSet<QString> unnamed{QStringLiteral("fish"), QStringLiteral("csh"), QStringLiteral("tcsh")};
    ScriptReading all;
    for (qsizetype k = 0; k < words.size(); ++k) {
        QString program = QFileInfo(words.at(k).text()).fileName();
        // Versioned interpreters ("python3.11") are the interpreter.
        const qsizetype dot = program.indexOf(QLatin1Char('.'));
        if (dot > 0 && program.mid(dot + 1).front().isDigit()) program.truncate(dot);
        ScriptReading one;
        if (namedShells().contains(program)) {
            one = readShell(words, k, program, true);
        } else if (unnamed.contains(program)) {
            one = readShell(words, k, program, false);
        } else if (const auto taker = commandTakers().constFind(program);
                   taker != commandTakers().constEnd()) {
            one = readTaker(words, k, program, *taker);
        } else if (program == QLatin1String("env")) {
            // Up to the program env runs: "-S text" splits a text into the words it runs.
            for (qsizetype j = k + 1; j < words.size(); ++j) {
                const QString word = words.at(j).text();
                if (word.startsWith(QLatin1String("--"))) {
                    if (word.startsWith(QLatin1String("--split-string"))) one.splitsWords = true;
                    if (word == QLatin1String("--unset") || word == QLatin1String("--chdir")) ++j;
                    continue;
                }
                if (word.size() > 1 && word.front() == QLatin1Char('-')) {
                    for (qsizetype i = 1; i < word.size(); ++i) {
                        if (word.at(i) == QLatin1Char('S')) one.splitsWords = true;
                        if (word.at(i) == QLatin1Char('S') || word.at(i) == QLatin1Char('u') ||
                            word.at(i) == QLatin1Char('C')) {
                            if (i + 1 == word.size()) ++j;
                            break;
                        }
                    }
                    continue;
                }
                if (!word.contains(QLatin1Char('='))) break;
            }
        } else {
            continue;
        }
        all.scripts << one.scripts;
        all.fileInOptions = all.fileInOptions || one.fileInOptions;
        all.splitsWords = all.splitsWords || one.splitsWords;
    }
    return all;
}

std::mutex sharedLock;
std::shared_ptr<const DesktopEntries> sharedEntries;

} // namespace

QStringList DesktopEntries::applicationFolders() {
    QStringList folders{AppPaths::dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : AppPaths::dataDirs())
        folders << dir + QStringLiteral("/applications");
    folders.removeDuplicates();
    return folders;
}

QString DesktopEntries::userLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("C");
}

std::optional<DesktopEntry> DesktopEntries::readEntry(const QString& path, const QString& id,
                                                      const QString& locale) {
    const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(path);
    if (!file || !file->hasGroup(entryGroup)) return std::nullopt;
    if (file->string(entryGroup, QStringLiteral("Type")) != QLatin1String("Application")) return std::nullopt;
    if (file->boolean(entryGroup, QStringLiteral("Hidden")) ||
        file->boolean(entryGroup, QStringLiteral("NoDisplay")))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = file->localeString(entryGroup, QStringLiteral("Name"), locale);
    entry.exec = file->string(entryGroup, QStringLiteral("Exec"));
    // An application without a name or a command cannot be offered or started.
    if (entry.name.isEmpty() || entry.exec.isEmpty()) return std::nullopt;
    entry.icon = file->localeString(entryGroup, QStringLiteral("Icon"), locale);
    entry.startupWMClass = file->string(entryGroup, QStringLiteral("StartupWMClass"));
    entry.workingFolder = file->string(entryGroup, QStringLiteral("Path"));
    entry.terminal = file->boolean(entryGroup, QStringLiteral("Terminal"));
    return entry;
}

DesktopEntries DesktopEntries::load(const QStringList& folders, const QString& locale) {
    DesktopEntries entries;
    QSet<QString> decided;
    for (const QString& folder : folders) {
        const QString root = QDir::cleanPath(folder);
        QList<std::pair<QString, QString>> found; // id, path
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            // Qt's name filters ignore case; the ending of a desktop entry is exactly ".desktop".
            if (!path.endsWith(desktopSuffix)) continue;
            QString id = path.mid(root.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            found.append({id, path});
        }
        std::sort(found.begin(), found.end());
        for (const auto& [id, path] : found) {
            // The first folder decides, also when its entry hides the application.
            if (decided.contains(id)) continue;
            decided.insert(id);
            if (std::optional<DesktopEntry> entry = readEntry(path, id, locale)) {
                entries.byId_.insert(id, entries.applications_.size());
                entries.applications_.append(std::move(*entry));
            }
        }
    }
    return entries;
}

DesktopEntries DesktopEntries::load() {
    return load(applicationFolders(), userLocale());
}

std::shared_ptr<const DesktopEntries> DesktopEntries::shared() {
    std::lock_guard guard(sharedLock);
    if (!sharedEntries) sharedEntries = std::make_shared<const DesktopEntries>(load());
    return sharedEntries;
}

void DesktopEntries::reloadShared() {
    std::lock_guard guard(sharedLock);
    sharedEntries.reset();
}

std::optional<DesktopEntry> DesktopEntries::byDesktopId(const QString& id) const {
    const QString key = id.endsWith(desktopSuffix) ? id : id + desktopSuffix;
    const auto it = byId_.constFind(key);
    if (it == byId_.constEnd()) return std::nullopt;
    return applications_.at(*it);
}

std::optional<DesktopEntry> DesktopEntries::byWindowClass(const QString& instanceName,
                                                          const QString& className) const {
    const auto names = {className, instanceName};
    for (const QString& name : names) {
        for (const DesktopEntry& entry : applications_)
            if (sameIgnoringCase(entry.startupWMClass, name)) return entry;
    }
    for (const QString& name : names) {
        for (const DesktopEntry& entry : applications_) {
            const QString bare = withoutSuffix(entry.id);
            if (sameIgnoringCase(bare, name) || sameIgnoringCase(lastDottedPart(bare), name)) return entry;
        }
    }
    for (const QString& name : names) {
        for (const DesktopEntry& entry : applications_)
            if (sameIgnoringCase(programName(entry.exec), name)) return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::byExecutable(const QString& executable) const {
    const QString name = QFileInfo(executable).fileName();
    for (const DesktopEntry& entry : applications_)
        if (!name.isEmpty() && programName(entry.exec) == name) return entry;
    return std::nullopt;
}

QString DesktopEntries::programWord(const QString& exec) {
    const std::optional<QList<ExecToken>> tokens = splitExec(exec);
    if (!tokens) return QString();
    qsizetype i = 0;
    // "env NAME=value … program": the program is the first word that is no assignment.
    if (i < tokens->size() && QFileInfo(tokens->at(i).text).fileName() == QLatin1String("env")) {
        ++i;
        while (i < tokens->size() && (tokens->at(i).text.contains(QLatin1Char('=')) ||
                                      tokens->at(i).text.startsWith(QLatin1Char('-'))))
            ++i;
    }
    return i < tokens->size() ? tokens->at(i).text : QString();
}

QString DesktopEntries::programName(const QString& exec) {
    return QFileInfo(programWord(exec)).fileName();
}

std::optional<QList<DesktopEntries::ExecToken>> DesktopEntries::splitExec(const QString& exec) {
    QList<ExecToken> tokens;
    ExecToken current;
    bool inToken = false;
    QChar quote; // '"' or '\'' while inside quotes
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quote == QLatin1Char('"')) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current.text += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quote = QChar();
            } else {
                current.text += c;
            }
        } else if (quote == QLatin1Char('\'')) {
            // Not in the rules, but common in the wild and read by the usual launchers as a shell would.
            if (c == QLatin1Char('\''))
                quote = QChar();
            else
                current.text += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inToken) tokens.append(current);
            current = ExecToken();
            inToken = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current.quoted = true;
            inToken = true;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current.text += exec.at(++i);
            inToken = true;
        } else {
            current.text += c;
            inToken = true;
        }
    }
    if (!quote.isNull()) return std::nullopt;
    if (inToken) tokens.append(current);
    return tokens;
}

QList<QStringList> DesktopEntries::commandLines(const DesktopEntry& entry, const QStringList& files) {
    return launchPlan(entry, files).commands;
}

DesktopEntries::LaunchPlan DesktopEntries::launchPlan(const DesktopEntry& entry, const QStringList& files) {
    LaunchPlan plan;
    const std::optional<QList<ExecToken>> tokens = splitExec(entry.exec);
    if (!tokens || tokens->isEmpty()) return plan;
    const QList<Word> words = expandedWords(*tokens, entry, !files.isEmpty());
    const bool anyFiles = std::any_of(words.begin(), words.end(), [](const Word& w) { return w.hasFiles(); });

    // Decided on the expanded words, before any file name is in them.
    const ScriptReading reading = scriptsOf(words);
    QSet<qsizetype> scriptWords;
    const Script* fileScript = nullptr;
    bool refused = anyFiles && (reading.fileInOptions || reading.splitsWords);
    for (const Script& script : reading.scripts) {
        scriptWords.insert(script.index);
        if (words.at(script.index).asked().isEmpty()) continue;
        // A script with files is only possible where they can follow it as parameters, and only once.
        if (!script.shell || (fileScript && fileScript->index != script.index)) refused = true;
        fileScript = &script;
    }
    if (refused) {
        plan.refusal = refusedText.arg(entry.name);
        return plan;
    }
    // The files a shell's script asked for go after it as its parameters ($1 …), unless the line passes
    // them to the script itself somewhere after it.
    bool filesFollowScript = false;
    if (fileScript) {
        for (qsizetype i = fileScript->index + 1; i < words.size(); ++i)
            filesFollowScript = filesFollowScript || words.at(i).hasFiles();
    }
    const bool filesToScript = fileScript && !filesFollowScript;

    bool takesMany = false;
    bool takesOne = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& word = words.at(i);
        QList<char16_t> codes = word.codes;
        if (scriptWords.contains(i))
            codes = filesToScript && i == fileScript->index ? word.asked() : QList<char16_t>{};
        const bool many =
            std::any_of(codes.begin(), codes.end(), [](char16_t c) { return c == u'F' || c == u'U'; });
        takesMany = takesMany || many;
        takesOne = takesOne || (!codes.isEmpty() && !many);
    }
    QList<QStringList> fileSets;
    if (takesOne && !takesMany && files.size() > 1) {
        for (const QString& file : files)
            fileSets.append({file});
    } else {
        fileSets.append(files);
    }

    for (const QStringList& set : fileSets) {
        QStringList arguments;
        qsizetype afterScript = -1; // the number of arguments up to and with the script
        for (qsizetype index = 0; index < words.size(); ++index) {
            const Word& word = words.at(index);
            if (scriptWords.contains(index)) {
                // Script text never holds a file name; even left empty the script stays, or the next
                // word would become the script.
                arguments << word.text();
                if (fileScript && index == fileScript->index) afterScript = arguments.size();
                continue;
            }
            if (word.whole) {
                const char16_t code = word.codes.front();
                // A file passed whole is one argument each, however it looks.
                const QStringList given = (code == u'F' || code == u'U') ? set : set.mid(0, 1);
                for (const QString& file : given)
                    arguments << ((code == u'f' || code == u'F') ? asFile(file) : file);
                continue;
            }
            QString text = word.pieces.front();
            for (qsizetype i = 0; i < word.codes.size(); ++i) {
                if (!set.isEmpty())
                    text += (word.codes.at(i) == u'f' || word.codes.at(i) == u'F') ? asFile(set.front())
                                                                                   : set.front();
                text += word.pieces.at(i + 1);
            }
            if (word.hasFiles() && text.isEmpty()) continue;
            arguments << text;
        }
        if (filesToScript && !set.isEmpty()) {
            const QList<char16_t> asked = words.at(fileScript->index).asked();
            // Nothing after the script: its name comes first, so that the files are $1 ….
            if (arguments.size() == afterScript && fileScript->takesName) arguments << fileScript->program;
            const bool many =
                std::any_of(asked.begin(), asked.end(), [](char16_t c) { return c == u'F' || c == u'U'; });
            const QStringList given = many ? set : QStringList{set.front()};
            const bool asPaths = asked.front() == u'f' || asked.front() == u'F';
            for (const QString& file : given)
                arguments << (asPaths ? asFile(file) : file);
        }
        if (!arguments.isEmpty() && !arguments.front().isEmpty()) plan.commands.append(arguments);
    }
    return plan;
}
