#include "App/Modes/PickMode.h"

#include "Core/Search/Frecency.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"

#include <QLocale>

namespace {

// The texts of the choice report, in one place.
const QString remembered = QStringLiteral("Gemerkt: \"%1\" → %2");
const QString boostLine = QStringLiteral("Bonus bei \"%1\": %2 → %3");

QString oneDecimal(double value) {
    return QLocale::c().toString(value, 'f', 1);
}

} // namespace

namespace PickMode {

int run(const QString& query, const QString& id, std::shared_ptr<Clock> clock) {
    const std::shared_ptr<Frecency> store = Frecency::named(QStringLiteral("frecency.json"), clock);
    const double before = store->boosts(query).value(id, 0.0);
    store->record(id, query);
    const double after = store->boosts(query).value(id, 0.0);
    Console::print(remembered.arg(query, id));
    Console::print(boostLine.arg(query, oneDecimal(before), oneDecimal(after)));
    // The store writes on its own queue; the choice must be on disk before the process ends.
    store->sync();
    return 0;
}

} // namespace PickMode
