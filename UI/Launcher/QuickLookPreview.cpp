/*
 * Shows one file at a time from a list of paths, reading it off the main thread. toggle() and
 * follow() fill urls_ and index_, handle() moves index_, and a change of file goes through
 * showCurrent(), which starts a load and returns at once. The result comes back to the main thread
 * in present(), which stores it in shown_ and fills one of four stacked pages. generation_ ties
 * each result to its request, so a late one cannot replace a newer file. Placement and closing
 * depend on the anchor window, watched through an event filter.
 */
#include "UI/Launcher/QuickLookPreview.h"

#include "Platform/Desktop/IconFile.h"
#include "Platform/Desktop/IconTheme.h"
#include "Platform/Dispatch.h"
#include "UI/Symbols.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The window's texts and sizes.
const QString previewTitle = QStringLiteral("Vorschau");
const QString loading = QStringLiteral("Wird geladen …");
const QString of = QStringLiteral(" von ");
const QString textCut = QStringLiteral("… (nur der Anfang der Datei)");
const QString listingCut = QStringLiteral("… und weitere");
constexpr int margin = 12;
constexpr int gap = 12;
constexpr int cardIconSize = 128;
constexpr QSize smallestPreview(320, 240);
const QString poolLabel = QStringLiteral("preview");

// The values are the page indexes in pages_, so the constructor must insert the pages in this
// order.
enum Page { picturePage, textPage, listingPage, cardPage };

// Tries the content's own icon name, then the generic one, and takes the first that gives an icon;
// when both fail, a bundled symbol in the palette's text colour stands in, so a card still has a
// picture.
QPixmap iconFor(const FilePreview::Content& content, int size, qreal ratio) {
    for (const QString& name : {content.iconName, content.genericIconName}) {
        if (name.isEmpty()) continue;
        // An application may name a picture file instead of a theme icon (a relative path names none).
        const QIcon icon =
            name.startsWith(QLatin1Char('/')) ? IconFile::icon(name) : IconTheme::shared().icon(name, size);
        // The size is in logical pixels: 128 at a ratio of 2 asks for up to 256 physical pixels
        // and keeps the icon sharp.
        if (!icon.isNull()) return icon.pixmap(QSize(size, size), ratio);
    }
    const bool folder = content.kind == FilePreview::Content::Kind::folder;
    return Symbols::image(folder ? QStringLiteral("folder") : QStringLiteral("doc"), size,
                          QGuiApplication::palette().color(QPalette::Text), ratio);
}

// Same order as iconFor(): the theme first, the bundled symbol when the theme has no such icon.
QIcon entryIcon(bool folder) {
    const QIcon themed =
        IconTheme::shared().icon(folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"), 16);
    if (!themed.isNull()) return themed;
    return QIcon(Symbols::image(folder ? QStringLiteral("folder") : QStringLiteral("doc"), 16,
                                QGuiApplication::palette().color(QPalette::Text)));
}

} // namespace

