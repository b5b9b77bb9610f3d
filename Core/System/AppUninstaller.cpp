#include "Core/System/AppUninstaller.h"

#include "Core/System/Processes.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Desktop/ProcessTable.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/FolderWalk.h"
#include "Platform/Storage/RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace AppUninstaller {
namespace {

// The texts of the uninstaller; the folder labels stand with their folders below.
const QString programLabel = QStringLiteral("Programm");
const QString iconLabel = QStringLiteral("Symbol");
const QString byNameSuffix = QStringLiteral(" · über den Namen erkannt");
const QString notAnAppText = QStringLiteral(" ist kein Programm.");
const QString systemAppText = QStringLiteral(" gehört zum System und wird nicht angefasst.");
const QString noBundleIDText =
    QStringLiteral(" hat keine Programmkennung — ohne die lassen sich die zugehörigen "
                   "Dateien nicht sicher zuordnen.");
const QString ourselvesText = QStringLiteral("Tastlin kann sich nicht selbst deinstallieren.");
const QString notListedText = QStringLiteral("uninstall: nicht verschoben, beim Auflisten lag dort nichts: ");

QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}

struct Folder {
    QString path;
    QString label;
};

QList<Folder> identifierFolders() {
    const QString home = AppPaths::home();
    return {
        {AppPaths::dataHome(), QStringLiteral("Daten")},
        {AppPaths::cacheHome(), QStringLiteral("Zwischenspeicher")},
        {AppPaths::configHome(), QStringLiteral("Einstellungen")},
        {home + QStringLiteral("/.var/app"), QStringLiteral("Container")},
        {AppPaths::stateHome(), QStringLiteral("Zustand")},
        {AppPaths::configHome() + QStringLiteral("/autostart"), QStringLiteral("Startobjekt")},
        {AppPaths::dataHome() + QStringLiteral("/applications"), QStringLiteral("Programmeintrag")},
    };
}

QList<Folder> nameFolders() {
    return {
        {AppPaths::dataHome(), QStringLiteral("Daten")},
        {AppPaths::cacheHome(), QStringLiteral("Zwischenspeicher")},
        {AppPaths::stateHome(), QStringLiteral("Zustand")},
        {AppPaths::configHome(), QStringLiteral("Einstellungen")},
    };
}

// The user folders under their usual German and English names, whatever user-dirs.dirs says.
const QStringList usualUserFolders = {
    QStringLiteral("Dokumente"),    QStringLiteral("Documents"), QStringLiteral("Musik"),
    QStringLiteral("Music"),        QStringLiteral("Bilder"),    QStringLiteral("Pictures"),
    QStringLiteral("Videos"),       QStringLiteral("Vorlagen"),  QStringLiteral("Templates"),
    QStringLiteral("Öffentlich"),   QStringLiteral("Public"),    QStringLiteral("Downloads"),
    QStringLiteral("Schreibtisch"), QStringLiteral("Desktop")};

// Programs that start another one named in their arguments; the program they start is not theirs.
const QRegularExpression launcherName(QStringLiteral(
    "^(env|sh|bash|dash|zsh|fish|ksh|csh|tcsh|python|pypy|perl|ruby|node|nodejs|deno|bun|java|javaw|mono|"
    "dotnet|wine|wine64|proton|lua|luajit|php|tclsh|wish|firejail|bwrap|flatpak|snap|steam|lutris|"
    "gamemoderun|prime-run|optirun|primusrun|nice|ionice|taskset|chrt|sudo|pkexec|doas|nohup|setsid|"
    "torsocks|proxychains|xdg-open|gio|gtk-launch|kioclient|kde-open|dbus-launch|dbus-run-session|"
    "systemd-run|appimage-run|x-terminal-emulator|xterm|konsole|gnome-terminal|"
    // Container, environment and package runners: their data holds every environment they ever ran.
    "distrobox|distrobox-enter|toolbox|podman|docker|apptainer|singularity|flatpak-spawn|conda|mamba|"
    "micromamba|pipx|poetry|uv|uvx|npx|pnpm|yarn|nix|nix-shell|guix|pyenv|rbenv|asdf|mise|direnv|"
    "xvfb-run|box64|qemu-[a-z0-9_]+)[0-9.]*$"));

constexpr std::int64_t sizeEntryLimit = 20'001;
// Deeper folders count 0: each level holds a descriptor open.
constexpr int sizeDepthLimit = 256;

bool hasSystemPrefix(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QString& prefix : systemPrefixes())
        if (path.startsWith(prefix)) return true;
    return false;
}

// NUL and the other control characters: a path holding one is never what it looks like.
bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) return true;
    }
    return false;
}

// A NUL would cut the path short where the system reads it: such a path names nothing.
bool hasNul(const QString& path) {
    return path.contains(QChar(u'\0'));
}

QString canonical(const QString& path) {
    return path.isEmpty() || hasNul(path) ? QString() : QFileInfo(path).canonicalFilePath();
}

// The path with its folder resolved and its last part kept (a link stays itself); empty when the folder
// is not there.
QString resolvedFolderOf(const QString& path) {
    if (path.isEmpty() || hasNul(path)) return {};
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = canonical(info.path());
    if (folder.isEmpty() || info.fileName().isEmpty()) return {};
    return folder == QStringLiteral("/") ? folder + info.fileName()
                                         : folder + QLatin1Char('/') + info.fileName();
}

