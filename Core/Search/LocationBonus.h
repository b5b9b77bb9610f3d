#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Rates where a path lies. The file source orders its folder scopes by it and adds it to every file's
// score. Rows are tried top to bottom, case-sensitively:
//   outside the home folder                                    −150
//   ~/Library/…                                                −250
//   inside ~/Documents, Desktop, Downloads, Programmierung,
//     Projekte, Developer, or the xdg-user-dirs documents,
//     desktop and download folders (often localised)            +300
//   a hidden item directly in home (~/.…)                     −200
//   anything else inside home, home itself                      +50
// Immutable; callable from any thread.
class LocationBonus {
public:
    // The highest rating any path gets.
    static constexpr double highest = 300;

    // `userFolders` are the xdg-user-dirs folders that rate like ~/Documents; empty entries are ignored.
    LocationBonus(QString home, QStringList userFolders);
    // Reads the home and user folders now; build one per search, not one per file.
    static LocationBonus current();

    double operator()(const QString& path) const;
    // The rating every entry of a folder (given with its final "/") gets, when the folder alone decides it:
    // every row but "a hidden item directly in home" tests a prefix that ends with a "/". Nothing for home
    // itself and the folders above it.
    std::optional<double> forEntriesOf(QStringView folderWithSlash) const;

private:
    double rate(QStringView path) const;

    QString home_; // without a final "/"; empty when home is the root folder
    QStringList favouredPrefixes_;
};

// The rating of one path with the current home folder (reads the environment on every call).
double locationBonus(const QString& path);
