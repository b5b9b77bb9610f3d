#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The user's settings: an INI file at $XDG_CONFIG_HOME/Tastlin/Tastlin.conf. No default is registered;
// each caller keeps its own default in code. Writes are synced at once. Safe from any thread.
namespace UserDefaults {

bool contains(const QString& key);
QVariant value(const QString& key);
// The one way booleans are read: true only for a stored true (true, "true", "1", a non-zero number);
// absent or anything else reads false.
bool boolForKey(const QString& key);
// Text stored under the key; absent or not text gives an empty optional.
std::optional<QString> stringForKey(const QString& key);

void setValue(const QString& key, const QVariant& value);
void setBool(const QString& key, bool value);
void remove(const QString& key);

} // namespace UserDefaults
