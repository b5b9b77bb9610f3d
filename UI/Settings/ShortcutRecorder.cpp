/*
 * Runs a small widget with two states, idle and listening. startListening() filters the events of
 * the whole application, suspends the hot keys and subscribes to announced ones; stopListening()
 * undoes all three. While listening, eventFilter() either updates the modifier preview or hands
 * the key to capture(), and an announced hot key arrives in captureHotKey(). Both pass a usable
 * combination to take(), which stores it, ends the listening and calls onChange. refresh() derives
 * the label and the clear button from the shared state, so it must run after that state changes.
 */
#include "UI/Settings/ShortcutRecorder.h"

#include "UI/Symbols.h"

#include "Core/NotificationHub.h"
#include "Platform/X11/KeyboardLayout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The texts of the field, in one place.
const QString listeningText = QStringLiteral("Kombination drücken …");
const QString noComboText = QStringLiteral("kein Kürzel");
const QString refusalText = QStringLiteral("mindestens Strg, Alt oder Super");
const QString noPlaceText = QStringLiteral("diese Taste lässt sich nicht belegen");
const QString clearDescription = QStringLiteral("Kürzel löschen");
const QString previewEnd = QStringLiteral("…");

constexpr int cornerRadius = 6;
constexpr qreal focusBorder = 2.5;
constexpr int labelInset = 8;
constexpr int buttonInset = 6;
constexpr int buttonGap = 4;
constexpr int buttonWidth = 16;
constexpr int labelPixelSize = 13;
constexpr qreal accentAlpha = 0.18;
const QColor orange(255, 149, 0);

// Mask for the modifiers the field previews and tests; other bits are dropped before they reach
// heldFlags_.
constexpr std::uint64_t fourFlags =
    EventFlag::command | EventFlag::shift | EventFlag::option | EventFlag::control;

// The event flag a modifier key stands for; 0 for every other key.
std::uint64_t flagOfModifierKey(int key) {
    // The names cross over: the Control key yields command, while Meta and Super yield control.
    switch (key) {
    case Qt::Key_Control:
        return EventFlag::command;
    case Qt::Key_Shift:
        return EventFlag::shift;
    case Qt::Key_Alt:
        return EventFlag::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return EventFlag::control;
    default:
        return 0;
    }
}

// AltGr and the lock keys have no flag, so they are named here; otherwise pressing one while
// listening would go to capture() as an ordinary key.
bool isModifierKey(int key) {
    return flagOfModifierKey(key) || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(std::optional<KeyCombo> combo, QWidget* parent)
    : QWidget(parent), combo_(std::move(combo)), label_(new QLabel(this)),
      clearButton_(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(minimumWidth);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    QFont font = label_->font();
    font.setPixelSize(labelPixelSize);
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);

    clearButton_->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill")));
    clearButton_->setAccessibleName(clearDescription);
    clearButton_->setToolTip(clearDescription);
    clearButton_->setAutoRaise(true);
    // Without focus of its own, the button can be clicked without a focus-out on the field, and
    // Tab passes it by.
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setFixedWidth(buttonWidth);
    clearButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(clearButton_, &QToolButton::clicked, this, &ShortcutRecorder::clear);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(labelInset, 0, buttonInset, 0);
    layout->setSpacing(buttonGap);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
    layout->addWidget(clearButton_, 0, Qt::AlignVCenter);
    refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
    // Without this a field destroyed while listening would keep the hot keys suspended for good.
    if (recording_) qApp->removeEventFilter(this);
    // The observer's callback captures this, so it must not outlive the field.
    if (hotKeyObserver_) NotificationHub::shared().remove(*hotKeyObserver_);
}

QString ShortcutRecorder::labelText() const {
    return label_->text();
}

qreal ShortcutRecorder::borderWidth() const {
    return focused_ ? focusBorder : 0;
}

void ShortcutRecorder::startListening() {
    // A click while already listening comes here again; without the guard a second observer would
    // replace the stored id of the first, which could then no longer be removed.
    if (recording_) return;
    recording_ = true;
    hintShown_ = false;
    suspension_.emplace();
    heldFlags_ = 0;
    // Every key of the application comes here first while listening, also the ones the window's own
    // shortcuts would take.
    qApp->installEventFilter(this);
    hotKeyObserver_ = NotificationHub::shared().observe(
        NotificationName::TastlinHotkeyFired,
        [this](const std::any& object) {
            // The pointer form of any_cast gives null for another type instead of throwing; the
            // second test rejects a null HotKey pointer.
            if (const auto* hotKey = std::any_cast<HotKey*>(&object); hotKey && *hotKey)
                captureHotKey(**hotKey);
        },
        this);
    refresh();
}

void ShortcutRecorder::stopListening() {
    // Focus loss, hiding and deactivation all call this, often while idle, so it must do nothing
    // then.
    if (!recording_) return;
    qApp->removeEventFilter(this);
    if (hotKeyObserver_) NotificationHub::shared().remove(*hotKeyObserver_);
    hotKeyObserver_.reset();
    heldFlags_ = 0;
    recording_ = false;
    // Left set, this would make refresh() keep the refusal text on the label.
    hintShown_ = false;
    suspension_.reset();
    refresh();
}

