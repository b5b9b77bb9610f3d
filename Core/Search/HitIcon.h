#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// An icon as data, so the search core needs no GUI classes: a file path, a theme icon name, or image
// bytes (PNG). The window turns it into a picture.
struct HitIcon {
    enum class Kind { filePath, themeName, imageData };
    Kind kind = Kind::themeName;
    QString text;     // the path or theme name
    QByteArray bytes; // the image for imageData

    static HitIcon path(QString path) { return {Kind::filePath, std::move(path), {}}; }
    static HitIcon theme(QString name) { return {Kind::themeName, std::move(name), {}}; }
    static HitIcon image(QByteArray png) { return {Kind::imageData, {}, std::move(png)}; }
    // A desktop entry's Icon value: an absolute path is a file, a name without a path separator a theme
    // name; none when empty or a relative path ("../x" names no icon of any theme).
    static std::optional<HitIcon> fromDesktopIcon(const QString& icon) {
        if (icon.isEmpty()) return std::nullopt;
        if (icon.startsWith(QLatin1Char('/'))) return path(icon);
        if (icon.contains(QLatin1Char('/'))) return std::nullopt;
        return theme(icon);
    }
};
