/*
 * Turns a symbol name into a picture: a shape comes from the desktop theme or else from a bundled
 * SVG, and is then filled with one colour. Both public ways to a picture, the icon and the pixmap,
 * check the name with exists() first and end in tinted(). An icon stores just the name and picks
 * its colour at each paint, while a pixmap keeps the tint it was made with. Theme lookups sit in a
 * static table without a lock, so calls belong on one thread.
 */
#include "UI/Symbols.h"

#include "Platform/Desktop/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <map>

// The resource is compiled into a static library; nothing else would pull its object file in.
static void loadSymbolResources() { Q_INIT_RESOURCE(Symbols); }

namespace {

// Only names whose theme counterpart means the same and is monochrome, so it can be tinted like ours.
const std::map<QString, QString>& themeNames() {
    static const std::map<QString, QString> table{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear-symbolic")},
    };
    return table;
}

// The size a theme symbol is looked up at; an SVG is drawn at any size from it.
constexpr int themeIconSize = 16;

// The static registers the resource on the first call; later calls only build the string, for
// example "folder" to ":/symbols/folder.svg".
QString resourcePath(const QString& name) {
    static const bool loaded = (loadSymbolResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

bool bundled(const QString& name) {
    // A name is a file name inside our resource folder, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return false;
    // The argument is evaluated first, so the resource is registered by the time the file is
    // looked for.
    return QFile::exists(resourcePath(name));
}

// Looked up and read once per name: the symbols are painted again and again.
QIcon themeIcon(const QString& name) {
    // Null icons are kept too, so a name without a theme counterpart is not looked up again.
    static QHash<QString, QIcon> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd()) return *found;
    const QString theme = Symbols::themeName(name);
    const QIcon made = theme.isEmpty() ? QIcon() : IconTheme::shared().icon(theme, themeIconSize);
    known.insert(name, made);
    return made;
}

// The symbol's shape (alpha) at a pixel size, black.
QImage shape(const QString& name, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and tinted() colours whatever alpha it finds, so
    // leftovers would show as stray pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon theme = themeIcon(name);
    // The theme wins over the bundled drawing when it has the icon.
    if (!theme.isNull()) {
        theme.paint(&painter, QRect(QPoint(0, 0), pixels));
    } else {
        QSvgRenderer renderer(resourcePath(name));
        if (!renderer.isValid()) return QImage();
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    return image;
}

QImage tinted(const QString& name, QSize pixels, const QColor& tint) {
    QImage image = shape(name, pixels);
    if (image.isNull()) return image;
    QPainter painter(&image);
    // SourceIn takes the colour from the fill and scales it by the alpha already there: under an
    // opaque red, a half covered pixel becomes half opaque red and an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

class TemplateIconEngine : public QIconEngine {
public:
    explicit TemplateIconEngine(QString name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The rect is in logical units, the image in device pixels: 16 x 16 at ratio 2 is rendered
        // as 32 x 32 and drawn back into the same rect, so it stays sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image = tinted(name_, rect.size() * ratio, colourFor(mode));
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return QPixmap::fromImage(tinted(name_, size, colourFor(mode)));
    }

    // The name is the whole state, so a copy needs nothing else; the caller owns it.
    QIconEngine* clone() const override { return new TemplateIconEngine(name_); }
    QString key() const override { return QStringLiteral("TastlinSymbol"); }
    QString iconName() override { return name_; }

private:
    static QColor colourFor(QIcon::Mode mode) {
        // Read at each call, so a changed palette shows at the next paint.
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled) return palette.color(QPalette::Disabled, QPalette::WindowText);
        if (mode == QIcon::Selected) return palette.color(QPalette::HighlightedText);
        return palette.color(QPalette::WindowText);
    }

    QString name_;
};

} // namespace

namespace Symbols {

QStringList names() {
    // The returned path is not needed; the call registers the resource, without which the folder
    // would list as empty.
    resourcePath(QString());
    QStringList list;
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList(QDir::Files, QDir::Name)) {
        if (file.endsWith(QStringLiteral(".svg"))) list << file.chopped(4);
    }
    return list;
}

// A bundled name settles it without asking the theme.
bool exists(const QString& name) { return bundled(name) || !themeIcon(name).isNull(); }

QString themeName(const QString& name) {
    const auto found = themeNames().find(name);
    return found == themeNames().end() ? QString() : found->second;
}

QIcon icon(const QString& name) {
    if (!exists(name)) return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new TemplateIconEngine(name));
}

QPixmap image(const QString& name, int pointSize, const QColor& tint, qreal devicePixelRatio) {
    if (!exists(name) || pointSize <= 0) return QPixmap();
    // 16 points at ratio 1.5 make 24 pixels; setting the ratio on the pixmap below lets it count
    // as 16 again in layouts.
    const int pixels = qRound(pointSize * devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(tinted(name, QSize(pixels, pixels), tint));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Symbols
