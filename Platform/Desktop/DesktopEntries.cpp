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

// The file codes in a word: whether it takes one file or all of them, and as paths (%f %F) or as given.
struct FileCodes {
    bool any = false;
    bool many = false;
    bool asPaths = false;
};

FileCodes fileCodes(const QString& word) {
    FileCodes codes;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (word.at(i) != QLatin1Char('%')) continue;
        const char16_t code = word.at(++i).unicode();
        if (code != u'f' && code != u'F' && code != u'u' && code != u'U') continue;
        if (!codes.any) codes.asPaths = code == u'f' || code == u'F';
        codes.any = true;
        codes.many = codes.many || code == u'F' || code == u'U';
    }
    return codes;
}

// A shell that runs the word after "-c" as its script. Most take the first word after the script as its
// name ($0) and the rest as $1 …; fish, csh and tcsh take them all as arguments.
struct ShellScript {
    qsizetype index = -1; // the script's word
    QString shell;        // the shell's name
    bool takesName = true;
};

std::optional<ShellScript> shellScript(const QList<DesktopEntries::ExecToken>& tokens) {
    static const QSet<QString> named{QStringLiteral("sh"),   QStringLiteral("bash"),  QStringLiteral("dash"),
                                     QStringLiteral("zsh"),  QStringLiteral("ksh"),   QStringLiteral("ksh93"),
                                     QStringLiteral("mksh"), QStringLiteral("pdksh"), QStringLiteral("ash"),
                                     QStringLiteral("yash"), QStringLiteral("posh"),  QStringLiteral("rbash")};
    static const QSet<QString> unnamed{QStringLiteral("fish"), QStringLiteral("csh"), QStringLiteral("tcsh")};
    // The first shell among the words is the one that runs ("env A=1 sh -c …", "xterm -e bash -c …"):
    // whatever follows it is its business.
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const QString shell = QFileInfo(tokens.at(k).text).fileName();
        const bool takesName = named.contains(shell);
        if (!takesName && !unnamed.contains(shell)) continue;
        // Options up to the first operand: "-c" may stand in a cluster ("-lc", "-ec") and among others
        // ("-e -c"); "-o name", "-O name", "--rcfile file" and "--init-file file" take the next word.
        bool command = false;
        qsizetype j = k + 1;
        while (j < tokens.size()) {
            const QString& word = tokens.at(j).text;
            if (word == QLatin1String("--") || word == QLatin1String("-")) {
                ++j;
                break;
            }
            if (word.startsWith(QLatin1String("--"))) {
                if (word == QLatin1String("--rcfile") || word == QLatin1String("--init-file")) ++j;
                ++j;
                continue;
            }
            if (word.size() < 2 || (word.front() != QLatin1Char('-') && word.front() != QLatin1Char('+'))) break;
            for (qsizetype i = 1; i < word.size(); ++i) {
                if (word.at(i) == QLatin1Char('c') && word.front() == QLatin1Char('-')) command = true;
                if (word.at(i) == QLatin1Char('o') || word.at(i) == QLatin1Char('O')) ++j;
            }
            ++j;
        }
        if (!command || j >= tokens.size()) return std::nullopt;
        return ShellScript{j, shell, takesName};
    }
    return std::nullopt;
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
    const std::optional<QList<ExecToken>> tokens = splitExec(entry.exec);
    if (!tokens || tokens->isEmpty()) return {};
    // A word with a blank in it (quoted, or escaped as in "sh -c cat\ %f") is a script or a text, never a
    // place for a file name: field codes in it are dropped as in a quoted one.
    const auto literal = [](const ExecToken& token) {
        return token.quoted || std::any_of(token.text.begin(), token.text.end(), [](QChar c) {
                   return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
               });
    };
    // A shell's script is script text however it is written ("sh -c o%f", "sh -c cat;%f"): its codes are
    // dropped as well, and the files it asked for go to the script as its arguments ($1 …) instead.
    const std::optional<ShellScript> script = shellScript(*tokens);
    const FileCodes scriptCodes = script ? fileCodes(tokens->at(script->index).text) : FileCodes{};
    bool filesFollowScript = false;
    for (qsizetype i = script ? script->index + 1 : tokens->size(); i < tokens->size(); ++i)
        filesFollowScript = filesFollowScript || (!literal(tokens->at(i)) && fileCodes(tokens->at(i).text).any);
    const bool filesToScript = scriptCodes.any && !filesFollowScript;

    bool takesMany = false;
    bool takesOne = false;
    for (qsizetype i = 0; i < tokens->size(); ++i) {
        const bool isScript = script && i == script->index;
        if (isScript ? !filesToScript : literal(tokens->at(i))) continue;
        const FileCodes codes = fileCodes(tokens->at(i).text);
        takesMany = takesMany || codes.many;
        takesOne = takesOne || (codes.any && !codes.many);
    }
    QList<QStringList> fileSets;
    if (takesOne && !takesMany && files.size() > 1) {
        for (const QString& file : files)
            fileSets.append({file});
    } else {
        fileSets.append(files);
    }

    QList<QStringList> commands;
    for (const QStringList& set : fileSets) {
        QStringList arguments;
        qsizetype afterScript = -1; // the number of arguments up to and with the script
        for (qsizetype index = 0; index < tokens->size(); ++index) {
            const ExecToken& token = tokens->at(index);
            const bool isScript = script && index == script->index;
            const bool quoted = literal(token) || isScript;
            if (!quoted) {
                const QString& t = token.text;
                if (t == QLatin1String("%F") || t == QLatin1String("%U")) {
                    for (const QString& file : set)
                        arguments << (t == QLatin1String("%F") ? asFile(file) : file);
                    continue;
                }
                if (t == QLatin1String("%f") || t == QLatin1String("%u")) {
                    if (!set.isEmpty())
                        arguments << (t == QLatin1String("%f") ? asFile(set.front()) : set.front());
                    continue;
                }
                if (t == QLatin1String("%i")) {
                    if (!entry.icon.isEmpty()) arguments << QStringLiteral("--icon") << entry.icon;
                    continue;
                }
            }
            QString expanded;
            bool hadCode = false;
            for (qsizetype i = 0; i < token.text.size(); ++i) {
                const QChar c = token.text.at(i);
                if (c != QLatin1Char('%') || i + 1 == token.text.size()) {
                    expanded += c;
                    continue;
                }
                const char16_t code = token.text.at(++i).unicode();
                if (code == u'%') {
                    expanded += QLatin1Char('%');
                    continue;
                }
                hadCode = true;
                if (quoted) continue;
                switch (code) {
                case u'f':
                case u'F':
                    if (!set.isEmpty()) expanded += asFile(set.front());
                    break;
                case u'u':
                case u'U':
                    if (!set.isEmpty()) expanded += set.front();
                    break;
                case u'i':
                    expanded += entry.icon;
                    break;
                case u'c':
                    expanded += entry.name;
                    break;
                case u'k':
                    expanded += entry.path;
                    break;
                default:
                    break; // deprecated (%d %D %n %N %v %m) or unknown codes are dropped
                }
            }
            if (isScript) {
                // Even left empty the script stays: without it the next word would become the script.
                arguments << expanded;
                afterScript = arguments.size();
                continue;
            }
            // A word made only of codes that gave nothing is no argument at all; quoted ("%f") it would
            // hand the program an empty one.
            if (hadCode && expanded.isEmpty()) continue;
            arguments << expanded;
        }
        if (filesToScript && !set.isEmpty()) {
            // Nothing after the script: its name comes first, so that the files are $1 ….
            if (arguments.size() == afterScript && script->takesName) arguments << script->shell;
            const QStringList given = scriptCodes.many ? set : QStringList{set.front()};
            for (const QString& file : given)
                arguments << (scriptCodes.asPaths ? asFile(file) : file);
        }
        if (!arguments.isEmpty() && !arguments.front().isEmpty()) commands.append(arguments);
    }
    return commands;
}
