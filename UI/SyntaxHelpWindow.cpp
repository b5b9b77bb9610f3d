/*
 * Builds a scrolling help page once, in the constructor, from the text tables below. build() first
 * creates the scrolled column and stores its layout in stack_; heading(), body(), entry() and
 * spacer() then append to it, so the order of their calls is the order on the page. Two sections
 * also draw on other modules: QueryModes decides which modes are listed, and Snippets supplies the
 * placeholder rows. After that the window handles the scroll keys, its settings button, closing,
 * and being centred when it is first shown.
 */
#include "UI/SyntaxHelpWindow.h"

#include "Core/Clipboard/Snippets.h"
#include "Core/NotificationHub.h"
#include "Core/Search/QueryMode.h"
#include "UI/Widgets/FlippedView.h"
#include "UI/Widgets/KeyButton.h"
#include "UI/Widgets/KeyboardWindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Sizes in device-independent pixels.
constexpr QSize windowSize{620, 560};
// Margins between the window's edge and the scroll area; they stay in place while the page moves.
constexpr int marginVertical = 16;
constexpr int marginHorizontal = 20;
constexpr int stackSpacing = 6;
// Margins inside the scrolled column, so they move with the page. At the initial width, 620 less 2
// x 20 leaves 580 for the scroll area, and less 22 leaves 558 for the content, before a scroll bar
// takes its share. The horizontal scroll bar is off, so anything wider would be cut.
constexpr QMargins stackInsets{0, 0, 22, 16}; // left, top, right, bottom
constexpr int headingFont = 13;
constexpr int bodyFont = 11;
constexpr int bodyWidth = 540;
constexpr int exampleFont = 12;
// A minimum, not a fixed width: 130 + 10 + 380 makes a usual row 520 wide, within the 540 of the
// body texts.
constexpr int exampleWidth = 130;
constexpr int meaningFont = 12;
constexpr int meaningWidth = 380;
constexpr int entrySpacing = 10;
constexpr int spacerHeight = 10;

