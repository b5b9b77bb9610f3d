/*
 * Finds what belongs to an application and moves it to the trash. check comes first: it refuses
 * system paths, files that are no application entry and the program itself, or yields the
 * identifier the other calls take. related then gathers the entry, a program the user owns, and
 * folder entries that match by identifier or, more loosely, by program name. moveToTrash asks the
 * running application to close and moves the items one by one. The caller carries the identifier
 * and the list from one call to the next.
 */
#include "Core/AppUninstaller.h"

#include "Core/Processes.h"
#include "Platform/AppIdentity.h"
#include "Platform/AppPaths.h"
#include "Platform/DesktopEntries.h"
#include "Platform/DesktopKeyFile.h"
#include "Platform/Log.h"
#include "Platform/ProcessTable.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppUninstaller {
namespace {

// The texts of the uninstaller; the folder labels stand with their folders below.
const QString programLabel = QStringLiteral("Programm");
const QString byNameSuffix = QStringLiteral(" · über den Namen erkannt");
const QString notAnAppText = QStringLiteral(" ist kein Programm.");
const QString systemAppText = QStringLiteral(" gehört zum System und wird nicht angefasst.");
const QString noBundleIDText =
    QStringLiteral(" hat keine Programmkennung — ohne die lassen sich die zugehörigen "
                   "Dateien nicht sicher zuordnen.");
const QString ourselvesText = QStringLiteral("Tastlin kann sich nicht selbst deinstallieren.");

QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}

struct Folder {
    QString path;
    QString label;
};

// Folders searched for the identifier. entriesOf reads a single level, so autostart and
// applications are listed on their own although they lie inside folders already named here.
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

// Folders where a bare program name may match. Containers, autostart and application entries are
// left to the identifier pass.
QList<Folder> nameFolders() {
    return {
        {AppPaths::dataHome(), QStringLiteral("Daten")},
        {AppPaths::cacheHome(), QStringLiteral("Zwischenspeicher")},
        {AppPaths::stateHome(), QStringLiteral("Zustand")},
        {AppPaths::configHome(), QStringLiteral("Einstellungen")},
    };
}

// Bounds the work of size: after this many visited entries the sum stops growing, so for a larger
// tree it covers only a part.
constexpr std::int64_t sizeEntryLimit = 20'001;

// A plain text comparison. The prefixes end in "/", so "/usr/bin/x" matches and "/usrdata/x" does
// not.
bool hasSystemPrefix(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QString& prefix : systemPrefixes())
        if (path.startsWith(prefix)) return true;
    return false;
}

// The entry's file when it is an application entry; none for anything else.
std::optional<DesktopKeyFile> openEntry(const QString& path) {
    // isFile follows links, so a link to an entry file passes here; check looks at where it leads.
    if (!path.endsWith(QStringLiteral(".desktop")) || !QFileInfo(path).isFile()) return std::nullopt;
    std::optional<DesktopKeyFile> file = DesktopKeyFile::read(path);
    const QString group = QStringLiteral("Desktop Entry");
    if (!file || !file->hasGroup(group) ||
        file->string(group, QStringLiteral("Type")) != QStringLiteral("Application"))
        return std::nullopt;
    return file;
}

// The desktop id: the path below an applications folder with "/" as "-", else the file name.
QString desktopIdOf(const QString& path) {
    // Below an applications folder, "kde/foo.desktop" gives "kde-foo.desktop"; the + 1 drops the
    // slash after the root. The suffix stays on, and check cuts it off.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& folder : DesktopEntries::applicationFolders()) {
        const QString root = QDir::cleanPath(folder);
        if (AppPaths::isInside(clean, root) && clean != root)
            return clean.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return QFileInfo(clean).fileName();
}

