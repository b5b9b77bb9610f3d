#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace TestSupport {

// Turns the main event loop in short slices until the condition holds or the deadline passes. The
// default deadline is generous: a sanitized build on a machine busy with a parallel test run can take
// seconds for what takes milliseconds alone, and a condition that holds ends the wait at once.
bool waitUntil(const std::function<bool()>& condition, double seconds = 30.0);

// Writes a file (making its folders) and returns its path.
QString writeFile(const QString& path, const QByteArray& contents);

// Sets the modification time of a file without waiting for the clock to move.
void setModificationTime(const QString& path, double secondsSince1970);

// Sets an environment variable for the life of the object and puts the old value back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Writes an executable shell script (made with its folders) and returns its path.
QString writeScript(const QString& path, const QByteArray& body);

// A PNG of one colour in the given size, as a screenshot or a copied image would be.
QByteArray pngOf(int width, int height);

} // namespace TestSupport
