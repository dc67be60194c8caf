#pragma once

// Calendar date and time of the local wall clock, millisecond resolution.
//
// Text forms: the date is the unpadded year and two-digit month and day joined
// by the date separator ("2024/03/05"); the time is two-digit hour, minute and
// second joined by the time separator ("09:05:07"), without milliseconds. The
// stream form (write/read) is the eight numbers year, month, day_of_week, day,
// hour, minute, second, milliseconds separated by single blanks.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace kesh {

class date_time {
public:
    // Year 1, month 1, day 1, everything else 0.
    date_time() = default;
    date_time(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t day_of_week,
              std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t milliseconds);

    // The local time of the wall clock, including the day of the week.
    static date_time now();

    // Julian Day Number of the date (the day number of the date itself, it
    // does not change at noon: 2000/01/01 00:00 is 2451545.0) plus the time
    // of day as a fraction counted from midnight.
    double to_julian_day() const;
    // The inverse, rounded to the nearest millisecond; day_of_week is 0.
    static date_time from_julian_day(double julian_day);

    // One day earlier (default separators, day_of_week 0).
    date_time previous_day() const;

    // Orders by Julian day.
    bool operator<(const date_time& other) const { return to_julian_day() < other.to_julian_day(); }

    std::string date_to_string() const;
    std::string time_to_string() const;

    std::ostream& write(std::ostream& out) const;
    std::istream& read(std::istream& in);

    std::uint16_t year = 1;
    std::uint16_t month = 1;
    std::uint16_t day = 1;
    std::uint16_t day_of_week = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
    std::string date_separator = "/";
    std::string time_separator = ":";
};

}  // namespace kesh
