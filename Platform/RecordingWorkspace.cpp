/*
 * Starts nothing: launch and open requests are noted with their files and application id and
 * answered with a preset result. One mutex guards both, so requests and checks may come from
 * different threads.
 */
#include "Platform/RecordingWorkspace.h"

bool RecordingWorkspace::record(Call call) {
    std::lock_guard guard(lock_);
    // Noted even when the preset answer is failure.
    calls_.append(std::move(call));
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

QList<RecordingWorkspace::Call> RecordingWorkspace::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

void RecordingWorkspace::setSucceeds(bool succeeds) {
    std::lock_guard guard(lock_);
    succeeds_ = succeeds;
}