// The guide's texts. Key combinations follow the PC names the rest of the program shows.
namespace Text {
const char16_t* const title = u"Anleitung";

const char16_t* const modesHeading = u"Wonach gesucht wird";
// The compiler joins neighbouring literals without adding anything between them, so each piece has
// to carry its own blank at the end.
const char16_t* const modesBody =
    u"Buchstabe plus Leertaste. Das Präfix verschwindet dabei aus dem Feld — links zeigt "
    u"ein Symbol, worin du gerade suchst. Escape bringt dich zurück.";

// Ties a guide row to a mode, so that build() can pick rows by mode instead of by their place in
// the table.
struct ModeEntry {
    QueryMode mode;
    const char16_t* example;
    const char16_t* meaning;
};
// The order here does not reach the page, since build() follows selectableModes(). A selectable
// mode without a row is silently left out of the guide, so a new mode needs its row here. The
// blank at the end of most examples is part of what is typed.
const ModeEntry modes[] = {
    {QueryMode::files, u"f ", u"Dateien"},
    {QueryMode::documents, u"d ", u"Dokumente"},
    {QueryMode::fullText, u"i ", u"Inhalt — sucht IN den Dateien, nicht im Namen"},
    {QueryMode::folders, u"o ", u"Ordner"},
    {QueryMode::apps, u"a ", u"Programme"},
    {QueryMode::clipboard, u"v ", u"Zwischenablage"},
    {QueryMode::snippets, u"s ", u"Textbausteine"},
    {QueryMode::processes, u"p ", u"Prozesse"},
    {QueryMode::calculator, u"=2+2", u"Rechner"},
    {QueryMode::wach, u"w ",
     u"Wach halten — Minuten (30) oder Uhrzeit (14:00), + ohne Ende, − aus, nichts tippen: Enter schaltet "
     u"um"},
};

const char16_t* const termsHeading = u"Mehrere Begriffe";
const char16_t* const termsBody = u"Alle müssen zutreffen.";
// Left what is typed, right what it does; unlike the modes, these rows appear in the order of the
// table.
const std::pair<const char16_t*, const char16_t*> terms[] = {
    {u"rechnung pdf", u"nur PDFs, die „rechnung“ enthalten"},
    {u"rechnung pdf 2026", u"zusätzlich „2026“ im Dateinamen"},
    {u".pdf", u"eine Endung allein reicht als Filter"},
};

const char16_t* const foldersHeading = u"In einem bestimmten Ordner suchen";
const char16_t* const foldersBody =
    u"Ein Schrägstrich am Ende macht aus dem Wort einen ORDNER. Gesucht wird dann nur "
    u"noch darin — samt allem, was darunter liegt.";
// The rows begin with the plain form, then narrow it by a name, loosen it with stars and end with
// a nested folder; foldersNote picks up the same examples, so the two texts have to be changed
// together.
const std::pair<const char16_t*, const char16_t*> folders[] = {
    {u"vorlagen/", u"alles in Ordnern, die auf „vorlagen“ ENDEN"},
    {u"vertrag vorlagen/", u"davon nur, was „vertrag“ im Namen hat"},
    {u"vorlagen*/", u"Ordner, die MIT „vorlagen“ anfangen — „Vorlagen alt“"},
    {u"*vorlagen*/", u"Ordner, die „vorlagen“ irgendwo im Namen haben"},
    {u"lumenwerk/vorlagen/", u"ein Vorlagen-Ordner, der in „lumenwerk“ liegt"},
};
// The labels show plain text, where "\n" starts a new line; within such a line the words wrap by
// themselves.
const char16_t* const foldersNote =
    u"Ohne Stern zählt das ENDE des Ordnernamens. „vorlagen/“ findet deshalb „Vorlagen“ und "
    u"„korTallyVorlagen“, "
    u"aber nicht „Vorlagen_Backup“ — und „lumenwerk/“ findet den Ordner, der wirklich „kor - lumenwerk“ "
    u"heißt.\n"
    u"Mit einem Stern bestimmst du selbst: „vorlagen*/“ fängt damit an, „*vorlagen*/“ hat es irgendwo.\n"
    u"Passt kein einziger Ordner, bleibt die Liste leer — die Suche fällt dann NICHT auf die ganze Platte "
    u"zurück.\n"
    u"Leerzeichen trennen: für einen Ordner „Vorlagen alt“ tippst du „vorlagen*/“ und nicht den ganzen "
    u"Namen.";

const char16_t* const datesHeading = u"Zeitraum";
// The < and > reach the screen as written because entry() sets its labels to plain text, which
// keeps Qt from reading them as markup.
const std::pair<const char16_t*, const char16_t*> dates[] = {
    {u"2024..2025-08", u"zwischen Januar 2024 und August 2025"},
    {u"2024..", u"ab 2024"},
    {u"..2025-08", u"bis August 2025"},
    {u">3j", u"älter als 3 Jahre"},
    {u"<2j", u"nicht älter als 2 Jahre"},
    {u"2024-07-15", u"im Namen ODER an dem Tag geändert"},
};
// Spells out the unit letters used in the rows above, so it is shown after them.
const char16_t* const datesNote = u"Einheiten: j Jahre · m Monate · w Wochen · t Tage.\n"
                                  u"Eine bloße Jahreszahl wie „2024“ bleibt eine Suche im DATEINAMEN — ein "
                                  u"Zeitfilter braucht immer .. oder < "
                                  u"oder >.\n"
                                  u"Ein volles Datum wird beides: Dateien, die es im Namen tragen, und "
                                  u"Dateien, die an dem Tag geändert wurden. "
                                  u"Nur die geänderten bekommt man mit „2024-07-15..2024-07-15“.";

const char16_t* const facetsHeading = u"Kategorien";
// This section has no body text; its rows follow the heading directly.
const std::pair<const char16_t*, const char16_t*> facets[] = {
    {u"Tab / Umschalt+Tab", u"durch die Leiste wandern"},
    {u"Strg+1 … Strg+9", u"direkt zu einer Kategorie"},
};

const char16_t* const snippetsHeading = u"Textbausteine";
// No table of placeholders follows here: build() fetches those rows from Snippets::documented()
// and puts them between this text and snippetsNote.
const char16_t* const snippetsBody = u"„s “ tippen, dann ein Stück vom Kürzel, vom Titel oder vom Text — "
                                     u"gesucht wird in allen dreien. Enter setzt "
                                     u"den Baustein zusammen und legt ihn in die ZWISCHENABLAGE. Das Fenster "
                                     u"schließt sich und gibt die Tastatur "
                                     u"zurück; eingefügt wird dort, wo du vorher warst, mit Strg+V.\n\n"
                                     u"Die App tippt bewusst nicht selbst in fremde Programme — unter "
                                     u"Wayland ginge das gar nicht, und unter X11 "
                                     u"nur mit vorgetäuschten Tastendrücken.";
const char16_t* const snippetsNote = u"Mehrere „{{eingabe:…}}“ werden nacheinander abgefragt, eine Frage je "
                                     u"Fenster; Abbrechen bricht das ganze "
                                     u"Einfügen ab. „{{zwischenablage}}“ nimmt das, was VOR dem Einfügen in "
                                     u"der Zwischenablage lag — sonst würde "
                                     u"der Baustein sich selbst zitieren.";

const char16_t* const awakeHeading = u"Den Rechner wach halten";
const char16_t* const awakeBody = u"„w“ plus Leertaste zeigt sofort, ob der Rechner gerade wach gehalten "
                                  u"wird und bis wann. Die Zeile schlägt "
                                  u"vor, Enter setzt — und das Fenster bleibt offen, damit du den neuen "
                                  u"Zustand siehst. Tastlin merkt sich die "
                                  u"Einstellung: Nach einem Neustart des Rechners oder des Programms gilt "
                                  u"sie wieder, sobald Tastlin läuft. Eine "
                                  u"verstrichene Endzeit verfällt.";
const std::pair<const char16_t*, const char16_t*> awake[] = {
    {u"w 30", u"30 Minuten wach, die Zeile nennt die Endzeit"},
    {u"w 14:00", u"wach bis 14:00 — ist das heute vorbei, ist morgen gemeint"},
    {u"w +", u"ohne Ende"},
    {u"w *",
     u"ohne Ende, aber der Bildschirm darf schlafen — er geht nach der Zeit aus den Systemeinstellungen "
     u"aus, der Rechner bleibt wach"},
    {u"w \u2212", u"sofort aus"},
    {u"w  + Enter", u"umschalten: aus wird an (ohne Ende), an wird aus"},
};
const char16_t* const awakeNote = u"Eine neue Zahl oder Uhrzeit, während er schon wach ist, ersetzt die "
                                  u"Endzeit. Solange er wach gehalten wird, "
                                  u"steht rechts in der Eingabezeile eine Tasse mit der Endzeit — „∞“ heißt "
                                  u"ohne Ende, ein Mond dahinter: der "
                                  u"Bildschirm darf schlafen.";

const char16_t* const commandsHeading = u"Und alles, was man tun kann?";
// The & in the section's name shows as written, since a QLabel takes it for a shortcut mark only
// when it has a buddy.
const char16_t* const commandsBody =
    u"Steht nicht hier, und das mit Absicht: eine zweite, von Hand gepflegte Kürzelliste veraltet — diese "
    u"hier tat "
    u"es bereits.\n\n"
    u"Strg+L zeigt im Suchfenster jederzeit alles, was mit dem ausgewählten Treffer geht. Die vollständige "
    u"Übersicht mit Erklärungen steht in den Einstellungen unter „Befehle & Kürzel“ und hält sich selbst "
    u"aktuell.";
const char16_t* const settingsButton = u"Einstellungen öffnen";
} // namespace Text