// The program an Exec line starts, as a path: the first word, found through PATH when it is a bare name.
QString programPath(const QString& exec) {
    const std::optional<QList<DesktopEntries::ExecToken>> tokens = DesktopEntries::splitExec(exec);
    if (!tokens || tokens->isEmpty()) return {};
    const QString program = tokens->front().text;
    // A relative path is resolved against the current folder. A bare name that is not found gives
    // an empty string, which bundledProgram treats as no program.
    if (program.contains(QLatin1Char('/'))) return QDir::cleanPath(QFileInfo(program).absoluteFilePath());
    return QStandardPaths::findExecutable(program);
}

// The program as part of the application: only the user's own, inside the home folder and outside
// anything a package manager keeps. Its folder counts instead when the folder is the program's own
// (named like the program or the application, e.g. ~/Programme/Firefox/firefox).
QString bundledProgram(const QString& exec, const QString& appName) {
    const QString program = programPath(exec);
    const QString home = AppPaths::home();
    if (program.isEmpty() || !AppPaths::isInside(program, home) || program == home ||
        hasSystemPrefix(program))
        return {};
    struct stat info;
    // lstat looks at a link itself, so the link's own owner counts and not that of its target. A
    // missing program, or one of another user, is left out.
    if (::lstat(QFile::encodeName(program).constData(), &info) != 0 || info.st_uid != ::getuid()) return {};
    const QFileInfo file(program);
    const QString folder = file.path();
    const QString folderName = QFileInfo(folder).fileName();
    // completeBaseName drops the last suffix only: for ~/Tools/editor/editor.sh both names are
    // "editor" and the folder counts as the program's own. For ~/Tools/run.sh only the file is
    // taken, unless the application is called Tools.
    const bool ownFolder = folderName.compare(file.completeBaseName(), Qt::CaseInsensitive) == 0 ||
                           (!appName.isEmpty() && folderName.compare(appName, Qt::CaseInsensitive) == 0);
    // Folders that hold more than one program's things never count as a program's own, whatever their name.
    const QStringList shared = {home,
                                home + QStringLiteral("/.local"),
                                home + QStringLiteral("/.local/bin"),
                                home + QStringLiteral("/bin"),
                                home + QStringLiteral("/Applications"),
                                AppPaths::dataHome(),
                                AppPaths::configHome(),
                                AppPaths::cacheHome(),
                                AppPaths::stateHome(),
                                AppPaths::documentsFolder(),
                                AppPaths::desktopFolder(),
                                AppPaths::downloadsFolder(),
                                AppPaths::picturesFolder()};
    // The slash is added because the system prefixes end in one; without it a folder that is
    // itself such a root would not match.
    if (ownFolder && !shared.contains(folder) && AppPaths::isInside(folder, home) &&
        !hasSystemPrefix(folder + '/'))
        return folder;
    return program;
}

// Names of one folder level, hidden ones included, in the order readdir gives them. A folder that
// cannot be opened gives an empty list and so adds no items.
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

// For the name "firefox" the entries "firefox" and "firefox.conf" match; "firefox.tar.gz" does
// not, since only the last suffix is cut, and neither does "Firefox", since case counts.
bool matchesName(const QString& entry, const QString& name) {
    if (entry == name) return true;
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && entry.left(dot) == name;
}

// Adds up sizes below a folder; `visited` counts every entry, across the whole item.
void addTree(const QByteArray& folder, std::int64_t& total, std::int64_t& visited) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        // The count is shared through the whole recursion, so once the limit is reached the levels
        // above stop as well. It is a break and not a return so that the folder is still closed.
        if (visited >= sizeEntryLimit) break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        ++visited;
        const QByteArray path = folder + '/' + name;
        struct stat info;
        // lstat does not follow links: a link adds its own size and is not entered, so a circle of
        // links cannot trap the recursion and nothing outside the tree is counted. An entry that
        // cannot be read adds nothing but has been counted as visited.
        if (::lstat(path.constData(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            addTree(path, total, visited);
        else
            total += info.st_size;
    }
    ::closedir(dir);
}

} // namespace

