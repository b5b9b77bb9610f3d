#include "Core/Files/FilePreview.h"

#include "Core/ByteCount.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Storage/RegularFile.h"

#include <QBuffer>
#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>

namespace FilePreview {

namespace {

// The card's texts.
const QString folderKind = QStringLiteral("Ordner");
const QString pictureKind = QStringLiteral("Bild");
const QString pdfKind = QStringLiteral("PDF-Dokument");
const QString textKind = QStringLiteral("Text");
const QString fileKind = QStringLiteral("Datei");
const QString applicationKind = QStringLiteral("Programm");
const QString entryGroup = QStringLiteral("Desktop Entry");
const QString entriesSuffix = QStringLiteral(" Objekte");
const QString oneEntry = QStringLiteral("1 Objekt");
const QString tooLarge = QStringLiteral("Zu groß für die Vorschau");
const QString unreadable = QStringLiteral("Nicht lesbar");
const QString missing = QStringLiteral("Nicht mehr vorhanden");

QString germanDate(const QDateTime& date) {
    return QLocale(QLocale::German, QLocale::Germany).toString(date.toLocalTime(), QStringLiteral("dd.MM.yyyy, HH:mm"));
}

constexpr int pictureBox = 1600;

// The decoded picture, or a note why there is none. The size is checked from the header before anything
// is decoded, so a small file that claims a huge picture costs nothing.
QImage readImage(QIODevice* device, int megabytes, QString& note) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(megabytes);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > (qint64(megabytes) << 20)) {
        note = tooLarge;
        return {};
    }
    // Scaled here, on the worker: the window only fits a picture of at most this size to its own.
    if (size.isValid() && (size.width() > pictureBox || size.height() > pictureBox))
        reader.setScaledSize(size.scaled(pictureBox, pictureBox, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) note = unreadable;
    return image;
}

// Decided by the content (Qt's image plugins, the PDF signature, UTF-8) first and by the MIME database
// second: a desktop without the shared MIME database still gets its previews.
bool isPicture(const QByteArray& head) {
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

bool isPDF(const QMimeType& type, const QByteArray& head) {
    return head.startsWith("%PDF-") || type.name() == QStringLiteral("application/pdf");
}

bool looksLikeText(const QMimeType& type, const QByteArray& head) {
    if (head.contains('\0')) return false;
    if (type.inherits(QStringLiteral("text/plain"))) return true;
    // A character cut at the end of the head stays in the decoder's state and is no error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(head);
    return !decoder.hasError();
}

void readText(Content& content, const QString& path, const Limits& limits, qint64 size) {
    const RegularFile::Contents head = RegularFile::readHead(path, limits.textBytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A cut in the middle of a character leaves it in the decoder's state; it is simply not shown.
    content.text = decoder.decode(head.bytes);
    if (decoder.hasError()) {
        QStringDecoder latin(QStringDecoder::Latin1);
        content.text = latin.decode(head.bytes);
    }
    content.truncated = size > head.bytes.size();
    content.kind = Content::Kind::text;
}

void readFolder(Content& content, const QString& path, const Limits& limits) {
    QDir dir(path);
    QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList files = dir.entryList(QDir::Files | QDir::System);
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(folders.begin(), folders.end(), collator);
    std::sort(files.begin(), files.end(), collator);
    content.entryCount = static_cast<int>(folders.size() + files.size());
    for (const QString& folder : std::as_const(folders))
        content.entries << folder + QLatin1Char('/');
    content.entries << files;
    if (content.entries.size() > limits.folderEntries) {
        content.entries = content.entries.mid(0, limits.folderEntries);
        content.truncated = true;
    }
    content.kind = Content::Kind::folder;
    content.size = content.entryCount == 1 ? oneEntry : QString::number(content.entryCount) + entriesSuffix;
}

// The first page as a picture, rendered into a private folder that is gone again afterwards.
void renderPDF(Content& content, const QString& path, const Limits& limits) {
    if (limits.pdftoppm.isEmpty()) return;
    QTemporaryDir folder(AppPaths::tempFolder() + QStringLiteral("/preview-XXXXXX"));
    if (!folder.isValid()) return;
    const QString base = folder.filePath(QStringLiteral("seite"));
    QProcess process;
    // Its complaints about a damaged file are no news to the user, who sees the card instead.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The path is absolute, so pdftoppm never reads it as an option.
    process.start(limits.pdftoppm, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                    QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                    QStringLiteral("-singlefile"), QFileInfo(path).absoluteFilePath(), base});
    if (!process.waitForFinished(limits.pdfMilliseconds)) {
        process.kill();
        process.waitForFinished(1000);
        return;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return;
    QFile page(base + QStringLiteral(".png"));
    if (!page.open(QIODevice::ReadOnly)) return;
    QString note;
    const QImage image = readImage(&page, limits.imageMegabytes, note);
    if (image.isNull()) return;
    content.image = image;
    content.kind = Content::Kind::image;
}

} // namespace

Limits Limits::standard() {
    Limits limits;
    limits.pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    return limits;
}

Content load(const QString& path, const Limits& limits) {
    Content content;
    content.path = path;
    const QFileInfo info(path);
    content.name = info.fileName().isEmpty() ? path : info.fileName();
    if (!info.exists()) {
        content.note = missing;
        return content;
    }
    content.modified = germanDate(info.lastModified());
    if (info.isDir()) {
        content.kindLabel = folderKind;
        content.iconName = content.genericIconName = QStringLiteral("folder");
        readFolder(content, path, limits);
        return content;
    }

    const QMimeDatabase mimes;
    const RegularFile::Contents probe = RegularFile::readHead(path, 4096);
    if (!probe.ok()) {
        content.note = unreadable;
        content.kindLabel = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
        return content;
    }
    if (path.endsWith(QStringLiteral(".desktop"))) {
        // An application: its name and icon on a card, not the text of its entry.
        if (const std::optional<DesktopKeyFile> entry = DesktopKeyFile::read(path);
            entry && entry->hasGroup(entryGroup)) {
            const QString name = entry->localeString(entryGroup, QStringLiteral("Name"), QStringLiteral("de_DE"));
            if (!name.trimmed().isEmpty()) content.name = name.trimmed();
            content.iconName = entry->localeString(entryGroup, QStringLiteral("Icon"), QStringLiteral("de_DE"));
            content.genericIconName = QStringLiteral("application-x-executable");
            content.kindLabel = applicationKind;
            content.size = ByteCount::file(info.size());
            return content;
        }
    }
    const QMimeType type = mimes.mimeTypeForFileNameAndData(path, probe.bytes);
    content.kindLabel = type.comment();
    content.iconName = type.iconName();
    content.genericIconName = type.genericIconName();
    content.size = ByteCount::file(info.size());

    const auto label = [&](const QString& fallback) {
        if (content.kindLabel.isEmpty() || type.isDefault()) content.kindLabel = fallback;
    };
    if (isPicture(probe.bytes)) {
        label(pictureKind);
        const RegularFile::Contents file = RegularFile::read(path, limits.imageFileBytes);
        if (!file.ok()) {
            content.note = file.status == RegularFile::Contents::Status::tooLarge ? tooLarge : unreadable;
            return content;
        }
        QBuffer buffer;
        buffer.setData(file.bytes);
        buffer.open(QIODevice::ReadOnly);
        QString note;
        const QImage image = readImage(&buffer, limits.imageMegabytes, note);
        if (image.isNull()) {
            content.note = note;
            return content;
        }
        content.image = image;
        content.kind = Content::Kind::image;
        return content;
    }
    if (isPDF(type, probe.bytes)) {
        label(pdfKind);
        renderPDF(content, path, limits);
        return content;
    }
    if (looksLikeText(type, probe.bytes)) {
        label(textKind);
        readText(content, path, limits, info.size());
        return content;
    }
    label(fileKind);
    return content;
}

} // namespace FilePreview
