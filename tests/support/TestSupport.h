#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace TestSupport {

// Turns the main event loop in short slices until the condition holds or the deadline passes.
bool waitUntil(const std::function<bool()>& condition, double seconds = 5.0);

// Writes a file (making its folders) and returns its path.
QString writeFile(const QString& path, const QByteArray& contents);

// Sets the modification time of a file without waiting for the clock to move.
void setModificationTime(const QString& path, double secondsSince1970);

// A PNG of one colour in the given size, as a screenshot or a copied image would be.
QByteArray pngOf(int width, int height);

} // namespace TestSupport
