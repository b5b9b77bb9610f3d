#pragma once

class QWidget;

// The edit keys Strg+X, Strg+C, Strg+V, Strg+A and Strg+Z for a window or dialog part: each sends cut,
// copy, paste, select-all or undo to the focused widget, or to the nearest of its parents that has that
// slot. Qt's line and text edits bring these keys themselves and keep them (they claim the keys before
// any shortcut); the shortcuts serve widgets that lack them. Exactly Strg: Strg+Umschalt+Z stays redo.
// Calling it twice adds a second set. Main thread only.
namespace EditShortcuts {

void install(QWidget* view);

} // namespace EditShortcuts
