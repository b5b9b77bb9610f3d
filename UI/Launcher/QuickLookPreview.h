#pragma once

#include "Core/Files/FilePreview.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;

// The preview window of the launcher's file results: it shows one of the paths it was given, steps
// through them with the arrow keys and follows the launcher's selection while it is open. It reads the
// files itself (FilePreview, on a worker) and never hands them to another program. It opens without
// taking the keyboard from the panel, so typing and the arrows go on working there.
// Main thread only.
class QuickLookPreview : public QWidget {
public:
    // Where files are read: FilePreview::load on a worker by default. Tests may load synchronously.
    using Loader = std::function<FilePreview::Content(const QString& path)>;

    explicit QuickLookPreview(QWidget* parent = nullptr);
    ~QuickLookPreview() override;

    static constexpr QSize windowSize{640, 520};

    // Opens on `selecting` (the first path when it is none or not among them), or closes when open.
    void toggle(const QStringList& paths, const std::optional<QString>& selecting);
    // While open: shows the new list, on `selecting` when it is among them; an empty list changes nothing.
    void follow(const QStringList& paths, const std::optional<QString>& selecting);
    // Open and holding the keyboard.
    bool isFrontmost() const;
    // The arrows step (without wrapping), Esc closes; true when the key was used.
    bool handle(int key);

    const QList<QUrl>& urls() const { return urls_; }
    int index() const { return index_; }
    // The path on screen and whether its content has arrived.
    std::optional<QString> currentPath() const;
    const std::optional<FilePreview::Content>& shown() const { return shown_; }
    // Opens beside this window (the launcher panel), which may grow to `height`, in the largest free room
    // on its screen, and closes with it.
    void setAnchor(QWidget* window, int height = 0);
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    // Called on the main thread whenever a content has been put on screen.
    void setOnShown(std::function<void()> onShown) { onShown_ = std::move(onShown); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();
    void present(const FilePreview::Content& content);
    void placeBesideAnchor();
    void updatePicture();

    QList<QUrl> urls_;
    int index_ = 0;
    std::uint64_t generation_ = 0;
    std::optional<FilePreview::Content> shown_;
    QPointer<QWidget> anchor_;
    int anchorHeight_ = 0;
    // What the window manager adds around the window; measured once it has been shown.
    QSize decoration_{8, 32};
    Loader loader_;
    std::function<void()> onShown_;

    QLabel* title_ = nullptr;
    QLabel* position_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* picture_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QListWidget* listing_ = nullptr;
    QLabel* card_ = nullptr;
    QLabel* cardText_ = nullptr;
    QLabel* details_ = nullptr;
};