bool lstatOf(const QString& path, struct stat& info) {
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Where the uninstaller may look and what it never takes: the home folder, the XDG base folders and the
// user folders with all their parents, and the folders the desktop keeps for all applications.
struct Surroundings {
    QString home; // canonical
    QSet<QString> shared;
};

Surroundings surroundings() {
    Surroundings s;
    const QString written = AppPaths::home();
    s.home = canonical(written);
    if (s.home.isEmpty()) s.home = written;
    QStringList named{AppPaths::dataHome(),
                      AppPaths::configHome(),
                      AppPaths::cacheHome(),
                      AppPaths::stateHome(),
                      written + QStringLiteral("/.local/bin"),
                      written + QStringLiteral("/.var/app"),
                      written + QStringLiteral("/bin"),
                      written + QStringLiteral("/Applications"),
                      AppPaths::dataHome() + QStringLiteral("/applications"),
                      AppPaths::dataHome() + QStringLiteral("/icons"),
                      AppPaths::dataHome() + QStringLiteral("/Trash"),
                      AppPaths::configHome() + QStringLiteral("/autostart")};
    named << AppPaths::userDirectories();
    for (const QString& name : usualUserFolders)
        named << written + QLatin1Char('/') + name;
    for (const QString& folder : std::as_const(named)) {
        for (QString path : {QDir::cleanPath(folder), canonical(folder)}) {
            while (!path.isEmpty() && !s.shared.contains(path)) {
                s.shared.insert(path);
                const QString parent = QFileInfo(path).path();
                if (parent == path) break;
                path = parent;
            }
        }
    }
    return s;
}

// Whether a path may be listed at all: inside the home folder, named through no link, and none of the
// shared folders.
bool admissible(const QString& path, const Surroundings& s) {
    return AppPaths::isInside(path, s.home) && path != s.home && !s.shared.contains(path) &&
           resolvedFolderOf(path) == path;
}

// The entry's file when it is an application entry; none for anything else.
std::optional<DesktopKeyFile> openEntry(const QString& path) {
    if (!path.endsWith(QStringLiteral(".desktop")) || !QFileInfo(path).isFile()) return std::nullopt;
    std::optional<DesktopKeyFile> file = DesktopKeyFile::read(path);
    const QString group = QStringLiteral("Desktop Entry");
    if (!file || !file->hasGroup(group) ||
        file->string(group, QStringLiteral("Type")) != QStringLiteral("Application"))
        return std::nullopt;
    return file;
}

QString execOf(const DesktopKeyFile& file) {
    return file.string(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
}

// The desktop id of a path below an applications folder: "/" as "-".
QString desktopIdBelow(const QString& path, const QString& root) {
    return path.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// The desktop id: the path below an applications folder, else the file name.
QString desktopIdOf(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& folder : DesktopEntries::applicationFolders()) {
        const QString root = QDir::cleanPath(folder);
        if (AppPaths::isInside(clean, root) && clean != root) return desktopIdBelow(clean, root);
    }
    return QFileInfo(clean).fileName();
}

QString userApplications() {
    return canonical(AppPaths::dataHome() + QStringLiteral("/applications"));
}

QStringList systemApplications() {
    const QString user = userApplications();
    QStringList folders;
    for (const QString& dir : AppPaths::dataDirs()) {
        const QString folder = canonical(dir + QStringLiteral("/applications"));
        if (!folder.isEmpty() && folder != user) folders << folder;
    }
    return folders;
}

// Whether an applications folder holds the desktop id, "a-b" also as "a/b.desktop".
bool holdsDesktopId(const QString& folder, const QString& id, int depth = 0) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"))) return true;
    if (depth >= 8) return false;
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        const QString below = folder + QLatin1Char('/') + id.left(dash);
        if (QFileInfo(below).isDir() && holdsDesktopId(below, id.mid(dash + 1), depth + 1)) return true;
    }
    return false;
}

std::optional<QList<DesktopEntries::ExecToken>> execTokens(const QString& exec) {
    if (exec.isEmpty() || hasControlCharacters(exec)) return std::nullopt;
    std::optional<QList<DesktopEntries::ExecToken>> tokens = DesktopEntries::splitExec(exec);
    if (!tokens || tokens->isEmpty()) return std::nullopt;
    return tokens;
}

// The path a word of Exec starts: an absolute path as written, a bare name through PATH.
QString programPathOf(const QString& word) {
    if (word.isEmpty() || hasControlCharacters(word)) return {};
    if (word.contains(QLatin1Char('/'))) return QDir::isAbsolutePath(word) ? word : QString();
    return QStandardPaths::findExecutable(word);
}

// Whether the entry starts this program itself (directly or after "env").
bool startsOurselves(const QString& exec) {
    const QString own = AppIdentity::executablePath();
    const std::optional<QList<DesktopEntries::ExecToken>> tokens = execTokens(exec);
    if (own.isEmpty() || !tokens) return false;
    for (const QString& word : {tokens->front().text, DesktopEntries::programWord(exec)})
        if (canonical(programPathOf(word)) == own) return true;
    return false;
}

