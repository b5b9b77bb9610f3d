#pragma once

#include "Core/System/AppUninstaller.h"
#include "UI/Alert.h"
#include "UI/Launcher/LauncherController.h"

#include <QDateTime>
#include <functional>
#include <memory>

class ClipboardHistory;
class Clock;
class Pasteboard;
class QuickLookPreview;

// The launcher's actions on the selected result: the uninstall listing and its confirmation, the file
// tray, moving and copying into a folder found by typing, the clipboard note, inserting a snippet after
// its questions, ending a process, keep-awake, and the preview window of the file results.
// Every dialog goes through the Alert it was given. Main thread only, like the controller, which outlives
// this object (the controller owns it).
class LauncherActions : public ResultActions {
public:
    struct Services {
        std::shared_ptr<Alert> alert;
        // The clipboard a snippet's text goes to and whose text "{{zwischenablage}}" takes.
        std::shared_ptr<Pasteboard> pasteboard;
        std::shared_ptr<Clock> clock;
        // The history whose notes are edited.
        std::function<ClipboardHistory&()> clipboard;

        // The real ones (the shared history fetched when first needed); tests replace what they fake.
        static Services standard();
    };

    explicit LauncherActions(LauncherController& controller, Services services = Services::standard());
    ~LauncherActions() override;

    // Files and applications.
    void beginUninstall(const QString& appPath) override;
    void confirmUninstall() override;
    void toggleTray() override;
    void beginOperation(FileOperation operation) override;
    void completeOperation(const QString& folderPath) override;

    // Clipboard, snippets, processes, keep-awake.
    void refreshClipboardList() override;
    void editClipboardNote(const QString& id, const std::optional<QString>& current) override;
    void useSnippet(const QString& id) override;
    void endProcess(const QString& id, bool force) override;
    void applyCaffeine() override;

    // The rows of an uninstall listing and its status line.
    static QList<SearchHit> uninstallRows(const QList<AppUninstaller::Item>& items);
    static QString uninstallStatus(const QString& name, const QList<AppUninstaller::Item>& items);

    // The preview.
    void toggleQuickLook() override;
    bool quickLookVisible() const override;
    void hideQuickLook() override;
    // The preview window, made on first use.
    QuickLookPreview& preview();
    // The ids of the rows that name files, in list order.
    QStringList previewPaths() const;

    // The key under which a ticked "do not show again" on the uninstall success is kept.
    static const QString uninstallSuppressedKey;

private:
    // The selected hit when it names a file (a file or recent-document hit).
    std::optional<SearchHit> fileHit() const;
    Alert::Response ask(Alert::Request request);
    void followSelection();

    LauncherController& controller_;
    Services services_;
    std::unique_ptr<QuickLookPreview> preview_;
};
