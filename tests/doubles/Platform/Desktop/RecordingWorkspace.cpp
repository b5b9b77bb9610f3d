/*
 * Every request becomes one Call passed to record(), which stores it and supplies the answer. One
 * mutex guards both the list and the answer, so a test can read or change them while other threads
 * make requests.
 */
#include "doubles/Platform/Desktop/RecordingWorkspace.h"

bool RecordingWorkspace::record(Call call) {
    std::lock_guard guard(lock_);
    calls_.append(std::move(call));
    // A request told to fail is still in the list: the append comes before the answer.
    return succeeds_;
}

bool RecordingWorkspace::launch(const DesktopEntry& application) {
    return record({Call::Kind::launch, {}, application.id});
}

bool RecordingWorkspace::open(const QString& fileOrUrl) {
    return record({Call::Kind::open, {fileOrUrl}, {}});
}

bool RecordingWorkspace::openWith(const QStringList& files, const DesktopEntry& application) {
    return record({Call::Kind::openWith, files, application.id});
}

bool RecordingWorkspace::openTerminal(const QString& folder) {
    return record({Call::Kind::terminal, {folder}, {}});
}

bool RecordingWorkspace::reveal(const QString& path) {
    return record({Call::Kind::reveal, {path}, {}});
}

bool RecordingWorkspace::openUrl(const QUrl& address) {
    return record({Call::Kind::openUrl, {address.toString()}, {}});
}

bool RecordingWorkspace::openKeyboardSettings() {
    return record({Call::Kind::keyboardSettings, {}, {}});
}

QList<RecordingWorkspace::Call> RecordingWorkspace::calls() const {
    std::lock_guard guard(lock_);
    // The list is copied under the lock, so later requests don't change what the caller holds.
    return calls_;
}

void RecordingWorkspace::setSucceeds(bool succeeds) {
    std::lock_guard guard(lock_);
    succeeds_ = succeeds;
}
