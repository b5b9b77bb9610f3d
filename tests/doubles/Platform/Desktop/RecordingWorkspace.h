#pragma once

#include "Platform/Desktop/Workspace.h"

#include <QList>
#include <mutex>

// A workspace for tests: starts nothing and records every request in order.
class RecordingWorkspace : public Workspace {
public:
    struct Call {
        enum class Kind { launch, open, openWith, terminal, reveal, openUrl, keyboardSettings };
        Kind kind;
        QStringList files; // the file or URL for open, the files for openWith, the folder, path or address
        QString applicationId; // the desktop id for launch and openWith
        bool operator==(const Call&) const = default;
    };

    bool launch(const DesktopEntry& application) override;
    bool open(const QString& fileOrUrl) override;
    bool openWith(const QStringList& files, const DesktopEntry& application) override;
    bool openTerminal(const QString& folder) override;
    bool reveal(const QString& path) override;
    bool openUrl(const QUrl& address) override;
    bool openKeyboardSettings() override;

    QList<Call> calls() const;
    // What the requests answer (true unless set otherwise).
    void setSucceeds(bool succeeds);

private:
    bool record(Call call);

    mutable std::mutex lock_;
    QList<Call> calls_;
    bool succeeds_ = true;
};