// Whether a package manager started the entry's program: Flatpak and Snap.
bool runsPackageManager(const DesktopKeyFile& file, const QString& exec) {
    const QString group = QStringLiteral("Desktop Entry");
    if (file.rawValue(group, QStringLiteral("X-Flatpak")) ||
        file.rawValue(group, QStringLiteral("X-SnapInstanceName")))
        return true;
    const std::optional<QList<DesktopEntries::ExecToken>> tokens = execTokens(exec);
    if (!tokens) return false;
    for (const QString& word : {tokens->front().text, DesktopEntries::programWord(exec)}) {
        const QString name = QFileInfo(word).fileName();
        if (name == QStringLiteral("flatpak") || name == QStringLiteral("snap")) return true;
        const QString path = programPathOf(word);
        if (path.startsWith(QStringLiteral("/snap/")) ||
            path.startsWith(QStringLiteral("/var/lib/flatpak/")) ||
            path.startsWith(AppPaths::dataHome() + QStringLiteral("/flatpak/")))
            return true;
    }
    return false;
}

// Whether an argument after the program names something it starts or opens: a path that is there, a
// program on PATH, or any other plain word (a subcommand, an environment, a container). Then the program
// is a tool that runs other things, and none of them is the application's own.
bool startsSomethingElse(const QList<DesktopEntries::ExecToken>& tokens) {
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QString& word = tokens.at(i).text;
        if (word.isEmpty() || word.startsWith(QLatin1Char('-')) ||
            (word.size() == 2 && word.startsWith(QLatin1Char('%'))))
            continue;
        return true;
    }
    return false;
}

// A program file, not a document with its executable bit set: an ELF binary (AppImages too) or a script.
bool looksLikeProgram(const QString& path) {
    const RegularFile::Contents head = RegularFile::readHead(path, 4);
    return head.ok() && (head.bytes.startsWith("\x7f"
                                               "ELF") ||
                         head.bytes.startsWith("#!"));
}

// Lower case for ASCII letters only: "Zeichner" is "zeichner", but "Muſik" stays apart from "musik" (full
// Unicode folding makes names equal that the file system keeps apart).
QString asciiLower(const QString& text) {
    QString lower = text;
    for (QChar& c : lower)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return lower;
}

// A reverse-domain identifier ("org.example.App"): three labels or more, none of them empty, all digits or
// holding a blank. "Godot 4.2.1" is a name with a version in it.
bool isReverseDomain(const QString& id) {
    const QStringList labels = id.split(QLatin1Char('.'));
    if (labels.size() < 3) return false;
    for (const QString& label : labels) {
        if (label.isEmpty()) return false;
        bool digitsOnly = true;
        for (const QChar c : label) {
            if (c.isSpace()) return false;
            digitsOnly = digitsOnly && c.isDigit();
        }
        if (digitsOnly) return false;
    }
    return true;
}

// Every installed entry as the ownership rules see it: applications of the user and the system, Flatpak's
// and Snap's exports (also when they are missing from XDG_DATA_DIRS), autostart entries, and links to
// entries. A name, program or folder is the application's own only when none of the others claims it.
struct Installed {
    QString file;           // the entry's file, canonical
    QString id;             // desktop id without ".desktop"
    bool user = false;      // in the user's own applications or autostart folder
    QStringList names;      // lower case: id, Name, StartupWMClass, program name
    QSet<QString> programs; // every path its Exec and TryExec may start, as written and resolved
};

struct Inventory {
    QList<Installed> entries;
    QHash<QString, QString> found; // PATH look-ups
    bool complete = true;          // false when there were more entries than the walk reads

    // The entries that are not the one being removed; its own autostart entry (same id, user's folder) is
    // no other application when the question is who else uses the id or the name.
    bool isOther(const Installed& e, const QString& entryFile, const QString& id) const {
        return e.file != entryFile && !(e.user && e.id == id);
    }
};

QString executableOf(const QString& name, Inventory& inventory) {
    const auto known = inventory.found.constFind(name);
    if (known != inventory.found.constEnd()) return *known;
    const QString path = QStandardPaths::findExecutable(name);
    inventory.found.insert(name, path);
    return path;
}

void insertPath(const QString& path, QSet<QString>& into) {
    if (path.isEmpty() || hasNul(path)) return;
    const QString clean = QDir::cleanPath(path);
    into.insert(clean);
    const QString written = AppPaths::home();
    const QString home = canonical(written);
    if (!home.isEmpty() && written != home && AppPaths::isInside(clean, written))
        into.insert(home + clean.mid(written.size()));
    const QString real = canonical(clean);
    if (!real.isEmpty()) into.insert(real);
}

