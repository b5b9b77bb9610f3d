/*
 * Takes a screenshot of an area, reads the text in it, and on request stores the PNG in a user
 * folder. A capture passes through a temporary file that is gone before the result is returned, so
 * the image lives on only as bytes in that result; saving is a separate call that takes those
 * bytes. The overloads without a tool, recognizer or clock fill in the system's and forward to the
 * ones that do the work. The remaining functions poll until a check succeeds and start a new
 * instance before ending this one.
 */
#include "Core/System/Screenshot.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/X11/ScreenCapture.h"
#include "Platform/ServiceSet.h"
#include "Platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUuid>

namespace {

const QString notStarted = QStringLiteral("Der Bildschirmfoto-Dienst ließ sich nicht starten: ");
const QString namePrefix = QStringLiteral("Bildschirmfoto ");

QString temporaryFile() {
    return AppPaths::tempFolder() + QStringLiteral("/Tastlin-shot-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

// Removes the file the tool may have written; a symbolic link is removed itself, never followed.
void removeQuietly(const QString& path) { QFile::remove(path); }

qreal screenRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// mkpath also succeeds for a folder that already exists, so a folder is passed over only when its
// path is empty or it cannot be created.
QString targetFolder() {
    const QString pictures = AppPaths::picturesFolder();
    if (!pictures.isEmpty() && QDir().mkpath(pictures)) return pictures;
    const QString downloads = AppPaths::downloadsFolder();
    if (!downloads.isEmpty() && QDir().mkpath(downloads)) return downloads;
    return AppPaths::home();
}

// Creates the file exclusively, so that nothing that already exists is replaced.
std::optional<QString> writeNew(const QString& folder, const QString& name, const QByteArray& data) {
    // Drops ".png" so that the counter lands before the extension: "a.png", then "a (2).png", up
    // to "a (999).png".
    const QString stem = name.chopped(4);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString path = folder + QLatin1Char('/') +
                             (attempt == 1 ? name : stem + QStringLiteral(" (%1).png").arg(attempt));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name moves on to the next number; any other failure, such as a
            // read-only folder, would repeat for each of them. A dangling link needs its own test
            // because exists() follows it and reports false.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
            return std::nullopt;
        }
        if (file.write(data) != data.size() || !file.flush()) {
            file.close();
            file.remove();
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

} // namespace

namespace Screenshot {

QString failedPrefix() { return notStarted; }

Result capture() {
    static const std::shared_ptr<ScreenCapture> tool = ScreenCapture::system();
    return capture(*tool, TextRecognizer::shared());
}

Result capture(ScreenCapture& tool, TextRecognizer& recognizer) {
    Result result;
    if (!tool.isAllowed()) {
        result.kind = Result::Kind::needsPermission;
        return result;
    }
    const QString path = temporaryFile();
    const std::optional<QString> error = tool.captureArea(path);
    QByteArray png;
    {
        // The inner scope closes the file before it is removed below.
        QFile file(path);
        if (!error && file.open(QIODevice::ReadOnly)) png = file.readAll();
    }
    // Gone in every outcome: the tool may have written something even when it failed.
    removeQuietly(path);
    if (error) {
        result.kind = Result::Kind::failed;
        result.message = notStarted + *error;
        return result;
    }
    const QImage image = QImage::fromData(png);
    // No error but no readable image either counts as cancelled, not as failed.
    if (png.isEmpty() || image.isNull()) {
        result.kind = Result::Kind::cancelled;
        return result;
    }
    result.kind = Result::Kind::captured;
    result.png = png;
    // Pixels become device-independent units: 800 x 600 pixels at a ratio of 2 give 400 x 300.
    result.size = QSizeF(image.size()) / screenRatio();
    result.text = recognizer.recognise(image);
    return result;
}

std::optional<QString> recogniseText(const QImage& image) { return TextRecognizer::shared().recognise(image); }

QString fileName(const QDateTime& time) {
    // The quotes keep "um" from being read as format letters.
    return namePrefix + time.toString(QStringLiteral("yyyy-MM-dd 'um' HH.mm.ss")) + QStringLiteral(".png");
}

std::optional<QString> saveToDisk(const QByteArray& png) { return saveToDisk(png, *Clock::system()); }

std::optional<QString> saveToDisk(const QByteArray& png, const Clock& clock) {
    return writeNew(targetFolder(), fileName(clock.nowDateTime().toLocalTime()), png);
}

bool captureAllowed() {
    static const std::shared_ptr<ScreenCapture> tool = ScreenCapture::system();
    return tool->isAllowed();
}

// The first check comes one interval after the call, not at once. The timer belongs to the
// application and deletes itself after success or timeout, so the returned pointer must not be
// used past that point. A timeout ends the polling without calling then.
QTimer* onceAllowed(double poll, double timeout, std::function<bool()> check, std::function<void()> then,
                    std::shared_ptr<Clock> clock) {
    ServiceSet::require("Screenshot::onceAllowed", "check clock", check, clock);
    const double deadline = clock->monotonic() + timeout;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(static_cast<int>(poll * 1000));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, check, then, clock] {
        // Checked before the deadline, so a success on a late tick still counts.
        if (check()) {
            timer->stop();
            timer->deleteLater();
            if (then) then();
        } else if (clock->monotonic() > deadline) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

void relaunch(std::function<bool()> start) {
    relaunch(std::move(start), [] { QCoreApplication::quit(); });
}

void relaunch(std::function<bool()> start, std::function<void()> terminate) {
    ServiceSet::require("Screenshot::relaunch", "start terminate", start, terminate);
    start();
    // Queued, so terminate runs only once control is back in the event loop and the caller has
    // finished.
    QMetaObject::invokeMethod(QCoreApplication::instance(), terminate, Qt::QueuedConnection);
}

bool openSystemSettings() { return false; }

} // namespace Screenshot
