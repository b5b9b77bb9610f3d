#include "UI/Settings/SnippetsTab.h"

#include "Core/Clipboard/Snippets.h"
#include "UI/Alert.h"
#include "UI/Settings/SettingsStyle.h"
#include "UI/Settings/SnippetRow.h"
#include "UI/Widgets/FlippedView.h"
#include "UI/Widgets/KeyButton.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr QMargins pageMargins{16, 12, 16, 12};
constexpr int stackSpacing = 10;
constexpr QMargins stackInsets{4, 4, 22, 16}; // left, top, right, bottom
constexpr int introWidth = 660;

namespace Text {
const QString intro = QStringLiteral("Im Suchfeld „s “ tippen, Baustein wählen, Enter — der fertige Text liegt dann "
                                     "in der Zwischenablage und wird mit Strg+V eingefügt.\n\nPlatzhalter: ");
const QString placeholderJoin = QStringLiteral(" = ");
const QString entryJoin = QStringLiteral(" · ");
const QString addButton = QStringLiteral("＋ Neuer Baustein");
// The same with the narrow plus, for a system without a font that has the wide one.
const QString addButtonNarrow = QStringLiteral("+ Neuer Baustein");
const QString newTitle = QStringLiteral("Neuer Baustein");
const QString deleteQuestion = QStringLiteral("Baustein „%1“ löschen?");
const QString deleteQuestionUnnamed = QStringLiteral("Diesen Baustein löschen?");
const QString deleteExplanation =
    QStringLiteral("Sein Text geht dabei verloren — zurückholen lässt er sich nicht.");
const QString cancel = QStringLiteral("Abbrechen");
const QString confirmDelete = QStringLiteral("Löschen");
} // namespace Text

// The safe answer comes first: it is the default, so Return or a second stray blank deletes nothing.
constexpr int deleteAnswer = Alert::firstButton + 1;

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Whether any installed font draws the wide plus; without one it would show as an empty box.
bool widePlusDrawable() {
    static const bool drawable = [] {
        constexpr char32_t widePlus = 0xFF0B;
        if (QFontMetrics(QApplication::font()).inFontUcs4(widePlus)) return true;
        const QStringList families = QFontDatabase::families();
        return std::any_of(families.begin(), families.end(),
                           [](const QString& family) { return QFontMetrics(QFont(family)).inFontUcs4(widePlus); });
    }();
    return drawable;
}

} // namespace

SnippetsTab::SnippetsTab(std::shared_ptr<Alert> alert, QWidget* parent)
    : QWidget(parent), alert_(alert ? std::move(alert) : Alert::standard()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(pageMargins);
    auto* document = new FlippedView(stackSpacing, stackInsets);
    stack_ = document->stack();
    scroll_ = document->makeScrollArea(this);
    outer->addWidget(scroll_);
    reload();
}

void SnippetsTab::reload() { display(Snippets::all()); }

void SnippetsTab::display(const QList<Snippet>& snippets) {
    rows_.clear();
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    QStringList placeholders;
    for (const auto& [placeholder, explanation] : Snippets::documented())
        placeholders << placeholder + Text::placeholderJoin + explanation;
    stack_->addWidget(SettingsStyle::body(Text::intro + placeholders.join(Text::entryJoin), introWidth), 0,
                      Qt::AlignLeft);
    auto* add = new KeyButton(widePlusDrawable() ? Text::addButton : Text::addButtonNarrow);
    add->setObjectName(QStringLiteral("addSnippet"));
    connect(add, &QPushButton::clicked, this, &SnippetsTab::addSnippet);
    stack_->addWidget(add, 0, Qt::AlignLeft);
    addButton_ = add;

    QSet<QString> ids;
    for (int i = 0; i < snippets.size(); ++i) {
        auto* row = new SnippetRow(snippets[i], i);
        connect(row, &SnippetRow::edited, this, &SnippetsTab::commit);
        connect(row, &SnippetRow::removeRequested, this, &SnippetsTab::removeAsked);
        // A list stored with a shared id (by an older version) is shown as it is, the later one marked.
        const QString id = snippets[i].id();
        if (ids.contains(id)) row->markDuplicate(id);
        ids.insert(id);
        rows_ << row;
        // As wide as the rows below it.
        stack_->addWidget(SettingsStyle::separator(0));
        stack_->addWidget(row);
    }
}

