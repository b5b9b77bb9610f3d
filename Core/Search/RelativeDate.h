#pragma once

#include <QString>

// German relative dates in numeric style with full unit names, as a user reads them in lists:
// "vor 5 Minuten", "vor 1 Tag", "in 2 Wochen". The largest calendar unit that is not zero is shown.
namespace RelativeDate {

// Both times in seconds since 1970; months and years are counted in the local calendar.
QString german(double date, double now);

} // namespace RelativeDate