// The subject is the path as given for notAnApp and the bare file name for systemApp and
// noBundleID. The case ourselves needs none and leaves the switch for the fixed text at the end.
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

// hasSystemPrefix compares these as plain text, so a new prefix must be absolute and end in "/".
QStringList systemPrefixes() {
    return {QStringLiteral("/System/"), QStringLiteral("/usr/"), QStringLiteral("/bin/"),
            QStringLiteral("/sbin/"), QStringLiteral("/Library/Apple/"), QStringLiteral("/etc/"),
            QStringLiteral("/opt/"), QStringLiteral("/var/lib/flatpak/"), QStringLiteral("/snap/"),
            // A user's Flatpak installation is the package manager's as much as the system one.
            AppPaths::dataHome() + QStringLiteral("/flatpak/")};
}

// Names the name pass of related must not act on. It looks up the lower-case form, so an entry
// written here with a capital would never match. The identifier pass does not consult this set.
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

// The tests go from the path's text to the entry's contents, and the first that fails decides the
// refusal. A refusal carries an empty identifier, a success an identifier and no refusal.
Checked check(const QString& appPath) {
    if (!appPath.endsWith(QStringLiteral(".app")) && !appPath.endsWith(QStringLiteral(".desktop")))
        return {{}, Refusal{Refusal::Kind::notAnApp, appPath}};
    const QString name = QFileInfo(appPath).fileName();
    // "/home/u/../../usr/…" and a link into a system folder are the system's as much as the plain path.
    const QString cleaned = QDir::cleanPath(QFileInfo(appPath).absoluteFilePath());
    // This spelling follows links but is empty for a path that does not exist; hasSystemPrefix
    // then answers false and the other two spellings decide.
    const QString canonical = QFileInfo(appPath).canonicalFilePath();
    if (hasSystemPrefix(appPath) || hasSystemPrefix(cleaned) || hasSystemPrefix(canonical))
        return {{}, Refusal{Refusal::Kind::systemApp, name}};
    // Only an entry of type Application gets an identifier; everything else is refused below as
    // noBundleID. "kde-foo.desktop" becomes "kde-foo", the 8 being the length of ".desktop".
    QString id = openEntry(appPath) ? desktopIdOf(appPath) : QString();
    if (id.endsWith(QStringLiteral(".desktop"))) id.chop(8);
    // Without an identifier every entry beginning with "." or "-" would match.
    if (id.isEmpty()) return {{}, Refusal{Refusal::Kind::noBundleID, name}};
    const QString own = AppIdentity::identifier();
    if (id == own || id == own + QStringLiteral(".desktop"))
        return {{}, Refusal{Refusal::Kind::ourselves, {}}};
    return {id, std::nullopt};
}

// With the identifier "org.foo.App", the entries "org.foo.App", "org.foo.App.desktop" and
// "org.foo.App-cache" match. "org.foo.Apple" does not, because the character after the identifier
// must be "." or "-".
bool matches(const QString& entry, const QString& bundleID) {
    if (bundleID.isEmpty() || !entry.startsWith(bundleID)) return false;
    if (entry.size() == bundleID.size()) return true;
    const QChar next = entry.at(bundleID.size());
    return next == QLatin1Char('.') || next == QLatin1Char('-');
}

