#include "UI/Settings/SettingsStyle.h"

#include <QFrame>
#include <QLabel>
#include <algorithm>

namespace SettingsStyle {

QColor orange() { return QColor(255, 149, 0); }

namespace {
QColor faded(const QWidget& widget, float alpha) {
    QColor colour = widget.palette().color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}
} // namespace

QColor secondary(const QWidget& widget) { return faded(widget, 0.6f); }
QColor tertiary(const QWidget& widget) { return faded(widget, 0.35f); }

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(label->font(), headingSize, QFont::DemiBold));
    return label;
}

void tint(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

namespace {
// A layout asks a label for its height at the layout's width; a label narrower than that wraps at its
// own width and needs more lines than the answer would give it.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};
} // namespace

QLabel* body(const QString& text, int width, int pixels) {
    auto* label = new WrappingLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(sized(label->font(), pixels));
    label->setFixedWidth(width);
    tint(*label, secondary(*label));
    return label;
}

QFrame* separator(int width) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    if (width > 0) line->setFixedWidth(width);
    return line;
}

} // namespace SettingsStyle
