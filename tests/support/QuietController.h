#pragma once

#include "Core/Search/Frecency.h"
#include "Core/Search/SearchEngine.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "UI/Launcher/LauncherController.h"

#include <QHash>
#include <QMutex>
#include <memory>

// Hits for a text, set by a test on the main thread and read by a source on the worker.
struct AnswerTable {
    QMutex lock;
    QHash<QString, QList<SearchHit>> byText;
    void set(const QString& text, QList<SearchHit> hits) {
        QMutexLocker guard(&lock);
        byText.insert(text, std::move(hits));
    }
    QList<SearchHit> get(const QString& text) {
        QMutexLocker guard(&lock);
        return byText.value(text);
    }
};

// The panel's services over these sources with a quiet desktop: a fake window system, an active
// application, a healthy index whose check never answers, so nothing rewrites the status line unasked.
inline LauncherController::Services quietServices(const QList<std::shared_ptr<Provider>>& sources,
                                                  const QString& frecencyFile, std::shared_ptr<Clock> clock) {
    LauncherController::Services services = LauncherController::Services::standard();
    services.engine = std::make_unique<SearchEngine>(sources, Frecency::named(frecencyFile, clock), clock);
    services.windows = std::make_shared<FakeWindowSystem>();
    services.clock = clock;
    services.fullDiskAccessMissing = [] { return false; };
    services.indexIncomplete = [] { return false; };
    services.indexLine = [] { return QString(); };
    services.applicationIsActive = [] { return true; };
    services.checkIndexIfDue = [](std::function<void()>) {};
    return services;
}