// Expects the identifier check returned; with an empty one the identifier pass is skipped. The
// entry comes first, then the program, then the finds of both passes, and moveToTrash keeps that
// order.
QList<Item> related(const QString& appPath, const QString& bundleID) {
    const QString entryPath = QDir::cleanPath(QFileInfo(appPath).absoluteFilePath());
    QList<Item> items{{entryPath, programLabel, size(entryPath)}};
    // The bundle's own paths are taken from the start: an entry in ~/.local/share/applications would
    // otherwise be listed twice and its second move would fail.
    QSet<QString> taken{entryPath};

    const std::optional<DesktopKeyFile> entry = openEntry(entryPath);
    const QString exec =
        entry ? entry->string(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")) : QString();
    const QString appName =
        entry ? entry->string(QStringLiteral("Desktop Entry"), QStringLiteral("Name")) : QString();
    // Empty for a program outside the home folder or under a system prefix; then only the entry
    // stands for the application itself.
    const QString program = exec.isEmpty() ? QString() : bundledProgram(exec, appName);
    if (!program.isEmpty() && !taken.contains(program)) {
        taken.insert(program);
        items.append({program, programLabel, size(program)});
    }

    // The first find of a path wins. Since the identifier pass runs first, an item both passes
    // match keeps its plain label and does not get the by-name suffix.
    const auto take = [&](const QString& path, const QString& label) {
        if (taken.contains(path)) return;
        taken.insert(path);
        items.append({path, label, size(path)});
    };
    if (!bundleID.isEmpty()) {
        for (const Folder& folder : identifierFolders())
            for (const QString& name : entriesOf(folder.path))
                if (matches(name, bundleID)) take(folder.path + QLatin1Char('/') + name, folder.label);
    }

    // The name pass looks for the program's name: what its Exec starts, or the path's own name.
    const QString execName = exec.isEmpty() ? QString() : DesktopEntries::programName(exec);
    const QString name = !execName.isEmpty() ? QFileInfo(execName).completeBaseName()
                                             : QFileInfo(entryPath).completeBaseName();
    // A name needs at least four characters: "vlc" is skipped, "gimp" is searched for.
    // Interpreters are stopped by the set, so an Exec that starts python3 does not claim the
    // folders of that name.
    if (name.size() > 3 && !appleOwnedNames().contains(name.toLower())) {
        for (const Folder& folder : nameFolders())
            for (const QString& found : entriesOf(folder.path))
                if (matchesName(found, name))
                    take(folder.path + QLatin1Char('/') + found, folder.label + byNameSuffix);
    }
    return items;
}

// Sums file lengths, not occupied disk blocks, and leaves out the folders' own sizes. An empty or
// unreadable path gives 0, a link its own length.
std::int64_t size(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    if (path.isEmpty() || ::lstat(encoded.constData(), &info) != 0) return 0;
    if (!S_ISDIR(info.st_mode)) return info.st_size;
    std::int64_t total = 0;
    // Starts anew for each item, so a huge first item does not use up the limit of the next.
    std::int64_t visited = 0;
    addTree(encoded, total, visited);
    return total;
}

// Returns the paths that could not be moved; an empty list means that all were. An empty
// identifier skips the closing of processes and only moves the items.
QStringList moveToTrash(const QList<Item>& items, const QString& bundleID) {
    if (!bundleID.isEmpty()) {
        const std::shared_ptr<ProcessTable> table = Processes::table();
        const QString desktopId = bundleID + QStringLiteral(".desktop");
        for (const ProcessTable::Application& app : table->applications()) {
            // The table's id is compared with and without the suffix, so either form finds the
            // application.
            if (app.desktopID != desktopId && app.desktopID != bundleID) continue;
            RunningProcess process;
            process.pid = app.pid;
            process.name = app.name;
            // A protected process gets neither the close request nor the signal. The check sees
            // just the pid and the name set above.
            if (Processes::isProtected(process)) continue;
            // A polite request each, not awaited: the windows are asked to close, else the process ends.
            if (app.windows.isEmpty() || !table->closeWindows(app.windows)) table->signal(app.pid, SIGTERM);
        }
    }
    QStringList failed;
    for (const Item& item : items) {
        const Trash::Outcome outcome = Trash::moveToTrash(item.path);
        // A failure does not end the loop: it is logged, its path is collected, and the remaining
        // items are still tried.
        if (!outcome.ok()) {
            Log::write(QStringLiteral("uninstall: ") + outcome.error);
            failed.append(item.path);
        }
    }
    return failed;
}

} // namespace AppUninstaller
