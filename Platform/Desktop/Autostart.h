#pragma once

#include <QString>
#include <memory>
#include <optional>

// Starting the program when the user logs in: the desktop starts every entry of
// $XDG_CONFIG_HOME/autostart, so enabling writes "de.korlumenwerk.Tastlin.desktop" there and disabling
// removes it. An entry of that name that the program did not write (the user's own, told apart by the
// marker line) is never replaced or removed; both calls refuse with a message instead.
// Main thread only.
class Autostart {
public:
    virtual ~Autostart() = default;

    // Each answers nothing on success, else the German reason (a complete sentence).
    virtual std::optional<QString> enable() = 0;
    virtual std::optional<QString> disable() = 0;

    // The entry in the user's autostart folder, starting the running executable.
    static std::shared_ptr<Autostart> system();
};

class XdgAutostart : public Autostart {
public:
    // `folder`: the autostart folder; `program`: the absolute path of the executable to start.
    XdgAutostart(QString folder, QString program);

    std::optional<QString> enable() override;
    std::optional<QString> disable() override;

    QString entryPath() const;
    // The entry's text for the program.
    static QByteArray entryText(const QString& program);
    // The program path as one argument of an Exec line, quoted and escaped where the format asks for it.
    static QString execArgument(const QString& program);
    // $XDG_CONFIG_HOME/autostart
    static QString defaultFolder();
    // The marker line that tells an entry written by the program.
    static const char* const marker;

private:
    // Whether the file at the entry's path was written by the program; nothing when it cannot be read.
    std::optional<bool> isOurs() const;

    QString folder_;
    QString program_;
};
