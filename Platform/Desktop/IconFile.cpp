#include "Platform/Desktop/IconFile.h"

#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"

#include <QBuffer>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

const QString svgRefusedText = QStringLiteral("Symbol verweist auf andere Dateien: ");

// By name or by content: Qt's image reader would hand an SVG (also a compressed one) to the same renderer.
bool looksLikeSvg(const QString& path, const QByteArray& bytes, const QByteArray& format) {
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".svgz"), Qt::CaseInsensitive) || format.startsWith("svg") ||
           bytes.startsWith("\x1f\x8b") || bytes.contains("<svg");
}

// Qt's renderer opens the files an SVG names (<image href="/path">) by itself, unguarded; external
// entities and compressed documents cannot be checked here. Only references inside the document ("#id")
// and embedded data ("data:") are accepted.
bool selfContained(const QByteArray& bytes) {
    if (bytes.startsWith("\x1f\x8b")) return false;
    if (bytes.contains("<!ENTITY")) return false;
    static const QRegularExpression reference(QStringLiteral("href\\s*=\\s*[\"']\\s*([^\"']*)"));
    for (const QRegularExpressionMatch& match : reference.globalMatch(QString::fromUtf8(bytes))) {
        const QString target = match.captured(1);
        if (!target.startsWith(QLatin1Char('#')) && !target.startsWith(QStringLiteral("data:"))) return false;
    }
    return true;
}

// An SVG drawn at whatever size is asked for, from the bytes read once.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QByteArray bytes) : bytes_(std::move(bytes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        QSvgRenderer renderer(bytes_);
        renderer.render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(bytes_); }
    QString key() const override { return QStringLiteral("TastlinSvgBytes"); }

private:
    QByteArray bytes_;
};

} // namespace

namespace IconFile {

QIcon icon(const QString& path) {
    const RegularFile::Contents read = RegularFile::read(path, RegularFile::iconCap);
    if (!read.ok()) {
        if (!read.problem.isEmpty()) Log::write(read.problem);
        return QIcon();
    }
    QBuffer buffer;
    buffer.setData(read.bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (looksLikeSvg(path, read.bytes, format)) {
        if (!selfContained(read.bytes)) {
            Log::write(svgRefusedText + path);
            return QIcon();
        }
        if (!QSvgRenderer(read.bytes).isValid()) return QIcon();
        return QIcon(new SvgIconEngine(read.bytes));
    }
    if (format.isEmpty()) return QIcon();
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(pictureLimitMegabytes);
    const QImage image = reader.read();
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace IconFile
