/*
 * Converts between calendar fields, a Julian day number with a day fraction, and text. Stepping
 * back a day goes through the Julian form, so month lengths and leap years are dealt with in the
 * two conversion formulas alone. Both directions take a day as 86400000 milliseconds and know no
 * time zone or daylight saving; the local zone enters only where the wall clock is read.
 */
#include "kesh/timing/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kesh {

date_time::date_time(std::uint16_t year_, std::uint16_t month_, std::uint16_t day_, std::uint16_t day_of_week_,
                     std::uint16_t hour_, std::uint16_t minute_, std::uint16_t second_,
                     std::uint16_t milliseconds_)
    : year(year_),
      month(month_),
      day(day_),
      day_of_week(day_of_week_),
      hour(hour_),
      minute(minute_),
      second(second_),
      milliseconds(milliseconds_) {}

date_time date_time::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    const time_t seconds = ts.tv_sec;
    // localtime_r fills the struct given to it instead of a shared static one, so threads calling
    // at once do not overwrite each other's result. It counts years from 1900 and months from 0,
    // hence the offsets below.
    localtime_r(&seconds, &local);
    return date_time(static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                     static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_wday),
                     static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
                     // A leap second shows as the last second of the minute.
                     static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                     static_cast<std::uint16_t>(ts.tv_nsec / 1000000));
}

double date_time::to_julian_day() const {
    // Fliegel and Van Flandern, in signed arithmetic (the month term goes
    // negative for January and February); C++ integer division truncates
    // toward zero as the formula expects. The fields are widened, not
    // reinterpreted, so every year a date_time can hold counts forward.
    const std::int64_t y = year;
    const std::int64_t m = month;
    const std::int64_t d = day;
    // This is -1 for January and February and 0 from March on, which moves the first two months to
    // the end of the previous year so that the leap day comes last. For 2000/01/01 the sum is
    // 2483334 + 336 - 51 + 1 - 32075 = 2451545.
    const std::int64_t a = (m - 14) / 12;
    const std::int64_t jdn = (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
                             (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
    const double ms_of_day =
        (static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 + static_cast<double>(second)) *
            1000.0 +
        static_cast<double>(milliseconds);
    return static_cast<double>(jdn) + ms_of_day / 86400000.0;
}

date_time date_time::from_julian_day(double julian_day) {
    // Far outside any calendar this system meets (and NaN): the default value.
    if (!(std::fabs(julian_day) < 1e9)) return date_time();
    // Adds half a millisecond, in days, so that the floors below round to the nearest millisecond.
    // The day is taken from the shifted value too, so a time less than half a millisecond before
    // midnight becomes 00:00:00 of the next date.
    const double x = julian_day + 1.0 / 172800000.0;
    const double whole = std::floor(x);
    const std::int64_t j = static_cast<std::int64_t>(whole);

    // Richards' inverse for the Gregorian calendar.
    const std::int64_t f = j + 1401 + (((4 * j + 274277) / 146097) * 3) / 4 - 38;
    // For day 2451545, f is 2452959 and e is 9811839; then g = 306 and h = 1532, which give day 1,
    // month 1 and year 2000.
    const std::int64_t e = 4 * f + 3;
    const std::int64_t g = (e % 1461) / 4;
    const std::int64_t h = 5 * g + 2;
    const std::int64_t d = (h % 153) / 5 + 1;
    const std::int64_t m = ((h / 153 + 2) % 12) + 1;
    const std::int64_t y = e / 1461 - 4716 + (12 + 2 - m) / 12;

    double ms = (x - whole) * 86400000.0;
    const double hh = std::floor(ms / 3600000.0);
    ms -= hh * 3600000.0;
    const double mm = std::floor(ms / 60000.0);
    ms -= mm * 60000.0;
    const double ss = std::floor(ms / 1000.0);
    ms -= ss * 1000.0;
    const double rest = std::floor(ms);

    return date_time(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d), 0,
                     static_cast<std::uint16_t>(hh), static_cast<std::uint16_t>(mm), static_cast<std::uint16_t>(ss),
                     static_cast<std::uint16_t>(rest));
}

date_time date_time::previous_day() const {
    // 2024/03/01 08:00 becomes 2024/02/29 08:00. For present-day dates a double resolves about
    // 0.04 ms, so the rounding in from_julian_day restores the time of day exactly.
    return from_julian_day(to_julian_day() - 1.0);
}

std::string date_time::date_to_string() const {
    char month_text[8];
    char day_text[8];
    std::snprintf(month_text, sizeof(month_text), "%02u", static_cast<unsigned>(month));
    std::snprintf(day_text, sizeof(day_text), "%02u", static_cast<unsigned>(day));
    return std::to_string(year) + date_separator + month_text + date_separator + day_text;
}

std::string date_time::time_to_string() const {
    char parts[3][8];
    std::snprintf(parts[0], sizeof(parts[0]), "%02u", static_cast<unsigned>(hour));
    std::snprintf(parts[1], sizeof(parts[1]), "%02u", static_cast<unsigned>(minute));
    std::snprintf(parts[2], sizeof(parts[2]), "%02u", static_cast<unsigned>(second));
    return std::string(parts[0]) + time_separator + parts[1] + time_separator + parts[2];
}

std::ostream& date_time::write(std::ostream& out) const {
    out << year << ' ' << month << ' ' << day_of_week << ' ' << day << ' ' << hour << ' ' << minute << ' ' << second
        << ' ' << milliseconds;
    return out;
}

// The order must match write, with day_of_week before day. Once a field fails to parse, the fields
// after it keep their old values; the separators are not part of this form.
std::istream& date_time::read(std::istream& in) {
    in >> year >> month >> day_of_week >> day >> hour >> minute >> second >> milliseconds;
    return in;
}

}  // namespace kesh
