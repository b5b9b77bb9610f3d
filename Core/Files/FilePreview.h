#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// What the preview window shows for one path, read without handing the file to another program: a
// picture (an image, or the first page of a PDF rendered by pdftoppm into our private temp folder), the
// first part of a text file as plain text, a folder's listing, or a card with name, kind, size and date.
// Threads: load() touches no shared state and runs on a worker; it may take a while (a large picture, a
// PDF), so the window never calls it on the main thread.
namespace FilePreview {

struct Limits {
    // The part of a text file that is shown; the rest is never read.
    qint64 textBytes = 64 * 1024;
    // Pictures whose decoded form would need more than this are refused (shown as a card).
    int imageMegabytes = 256;
    // Image files above this size are not read at all.
    qint64 imageFileBytes = qint64(128) << 20;
    int folderEntries = 500;
    // The program that renders a PDF's first page; empty when none is installed.
    QString pdftoppm;
    int pdfMilliseconds = 10000;

    // pdftoppm from PATH when poppler-utils is installed.
    static Limits standard();
};

struct Content {
    enum class Kind { image, text, folder, card };
    Kind kind = Kind::card;
    QString path;
    QString name;
    QImage image;         // image
    QString text;         // text: the first part
    QStringList entries;  // folder: the names, folders first, each group by name
    int entryCount = 0;   // folder: all entries, also those beyond the listing
    bool truncated = false; // text or listing cut short
    // The card's lines (also shown under a picture, a text or a listing).
    QString kindLabel;
    QString size;
    QString modified;
    // The theme icon of its kind, and the generic one to try next.
    QString iconName;
    QString genericIconName;
    // Why a picture is missing ("zu groß"), empty otherwise.
    QString note;
};

Content load(const QString& path, const Limits& limits);

} // namespace FilePreview
