#pragma once

#include "App/Diagnostics/SelfCheck.h"
#include "Core/Search/PathFilter.h"
#include "Platform/FileIndex/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Check groups 1 … 22: the calculator's input filter and results, the file query language (words,
// extensions, date filters, bare days, folder patterns), the pruning of scope folders, two live checks
// of the file index that the folder filter's protection rests on, and the clipboard's exclusions.
namespace SelfCheckQueries {

// The rules under check: standard() gives the program's own. Tests put a broken one in to see that its
// group notices.
struct Seams {
    std::function<std::optional<QString>(const QString&)> evaluate;
    std::function<bool(const QStringList& patternComponents, const QString& folder)> folderAccepts;
    std::function<bool(const QStringList& types, const std::optional<QString>& frontmostApp)> shouldRecord;
    std::function<std::optional<Predicate>(const PathFilter& filter)> folderPredicate;

    static Seams standard();
};

QList<SelfCheck::Group> groups(Seams seams = Seams::standard());

} // namespace SelfCheckQueries