// Reads up to the literal's terminating zero, so no length has to be passed.
QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

// Works on its own copy, so the caller's font stays as it was. The size is set in pixels, the same
// unit as the widths above, and so does not depend on the point size of the desktop's font.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The fixed width settles where the lines break, and from that the layout can work out how tall
// the label has to be. The label has no parent yet; it gets one from the layout it is added to.
QLabel* wrapping(const QString& content, const QFont& font, int width) {
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setFixedWidth(width);
    return label;
}

} // namespace

// Qt::Window makes this a window of its own even when a parent is given; the parent then still
// deletes it.
SyntaxHelpWindow::SyntaxHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(text(Text::title));
    resize(windowSize);
    build();
}

// Like the other helpers that append to the page, this one uses stack_ unchecked, so it may run
// only once build() has set it.
void SyntaxHelpWindow::heading(const QString& content) {
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(font(), headingFont, QFont::DemiBold));
    stack_->addWidget(label, 0, Qt::AlignLeft);
}

void SyntaxHelpWindow::body(const QString& content) {
    QLabel* label = wrapping(content, sized(font(), bodyFont), bodyWidth);
    QPalette secondary = label->palette();
    QColor colour = secondary.color(QPalette::WindowText);
    // Fades the palette's own text colour to 60 % opacity instead of naming a grey, so the tone
    // suits light and dark palettes alike.
    colour.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, colour);
    label->setPalette(secondary);
    stack_->addWidget(label, 0, Qt::AlignLeft);
}

void SyntaxHelpWindow::entry(const QString& example, const QString& meaning) {
    // A widget per row holds the two labels together, so the page's column can treat them as one
    // item and align it to the left.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    // A layout's default margins would indent the row against the headings and spread the rows
    // apart.
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(entrySpacing);
    auto* sample = new QLabel(example);
    sample->setTextFormat(Qt::PlainText);
    sample->setFont(sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), exampleFont, QFont::Medium));
    // At least the column's width; a longer example ("lumenwerk/vorlagen/") pushes its meaning aside
    // instead of being cut off.
    sample->setMinimumWidth(exampleWidth);
    sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Both labels hang from the top, so an example stays beside the first line of a meaning that
    // wraps over several.
    line->addWidget(sample, 0, Qt::AlignTop);
    line->addWidget(wrapping(meaning, sized(font(), meaningFont), meaningWidth), 0, Qt::AlignTop);
    // Takes up spare width, so that none of it opens a gap between example and meaning.
    line->addStretch();
    stack_->addWidget(row, 0, Qt::AlignLeft);
}