QuickLookPreview::QuickLookPreview(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(previewTitle);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(windowSize);
    // The limits are fetched once, here, and captured by value. showCurrent() copies the loader
    // into its job, so the worker needs nothing from the widget.
    loader_ = [limits = FilePreview::Limits::standard()](const QString& path) {
        return FilePreview::load(path, limits);
    };

    title_ = new QLabel(this);
    // File names may contain markup characters; with the label's automatic format, a name such as
    // "<b>a</b>" could be drawn as bold text instead of literally.
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    position_ = new QLabel(this);
    position_->setTextFormat(Qt::PlainText);
    position_->setForegroundRole(QPalette::PlaceholderText);

    // The pages are created without a parent; insertWidget() hands them to pages_, which then
    // deletes them.
    pages_ = new QStackedWidget(this);
    picture_ = new QLabel;
    picture_->setAlignment(Qt::AlignCenter);
    // A label otherwise demands at least the size of its pixmap, and the window could not be made
    // smaller than the picture it last scaled.
    picture_->setMinimumSize(1, 1);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The arrows step through the files; the text scrolls with the mouse.
    text_->setFocusPolicy(Qt::NoFocus);
    listing_ = new QListWidget;
    listing_->setSelectionMode(QAbstractItemView::NoSelection);
    listing_->setFocusPolicy(Qt::NoFocus);
    auto* card = new QWidget;
    card_ = new QLabel;
    card_->setAlignment(Qt::AlignCenter);
    cardText_ = new QLabel;
    cardText_->setTextFormat(Qt::PlainText);
    cardText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cardText_->setWordWrap(true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->addStretch(1);
    cardLayout->addWidget(card_);
    cardLayout->addSpacing(gap);
    cardLayout->addWidget(cardText_);
    cardLayout->addStretch(1);
    pages_->insertWidget(picturePage, picture_);
    pages_->insertWidget(textPage, text_);
    pages_->insertWidget(listingPage, listing_);
    pages_->insertWidget(cardPage, card);

    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    details_->setForegroundRole(QPalette::PlaceholderText);
    details_->setWordWrap(true);

    auto* header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(position_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(gap);
    layout->addLayout(header);
    layout->addWidget(pages_, 1);
    layout->addWidget(details_);
}

QuickLookPreview::~QuickLookPreview() = default;

// An empty list leaves the window as it is. Otherwise the list is replaced as a whole before the
// window is placed and shown, and the content follows when its load ends.
void QuickLookPreview::toggle(const QStringList& paths, const std::optional<QString>& selecting) {
    if (paths.isEmpty()) return;
    if (isVisible()) {
        hide();
        return;
    }
    urls_.clear();
    for (const QString& path : paths)
        urls_ << QUrl::fromLocalFile(path);
    // With the paths a, b, c and `selecting` b the index is 1; no match gives -1 and so falls back
    // to 0. A path listed twice is found at its first place.
    const auto found = selecting ? paths.indexOf(*selecting) : -1;
    index_ = found >= 0 ? static_cast<int>(found) : 0;
    // Placed before show(), so the window does not appear elsewhere first and then jump. Without a
    // visible anchor it keeps its size and position.
    placeBesideAnchor();
    show();
    raise();
    showCurrent();
}

void QuickLookPreview::follow(const QStringList& paths, const std::optional<QString>& selecting) {
    // A list without files (often only for a moment, while the next search runs) keeps what is shown.
    if (!isVisible() || paths.isEmpty()) return;
    // Must be read before urls_ is replaced, because currentPath() looks index_ up in urls_.
    const std::optional<QString> before = currentPath();
    urls_.clear();
    for (const QString& path : paths)
        urls_ << QUrl::fromLocalFile(path);
    const auto found = selecting ? paths.indexOf(*selecting) : -1;
    if (found >= 0) {
        index_ = static_cast<int>(found);
    } else {
        // The selection is on a row without a file: stay on the file shown when it is still listed.
        const auto kept = before ? paths.indexOf(*before) : -1;
        // With b shown from a, b, c and a new list x, b, the index becomes 1 and the path is
        // unchanged; with x, y it becomes 0 and x is loaded.
        index_ = kept >= 0 ? static_cast<int>(kept) : 0;
    }
    // A file that is already on screen is not read again, so a changing result list does not make
    // the preview flicker or lose its scroll position.
    if (currentPath() != before || !shown_) showCurrent();
}

bool QuickLookPreview::isFrontmost() const {
    return isVisible() && isActiveWindow();
}

// Arrows at either end change nothing but still count as used, so they are not passed on. With an
// empty list both tests fail: index_ is 0 and the last index would be -1.
bool QuickLookPreview::handle(int key) {
    switch (key) {
    case Qt::Key_Escape: hide(); return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (index_ > 0) {
            --index_;
            showCurrent();
        }
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (index_ < urls_.size() - 1) {
            ++index_;
            showCurrent();
        }
        return true;
    default: return false;
    }
}

// None before the first toggle(), when urls_ is empty. The range check is what permits at(), which
// does not tolerate a bad index.
std::optional<QString> QuickLookPreview::currentPath() const {
    if (index_ < 0 || index_ >= urls_.size()) return std::nullopt;
    return urls_.at(index_).toLocalFile();
}

void QuickLookPreview::keyPressEvent(QKeyEvent* event) {
    // Arrows on the numeric keypad arrive with KeypadModifier and count as plain arrows;
    // combinations such as Shift+Left go to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (handle(event->key())) return;
    }
    QWidget::keyPressEvent(event);
}

void QuickLookPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePicture();
}

