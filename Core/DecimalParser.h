#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

// The one strict decimal reader: an optional sign, then ASCII digits only, within the 64-bit range.
// Qt's own parsers accept surrounding blanks, which the command line and stored values must not.
namespace DecimalParser {

std::optional<std::int64_t> parseInt64(QStringView text);

} // namespace DecimalParser
