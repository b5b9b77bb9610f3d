/*
 * Collects the running desktop's keyboard shortcuts into one map, from a setting's id to an entry
 * with its character, key code and modifier flags. table() asks runningDesktop() which source
 * counts, then gnomeTable() or kdeTable() reads that source and hands each shortcut text to its
 * own parser. Both parsers end in resolve(), which finds the key, and addEntries() writes what
 * they return into the map. A text that cannot be expressed as one key with known modifiers is
 * dropped, and the rest of its setting is kept. The only changeable state kept between calls is
 * the bus name probe.
 */
#include "Platform/Desktop/SystemShortcuts.h"

#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/X11/KeyCodes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QKeySequence>
#include <QStandardPaths>
#include <QVariantList>
#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

namespace {

using SystemShortcuts::Combination;

// macOS answers "no character" with this; keys without one (F5, the arrows) carry it here too.
constexpr std::uint32_t noCharacter = 0xFFFF;

// Keys that type no character, by keysym, with the Qt key that names their position.
std::optional<int> qtKeyOfKeysym(xkb_keysym_t sym) {
    // Both ranges run without gaps, so the distance from F1 carries over: XKB_KEY_F5 lies 4 above
    // XKB_KEY_F1 and becomes Qt::Key_F1 + 4, which is Qt::Key_F5.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) return Qt::Key_F1 + static_cast<int>(sym - XKB_KEY_F1);
    switch (sym) {
    case XKB_KEY_BackSpace:
        return Qt::Key_Backspace;
    case XKB_KEY_Tab:
        return Qt::Key_Tab;
    // Layouts give this keysym for Shift+Tab. It is the same physical key as Tab, and Shift is
    // carried by the modifier bits alone.
    case XKB_KEY_ISO_Left_Tab:
        return Qt::Key_Tab;
    case XKB_KEY_Return:
        return Qt::Key_Return;
    // Qt calls the keypad's key Enter and the main one Return, so the two remain different keys.
    case XKB_KEY_KP_Enter:
        return Qt::Key_Enter;
    case XKB_KEY_Escape:
        return Qt::Key_Escape;
    case XKB_KEY_Delete:
        return Qt::Key_Delete;
    case XKB_KEY_Insert:
        return Qt::Key_Insert;
    case XKB_KEY_Home:
        return Qt::Key_Home;
    case XKB_KEY_End:
        return Qt::Key_End;
    case XKB_KEY_Page_Up:
        return Qt::Key_PageUp;
    case XKB_KEY_Page_Down:
        return Qt::Key_PageDown;
    case XKB_KEY_Left:
        return Qt::Key_Left;
    case XKB_KEY_Right:
        return Qt::Key_Right;
    case XKB_KEY_Up:
        return Qt::Key_Up;
    case XKB_KEY_Down:
        return Qt::Key_Down;
    case XKB_KEY_Print:
        return Qt::Key_Print;
    case XKB_KEY_Pause:
        return Qt::Key_Pause;
    case XKB_KEY_Scroll_Lock:
        return Qt::Key_ScrollLock;
    case XKB_KEY_XF86AudioMute:
        return Qt::Key_VolumeMute;
    case XKB_KEY_XF86AudioLowerVolume:
        return Qt::Key_VolumeDown;
    case XKB_KEY_XF86AudioRaiseVolume:
        return Qt::Key_VolumeUp;
    case XKB_KEY_Menu:
        return Qt::Key_Menu;
    // Not a failure yet: keyOfKeysym() goes on to try the keysym as a character.
    default:
        return std::nullopt;
    }
}

// A key given by what it types, found on the current layout; keys that type nothing by their position.
struct Key {
    QString character; // lower case; empty for a key that types nothing
    // 0 when no position is given; resolve() then has only the character to go by.
    int qtKey = 0;
};

// The character is tried first because its key moves with the layout. The Qt key is the fallback,
// used when there is no character or no key types it. The modifiers pass through unchanged, and
// the result is empty when neither way finds a key.
std::optional<Combination> resolve(const Key& key, std::uint32_t carbon) {
    std::optional<std::uint32_t> keyCode;
    if (!key.character.isEmpty()) keyCode = KeyCodes::keyCodeFor(key.character);
    if (!keyCode && key.qtKey) {
        if (const auto code = KeyCodes::fromQtKey(key.qtKey)) keyCode = *code;
    }
    if (!keyCode) return std::nullopt;
    return Combination{*keyCode, carbon};
}

// The named keys must be tested before the conversion to a character: Return, Tab, BackSpace and
// Delete convert to control characters, which the range check below would refuse.
std::optional<Key> keyOfKeysym(xkb_keysym_t sym) {
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    if (const auto qtKey = qtKeyOfKeysym(sym)) return Key{QString(), *qtKey};
    const std::uint32_t codePoint = xkb_keysym_to_utf32(sym);
    // A keysym without a character converts to 0, so this check catches it together with the
    // control characters.
    if (codePoint < 0x20 || codePoint == 0x7f) return std::nullopt;
    // Lower case makes "T" and "t" the same key; Shift counts only when the accelerator names it.
    // Converting from UCS-4 keeps a character outside the basic plane whole, as a surrogate pair.
    return Key{QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1).toLower(), 0};
}

