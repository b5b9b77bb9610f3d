#pragma once

#include "Core/Clipboard/ClipEntry.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

class Clock;
class Pasteboard;
class QTimer;
class WindowSystem;

// What the user copied as plain text, plus the program's own screenshots, newest first, kept encrypted
// in "clipboard.enc" and rewritten after every change.
// Threads: the instance belongs to the main thread; its timer fires there and every change happens there.
// Workers never touch it: they read snapshot(), an immutable list replaced on every change. The static
// rules (shouldRecord, trimmed, trimmedImages, search over a list, merged) are pure.
class ClipboardHistory : public QObject {
public:
    using Snapshot = std::shared_ptr<const QList<ClipEntry>>;

    static inline const QString fileName = QStringLiteral("clipboard.enc");
    static constexpr qsizetype maxCharacters = 131072; // user-perceived characters
    static constexpr qsizetype maxUnpinned = 10000;
    static constexpr qsizetype maxUnpinnedImages = 20;
    static constexpr int pollMilliseconds = 600;

    ClipboardHistory(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<WindowSystem> windowSystem,
                     std::shared_ptr<Clock> clock, QObject* parent = nullptr);

    // The process's one history, on the desktop's clipboard; made on first use, never released.
    static ClipboardHistory& shared();

    // Loads the stored list and polls the clipboard from now on; a second call does nothing.
    void start();
    bool isRunning() const { return isRunning_; }
    // One look at the clipboard, as the timer takes it.
    void poll();

    void recordScreenshot(const QByteArray& png, QSizeF size, const std::optional<QString>& text);
    std::optional<ClipEntry> entry(const QString& id) const;
    // The new state, or nothing when no entry has that id.
    std::optional<bool> setSticky(bool sticky, const QString& id);
    void setNote(const std::optional<QString>& note, const QString& id);
    QList<ClipEntry> search(const QString& query) const;
    const QList<ClipEntry>& entries() const { return entries_; }
    // Puts the entry back on the clipboard: the image when its data is one, else the text.
    void putOnPasteboard(const ClipEntry& entry);

    // Any thread.
    Snapshot snapshot() const;

    // The marker formats of password managers and clipboard tools; a copy carrying one is not recorded.
    static const QStringList& excludedTypes();
    // Applications whose copies are never recorded: nine password managers and keyring tools by their
    // reverse-DNS identifiers ...
    static const QStringList& excludedApps();
    // ... and the password managers of Linux desktops by their desktop ids.
    static const QStringList& excludedLinuxApps();

    static bool shouldRecord(const QStringList& types, const std::optional<QString>& frontmostApp);
    // Keeps every pinned entry and the first `limit` unpinned ones, in order.
    static QList<ClipEntry> trimmed(const QList<ClipEntry>& entries, qsizetype limit);
    // The same for unpinned images only; text entries and pinned images always stay.
    static QList<ClipEntry> trimmedImages(const QList<ClipEntry>& entries, qsizetype limit);
    // Pinned matches first, then the others, each in list order; an empty query matches everything.
    static QList<ClipEntry> search(const QList<ClipEntry>& entries, const QString& query);
    // The history kept in memory joined with the stored one that could not be read at start: one entry
    // per text (the newest, keeping a pin or note the other had), newest first, trimmed.
    static QList<ClipEntry> merged(const QList<ClipEntry>& current, const QList<ClipEntry>& stored);

private:
    void record(ClipEntry entry);
    void trim();
    void save();
    void publish();
    double nowSince2001() const;
    qsizetype indexOf(const QString& id) const;

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::shared_ptr<Clock> clock_;
    QList<ClipEntry> entries_;
    qint64 lastChangeCount_;
    QTimer* timer_ = nullptr;
    bool isRunning_ = false;
    mutable std::mutex snapshotLock_;
    Snapshot snapshot_;
};
