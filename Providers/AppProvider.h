#pragma once

#include "Core/Search/Provider.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/Workspace.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

// Finds installed applications by name and starts the one picked. The applications are the desktop
// entries, read once per process at the first search (or the first matches() call) and then only read,
// from any thread.
class AppProvider : public Provider {
public:
    struct App {
        QString path;    // the entry's file: the hit id
        QString name;    // display lowercased: what is matched
        QString display; // the localised Name: the title
        DesktopEntry entry;
    };

    explicit AppProvider(std::shared_ptr<Workspace> workspace = Workspace::system());

    QString id() const override { return ProviderID::apps; }
    QString title() const override;
    bool canHandle(const QString& text, QueryMode mode) const override;
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    // The installed applications: folder by folder in order of precedence, nothing de-duplicated.
    static std::shared_ptr<const QList<App>> apps();
    // The score of an application for a lowercased query: its name band plus 250; none without a match.
    static std::optional<double> score(const App& app, const QString& query);
    // Every matching application with its score, best first; equal scores keep the order of apps().
    static QList<std::pair<App, double>> matches(const QString& query);

private:
    std::shared_ptr<Workspace> workspace_;
};
