#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The look shared by the settings pages: headings, secondary texts that wrap, separators and the warning
// colour. Sizes are device-independent pixels. Main thread only.
namespace SettingsStyle {

inline constexpr int headingSize = 13;
inline constexpr int bodySize = 11;
inline constexpr int separatorWidth = 460;

// The warning orange of notes and marks.
QColor orange();
// The window text colour of the widget, faded to a secondary (0.6) or tertiary (0.35) weight.
QColor secondary(const QWidget& widget);
QColor tertiary(const QWidget& widget);

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal);

// A plain-text label in the heading font.
QLabel* heading(const QString& text);
// A wrapping plain-text label of the given size and width in the secondary colour.
QLabel* body(const QString& text, int width, int pixels = bodySize);
// A label's text colour.
void tint(QLabel& label, const QColor& colour);
// A horizontal line of the separator width; 0: as wide as its place.
QFrame* separator(int width = separatorWidth);

} // namespace SettingsStyle
