// ISO 8601 dates of xmlrpc-call: the extended form people type and the basic one XML-RPC writes.
#include "CallDate.h"

#include <cstdio>

namespace xmlrpc_call {

namespace {

// The digits of text from at, count of them, as a number; -1 if they are not all digits.
int digitsAt(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

bool parseIsoDate(const std::string& text, struct tm& date) {
  bool extended = text.size() == 19;
  if (!extended && text.size() != 17) return false;
  std::size_t time = extended ? 11 : 9;
  if (extended && (text[4] != '-' || text[7] != '-')) return false;
  if (text[time - 1] != 'T' || text[time + 2] != ':' || text[time + 5] != ':') return false;
  int year = digitsAt(text, 0, 4);
  int month = digitsAt(text, extended ? 5 : 4, 2);
  int day = digitsAt(text, extended ? 8 : 6, 2);
  int hour = digitsAt(text, time, 2);
  int minute = digitsAt(text, time + 3, 2);
  int second = digitsAt(text, time + 6, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60)
    return false;
  date = {};
  date.tm_year = year - 1900;
  date.tm_mon = month;
  date.tm_mday = day;
  date.tm_hour = hour;
  date.tm_min = minute;
  date.tm_sec = second;
  date.tm_isdst = -1;
  return true;
}

std::string isoDate(const struct tm& date) {
  std::string year = std::to_string(static_cast<long long>(date.tm_year) + 1900);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  char rest[64];
  std::snprintf(rest, sizeof rest, "-%02d-%02dT%02d:%02d:%02d", date.tm_mon, date.tm_mday,
                date.tm_hour, date.tm_min, date.tm_sec);
  return year + rest;
}

}  // namespace xmlrpc_call
