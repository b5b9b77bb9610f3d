/*
 * Prints a dry run of an uninstall. AppUninstaller::check decides first, and its refusal ends the
 * run; otherwise its identifier goes to related, whose items are listed with their sizes and added
 * up. moveToTrash is not called here.
 */
#include "App/Modes/WouldRemoveMode.h"

#include "Core/ByteCount.h"
#include "Core/System/AppUninstaller.h"
#include "Platform/Console.h"

namespace {

// The texts of the listing, in one place.
const QString refused = QStringLiteral("Wird nicht deinstalliert: ");
const QString identifier = QStringLiteral("Programmkennung: ");
const QString heading = QStringLiteral("Wuerde in den PAPIERKORB wandern (%1 Objekte):\n");
const QString total = QStringLiteral("\nZusammen %1. Es wurde NICHTS geloescht.");

} // namespace

namespace WouldRemoveMode {

int run(const QString& appPath) {
    const AppUninstaller::Checked checked = AppUninstaller::check(appPath);
    if (!checked.ok()) {
        Console::print(refused + Console::escaped(checked.refusal->description()));
        return 1;
    }
    Console::print(identifier + Console::escaped(checked.bundleID));
    // related does not repeat the refusals of check, so it is reached only after checked.ok().
    const QList<AppUninstaller::Item> items = AppUninstaller::related(appPath, checked.bundleID);
    Console::print(heading.arg(items.size()));
    std::int64_t sum = 0;
    for (const AppUninstaller::Item& item : items) {
        QString line = QStringLiteral("  [") + item.kind + QStringLiteral("] ") + Console::escaped(item.path);
        // An item of 0 bytes, which is also what size returns for an unreadable path, is listed
        // without a size.
        if (item.bytes >= 1) line += QStringLiteral("  (") + ByteCount::file(item.bytes) + QLatin1Char(')');
        Console::print(line);
        sum += item.bytes;
    }
    Console::print(total.arg(sum >= 1 ? ByteCount::file(sum) : QString()));
    return 0;
}

} // namespace WouldRemoveMode
