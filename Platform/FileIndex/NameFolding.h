#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// The form in which names are compared: canonical decomposition, combining marks dropped, case folded.
// "Mäi", "MAI" and "mai" all fold to "mai", so a search ignores case and diacritics the way users expect
// of a file search. The file index stores names in this form; LikeMatcher folds both sides with it.
namespace NameFolding {

QString fold(QStringView text);
// The folded UTF-8 bytes of a UTF-8 name.
std::string foldUtf8(std::string_view utf8);

} // namespace NameFolding
