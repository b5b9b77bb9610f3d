#pragma once

#include "Core/Search/Provider.h"

#include <functional>
#include <memory>
#include <optional>

class ClipboardHistory;
class Clock;

// Lists the clipboard history: in the clipboard mode, and in any mode while the launcher shows the
// history (forcedOpen). Its search reads the history's published snapshot, never the live list.
class ClipboardProvider : public Provider {
public:
    // The name of an application by its desktop id, or nothing when it is not installed.
    using ApplicationName = std::function<std::optional<QString>(const QString& desktopId)>;

    // Made on the main thread; without a history it lists the shared one.
    explicit ClipboardProvider(ClipboardHistory* history = nullptr, std::shared_ptr<Clock> clock = nullptr,
                               ApplicationName applicationName = nullptr);

    QString id() const override { return QStringLiteral("clipboard"); }
    QString title() const override { return QStringLiteral("Zwischenablage"); }
    bool canHandle(const QString& text, QueryMode mode) const override;
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    // Set while the launcher shows the clipboard history; main thread only.
    static inline bool forcedOpen = false;

    static constexpr int maxRows = 200;
    static constexpr qsizetype titleLength = 90;

private:
    ClipboardHistory* history_;
    std::shared_ptr<Clock> clock_;
    ApplicationName applicationName_;
};