// The paths a word of Exec may start: itself as a path or a program on PATH, the value of "--opt=/x" and
// "VAR=/x", and the words of a shell script ("sh -c '~/bin/x --y'"). Generous on purpose: whatever an
// entry might start is not another application's to take.
void collectPrograms(const QString& word, QSet<QString>& into, Inventory& inventory, int depth = 0) {
    if (word.isEmpty() || hasNul(word) || depth > 3) return;
    static const QRegularExpression scriptBreaks(QStringLiteral("[\\s;|&()<>`'\"]+"));
    if (word.contains(scriptBreaks))
        for (const QString& part : word.split(scriptBreaks, Qt::SkipEmptyParts))
            collectPrograms(part, into, inventory, depth + 1);
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    if (equals >= 0) collectPrograms(word.mid(equals + 1), into, inventory, depth + 1);
    QString path = word;
    for (const QString& homeWord :
         {QStringLiteral("~/"), QStringLiteral("$HOME/"), QStringLiteral("${HOME}/")})
        if (path.startsWith(homeWord)) path = AppPaths::home() + QLatin1Char('/') + path.mid(homeWord.size());
    if (QDir::isAbsolutePath(path)) {
        insertPath(path, into);
    } else if (!path.contains(QLatin1Char('/')) && !path.startsWith(QLatin1Char('-')) &&
               !path.startsWith(QLatin1Char('%')) && !path.contains(QLatin1Char('='))) {
        insertPath(executableOf(path, inventory), into);
    }
}

// The folders whose entries are installed, each with whether it is the user's own.
QList<std::pair<QString, bool>> entryFolders() {
    QList<std::pair<QString, bool>> folders{{AppPaths::dataHome() + QStringLiteral("/applications"), true},
                                            {AppPaths::configHome() + QStringLiteral("/autostart"), true}};
    for (const QString& folder : DesktopEntries::applicationFolders())
        folders.append({folder, false});
    for (const QString& folder :
         {AppPaths::dataHome() + QStringLiteral("/flatpak/exports/share/applications"),
          QStringLiteral("/var/lib/flatpak/exports/share/applications"),
          QStringLiteral("/var/lib/snapd/desktop/applications")})
        folders.append({folder, false});
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty()) configDirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append({dir + QStringLiteral("/autostart"), false});
    return folders;
}

Inventory inventory() {
    Inventory inventory;
    QSet<QString> seenFolders;
    int budget = 10'000;
    for (const auto& [written, user] : entryFolders()) {
        const QString folder = canonical(written);
        if (folder.isEmpty() || seenFolders.contains(folder)) continue;
        seenFolders.insert(folder);
        // Files that are links are read through (a linked entry is installed as much as a copy); folders
        // that are links are not entered, so that no loop holds the walk.
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (budget-- <= 0) {
                inventory.complete = false;
                break;
            }
            const QString path = it.next();
            if (!path.endsWith(QStringLiteral(".desktop"))) continue;
            Installed entry;
            entry.user = user;
            entry.file = canonical(path);
            if (entry.file.isEmpty()) entry.file = path;
            entry.id = desktopIdBelow(path, folder);
            entry.id.chop(8);
            entry.names << entry.id.toLower();
            if (const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(entry.file)) {
                const QString group = QStringLiteral("Desktop Entry");
                const QString exec = file->string(group, QStringLiteral("Exec"));
                for (const QString& key : {QStringLiteral("Name"), QStringLiteral("StartupWMClass")}) {
                    const QString value = file->string(group, key).trimmed().toLower();
                    if (!value.isEmpty()) entry.names << value;
                }
                const QFileInfo program(DesktopEntries::programWord(exec));
                if (!program.fileName().isEmpty())
                    entry.names << program.fileName().toLower() << program.completeBaseName().toLower();
                std::optional<QList<DesktopEntries::ExecToken>> tokens = DesktopEntries::splitExec(exec);
                if (!tokens) {
                    tokens.emplace();
                    for (const QString& word : exec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        tokens->append({word, false});
                }
                for (const DesktopEntries::ExecToken& token : *tokens)
                    collectPrograms(token.text, entry.programs, inventory);
                collectPrograms(file->string(group, QStringLiteral("TryExec")), entry.programs, inventory);
            }
            inventory.entries.append(entry);
        }
    }
    // Flatpak applications without an exported entry still own their identifier.
    for (const QString& apps :
         {AppPaths::dataHome() + QStringLiteral("/flatpak/app"), QStringLiteral("/var/lib/flatpak/app")})
        for (const QString& id : FolderWalk::names(apps))
            inventory.entries.append({apps + QLatin1Char('/') + id, id, false, {id.toLower()}, {}});
    return inventory;
}

// Whether a folder entry's name belongs to the id in the wider sense of the user's folders: equal, followed
// by "." or "-", or the id with an extension. Case is ignored: what could be meant is enough.
bool claims(const QString& lowerName, const QString& lowerId) {
    if (lowerId.isEmpty() || !lowerName.startsWith(lowerId)) return false;
    if (lowerName.size() == lowerId.size()) return true;
    const QChar next = lowerName.at(lowerId.size());
    return next == QLatin1Char('.') || next == QLatin1Char('-');
}

// Whether another installed entry claims a name found for our id: its id matches as long or longer, or
// the character after our id is one with which another installed id goes on ("org.x.Foo.Plugin" for
// "org.x.Foo.cfg"). In doubt the name is someone else's.
bool claimedByOther(const QString& name, const QString& id, const QString& entryFile, const Inventory& inv) {
    const QString lowerName = name.toLower();
    const QString lowerId = id.toLower();
    const QString continued =
        lowerName.size() > lowerId.size() ? lowerName.left(lowerId.size() + 1) : QString();
    for (const Installed& other : inv.entries) {
        if (!inv.isOther(other, entryFile, id)) continue;
        const QString otherId = other.id.toLower();
        if (otherId.size() >= lowerId.size() && claims(lowerName, otherId)) return true;
        if (!continued.isEmpty() && otherId.startsWith(continued)) return true;
    }
    return false;
}

