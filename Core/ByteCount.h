#pragma once

#include <QString>
#include <cstdint>

// Byte counts as the desktop shows them to a German reader.
namespace ByteCount {

// Memory style: units of 1024 named Byte, KB, MB, GB, TB; whole KB, one decimal for MB, two from GB on,
// trailing zeros dropped, German decimal comma ("512 KB", "95,4 MB", "1,2 GB").
QString memory(std::int64_t bytes);

} // namespace ByteCount
