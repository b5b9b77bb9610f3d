#pragma once

#include "App/Diagnostics/SelfCheck.h"
#include "Core/System/Caffeine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

// Check groups 23 … 49: the system-shortcut lookup, the clipboard history's trimming and entry format,
// the keyring status rule, the protected processes, the snippets, the screenshot entries, the keep-awake
// parser, the command table, the global hot keys, the recent documents, the uninstaller and the file
// operations with undo.
namespace SelfCheckServices {

// The rules under check: standard() gives the program's own.
struct Seams {
    std::function<bool(int status)> mayCreateKey;
    std::function<Caffeine::Intent(const QString&)> parseKeepAwake;
    std::function<const QSet<QString>&()> protectedProcesses;

    static Seams standard();
};

QList<SelfCheck::Group> groups(Seams seams = Seams::standard());

// A keep-awake intent as the messages write it: minutes(30), invalid("abc"), toggle, endlessSystem.
QString intentText(const Caffeine::Intent& intent);

} // namespace SelfCheckServices
