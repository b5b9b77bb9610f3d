#pragma once

#include "App/Diagnostics/SelfCheck.h"
#include "Core/Keys/KeyCombo.h"
#include "Core/Search/Frecency.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Check groups 50 … 70: the name-match bands against the usage boost, the frecency store, the menu
// shortcuts and keycaps, the mode prefixes, the update request and version comparison, the command-line
// help, the result symbols and the index completeness rule.
namespace SelfCheckRanking {

// The frecency test store, next to the real one, which the self-test never opens.
inline const QString frecencyStoreName = QStringLiteral("selftest-frecency.json");

struct Seams {
    // Makes a store object on the test file (standard(): the program's own Frecency).
    std::function<std::shared_ptr<Frecency>()> makeStore;

    static Seams standard();
};

QList<SelfCheck::Group> groups(Seams seams = Seams::standard());

// The keycap comparison: when the combination shows a single letter after its modifier names but its key
// types another letter on the current keyboard layout, one failure naming the label.
void keycapMismatch(SelfCheck::Context& context, const KeyCombo& combo, const QString& label);

} // namespace SelfCheckRanking
