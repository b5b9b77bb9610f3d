#pragma once

#include <QString>
#include <string>
#include <string_view>

// The form in which file names are compared: canonical decomposition, combining marks dropped, case
// folded. "Mäi", "MAI" and "mai" all fold to "mai", so a search ignores case and diacritics the way
// users expect of a file search.
namespace NameFolding {

QString fold(const QString& text);
// The folded UTF-8 bytes of a UTF-8 name; ASCII names take a fast path because most names are ASCII.
std::string foldUtf8(std::string_view utf8);

} // namespace NameFolding
