#pragma once

#include "Core/Keys/KeyCombo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

// The tray item's menu, made apart from the tray icon so that it can be built and driven where the
// desktop has no tray (and in tests). The first entry names the main hot key as it was when the menu was
// made; a later change does not retitle it, except that the entry says whether the key could be
// registered (see retitle). Main thread only.
namespace TrayMenu {

struct Handlers {
    std::function<void()> openLauncher;
    std::function<void()> openSettings;
    std::function<void()> showSyntaxHelp;
    std::function<void()> revealApp;
    std::function<void()> quit;
};

// "Suchen", with "  (" the combination's display text ")" when a main hot key is set, and with
// " nicht verfügbar" before the ")" when it could not be registered.
QString searchTitle(const std::optional<KeyCombo>& mainHotkey, bool refused = false);

std::unique_ptr<QMenu> make(const std::optional<KeyCombo>& mainHotkey, Handlers handlers,
                            bool refused = false);

// Gives the first entry the title for the hot key and its state.
void retitle(QMenu& menu, const std::optional<KeyCombo>& mainHotkey, bool refused);

} // namespace TrayMenu