// Whether a name is used by another installed entry as id, Name, program name or window class.
bool nameOfOther(const QString& name, const QString& id, const QString& entryFile, const Inventory& inv) {
    const QString lower = name.toLower();
    for (const Installed& other : inv.entries)
        if (inv.isOther(other, entryFile, id) && other.names.contains(lower)) return true;
    return false;
}

// Whether an entry other than the one being removed starts the path or something inside it, or is that
// path or lies inside it. With `sparedId`, the application's own autostart entry counts as its own;
// without, it is one more entry that starts the program (which then stays).
bool usedByOthers(const QString& path, const QString& entryFile, const Inventory& inv,
                  const QString& sparedId = {}) {
    for (const Installed& other : inv.entries) {
        if (other.file == entryFile || (!sparedId.isEmpty() && !inv.isOther(other, entryFile, sparedId)))
            continue;
        if (AppPaths::isInside(other.file, path)) return true;
        for (const QString& program : other.programs)
            if (AppPaths::isInside(program, path)) return true;
    }
    return false;
}

// The user's own kinds of documents: office files, texts and source code, pictures, music, video.
bool isUserDocument(const QString& name) {
    static const QSet<QString> extensions{
        QStringLiteral("pdf"),  QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("odg"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("rtf"),
        QStringLiteral("epub"), QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("rst"),
        QStringLiteral("tex"),  QStringLiteral("csv"),  QStringLiteral("c"),    QStringLiteral("h"),
        QStringLiteral("cc"),   QStringLiteral("cpp"),  QStringLiteral("hpp"),  QStringLiteral("rs"),
        QStringLiteral("go"),   QStringLiteral("py"),   QStringLiteral("java"), QStringLiteral("js"),
        QStringLiteral("ts"),   QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("svg"),  QStringLiteral("xcf"),
        QStringLiteral("raw"),  QStringLiteral("mp3"),  QStringLiteral("ogg"),  QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("flac"), QStringLiteral("wav"),  QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("mid"),  QStringLiteral("mp4"),  QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("avi"),  QStringLiteral("mov"),  QStringLiteral("m4v"),
        QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("wmv")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

bool isVersionControl(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral(".git"),    QStringLiteral(".hg"),    QStringLiteral(".svn"),
        QStringLiteral(".bzr"),    QStringLiteral("_darcs"), QStringLiteral("CVS"),
        QStringLiteral(".fossil"), QStringLiteral(".pijul"), QStringLiteral(".jj")};
    return names.contains(name);
}

// Walks a folder's tree (links as themselves, never entered, at most 20,001 entries) and asks about each
// entry; false when an entry fails, or the tree is larger than the walk.
bool everyEntry(const QString& folder, const std::function<bool(const QString&, const struct stat&)>& good) {
    std::int64_t visited = 0;
    std::function<bool(const QString&, int)> walk = [&](const QString& at, int depth) {
        for (const QString& name : FolderWalk::names(at)) {
            if (++visited > sizeEntryLimit) return false;
            const QString path = at + QLatin1Char('/') + name;
            struct stat info;
            if (!lstatOf(path, info) || !good(path, info)) return false;
            if (S_ISDIR(info.st_mode) && (depth >= sizeDepthLimit || !walk(path, depth + 1))) return false;
        }
        return true;
    };
    return walk(folder, 0);
}

// The program the entry starts, when it is the user's own and nobody else's: started directly, a regular
// executable file owned by the user, inside the home folder, named through no link, no tool that runs what
// its arguments name, and started by no other entry (autostart entries included). Canonical, else empty.
QString userProgram(const QString& exec, const QString& entryFile, const Surroundings& s,
                    const Inventory& inv) {
    const std::optional<QList<DesktopEntries::ExecToken>> tokens = execTokens(exec);
    if (!tokens) return {};
    QString path = programPathOf(tokens->front().text);
    if (path.isEmpty() || QDir::cleanPath(path) != path) return {};
    const QString written = AppPaths::home();
    if (written != s.home && AppPaths::isInside(path, written)) path = s.home + path.mid(written.size());
    if (!AppPaths::isInside(path, s.home) || path == s.home || canonical(path) != path) return {};
    struct stat info;
    if (!lstatOf(path, info) || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        !(info.st_mode & S_IXUSR) || !looksLikeProgram(path))
        return {};
    if (launcherName.match(QFileInfo(path).fileName().toLower()).hasMatch() || startsSomethingElse(*tokens))
        return {};
    if (usedByOthers(path, entryFile, inv)) return {};
    return path;
}

// The program's own folder, when it has one: named like the program file (ASCII letters in any case), the
// user's, and holding nothing but the program and what it brought: no entry, no other program, nothing
// another entry starts, no version control, none of the user's documents.
QString programFolder(const QString& program, const QString& entryFile, const Surroundings& s,
                      const Inventory& inv) {
    const QFileInfo file(program);
    const QString folder = file.path();
    const QString name = file.completeBaseName();
    struct stat info;
    if (name.isEmpty() || asciiLower(QFileInfo(folder).fileName()) != asciiLower(name) ||
        !admissible(folder, s) || !lstatOf(folder, info) || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || usedByOthers(folder, entryFile, inv))
        return {};
    const bool broughtOnly = everyEntry(folder, [&](const QString& path, const struct stat& entry) {
        const QString entryName = QFileInfo(path).fileName();
        if (isVersionControl(entryName) || entryName.endsWith(QStringLiteral(".desktop"))) return false;
        if (S_ISDIR(entry.st_mode) || path == program) return true;
        if (isUserDocument(entryName)) return false;
        // Another program beside it: a folder of programs, not one program's. Shared libraries are part of
        // what a program brings.
        static const QRegularExpression library(QStringLiteral("\\.so(\\.[0-9]+)*$"));
        return !(S_ISREG(entry.st_mode) && (entry.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
                 !library.match(entryName).hasMatch() && looksLikeProgram(path));
    });
    return broughtOnly ? folder : QString();
}

bool matchesName(const QString& entry, const QString& name) {
    if (entry == name) return true;
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && entry.left(dot) == name;
}

// A name worth searching for: more than three characters and nobody's in particular.
bool searchableName(const QString& name) {
    return name.size() > 3 && !appleOwnedNames().contains(name.toLower());
}

// Whether the program's name is the application's: its id, the id's last label, or its Name. A program
// called "start" or "run" names nothing in particular, and its name finds other programs' files.
bool namesTheApplication(const QString& name, const QString& id, const QString& entryName) {
    const QString lower = asciiLower(name);
    return lower == asciiLower(id) || lower == asciiLower(id.section(QLatin1Char('.'), -1)) ||
           lower == asciiLower(entryName.trimmed());
}

// Icon files named exactly by the desktop id: in the fallback theme hicolor (size/context/name) and at the
// top of the user's icon folder. Other themes own their icons, whatever they are named; links are listed as
// themselves and never entered.
void findIcons(const QString& id, const std::function<void(const QString&)>& found) {
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("svg"),
                                           QStringLiteral("svgz"), QStringLiteral("xpm")};
    std::int64_t visited = 0;
    std::function<void(const QString&, int)> walk = [&](const QString& folder, int depth) {
        for (const QString& name : FolderWalk::names(folder)) {
            if (++visited > sizeEntryLimit) return;
            const QString path = folder + QLatin1Char('/') + name;
            struct stat info;
            if (!lstatOf(path, info)) continue;
            if (S_ISDIR(info.st_mode)) {
                if (depth > 0) walk(path, depth - 1);
                continue;
            }
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0 && name.left(dot) == id && extensions.contains(name.mid(dot + 1).toLower()))
                found(path);
        }
    };
    const QString icons = canonical(AppPaths::dataHome() + QStringLiteral("/icons"));
    if (icons.isEmpty()) return;
    walk(icons, 0);
    const QString hicolor = icons + QStringLiteral("/hicolor");
    struct stat info;
    if (lstatOf(hicolor, info) && S_ISDIR(info.st_mode)) walk(hicolor, 2);
}

} // namespace

