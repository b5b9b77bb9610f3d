#pragma once

#include "Core/Keys/CommandId.h"
#include "Core/Keys/KeyCombo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// One of the commands that act on the selected hit or on the program. A value, identified by its id.
// Main thread only, like the table that makes them (Commands).
struct Command {
    // The heading under which the settings window lists a command; the raw value is the heading.
    enum class Section { results, files, clip, procs, global };

    QString id;
    QString title;
    QString explanation;
    // None: no shortcut unless the user gives one.
    std::optional<KeyCombo> defaultShortcut;
    // Provider ids of the hits the command acts on; empty: every hit, and commands that need none.
    QSet<QString> appliesTo;
    Section section = Section::results;

    bool operator==(const Command& other) const { return id == other.id; }
    // What the id names; none for an id the table does not have.
    std::optional<CommandId> commandId() const { return commandIdFromName(id); }

    static const QList<Section>& allSections();
    static QString rawValue(Section section);
    // Exact heading only.
    static std::optional<Section> sectionFromRawValue(const QString& rawValue);
};