// The character the combination's key types, as the table's first parameter.
std::uint32_t characterOf(const Combination& combination) {
    const std::optional<QString> text = KeyCodes::menuKeyEquivalent(combination.keyCode);
    if (!text || text->isEmpty()) return noCharacter;
    // Only the first UTF-16 unit fits the parameter, even if the key's text is longer.
    return text->at(0).unicode();
}

// Adds the combinations of one setting as "<id>", "<id>#2", ….
void addEntries(QVariantMap& table, const QString& id, const QList<Combination>& combinations) {
    // Counts only combinations that were understood, because the callers filter first; the numbers
    // therefore have no gaps. An empty list adds nothing, so a disabled setting is absent from the
    // table.
    int number = 0;
    for (const Combination& c : combinations) {
        ++number;
        // The values carry no names, so their order is the format: character, key code, modifier
        // flags. A Combination holds Carbon bits, which are converted to event flags only here.
        const QVariantList parameters{QVariant::fromValue(characterOf(c)), QVariant::fromValue(c.keyCode),
                                      QVariant::fromValue(static_cast<std::uint32_t>(KeyCodes::eventFlagsOfCarbon(c.carbonModifiers)))};
        QVariantMap entry;
        entry.insert(QStringLiteral("enabled"), true);
        entry.insert(QStringLiteral("value"), QVariantMap{{QStringLiteral("parameters"), parameters}});
        table.insert(number == 1 ? id : id + QLatin1Char('#') + QString::number(number), entry);
    }
}

// Lets a unique_ptr release memory that GLib allocated, which has to go back through g_free and
// not delete.
struct GFreer {
    void operator()(gpointer p) const { g_free(p); }
};

// The value type is checked before reading because the typed GSettings getters must not be used on
// a key of another type. Keys that are neither a string nor a string array give an empty list. The
// key has to exist in the schema; gnomeTable() takes its names from the schema's own list.
QStringList stringsOf(GSettings* settings, GSettingsSchema* schema, const char* key) {
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
    const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey);
    QStringList values;
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) {
        gchar** strings = g_settings_get_strv(settings, key);
        for (gchar** s = strings; s && *s; ++s)
            values << QString::fromUtf8(*s);
        g_strfreev(strings);
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        // Older media-key schemas keep one accelerator per key as a plain string.
        std::unique_ptr<gchar, GFreer> value(g_settings_get_string(settings, key));
        values << QString::fromUtf8(value.get());
    }
    // `type` belongs to the schema key, so the reference is given up only after the last
    // comparison.
    g_settings_schema_key_unref(schemaKey);
    return values;
}

// The services that hold a running desktop's shortcuts.
const QString gnomeShellService = QStringLiteral("org.gnome.Shell");
const QString kdeShortcutService = QStringLiteral("org.kde.kglobalaccel");

// Asks the bus daemon only, never the service itself; without a session bus nothing is owned.
bool sessionBusNameOwned(const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

// Empty until setBusNameProbe() fills it. It is returned by reference so that the same function
// serves for reading and for replacing it; no lock guards it.
SystemShortcuts::BusNameOwned& busNameProbe() {
    static SystemShortcuts::BusNameOwned probe;
    return probe;
}

} // namespace

