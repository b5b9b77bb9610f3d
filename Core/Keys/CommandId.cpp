/*
 * Translates command enumerators to their string ids and back through one compile-time table. The
 * row order doubles as the index: one direction reads the row at the enumerator's value, the other
 * scans the rows for the text. Static assertions tie the table to the enumeration, so a mismatch
 * stops the build.
 */
#include "Core/Keys/CommandId.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

struct Name {
    CommandId id;
    std::string_view name;
};

// The string ids as stored in the user's settings ("cmdShortcut." + id); never rename one.
constexpr std::array names{
    Name{CommandId::open, "open"},
    Name{CommandId::openWithDefault, "openWithDefault"},
    Name{CommandId::reveal, "reveal"},
    Name{CommandId::preview, "preview"},
    Name{CommandId::copyPath, "copyPath"},
    Name{CommandId::terminal, "terminal"},
    Name{CommandId::uninstall, "uninstall"},
    Name{CommandId::tray, "tray"},
    Name{CommandId::move, "move"},
    Name{CommandId::copyTo, "copyTo"},
    Name{CommandId::undo, "undo"},
    Name{CommandId::clipPin, "clipPin"},
    Name{CommandId::clipNote, "clipNote"},
    Name{CommandId::clipShowImage, "clipShowImage"},
    Name{CommandId::procQuit, "procQuit"},
    Name{CommandId::procForceQuit, "procForceQuit"},
    Name{CommandId::screenshot, "screenshot"},
    Name{CommandId::actionMenu, "actionMenu"},
    Name{CommandId::settings, "settings"},
};

// Row i names enumerator i, and every enumerator has its row, so a lookup by index is exact.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (static_cast<std::size_t>(names[i].id) != i) return false;
    return true;
}
static_assert(inEnumOrder(), "the names must follow the enumeration's order");
// Relies on settings being the last enumerator: its value 18 plus one must equal the 19 rows. A
// command added after it must take its place here.
static_assert(names.size() == static_cast<std::size_t>(CommandId::settings) + 1,
              "every command needs its string id");

} // namespace

QString commandIdName(CommandId id) {
    // The value is used directly as an index, so the id must be a declared enumerator.
    const std::string_view name = names[static_cast<std::size_t>(id)].name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The match is case-sensitive, and an empty text finds nothing.
std::optional<CommandId> commandIdFromName(const QString& name) {
    for (const Name& candidate : names)
        if (name == QLatin1String(candidate.name.data(), static_cast<qsizetype>(candidate.name.size())))
            return candidate.id;
    return std::nullopt;
}