QString Refusal::description() const {
    switch (kind) {
    case Kind::notAnApp:
        return quoted(subject) + notAnAppText;
    case Kind::systemApp:
        return quoted(subject) + systemAppText;
    case Kind::noBundleID:
        return quoted(subject) + noBundleIDText;
    case Kind::ourselves:
        break;
    }
    return ourselvesText;
}

QStringList systemPrefixes() {
    return {QStringLiteral("/System/"), QStringLiteral("/usr/"), QStringLiteral("/bin/"),
            QStringLiteral("/sbin/"), QStringLiteral("/Library/Apple/"), QStringLiteral("/etc/"),
            QStringLiteral("/opt/"), QStringLiteral("/var/lib/flatpak/"), QStringLiteral("/snap/"),
            // Snap's entries lie in its own applications folder.
            QStringLiteral("/var/lib/snapd/"),
            // A user's Flatpak installation is the package manager's as much as the system one.
            AppPaths::dataHome() + QStringLiteral("/flatpak/")};
}

const QSet<QString>& appleOwnedNames() {
    static const QSet<QString> names = {
        // Components of the system the listing was first written for.
        QStringLiteral("addressbook"), QStringLiteral("app store"), QStringLiteral("calendar"),
        QStringLiteral("contacts"), QStringLiteral("mail"), QStringLiteral("notes"), QStringLiteral("safari"),
        QStringLiteral("reminders"), QStringLiteral("photos"), QStringLiteral("music"), QStringLiteral("tv"),
        QStringLiteral("books"), QStringLiteral("preview"), QStringLiteral("finder"), QStringLiteral("dock"),
        QStringLiteral("spotlight"), QStringLiteral("siri"), QStringLiteral("icloud"),
        QStringLiteral("clouddocs"), QStringLiteral("crashreporter"), QStringLiteral("controlcenter"),
        QStringLiteral("callhistorydb"), QStringLiteral("mobilesync"),
        // Launchers and interpreters an entry may start; their folders hold everything they ever ran.
        QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("python"),
        QStringLiteral("python3"), QStringLiteral("java"), QStringLiteral("wine"), QStringLiteral("bash"),
        QStringLiteral("node"), QStringLiteral("perl"), QStringLiteral("ruby"), QStringLiteral("mono"),
        QStringLiteral("steam"), QStringLiteral("electron"), QStringLiteral("xdg-open"),
        QStringLiteral("gtk-launch"), QStringLiteral("kioclient5"), QStringLiteral("kde-open"),
        QStringLiteral("dbus-launch"),
        // Folders of the Linux desktop itself in ~/.local/share, ~/.cache, ~/.local/state and ~/.config.
        QStringLiteral("applications"), QStringLiteral("autostart"), QStringLiteral("icons"),
        QStringLiteral("fonts"), QStringLiteral("mime"), QStringLiteral("trash"), QStringLiteral("keyrings"),
        QStringLiteral("dconf"), QStringLiteral("gvfs"), QStringLiteral("pulse"), QStringLiteral("systemd"),
        QStringLiteral("fontconfig"), QStringLiteral("thumbnails"), QStringLiteral("tracker"),
        QStringLiteral("tracker3"), QStringLiteral("gnome-shell"), QStringLiteral("nautilus"),
        QStringLiteral("evolution"), QStringLiteral("ibus"), QStringLiteral("kwin"), QStringLiteral("plasma"),
        QStringLiteral("xfce4"), QStringLiteral("gtk-3.0"), QStringLiteral("gtk-4.0"),
        QStringLiteral("menus"), QStringLiteral("tastlin")};
    return names;
}

