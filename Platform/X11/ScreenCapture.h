#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The interactive capture of a screen area: a desktop tool lets the user draw a rectangle and writes it
// as a PNG file. X11 asks no permission for this, so the real one is always allowed; the question stays
// so that the screenshot flow keeps one shape on every desktop.
// Main thread only; captureArea blocks it until the tool has ended.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    virtual bool isAllowed() const = 0;
    // Runs the tool until the user has drawn the area or cancelled it. Writes the PNG to `file`, or
    // nothing when cancelled. Answers the reason when no tool could be started.
    virtual std::optional<QString> captureArea(const QString& file) = 0;

    static std::shared_ptr<ScreenCapture> system();
};

// Runs the first capture tool that is installed, as a child process with an argument vector (no shell).
class ToolScreenCapture : public ScreenCapture {
public:
    struct Tool {
        QString program; // a name looked up in PATH, or an absolute path
        QStringList arguments; // "{file}" stands for the file to write
        QString package; // the Debian package that brings it
    };

    explicit ToolScreenCapture(QList<Tool> tools = defaultTools());

    bool isAllowed() const override { return true; }
    std::optional<QString> captureArea(const QString& file) override;

    // maim, else gnome-screenshot, else scrot.
    static QList<Tool> defaultTools();
    // The message when none of the tools is installed.
    static QString noToolMessage(const QList<Tool>& tools);

private:
    QList<Tool> tools_;
};
