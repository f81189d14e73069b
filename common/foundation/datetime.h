#pragma once
// The date and time entry normaliser behind every date field of the suite. Clerks type dates in
// short forms (5 for the 5th of this month, 0105, 090105, 20090105) and records hold YYYYMMDD; the
// field shows the full form at once.
//
// Modes: 1 date "yyyy/mm/dd", 2 time "hh:nn:ss", 3 date and time "yyyy/mm/dd hh:nn:ss",
// 4 year and month "yyyy/mm".
//
// Short forms completed by mode (Y and M are the current year and month; a text is trimmed of
// blanks first):
//   mode 1: 1-2 digits Y/M/dd; 4 characters Y/MM/DD; 6 YY/MM/DD; 8 YYYY/MM/DD; a first character
//           that is not a digit starts the seven-character era form (mark, era year, MMDD);
//           3, 5, 7 or 9 and more characters fail.
//   mode 2: hhnnss read two digits at a time, the missing parts 00 ("9" is 09:00:00, "" 00:00:00).
//   mode 3: date and time separated by a space, each completed as in modes 1 and 2.
//   mode 4: 1-2 digits Y/MM; 4 characters YYMM; 6 YYYYMM; the era form (mark, era year, MM); a
//           text with "/", "-", "月" or a space has the first day appended.
//
// Forms read as they are, in any mode:
//   dates   y/m/d and m/d (current year) with "/", "-" or a single space between the numbers;
//           y年m月d日 and m月d日; an era mark with the era year before month and day
//           (H21/1/5, 平21年1月5日). A year of one or two digits is read 00-29 -> 2000-2029 and
//           30-99 -> 1930-1999; three or four digits are the year itself. Month and day take one
//           or two digits and must exist (no 2009/02/29, no 13th month).
//   era marks M/明 1868, T/大 1912-07-30, S/昭 1926-12-25, H/平 1989-01-08, R/令 2019-05-01
//           (letters in either case); a date before its era's first day is refused.
//   times   h:m or h:m:s, hour 0-23, minutes and seconds 0-59, alone (it then stands on the zero
//           date 1899/12/30) or after a date and a space.
// Only single-byte digits are digits. Values before 1899 or after 9999 are refused.
#include <cstdint>
#include <string>
#include <string_view>

struct YearMonth {
  int year = 0;   // four digits
  int month = 0;  // 1-12
};

// True with the normalised text in output, or false with output empty. The input is copied before
// output is written, so a field's text may be normalised in place (same variable for both). Short
// forms are completed with the computer clock's year and month.
bool Fnc_CreateDateTime(std::string_view input, std::string& output, std::int16_t mode);
// The same, completing short forms with the given year and month instead of the clock's.
bool Fnc_CreateDateTime(std::string_view input, std::string& output, std::int16_t mode, YearMonth today);
