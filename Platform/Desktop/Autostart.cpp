/*
 * Writes and removes the desktop entry that starts the program at login. enable() and disable()
 * both look at what lies at entryPath() first and let isOurs() decide whether they may touch it;
 * only then does enable() write entryText(), whose Exec value comes from execArgument(). Failures
 * come back as one of the texts below, filled in with the path.
 */
#include "Platform/Desktop/Autostart.h"

#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The reasons, in one place. %1 is the entry's path, %2 the system's error text where there is one.
const QString folderFailedText = QStringLiteral("Der Ordner %1 ließ sich nicht anlegen.");
const QString writeFailedText = QStringLiteral("%1 ließ sich nicht schreiben: %2");
const QString removeFailedText = QStringLiteral("%1 ließ sich nicht entfernen: %2");
const QString foreignEntryText =
    QStringLiteral("%1 stammt nicht von Tastlin und bleibt deshalb, wie sie ist. Bitte von Hand ändern.");
const QString unreadableText = QStringLiteral("%1 ist keine lesbare Datei und bleibt deshalb, wie sie ist.");

constexpr qint64 largestEntry = 64 * 1024;

} // namespace

// entryText() writes this line and isOurs() looks for exactly it, so with a changed marker the
// entries written before would count as foreign.
const char* const XdgAutostart::marker = "X-Tastlin-Autostart=true";

XdgAutostart::XdgAutostart(QString folder, QString program)
    : folder_(std::move(folder)), program_(std::move(program)) {}

QString XdgAutostart::defaultFolder() {
    return AppPaths::configHome() + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const {
    return folder_ + QLatin1Char('/') + QLatin1String(AppIdentity::bundleIdentifier) +
           QStringLiteral(".desktop");
}

QString XdgAutostart::execArgument(const QString& program) {
    // Exec rules: an argument with a reserved character is quoted, and inside the quotes ", `, $ and the
    // backslash take a backslash; a literal % is doubled. The whole line is then a string value, whose own
    // escape doubles every backslash once more.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Settled for the whole path before any character is copied, since the quotes enclose the
    // complete argument.
    bool needsQuotes = false;
    for (const QChar c : program)
        if (reserved.contains(c)) needsQuotes = true;
    QString argument;
    for (const QChar c : program) {
        if (c == QLatin1Char('%')) {
            argument += QStringLiteral("%%");
            continue;
        }
        if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                            c == QLatin1Char('\\')))
            argument += QLatin1Char('\\');
        argument += c;
    }
    if (needsQuotes) argument = QLatin1Char('"') + argument + QLatin1Char('"');
    // The second layer, for the string value. With the quoting before it, /opt/a $b first becomes
    // "/opt/a \$b" and then "/opt/a \\$b". Backslashes go first, or those added for line feed and
    // tab below would be doubled as well.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return argument;
}

QByteArray XdgAutostart::entryText(const QString& program) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Tastlin\n"
                                  "Comment=Startet Tastlin beim Anmelden\n");
    text += QStringLiteral("Exec=") + execArgument(program) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + QLatin1String(AppIdentity::bundleIdentifier) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    text += QLatin1String(marker) + QLatin1Char('\n');
    return text.toUtf8();
}

// Three answers: true with the marker line, false for a readable file without it, nothing when the
// path is no regular file, is larger than largestEntry or does not open. Both callers refuse on
// the last two.
std::optional<bool> XdgAutostart::isOurs() const {
    const QFileInfo info(entryPath());
    if (!info.isFile() || info.size() > largestEntry) return std::nullopt;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Trimming lets the marker match in a file with CR LF line ends too.
    for (const QByteArray& line : lines)
        if (line.trimmed() == marker) return true;
    return false;
}

std::optional<QString> XdgAutostart::enable() {
    const QString path = entryPath();
    // exists() follows links and is false for a dangling one, so the link itself is asked about
    // too. isOurs() then finds no file behind it, and the call refuses.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        const std::optional<bool> ours = isOurs();
        if (!ours) return unreadableText.arg(path);
        if (!*ours) return foreignEntryText.arg(path);
    }
    if (!QDir().mkpath(folder_) || !QFileInfo(folder_).isDir()) return folderFailedText.arg(folder_);
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed
    // write leaves an earlier entry as it was. An entry of our own is rewritten each time and so
    // picks up a changed program path.
    QSaveFile file(path);
    // Both values go in through one arg() call, so a "%2" within the path is not taken for a
    // placeholder.
    if (!file.open(QIODevice::WriteOnly)) return writeFailedText.arg(path, file.errorString());
    file.write(entryText(program_));
    // Also reports an error of the write() before it, whose result is therefore not checked there.
    if (!file.commit()) return writeFailedText.arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostart::disable() {
    const QString path = entryPath();
    const QFileInfo info(path);
    // Nothing there already is what the caller wants, so it counts as success.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    const std::optional<bool> ours = isOurs();
    if (!ours) return unreadableText.arg(path);
    if (!*ours) return foreignEntryText.arg(path);
    QFile file(path);
    if (!file.remove()) return removeFailedText.arg(path, file.errorString());
    return std::nullopt;
}

std::shared_ptr<Autostart> Autostart::system() {
    // Links are resolved, so the entry names the executable itself and not a link to it.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return std::make_shared<XdgAutostart>(XdgAutostart::defaultFolder(), program);
}