void SyntaxHelpWindow::spacer() {
    stack_->addSpacing(spacerHeight);
}

void SyntaxHelpWindow::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(marginHorizontal, marginVertical, marginHorizontal, marginVertical);
    // The scroll area owns the document once makeScrollArea() has put it in, and this window owns
    // the scroll area. stack_ and scroll_ are thus borrowed pointers and must not be deleted here.
    auto* document = new FlippedView(stackSpacing, stackInsets);
    stack_ = document->stack();
    scroll_ = document->makeScrollArea(this);
    outer->addWidget(scroll_);

    // Generic because the tables differ in length and so in type. The reference matters: it binds
    // to the array itself, whose length the loop needs, while a copy by value would decay to a
    // pointer.
    const auto pairs = [this](const auto& list) {
        for (const auto& [example, meaning] : list)
            entry(text(example), text(meaning));
    };

    heading(text(Text::modesHeading));
    body(text(Text::modesBody));
    // The outer loop sets choice and order, the inner one finds the text. If selectableModes()
    // gave apps before files, the page would show "a " before "f ", whatever the table's order.
    for (const QueryMode mode : QueryModes::selectableModes())
        for (const Text::ModeEntry& row : Text::modes)
            if (row.mode == mode) entry(text(row.example), text(row.meaning));
    spacer();

    heading(text(Text::termsHeading));
    body(text(Text::termsBody));
    pairs(Text::terms);
    spacer();

    heading(text(Text::foldersHeading));
    body(text(Text::foldersBody));
    pairs(Text::folders);
    body(text(Text::foldersNote));
    spacer();

    heading(text(Text::datesHeading));
    pairs(Text::dates);
    body(text(Text::datesNote));
    spacer();

    heading(text(Text::facetsHeading));
    pairs(Text::facets);
    spacer();

    heading(text(Text::snippetsHeading));
    body(text(Text::snippetsBody));
    // These strings go to entry() as they come, without text(), which is only for the UTF-16
    // literals above.
    for (const auto& [placeholder, explanation] : Snippets::documented())
        entry(placeholder, explanation);
    body(text(Text::snippetsNote));
    spacer();

    heading(text(Text::awakeHeading));
    body(text(Text::awakeBody));
    pairs(Text::awake);
    body(text(Text::awakeNote));
    spacer();

    heading(text(Text::commandsHeading));
    body(text(Text::commandsBody));
    // The scroll area takes no focus and the rest of the page is labels, so this button is where
    // Tab leads.
    auto* button = new KeyButton(text(Text::settingsButton));
    button->setObjectName(QStringLiteral("openSettings"));
    connect(button, &QPushButton::clicked, this, &SyntaxHelpWindow::openSettings);
    // A button would move the focus with the arrows; here they scroll the page, as everywhere in the guide.
    button->installEventFilter(this);
    stack_->addWidget(button, 0, Qt::AlignLeft);

    // A shortcut covers the whole window by default, so Escape works with the focus on the button
    // as well.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &SyntaxHelpWindow::closeMe);
}

// Posts the request first and then closes; this window holds no pointer to the settings window and
// leaves opening it to whoever listens.
void SyntaxHelpWindow::openSettings() {
    NotificationHub::shared().post(NotificationName::TastlinOpenSettings);
    close();
}

void SyntaxHelpWindow::closeMe() {
    close();
}

// scrollWithKey() both tests the key and scrolls, so a true result means the work is done. Other
// keys go on to the base class. Modifiers are not looked at here, unlike in eventFilter().
void SyntaxHelpWindow::keyPressEvent(QKeyEvent* event) {
    // The keys no control took: the page is no Tab stop, so the window scrolls it.
    if (scroll_ && FlippedView::scrollWithKey(*scroll_, event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Installed on the settings button, so it sees a key before the button does. Returning true
// swallows the key; Space and Tab are no scroll keys and pass through, which keeps pressing the
// button and moving the focus intact.
bool SyntaxHelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // scrollWithKey() stands last because it acts at once: the page must not move when a
        // modifier is held.
        if (key->modifiers() == Qt::NoModifier && scroll_ && FlippedView::scrollWithKey(*scroll_, key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SyntaxHelpWindow::showEvent(QShowEvent* event) {
    // Centred on the screen the first time; where the user left it afterwards.
    if (!placed_) {
        placed_ = true;
        centreOnScreen(*this);
    }
    QWidget::showEvent(event);
}