Checked check(const QString& appPath) {
    if (!appPath.endsWith(QStringLiteral(".app")) && !appPath.endsWith(QStringLiteral(".desktop")))
        return {{}, Refusal{Refusal::Kind::notAnApp, appPath}};
    const QString name = QFileInfo(appPath).fileName();
    const auto refused = [&](Refusal::Kind kind) {
        return Checked{{}, Refusal{kind, kind == Refusal::Kind::notAnApp ? appPath : name}};
    };
    // "/home/u/../../usr/…" and a link into a system folder are the system's as much as the plain path;
    // so is an entry in a system applications folder or Snap's.
    const QString cleaned = QDir::cleanPath(QFileInfo(appPath).absoluteFilePath());
    const QString real = canonical(appPath);
    if (hasSystemPrefix(appPath) || hasSystemPrefix(cleaned) || hasSystemPrefix(real))
        return refused(Refusal::Kind::systemApp);
    const std::optional<DesktopKeyFile> entry = openEntry(appPath);
    QString id = entry ? desktopIdOf(appPath) : QString();
    if (id.endsWith(QStringLiteral(".desktop"))) id.chop(8);
    // Without an identifier every entry beginning with "." or "-" would match.
    if (id.isEmpty()) return refused(Refusal::Kind::noBundleID);
    const QString exec = execOf(*entry);
    // Unescaping keeps every control character of the raw value and makes new ones of "\n", "\t", "\r".
    if (hasControlCharacters(exec)) return refused(Refusal::Kind::notAnApp);
    const QString own = AppIdentity::identifier();
    if (id == own || id == own + QStringLiteral(".desktop") || startsOurselves(exec))
        return refused(Refusal::Kind::ourselves);
    for (const QString& folder : systemApplications())
        if (AppPaths::isInside(real, folder)) return refused(Refusal::Kind::systemApp);
    // Only an entry that really lies, as a file of its own, in the user's applications folder has a
    // desktop id of the user's.
    const QString applications = userApplications();
    const QString located = resolvedFolderOf(appPath);
    struct stat info;
    if (applications.isEmpty() || located != real || !AppPaths::isInside(real, applications) ||
        real == applications || !lstatOf(real, info) || !S_ISREG(info.st_mode))
        return refused(Refusal::Kind::noBundleID);
    id = desktopIdBelow(real, applications);
    id.chop(8);
    // A user's copy of a system entry (usually to change its flags), and what Flatpak or Snap installed,
    // are the package manager's to remove.
    if (runsPackageManager(*entry, exec)) return refused(Refusal::Kind::systemApp);
    for (const QString& folder : systemApplications())
        if (holdsDesktopId(folder, id)) return refused(Refusal::Kind::systemApp);
    return {id, std::nullopt};
}

bool matches(const QString& entry, const QString& bundleID) {
    if (bundleID.isEmpty() || !entry.startsWith(bundleID)) return false;
    if (entry.size() == bundleID.size()) return true;
    const QChar next = entry.at(bundleID.size());
    return next == QLatin1Char('.') || next == QLatin1Char('-');
}

