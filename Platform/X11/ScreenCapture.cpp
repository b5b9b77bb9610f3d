/*
 * Lets the user draw a screen area by running an external screenshot program and waiting for it to
 * end. captureArea() walks the tool list in order, runs the first program it finds and returns a
 * German message if none is found or the start fails.
 */
#include "Platform/X11/ScreenCapture.h"

#include <QProcess>
#include <QStandardPaths>

std::shared_ptr<ScreenCapture> ScreenCapture::system() { return std::make_shared<ToolScreenCapture>(); }

ToolScreenCapture::ToolScreenCapture(QList<Tool> tools) : tools_(std::move(tools)) {}

// The order is the preference, and the first entry's package is also the one noToolMessage()
// recommends.
QList<ToolScreenCapture::Tool> ToolScreenCapture::defaultTools() {
    // maim leaves the cursor out with -u; scrot and gnome-screenshot do so by default.
    return {
        {QStringLiteral("maim"), {QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("{file}")},
         QStringLiteral("maim")},
        {QStringLiteral("gnome-screenshot"), {QStringLiteral("-a"), QStringLiteral("-f"), QStringLiteral("{file}")},
         QStringLiteral("gnome-screenshot")},
        {QStringLiteral("scrot"), {QStringLiteral("-s"), QStringLiteral("{file}")}, QStringLiteral("scrot")},
    };
}

QString ToolScreenCapture::noToolMessage(const QList<Tool>& tools) {
    // first() needs a non-empty list, hence the fixed name for an empty one.
    const QString package = tools.isEmpty() ? QStringLiteral("maim") : tools.first().package;
    return QStringLiteral("Kein Werkzeug für Bildschirmfotos gefunden. Bitte das Paket „") + package +
           QStringLiteral("“ installieren.");
}

std::optional<QString> ToolScreenCapture::captureArea(const QString& file) {
    for (const Tool& tool : tools_) {
        const QString program = QStandardPaths::findExecutable(tool.program);
        if (program.isEmpty()) continue;
        QStringList arguments;
        // Only an argument that is exactly the placeholder is replaced. The path stays one
        // argument, so spaces in it need no quoting.
        for (const QString& argument : tool.arguments)
            arguments << (argument == QStringLiteral("{file}") ? file : argument);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        // -1 turns off the timeout, here and in the wait for the end.
        if (!process.waitForStarted(-1))
            return QStringLiteral("„") + tool.program + QStringLiteral("“ ließ sich nicht ausführen (") +
                   process.errorString() + QStringLiteral(").");
        // The user takes as long as they like to draw the area.
        process.waitForFinished(-1);
        return std::nullopt;
    }
    return noToolMessage(tools_);
}
