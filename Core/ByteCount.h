#pragma once

#include <QString>
#include <cstdint>

// Byte counts as the desktop shows them to a German reader.
namespace ByteCount {

// Memory style: units of 1024 named Byte, KB, MB, GB, TB; whole KB, one decimal for MB, two from GB on,
// trailing zeros dropped, German decimal comma ("512 KB", "95,4 MB", "1,2 GB").
QString memory(std::int64_t bytes);
// File style, as file managers give sizes on disk: the same units and decimals in steps of 1000
// ("345 Byte", "12 KB", "1,5 MB", "2,35 GB").
QString file(std::int64_t bytes);

} // namespace ByteCount