QList<Item> related(const QString& appPath, const QString& bundleID) {
    const Surroundings places = surroundings();
    QString entryPath = resolvedFolderOf(appPath);
    if (entryPath.isEmpty()) entryPath = QDir::cleanPath(QFileInfo(appPath).absoluteFilePath());
    QList<Item> items{itemAt(entryPath, programLabel)};
    const Inventory installed = inventory();
    // Without every installed entry nothing can be proven to be the application's own.
    if (!installed.complete) return items;
    QString entryFile = canonical(entryPath);
    if (entryFile.isEmpty()) entryFile = entryPath;
    // The bundle's own paths are taken from the start: an entry in ~/.local/share/applications would
    // otherwise be listed twice and its second move would fail.
    QSet<QString> taken{entryPath};
    const auto take = [&](const QString& path, const QString& label) {
        if (taken.contains(path) || !admissible(path, places) ||
            usedByOthers(path, entryFile, installed, bundleID))
            return;
        // Nothing another entry starts, and no folder under version control: that is the user's work.
        bool vcs = false;
        struct stat info;
        if (lstatOf(path, info) && S_ISDIR(info.st_mode))
            vcs = !everyEntry(path, [](const QString& p, const struct stat&) {
                return !isVersionControl(QFileInfo(p).fileName());
            });
        if (vcs) return;
        taken.insert(path);
        items.append(itemAt(path, label));
    };

    const std::optional<DesktopKeyFile> entry = openEntry(entryPath);
    const QString entryName =
        entry ? entry->string(QStringLiteral("Desktop Entry"), QStringLiteral("Name")) : QString();
    const QString program = entry ? userProgram(execOf(*entry), entryFile, places, installed) : QString();
    if (!program.isEmpty()) {
        const QString folder = programFolder(program, entryFile, places, installed);
        take(folder.isEmpty() ? program : folder, programLabel);
    }

    // A reverse-domain identifier ("org.example.App") is the application's own, and so is what begins
    // with it, unless another installed id claims it as well. A shorter one is a name like any other:
    // exact names only, and only beside the user's own program, as in the name pass.
    const bool reverseDomain = isReverseDomain(bundleID);
    const auto ours = [&](const QString& name) {
        return !claimedByOther(name, bundleID, entryFile, installed);
    };
    if (reverseDomain) {
        for (const Folder& folder : identifierFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& name : FolderWalk::names(path))
                if (matches(name, bundleID) && ours(name)) take(path + QLatin1Char('/') + name, folder.label);
        }
    } else if (!program.isEmpty() && searchableName(bundleID) &&
               !nameOfOther(bundleID, bundleID, entryFile, installed)) {
        for (const Folder& folder : identifierFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& name : FolderWalk::names(path))
                if (matchesName(name, bundleID) && ours(name))
                    take(path + QLatin1Char('/') + name, folder.label + byNameSuffix);
        }
    }
    if (reverseDomain || searchableName(bundleID))
        findIcons(bundleID, [&](const QString& path) {
            if (ours(QFileInfo(path).fileName()))
                take(path, reverseDomain ? iconLabel : iconLabel + byNameSuffix);
        });

    // The name pass looks for the name of the user's own program only, and only when that name is the
    // application's and no other installed entry goes by it: a program of the system, one started through
    // a launcher, or one called "start" shares its name with everything else.
    const QString name = QFileInfo(program).completeBaseName();
    if (!program.isEmpty() && searchableName(name) && namesTheApplication(name, bundleID, entryName) &&
        !nameOfOther(name, bundleID, entryFile, installed)) {
        for (const Folder& folder : nameFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& found : FolderWalk::names(path))
                if (matchesName(found, name) && ours(found))
                    take(path + QLatin1Char('/') + found, folder.label + byNameSuffix);
        }
    }
    return items;
}

Item itemAt(const QString& path, const QString& kind) {
    Item item{path, kind, size(path)};
    struct stat info;
    if (!hasNul(path) && lstatOf(path, info)) {
        item.device = std::uint64_t(info.st_dev);
        item.inode = std::uint64_t(info.st_ino);
        item.folder = S_ISDIR(info.st_mode);
    }
    return item;
}

std::int64_t size(const QString& path) {
    return FolderWalk::size(path, sizeDepthLimit, sizeEntryLimit);
}

QStringList moveToTrash(const QList<Item>& items, const QString& bundleID) {
    // Only the application's own processes are asked to quit: those whose executable is the listed program
    // (or lies in the listed program folder). A window's class or program name proves nothing: another
    // program of the same name may be running from elsewhere.
    QStringList programs;
    for (qsizetype i = 1; i < items.size(); ++i)
        if (items.at(i).kind == programLabel) programs << items.at(i).path;
    if (!bundleID.isEmpty() && !programs.isEmpty()) {
        const std::shared_ptr<ProcessTable> table = Processes::table();
        for (const ProcessTable::Application& app : table->applications()) {
            const bool own = std::any_of(programs.begin(), programs.end(), [&](const QString& program) {
                return !app.executable.isEmpty() && AppPaths::isInside(app.executable, program);
            });
            if (!own) continue;
            RunningProcess process;
            process.pid = app.pid;
            process.name = app.name;
            if (Processes::isProtected(process)) continue;
            // A polite request each, not awaited: the windows are asked to close, else the process ends.
            if (app.windows.isEmpty() || !table->closeWindows(app.windows)) table->signal(app.pid, SIGTERM);
        }
    }
    QStringList failed;
    for (const Item& item : items) {
        if (item.inode == 0) {
            Log::write(notListedText + item.path);
            failed.append(item.path);
            continue;
        }
        const Trash::Outcome outcome = Trash::moveToTrash(item.path, {item.device, item.inode});
        if (!outcome.ok()) {
            Log::write(QStringLiteral("uninstall: ") + outcome.error);
            failed.append(item.path);
        }
    }
    return failed;
}

} // namespace AppUninstaller
