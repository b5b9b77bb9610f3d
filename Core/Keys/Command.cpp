/*
 * Maps the sections of the settings window to their German headings and back, with the heading
 * itself serving as the raw value.
 */
#include "Core/Keys/Command.h"

const QList<Command::Section>& Command::allSections() {
    static const QList<Section> all{Section::results, Section::files, Section::clip, Section::procs,
                                    Section::global};
    return all;
}

QString Command::rawValue(Section value) {
    switch (value) {
    case Section::results:
        return QStringLiteral("Auf dem ausgewählten Treffer");
    case Section::files:
        return QStringLiteral("Dateien bewegen");
    case Section::clip:
        return QStringLiteral("Zwischenablage");
    case Section::procs:
        return QStringLiteral("Prozesse");
    // Leaves the switch so that the final return also covers a value outside the enumeration.
    case Section::global:
        break;
    }
    return QStringLiteral("Fenster und Programm");
}

// Compares against allSections(), so a section missing there is never found.
std::optional<Command::Section> Command::sectionFromRawValue(const QString& raw) {
    for (const Section candidate : allSections())
        if (rawValue(candidate) == raw) return candidate;
    return std::nullopt;
}