// stopListening() returns early when idle, hence the separate refresh(). onChange is called even
// if no combination was set.
void ShortcutRecorder::clear() {
    combo_.reset();
    stopListening();
    refresh();
    if (onChange) onChange(std::nullopt);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, the key is not matched against any shortcut and comes as a plain key press.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) {
            // Adding the key's own flag puts it in the preview whether or not modifiers() already
            // reports it.
            heldFlags_ = (KeyCodes::eventFlags(key->modifiers()) | flagOfModifierKey(key->key())) & fourFlags;
            showPreview();
        } else {
            capture(key);
        }
        return true;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) {
            // The released key's flag is removed even if modifiers() still has it. For AltGr or a
            // lock key the flag is 0, so ~0 removes nothing.
            heldFlags_ = KeyCodes::eventFlags(key->modifiers()) & ~flagOfModifierKey(key->key()) & fourFlags;
            showPreview();
        }
        return true;
    }
    // The filter sees events of all kinds for the application's objects, so mouse, paint and focus
    // events must pass on.
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::capture(QKeyEvent* event) {
    // With one of the four modifiers held, Escape is tried as a combination instead of cancelling.
    if (event->key() == Qt::Key_Escape && !(KeyCodes::eventFlags(event->modifiers()) & fourFlags)) {
        stopListening();
        return;
    }
    if (std::optional<KeyCombo> made = KeyCombo::from(*event, heldFlags_)) {
        take(std::move(*made));
        return;
    }
    // Listening goes on after a refusal so the user can try again; the flag stops refresh() from
    // overwriting the hint.
    hintShown_ = true;
    // A key outside the stored vocabulary (most media keys) cannot be taken with any modifier either.
    label_->setText(KeyCodes::translate(*event).keyCode ? refusalText : noPlaceText);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, orange);
    label_->setPalette(palette);
}

void ShortcutRecorder::captureHotKey(const HotKey& hotKey) {
    // A larger code would be cut by the cast into a different key: 0x10005 would become 5.
    if (!recording_ || hotKey.keyCode() > 0xFFFF) return;
    const auto keyCode = static_cast<std::uint16_t>(hotKey.keyCode());
    // There is no key event here, so an equivalent press is built. The temporary KeyCombo, with
    // key code 0 and no text, serves only to convert the modifiers.
    const KeyPress press{keyCode, KeyCombo{0, hotKey.modifiers(), QString()}.menuModifiers(),
                         KeyboardLayout::current().keyCharacters(keyCode)};
    if (std::optional<KeyCombo> made = KeyCombo::from(press)) take(std::move(*made));
}

void ShortcutRecorder::take(KeyCombo combo) {
    // Stored before stopListening(), whose refresh() then shows the new combination. onChange
    // comes last, so its receiver finds the field idle and up to date.
    combo_ = std::move(combo);
    stopListening();
    if (onChange) onChange(combo_);
}

void ShortcutRecorder::showPreview() {
    // A refusal hint lasts until the next modifier press or release, unless listening ends first.
    hintShown_ = false;
    refresh();
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event) {
    // Focus comes first because losing it is one of the things that end the listening.
    setFocus(Qt::MouseFocusReason);
    startListening();
    event->accept();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    // Reached only while idle: when listening, the filter takes key presses first, so Return or
    // Delete is then a key to record.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        startListening();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        clear();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ShortcutRecorder::focusInEvent(QFocusEvent* event) {
    focused_ = true;
    refresh();
    QWidget::focusInEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stopListening();
    focused_ = false;
    refresh();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
    stopListening();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::changeEvent(QEvent* event) {
    // This event also comes when the window becomes active, so the state has to be checked.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) stopListening();
    QWidget::changeEvent(event);
}

void ShortcutRecorder::refresh() {
    // Read from the field's palette, since the label's own may still hold the orange of a refusal.
    const QPalette& base = palette();
    QColor textColour = base.color(QPalette::WindowText);
    QString text;
    if (recording_) {
        textColour = withAlpha(textColour, 0.6);
        text = listeningText;
        // With no modifier held this is 0 and the listening text stays.
        if (const std::uint32_t held = KeyCodes::carbonModifiers(heldFlags_))
            text = KeyCombo::displayText(held, previewEnd);
    } else if (combo_) {
        text = combo_->display;
    } else {
        textColour = withAlpha(textColour, 0.35);
        text = noComboText;
    }
    if (!hintShown_) {
        label_->setText(text);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, textColour);
        label_->setPalette(palette);
    }
    clearButton_->setVisible(!recording_ && combo_.has_value());
    // paintEvent() reads recording_ and focused_, so a state change needs a repaint too.
    update();
}

void ShortcutRecorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor background = recording_ ? withAlpha(accent, accentAlpha) : palette().color(QPalette::Base);
    // A pen is centred on its path, so half its width is kept free on each side. With focus, a
    // field 26 high gets an area 23.5 high, and the 2.5 border reaches exactly to the edges
    // instead of being clipped.
    const qreal inset = focused_ ? focusBorder / 2 : 0.5;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setBrush(background);
    if (focused_)
        painter.setPen(QPen(accent, focusBorder));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(area, cornerRadius, cornerRadius);
}
