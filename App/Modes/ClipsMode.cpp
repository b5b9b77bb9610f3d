/*
 * Reports on the stored clipboard entries: their count with the dates of the newest and oldest, or
 * a text that explains an empty result. Reading comes first, and only when it yields nothing does
 * it matter whether the process runs as the app, which alone turns an empty result into exit
 * status 1.
 */
#include "App/Modes/ClipsMode.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Platform/Storage/AppIdentity.h"

#include <QDateTime>

namespace {

// The texts of the clipboard report, in one place.
const QString readable = QStringLiteral("Zwischenablage: %1 Eintraege lesbar.");
const QString newest = QStringLiteral("  neuester:  ");
const QString oldest = QStringLiteral("  aeltester: ");
const QStringList noneReadable{
    QStringLiteral("Zwischenablage: KEIN Eintrag lesbar."),
    QStringLiteral("Entweder wurde noch nichts kopiert, seit die App laeuft, oder der"),
    QStringLiteral("Schluessel im Schluesselbund passt nicht mehr zur Datei."),
};
const QStringList outsideInstallation{
    QStringLiteral("Kommandozeilen-Lauf: die echte Ablage wird ABSICHTLICH nicht gelesen."),
    QStringLiteral("Dieses Binary laeuft nicht aus der Installation; ihm den Schluessel im Schluesselbund"),
    QStringLiteral("zu geben hiesse, jedem Testbau die echte Ablage zu oeffnen."),
    QStringLiteral("Fuer die echten Zahlen: das installierte tastlin fragen."),
};

// Shifts the value to the Unix epoch and drops fractions of a millisecond; the printed form has no
// year.
QString dayAndTime(double secondsSince2001) {
    const auto ms = static_cast<qint64>((secondsSince2001 + Clock::referenceDate2001) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("dd.MM. HH:mm"));
}

} // namespace

namespace ClipsMode {

int run() {
    // A read without a value and an empty history both end up as an empty list, which is why the
    // text for the app names two causes.
    const QList<ClipEntry> entries =
        SecureStore::read<ClipEntry>(ClipboardHistory::fileName).value_or(QList<ClipEntry>());
    if (!entries.isEmpty()) {
        Console::print(readable.arg(entries.size()));
        // Takes the stored order to be newest first; a single entry fills both lines.
        Console::print(newest + dayAndTime(entries.first().date));
        Console::print(oldest + dayAndTime(entries.last().date));
        return 0;
    }
    if (AppIdentity::runningAsApp()) {
        for (const QString& line : noneReadable)
            Console::print(line);
        return 1;
    }
    for (const QString& line : outsideInstallation)
        Console::print(line);
    return 0;
}

} // namespace ClipsMode
