#pragma once

#include "Platform/Clock.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class ScreenCapture;
class TextRecognizer;

// Screenshots: the interactive capture of a screen area with text recognition, saving as PNG, and the
// small permission operations around capturing.
// capture(), saveToDisk(), onceAllowed() and relaunch() run on the main thread; capture() blocks it
// while the user draws the area and while the text is recognised.
namespace Screenshot {

struct Result {
    enum class Kind { failed, captured, cancelled, needsPermission };
    Kind kind = Kind::cancelled;
    // failed: the German message.
    QString message;
    // captured: the PNG bytes as the tool wrote them, the image's size and the text found in it.
    QByteArray png;
    QSizeF size;
    std::optional<QString> text;
};

// The capture with the desktop's tool and the shared text recogniser.
Result capture();
Result capture(ScreenCapture& tool, TextRecognizer& recognizer);

std::optional<QString> recogniseText(const QImage& image);

// Writes the PNG as "Bildschirmfoto <date> um <time>.png" into the Pictures folder (made when the
// desktop names one that is missing), else Downloads, else the home folder. A file of that name is never
// replaced: a second save in the same second gets " (2)" and so on. The path written, none on failure.
std::optional<QString> saveToDisk(const QByteArray& png);
std::optional<QString> saveToDisk(const QByteArray& png, const Clock& clock);
// The file name for a moment, e.g. "Bildschirmfoto 2026-08-10 um 14.22.03.png".
QString fileName(const QDateTime& time);

// Asks `check` every `poll` seconds until it holds (then runs `then` once) or `timeout` seconds have
// passed (then `then` never runs). The timer deletes itself when it stops; the caller may stop it early.
QTimer* onceAllowed(double poll, double timeout, std::function<bool()> check, std::function<void()> then,
                    std::shared_ptr<Clock> clock = Clock::system());
// The real check: whether the capture tool may see the screen.
bool captureAllowed();

// Starts a new instance of the program through `start` and ends this one (also when the start failed) on
// a later turn of the event loop, through `terminate`; without it, by quitting the application.
void relaunch(std::function<bool()> start);
void relaunch(std::function<bool()> start, std::function<void()> terminate);

// The desktop has no screen-recording permission pane; nothing opens (false).
bool openSystemSettings();

// The message of a capture that could not start, before the reason.
QString failedPrefix();

} // namespace Screenshot
