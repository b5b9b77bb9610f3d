#pragma once

#include <QString>
#include <optional>

// Who this program is: the identity string that names the keyring service, the D-Bus names and the
// desktop id, the version and build compiled in, and whether this process is the installed program.
namespace AppIdentity {

inline constexpr const char* bundleIdentifier = "de.korlumenwerk.Tastlin";

QString identifier();
// Empty when the build carries no version.
QString version();
QString build();
// The support e-mail address compiled in; empty when the build names none.
QString supportAddress();

// The canonical path of the running executable (works before a QCoreApplication exists); empty when
// it cannot be read.
QString executablePath();

// True when the canonical path of the running executable is the installed one. A run from the build
// tree counts as a run outside the installation (throwaway key, no encrypted files written).
bool runningAsApp();

// Test seam: force runningAsApp() to a value, or back to detection with std::nullopt.
void overrideRunningAsApp(std::optional<bool> value);
// Test seam: pretend the build carries this version and build (std::nullopt restores the compiled ones).
void overrideVersion(std::optional<QString> version, std::optional<QString> build);
// Test seam: pretend the build names this support address (std::nullopt restores the compiled one).
void overrideSupportAddress(std::optional<QString> address);
// Test seam: pretend the running executable is this file (std::nullopt restores the real one). Leaves
// runningAsApp() alone, which has its own seam.
void overrideExecutablePath(std::optional<QString> path);

} // namespace AppIdentity