// Puts the name and position up at once and leaves the previous page standing until the new
// content arrives.
void QuickLookPreview::showCurrent() {
    const std::optional<QString> path = currentPath();
    if (!path) return;
    // Stepping quickly through two files may give them the numbers 5 and 6. When the result for 5
    // arrives, generation_ is already 6 and the result is dropped. Loads already started are not
    // cancelled.
    const std::uint64_t generation = ++generation_;
    title_->setText(QFileInfo(*path).fileName());
    // index_ counts from zero: index 1 of five files reads "2 von 5".
    position_->setText(QString::number(index_ + 1) + of + QString::number(urls_.size()));
    details_->setText(loading);
    // Marks the content as not yet there: updatePicture() leaves the old picture alone during a
    // resize, and follow() knows that a load is still needed.
    shown_.reset();
    // Reading may take long (a PDF, a large picture): never here. Only the newest request is shown.
    Dispatch::concurrentAsync(poolLabel, [self = QPointer<QuickLookPreview>(this), loader = loader_, path = *path,
                                          generation] {
        FilePreview::Content content = loader(path);
        // The widget may be destroyed while the file is being read. The worker only carries the
        // QPointer along; it is tested on the main thread, where the widget lives, so it cannot
        // vanish between the test and present().
        Dispatch::mainAsync([self, generation, content = std::move(content)] {
            if (self && self->generation_ == generation) self->present(content);
        });
    });
}

void QuickLookPreview::present(const FilePreview::Content& content) {
    using Kind = FilePreview::Content::Kind;
    // Stored first, because updatePicture() reads shown_ and the callback at the end may ask for
    // shown().
    shown_ = content;
    title_->setText(content.name);
    QStringList details;
    for (const QString& part : {content.kindLabel, content.size, content.modified})
        if (!part.isEmpty()) details << part;
    details_->setText(details.join(QStringLiteral(" · ")));
    switch (content.kind) {
    case Kind::image:
        pages_->setCurrentIndex(picturePage);
        updatePicture();
        break;
    case Kind::text:
        // Plain text, never rich text: the file decides nothing about how it is shown.
        text_->setPlainText(content.truncated ? content.text + QLatin1Char('\n') + textCut : content.text);
        pages_->setCurrentIndex(textPage);
        break;
    // The list widget is reused, so old rows go first. The two icons are looked up once for all
    // entries; an entry ending in a slash, such as "src/", gets the folder icon.
    case Kind::folder: {
        listing_->clear();
        const QIcon folderIcon = entryIcon(true);
        const QIcon fileIcon = entryIcon(false);
        for (const QString& entry : content.entries)
            listing_->addItem(new QListWidgetItem(entry.endsWith(QLatin1Char('/')) ? folderIcon : fileIcon, entry));
        if (content.truncated) listing_->addItem(listingCut);
        pages_->setCurrentIndex(listingPage);
        break;
    }
    case Kind::card: {
        card_->setPixmap(iconFor(content, cardIconSize, devicePixelRatioF()));
        pages_->setCurrentIndex(cardPage);
        QStringList lines{content.name};
        if (!content.note.isEmpty()) lines << content.note;
        // On a card the details stand below the name and the note, one per line; the label at the
        // bottom is emptied so that they do not appear twice.
        lines << details;
        cardText_->setText(lines.join(QLatin1Char('\n')));
        details_->clear();
        break;
    }
    }
    if (onShown_) onShown_();
}

