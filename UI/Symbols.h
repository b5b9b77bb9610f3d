#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The program's symbol images, named as the windows name them ("magnifyingglass", "doc.on.clipboard",
// "xmark.circle.fill", …). Each is a one-colour template drawn in the colour asked for, so a mode icon
// can be tinted and a menu icon follows the palette. The desktop's icon theme is asked first for the few
// names that have an exact monochrome counterpart there; every name has a bundled drawing as well.
// Main thread only (icons and pixmaps belong to the GUI thread).
namespace Symbols {

// Every name with a bundled drawing, sorted.
QStringList names();
// Whether an image of that name exists (bundled or in the theme).
bool exists(const QString& name);

// An icon that paints the symbol in the palette's text colour (disabled: the disabled text colour);
// a null icon for an unknown name.
QIcon icon(const QString& name);
// The symbol at `pointSize` device-independent pixels, in one colour; a null pixmap for an unknown name.
QPixmap image(const QString& name, int pointSize, const QColor& tint, qreal devicePixelRatio = 1.0);

// The theme icon tried first for a name, empty when the theme is never asked.
QString themeName(const QString& name);

} // namespace Symbols
