#include "Core/Services/AppUninstaller.h"

#include "Core/Services/Processes.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Log.h"
#include "Platform/Desktop/ProcessTable.h"
#include "Platform/Storage/RegularFile.h"
#include "Platform/Desktop/Trash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    "systemd-run|appimage-run|x-terminal-emulator|xterm|konsole|gnome-terminal)[0-9.]*$"));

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

// Whether the word after the program names something it starts or opens: then the program is a launcher.
bool startsSomethingElse(const QList<DesktopEntries::ExecToken>& tokens) {
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QString& word = tokens.at(i).text;
        if (word.isEmpty() || word.startsWith(QLatin1Char('-')) ||
            (word.size() == 2 && word.startsWith(QLatin1Char('%'))))
            continue;
        if (word.contains(QLatin1Char('/')) ? QDir::isAbsolutePath(word) && FileTransfer::exists(word)
                                            : !QStandardPaths::findExecutable(word).isEmpty())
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

// The program the entry starts, when it is the user's own: started directly, a regular executable file
// owned by the user, inside the home folder, named through no link. Its canonical path, else empty.
QString userProgram(const QString& exec, const Surroundings& s) {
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
    return path;
}

QStringList entriesOf(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral("..")) names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Whether the folder holds desktop entries, or a program another of the user's entries starts.
bool holdsOthers(const QString& folder, const QString& entryPath, const Surroundings& s) {
    for (const QString& name : entriesOf(folder))
        if (name.endsWith(QStringLiteral(".desktop"))) return true;
    const QString applications = userApplications();
    if (applications.isEmpty()) return false;
    QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    for (int seen = 0; it.hasNext() && seen < 10'000; ++seen) {
        const QString other = it.next();
        if (other == entryPath) continue;
        const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(other);
        const std::optional<QList<DesktopEntries::ExecToken>> tokens =
            file ? execTokens(execOf(*file)) : std::nullopt;
        if (!tokens) continue;
        QString path = programPathOf(tokens->front().text);
        const QString written = AppPaths::home();
        if (written != s.home && AppPaths::isInside(path, written)) path = s.home + path.mid(written.size());
        const QString resolved = canonical(path);
        if (AppPaths::isInside(QDir::cleanPath(path), folder) || AppPaths::isInside(resolved, folder))
            return true;
    }
    return false;
}

// The program's own folder, when it has one: named like the program file, the user's, and nobody else's.
QString programFolder(const QString& program, const QString& entryPath, const Surroundings& s) {
    const QFileInfo file(program);
    const QString folder = file.path();
    const QString name = file.completeBaseName();
    struct stat info;
    if (name.isEmpty() || QFileInfo(folder).fileName().compare(name, Qt::CaseInsensitive) != 0 ||
        !admissible(folder, s) || !lstatOf(folder, info) || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || holdsOthers(folder, entryPath, s))
        return {};
    return folder;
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

// Icon files named exactly by the desktop id in the user's icon themes (theme/size/context/name) and
// pixmaps; links are listed as themselves and never entered.
void findIcons(const QString& id, const std::function<void(const QString&)>& found) {
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("svg"),
                                           QStringLiteral("svgz"), QStringLiteral("xpm")};
    std::int64_t visited = 0;
    std::function<void(const QString&, int)> walk = [&](const QString& folder, int depth) {
        for (const QString& name : entriesOf(folder)) {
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
    if (!icons.isEmpty()) walk(icons, 3);
    const QString pixmaps = canonical(AppPaths::dataHome() + QStringLiteral("/pixmaps"));
    if (!pixmaps.isEmpty()) walk(pixmaps, 0);
}

// Adds up sizes below an open folder (the descriptor is taken over); `visited` counts every entry,
// across the whole item. Links are counted as themselves and never entered.
void addTree(int folder, int depth, std::int64_t& total, std::int64_t& visited) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (visited >= sizeEntryLimit) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ++visited;
        struct stat info;
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            total += info.st_size;
        } else if (depth < sizeDepthLimit) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) addTree(child, depth + 1, total, visited);
        }
    }
    ::closedir(dir);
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
    // The bundle's own paths are taken from the start: an entry in ~/.local/share/applications would
    // otherwise be listed twice and its second move would fail.
    QSet<QString> taken{entryPath};
    const auto take = [&](const QString& path, const QString& label) {
        if (taken.contains(path) || !admissible(path, places)) return;
        taken.insert(path);
        items.append(itemAt(path, label));
    };

    const std::optional<DesktopKeyFile> entry = openEntry(entryPath);
    const QString program = entry ? userProgram(execOf(*entry), places) : QString();
    if (!program.isEmpty()) {
        const QString folder = programFolder(program, entryPath, places);
        take(folder.isEmpty() ? program : folder, programLabel);
    }

    // A reverse-domain identifier ("org.example.App") is the application's own, and so is what begins
    // with it. A shorter one is a name like any other: exact names only, and only for the user's own
    // program, as in the name pass.
    const bool reverseDomain = bundleID.count(QLatin1Char('.')) >= 2;
    if (reverseDomain) {
        for (const Folder& folder : identifierFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& name : entriesOf(path))
                if (matches(name, bundleID)) take(path + QLatin1Char('/') + name, folder.label);
        }
    } else if (!program.isEmpty() && searchableName(bundleID)) {
        for (const Folder& folder : identifierFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& name : entriesOf(path))
                if (matchesName(name, bundleID))
                    take(path + QLatin1Char('/') + name, folder.label + byNameSuffix);
        }
    }
    if (reverseDomain || searchableName(bundleID))
        findIcons(bundleID, [&](const QString& path) {
            take(path, reverseDomain ? iconLabel : iconLabel + byNameSuffix);
        });

    // The name pass looks for the name of the user's own program only: a program of the system, or one
    // started through a launcher, shares its name with everything else it runs.
    const QString name = QFileInfo(program).completeBaseName();
    if (!program.isEmpty() && searchableName(name)) {
        for (const Folder& folder : nameFolders()) {
            const QString path = canonical(folder.path);
            for (const QString& found : entriesOf(path))
                if (matchesName(found, name))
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
    }
    return item;
}

std::int64_t size(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    if (path.isEmpty() || encoded.contains('\0') || ::lstat(encoded.constData(), &info) != 0) return 0;
    if (!S_ISDIR(info.st_mode)) return info.st_size;
    const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return 0;
    std::int64_t total = 0;
    std::int64_t visited = 0;
    addTree(folder, 0, total, visited);
    return total;
}

QStringList moveToTrash(const QList<Item>& items, const QString& bundleID) {
    if (!bundleID.isEmpty()) {
        const std::shared_ptr<ProcessTable> table = Processes::table();
        const QString desktopId = bundleID + QStringLiteral(".desktop");
        for (const ProcessTable::Application& app : table->applications()) {
            if (app.desktopID != desktopId && app.desktopID != bundleID) continue;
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