// Scales from the full image in shown_ each time, so repeated resizing does not add up losses.
// Does nothing for other kinds or while a load is running.
void QuickLookPreview::updatePicture() {
    if (!shown_ || shown_->kind != FilePreview::Content::Kind::image) return;
    // Measured in physical pixels. A label of 616 x 400 at a ratio of 2 has room for 1232 x 800;
    // an image of 4000 x 2000 becomes 1232 x 616 and, with the ratio set on the pixmap, covers 616
    // x 308 logical pixels.
    const QSize room = picture_->size() * devicePixelRatioF();
    QImage image = shown_->image;
    // Small pictures stay at their size; larger ones fit the window.
    if (image.width() > room.width() || image.height() > room.height())
        image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    picture_->setPixmap(pixmap);
}

// The old anchor loses its filter first, or hiding it would still send events here. Null detaches
// the preview. The anchor is not owned; the QPointer clears itself when that window is destroyed.
void QuickLookPreview::setAnchor(QWidget* window, int height) {
    if (anchor_) anchor_->removeEventFilter(this);
    anchor_ = window;
    anchorHeight_ = height;
    if (anchor_) anchor_->installEventFilter(this);
}

bool QuickLookPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && event->type() == QEvent::Hide) hide();
    // The event is only observed: the base class does not consume it, so the anchor still handles
    // its own hiding.
    return QWidget::eventFilter(watched, event);
}

void QuickLookPreview::placeBesideAnchor() {
    if (!anchor_ || !anchor_->isVisible()) return;
    QRect frame = anchor_->frameGeometry();
    // The panel grows downwards as results arrive: keep clear of its tallest form.
    frame.setHeight(std::max(frame.height(), anchorHeight_));
    // The screen is chosen by the middle of the panel's tallest form; a middle outside all screens
    // falls back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry().adjusted(gap, gap, -gap, -gap);

    // The free room right of, left of, above and below the panel; the largest takes the preview.
    const QRect rooms[] = {
        QRect(QPoint(frame.right() + gap, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(frame.left() - gap, area.bottom())),
        QRect(area.topLeft(), QPoint(area.right(), frame.top() - gap)),
        QRect(QPoint(area.left(), frame.bottom() + gap), area.bottomRight()),
    };
    QRect best;
    qint64 bestArea = -1;
    // With an area of x 12 to 1907 and y 12 to 1067, and a panel from x 620 to 1299 and y 200 to
    // 656, left and right each offer 597 x 520, below offers 640 x 400, and above is only 177 high
    // and is skipped. The right side wins, at (1311, 200).
    for (const QRect& room : rooms) {
        const QSize fits = room.size().boundedTo(windowSize);
        if (fits.width() < smallestPreview.width() || fits.height() < smallestPreview.height()) continue;
        const qint64 covered = qint64(fits.width()) * fits.height();
        // Equal areas keep the earlier room, so the order of the array decides ties: right before
        // left.
        if (covered <= bestArea) continue;
        bestArea = covered;
        // Beside the panel: level with its top; above or below it: centred on it.
        const bool beside = room.top() == area.top() && room.bottom() == area.bottom();
        // The window touches the side of the room that faces the panel. QRect's right() and
        // bottom() are the last pixels inside, hence the + 1. Since `fits` never exceeds the room,
        // the upper bound of each clamp is not below the lower one.
        QPoint at = beside ? QPoint(room.left() == area.left() ? room.right() - fits.width() + 1 : room.left(),
                                    std::clamp(frame.top(), room.top(), room.bottom() - fits.height() + 1))
                           : QPoint(std::clamp(frame.center().x() - fits.width() / 2, room.left(),
                                               room.right() - fits.width() + 1),
                                    room.top() == area.top() ? room.bottom() - fits.height() + 1 : room.top());
        best = QRect(at, fits);
    }
    // No room anywhere (a small screen): over the panel, at its full size.
    if (!best.isValid()) best = QRect(frame.topLeft(), windowSize);
    // The room is for the whole frame; the window manager's title bar and border come off the inside.
    if (isVisible()) decoration_ = frameGeometry().size() - size();
    // resize() sets the inside of the window while move() places its outer frame, so the
    // decoration is taken off the size only: a room of 597 x 520 with 8 x 32 of decoration gives
    // 589 x 488.
    resize(best.size() - decoration_);
    move(best.topLeft());
}
