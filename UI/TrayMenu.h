#pragma once

#include "Core/Keys/KeyCombo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

// The tray item's menu, made apart from the tray icon so that it can be built and driven where the
// desktop has no tray (and in tests). The first entry names the main hot key as it was when the menu was
// made; a later change does not retitle it. Main thread only.
namespace TrayMenu {

struct Handlers {
    std::function<void()> openLauncher;
    std::function<void()> openSettings;
    std::function<void()> showSyntaxHelp;
    std::function<void()> revealApp;
    std::function<void()> quit;
};

// "Suchen", with "  (" the combination's display text ")" when a main hot key is set.
QString searchTitle(const std::optional<KeyCombo>& mainHotkey);

std::unique_ptr<QMenu> make(const std::optional<KeyCombo>& mainHotkey, Handlers handlers);

} // namespace TrayMenu