QList<Snippet> SnippetsTab::storedList() const {
    QList<Snippet> list;
    for (const SnippetRow* row : rows_)
        list << row->stored();
    return list;
}

void SnippetsTab::store(const QList<Snippet>& snippets, bool rebuild) {
    const QList<Snippet> written = Snippets::save(snippets);
    // The store merged what the file held (it had not been read with the keyring key before): the rows
    // must show that list, or the next change would store them without it.
    if (rebuild || written != snippets) display(written);
}

void SnippetsTab::commit() {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        SnippetRow* row = rows_[i];
        Snippet wanted = row->current();
        // Blanks alone are no abbreviation anyone types after "s ": most likely a Space meant for a button
        // landed in the field. Until something else is typed the stored one stays.
        if (!wanted.abbreviation.isEmpty() && isBlank(wanted.abbreviation))
            wanted.abbreviation = row->stored().abbreviation;
        bool taken = false;
        for (qsizetype j = 0; j < rows_.size() && !taken; ++j)
            taken = j != i && rows_[j]->stored().id() == wanted.id();
        if (!taken) {
            row->setStored(wanted);
            row->markDuplicate(std::nullopt);
            continue;
        }
        // The id stays as stored; the text goes in all the same.
        Snippet kept = row->stored();
        kept.content = wanted.content;
        if (!kept.abbreviation.isEmpty()) kept.title = wanted.title;
        row->setStored(kept);
        row->markDuplicate(wanted.id());
    }
    store(storedList(), false);
}

void SnippetsTab::addSnippet() {
    QList<Snippet> list = storedList();
    QSet<QString> ids;
    for (const Snippet& snippet : list)
        ids.insert(snippet.id());
    QString title = Text::newTitle;
    for (int n = 2; ids.contains(title); ++n)
        title = Text::newTitle + QLatin1Char(' ') + QString::number(n);
    list << Snippet{QString(), title, QString()};
    store(list, true);
    // The new row takes the keyboard, in view.
    if (!rows_.isEmpty()) {
        SnippetRow* added = rows_.last();
        added->abbreviation()->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(0, scroll_, [scroll = scroll_, added] { scroll->ensureWidgetVisible(added); });
    }
}

void SnippetsTab::removeAsked(int index) {
    if (index < 0 || index >= rows_.size()) return;
    // What the row shows is what the user would lose.
    const Snippet snippet = rows_[index]->current();
    if (!isBlank(snippet.content)) {
        const QString name = !isBlank(snippet.title) ? snippet.title : snippet.abbreviation;
        Alert::Request question;
        question.message =
            isBlank(name) ? Text::deleteQuestionUnnamed : Text::deleteQuestion.arg(name.trimmed());
        question.informativeText = Text::deleteExplanation;
        question.style = Alert::Style::warning;
        question.buttons = {Text::cancel, Text::confirmDelete};
        question.deletingButton = 1;
        question.parent = window();
        if (alert_->run(question).code != deleteAnswer) return;
    }
    remove(index);
    // The rows were made anew: the keyboard goes to the row now in that place, without selecting its text,
    // so that the next key neither deletes nor replaces anything.
    if (!rows_.isEmpty())
        rows_[std::min<qsizetype>(index, rows_.size() - 1)]->abbreviation()->setFocus(Qt::OtherFocusReason);
    else if (addButton_)
        addButton_->setFocus(Qt::OtherFocusReason);
}

void SnippetsTab::remove(int index) {
    QList<Snippet> list = storedList();
    if (index < 0 || index >= list.size()) return;
    list.removeAt(index);
    store(list, true);
}