namespace SystemShortcuts {

const QStringList& gnomeSchemas() {
    static const QStringList schemas{
        QStringLiteral("org.gnome.desktop.wm.keybindings"),
        QStringLiteral("org.gnome.shell.keybindings"),
        QStringLiteral("org.gnome.mutter.keybindings"),
        QStringLiteral("org.gnome.mutter.wayland.keybindings"),
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
    };
    return schemas;
}

// Strips the leading "<…>" groups one by one, then reads the remainder as a keysym name.
// "<Primary><Alt>t" collects command and option, leaves "t", and resolves to the key that types
// "t".
std::optional<Combination> fromGnomeAccelerator(const QString& accelerator) {
    QString rest = accelerator.trimmed();
    std::uint32_t carbon = 0;
    while (rest.startsWith(QLatin1Char('<'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('>'));
        if (close < 0) return std::nullopt;
        // For "<Alt>t" the bracket closes at index 4, so three characters from index 1 give "Alt"
        // and the remainder starts at index 5.
        const QString modifier = rest.mid(1, close - 1).toLower();
        rest = rest.mid(close + 1);
        // The bits do not follow the names: Control is stored as command, and Super as control. A
        // repeated modifier sets the same bit again and changes nothing.
        if (modifier == QStringLiteral("shift"))
            carbon |= Carbon::shift;
        else if (modifier == QStringLiteral("control") || modifier == QStringLiteral("ctrl") ||
                 modifier == QStringLiteral("primary"))
            carbon |= Carbon::command;
        else if (modifier == QStringLiteral("alt") || modifier == QStringLiteral("mod1"))
            carbon |= Carbon::option;
        else if (modifier == QStringLiteral("super") || modifier == QStringLiteral("mod4"))
            carbon |= Carbon::control;
        else
            return std::nullopt; // Hyper, Meta, Release: nothing the stored vocabulary can hold
    }
    // Modifiers alone, such as "<Alt>", leave no key and name no combination.
    if (rest.isEmpty() || rest == QStringLiteral("disabled")) return std::nullopt;
    const QByteArray name = rest.toUtf8();
    xkb_keysym_t sym = xkb_keysym_from_name(name.constData(), XKB_KEYSYM_NO_FLAGS);
    // The exact spelling goes first because case tells keysyms apart ("T" and "t"); ignoring case
    // is only a second chance for names such as "print".
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    const std::optional<Key> key = keyOfKeysym(sym);
    if (!key) return std::nullopt;
    return resolve(*key, carbon);
}

std::optional<Combination> fromKdeShortcut(const QString& shortcut) {
    const QKeySequence sequence = QKeySequence::fromString(shortcut.trimmed(), QKeySequence::PortableText);
    // An empty text has no step and a chord such as "Ctrl+K, Ctrl+S" has two; a Combination can
    // hold exactly one.
    if (sequence.count() != 1) return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Refused as a whole: dropping the modifier would turn a keypad shortcut like "Num+1" into one
    // for the plain 1 key.
    if (modifiers & (Qt::KeypadModifier | Qt::GroupSwitchModifier)) return std::nullopt;
    const std::uint32_t carbon = KeyCodes::carbonModifiers(modifiers);
    const int qtKey = combination.key();
    if (qtKey == Qt::Key_unknown || qtKey == 0) return std::nullopt;
    // Keys below Qt's special range are characters (Qt names letters by their upper case).
    if (qtKey < Qt::Key_Escape && qtKey != Qt::Key_Space)
        return resolve(Key{QString(QChar(qtKey)).toLower(), 0}, carbon);
    // Space carries both a character and a position, so resolve() can fall back on the position.
    // Other keys that arrive here have only the position.
    return resolve(Key{qtKey == Qt::Key_Space ? QStringLiteral(" ") : QString(), qtKey}, carbon);
}

std::optional<QVariantMap> gnomeTable() {
    // The default source is borrowed and must not be released here.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    QVariantMap table;
    bool anySchema = false;
    for (const QString& schemaId : gnomeSchemas()) {
        // GSettings ends the process for a schema that is not installed; look it up first.
        GSettingsSchema* schema =
            g_settings_schema_source_lookup(source, schemaId.toUtf8().constData(), TRUE);
        if (!schema) continue;
        anySchema = true;
        // The null arguments select the default backend and the path fixed in the schema.
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** key = keys; key && *key; ++key) {
            QList<Combination> combinations;
            for (const QString& accelerator : stringsOf(settings, schema, *key))
                if (const auto c = fromGnomeAccelerator(accelerator)) combinations << *c;
            addEntries(table, schemaId + QLatin1Char('/') + QString::fromUtf8(*key), combinations);
        }
        g_strfreev(keys);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }
    // An installed schema whose shortcuts are all disabled still gives a table, an empty one; no
    // value means there was nothing to read.
    if (!anySchema) return std::nullopt;
    return table;
}

std::optional<QVariantMap> kdeTable(const QString& path) {
    const QString file = path.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   QStringLiteral("/kglobalshortcutsrc")
                             : path;
    const std::optional<DesktopKeyFile> keyFile = DesktopKeyFile::read(file);
    if (!keyFile) return std::nullopt;
    QVariantMap table;
    for (const QString& group : keyFile->groups()) {
        // Newer files keep the shortcuts of applications under "[services][<desktop id>]".
        QString component = group;
        const QString services = QStringLiteral("services][");
        // Only the id uses the shortened name: "services][org.example.desktop" becomes
        // "org.example.desktop". Lookups in the key file still need the full group.
        if (component.startsWith(services)) component = component.mid(services.size());
        for (const QString& action : keyFile->keys(group)) {
            if (action.startsWith(QStringLiteral("_k_"))) continue; // friendly names, not shortcuts
            // "active,default,description"; the active field lists its shortcuts separated by tabs.
            const QString value = keyFile->string(group, action);
            // Only the text before the first comma counts, or the whole value if there is none.
            // "Meta+Tab<tab>Alt+Tab,Alt+Tab,Switch" yields two combinations, and the default and
            // the description are ignored.
            const QString active = value.section(QLatin1Char(','), 0, 0);
            QList<Combination> combinations;
            for (const QString& shortcut : active.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
                if (shortcut.trimmed() == QStringLiteral("none")) continue;
                if (const auto c = fromKdeShortcut(shortcut)) combinations << *c;
            }
            addEntries(table, kdePrefix + component + QLatin1Char('/') + action, combinations);
        }
    }
    return table;
}

std::optional<QVariantMap> table() {
    std::optional<QVariantMap> result;
    const auto merge = [&](const std::optional<QVariantMap>& part) {
        if (!part) return;
        // The map is created only once a part was read, so an empty table stays distinct from
        // none.
        if (!result) result = QVariantMap();
        result->insert(*part);
    };
    const std::optional<Desktop> desktop = runningDesktop();
    if (desktop == Desktop::gnome) merge(gnomeTable());
    if (desktop == Desktop::kde) merge(kdeTable());
    return result;
}

// The variable may list several names: "ubuntu:GNOME" is split into "UBUNTU" and "GNOME" and
// selects GNOME. If both known names appear, GNOME wins.
std::optional<Desktop> runningDesktop() {
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("GNOME"))) return Desktop::gnome;
    if (desktops.contains(QStringLiteral("KDE"))) return Desktop::kde;
    // A named but different desktop ends the search here, without a question to the bus.
    if (!desktops.isEmpty()) return std::nullopt;
    // A session that does not name its desktop (a window manager started by startx, say): only a desktop
    // whose own service runs decides which keys it takes; GNOME's schemas are installed on many systems
    // that never run GNOME.
    const BusNameOwned& owned = busNameProbe() ? busNameProbe() : sessionBusNameOwned;
    // A probe that was set answers in place of the bus. GNOME is asked first and wins if both
    // names are owned.
    if (owned(gnomeShellService)) return Desktop::gnome;
    if (owned(kdeShortcutService)) return Desktop::kde;
    return std::nullopt;
}

// Holds for every later runningDesktop() call in the process; passing an empty function brings
// back the question to the bus daemon.
void setBusNameProbe(BusNameOwned probe) {
    busNameProbe() = std::move(probe);
}

} // namespace SystemShortcuts
