#include "Core/Search/LocationBonus.h"

#include "Platform/Storage/AppPaths.h"

LocationBonus::LocationBonus(QString home, QStringList userFolders) : home_(std::move(home)) {
    while (home_.endsWith(QLatin1Char('/')))
        home_.chop(1);
    for (const char* name :
         {"/Documents/", "/Desktop/", "/Downloads/", "/Programmierung/", "/Projekte/", "/Developer/"})
        favouredPrefixes_ << home_ + QLatin1String(name);
    for (QString folder : userFolders) {
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // A user folder that is home itself (xdg-user-dirs' way of saying "none") would favour everything.
        if (folder.isEmpty() || folder == home_) continue;
        favouredPrefixes_ << folder + QLatin1Char('/');
    }
}

LocationBonus LocationBonus::current() {
    return LocationBonus(AppPaths::home(), {AppPaths::documentsFolder(), AppPaths::desktopFolder(),
                                            AppPaths::downloadsFolder()});
}

double LocationBonus::operator()(const QString& path) const {
    return rate(path);
}

double LocationBonus::rate(QStringView path) const {
    // Inside home is home itself or below it after a "/": a plain prefix test would count /home/xavier
    // as inside /home/x.
    const bool insideHome =
        home_.isEmpty() ? path.startsWith(QLatin1Char('/'))
                        : path.startsWith(home_) &&
                              (path.size() == home_.size() || path.at(home_.size()) == QLatin1Char('/'));
    if (!insideHome) return -150;
    const QStringView rest = path.sliced(home_.size());
    if (rest.startsWith(QLatin1String("/Library/"))) return -250;
    for (const QString& prefix : favouredPrefixes_)
        if (path.startsWith(prefix)) return highest;
    if (rest.startsWith(QLatin1String("/."))) return -200;
    return 50;
}

std::optional<double> LocationBonus::forEntriesOf(QStringView folderWithSlash) const {
    if (!folderWithSlash.endsWith(QLatin1Char('/'))) return std::nullopt;
    // Home and the folders above it (prefixes of home + "/") hold entries that rate apart.
    if (folderWithSlash.size() <= home_.size() + 1 &&
        QStringView(home_).startsWith(folderWithSlash.chopped(1)) &&
        (folderWithSlash.size() == home_.size() + 1 ||
         home_.at(folderWithSlash.size() - 1) == QLatin1Char('/')))
        return std::nullopt;
    // Rated in place: a large answer asks this once per folder.
    return rate(folderWithSlash);
}

double locationBonus(const QString& path) {
    return LocationBonus::current()(path);
}
