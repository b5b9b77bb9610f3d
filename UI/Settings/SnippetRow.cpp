#include "UI/Settings/SnippetRow.h"

#include "UI/Settings/SettingsStyle.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

constexpr int abbreviationWidth = 140;
constexpr int titleWidth = 360;
constexpr int fieldGap = 8;
constexpr int contentGap = 6;
constexpr int contentHeight = 80;
constexpr int contentFont = 12;

namespace Text {
const QString abbreviationPlaceholder = QStringLiteral("Kürzel, z. B. mfg");
const QString titlePlaceholder = QStringLiteral("Beschreibung");
const QString deleteButton = QStringLiteral("Löschen");
const QString deleteTip = QStringLiteral("Mit der Tastatur: Strg+Umschalt+Entf in einem Feld des Bausteins");
// What a screen reader says for the two fields, whose placeholders vanish once they hold text.
const QString abbreviationName = QStringLiteral("Kürzel");
const QString titleName = QStringLiteral("Titel");
const QString duplicate = QStringLiteral("„%1“ hat schon ein anderer Baustein als Kürzel (oder als Titel ohne "
                                         "Kürzel). Kürzel und Titel hier werden erst gespeichert, wenn sie "
                                         "eindeutig sind.");
const QString duplicateEmpty = QStringLiteral("Einen Baustein ohne Kürzel und Titel gibt es schon. Kürzel und "
                                              "Titel hier werden erst gespeichert, wenn eines davon ausgefüllt ist.");
} // namespace Text

const QString markedStyle = QStringLiteral("QLineEdit { border: 2px solid rgb(255, 149, 0); border-radius: 3px; }");

} // namespace

SnippetRow::SnippetRow(const Snippet& snippet, int index)
    : abbreviation_(new QLineEdit(snippet.abbreviation)), title_(new QLineEdit(snippet.title)),
      content_(new QPlainTextEdit), deleteButton_(new QPushButton(Text::deleteButton)), mark_(new QLabel),
      index_(index), stored_(snippet) {
    abbreviation_->setPlaceholderText(Text::abbreviationPlaceholder);
    abbreviation_->setFixedWidth(abbreviationWidth);
    title_->setPlaceholderText(Text::titlePlaceholder);
    title_->setFixedWidth(titleWidth);
    abbreviation_->setAccessibleName(Text::abbreviationName);
    title_->setAccessibleName(Text::titleName);

    content_->setPlainText(snippet.content);
    content_->setFont(
        SettingsStyle::sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), contentFont, QFont::Normal));
    // Tab and Umschalt+Tab move to the next or previous control instead of typing a tab.
    content_->setTabChangesFocus(true);
    content_->setFixedHeight(contentHeight);
    content_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_->setFrameShape(QFrame::StyledPanel);

    mark_->setTextFormat(Qt::PlainText);
    mark_->setWordWrap(true);
    mark_->setFont(SettingsStyle::sized(mark_->font(), SettingsStyle::bodySize));
    SettingsStyle::tint(*mark_, SettingsStyle::orange());
    mark_->hide();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(fieldGap);
    grid->setVerticalSpacing(contentGap);
    grid->addWidget(abbreviation_, 0, 0);
    grid->addWidget(title_, 0, 1);
    grid->addWidget(deleteButton_, 0, 2, Qt::AlignVCenter | Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    grid->addWidget(content_, 1, 0, 1, 4);
    grid->addWidget(mark_, 2, 0, 1, 4);
    // Tab goes field by field in reading order and never stops on the delete button: a blank meant for the
    // next field must not land on it. The keyboard deletes with a chord from any of the row's fields (the
    // tab asks before a snippet that holds text goes).
    QWidget::setTabOrder(abbreviation_, title_);
    QWidget::setTabOrder(title_, content_);
    deleteButton_->setFocusPolicy(Qt::NoFocus);
    deleteButton_->setToolTip(Text::deleteTip);
    auto* deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), this);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { Q_EMIT removeRequested(index_); });

    for (QWidget* field : {static_cast<QWidget*>(abbreviation_), static_cast<QWidget*>(title_),
                           static_cast<QWidget*>(content_)})
        field->installEventFilter(this);

    // Connected after the fields are filled: only the user's changes count.
    connect(abbreviation_, &QLineEdit::textEdited, this, &SnippetRow::edited);
    connect(title_, &QLineEdit::textEdited, this, &SnippetRow::edited);
    connect(content_, &QPlainTextEdit::textChanged, this, &SnippetRow::edited);
    connect(deleteButton_, &QPushButton::clicked, this, [this] { Q_EMIT removeRequested(index_); });
}

bool SnippetRow::eventFilter(QObject* watched, QEvent* event) {
    // Qt keeps a field's selection while its window is away and gives the field the keyboard back, text
    // selected, when the window or the page returns: the next blank would replace the whole text. Coming
    // back, only the cursor stays where the selection ended. Tab still selects (that is what Tab does in a
    // field), and a return from a context menu keeps what the user selected for it.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason) {
            if (auto* line = qobject_cast<QLineEdit*>(watched)) {
                line->deselect();
            } else if (watched == content_) {
                QTextCursor cursor = content_->textCursor();
                cursor.clearSelection();
                content_->setTextCursor(cursor);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

Snippet SnippetRow::current() const {
    return Snippet{abbreviation_->text(), title_->text(), content_->toPlainText()};
}

void SnippetRow::markDuplicate(const std::optional<QString>& id) {
    if (!id) {
        mark_->hide();
        mark_->clear();
        abbreviation_->setStyleSheet(QString());
        title_->setStyleSheet(QString());
        return;
    }
    mark_->setText(id->isEmpty() ? Text::duplicateEmpty : Text::duplicate.arg(*id));
    mark_->show();
    // The field that makes the id.
    QLineEdit* field = abbreviation_->text().isEmpty() ? title_ : abbreviation_;
    field->setStyleSheet(markedStyle);
    (field == title_ ? abbreviation_ : title_)->setStyleSheet(QString());
}

bool SnippetRow::isMarked() const { return !mark_->isHidden(); }

QString SnippetRow::markText() const { return mark_->text(); }
