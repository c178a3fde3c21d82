// Decimal text of the account tables, read with defined results for every input.
#include "billing/TableText.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

int ReadTableInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  // The C locale's white space, as atoi skips it.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  const char* digitsEnd = p;
  while (*digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
  // No digit after the optional sign, as in "", "-" or "+x", gives 0, as atoi does.
  if (digitsEnd == p) return 0;

  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(p, digitsEnd, magnitude);
  (void)end;
  // The negative side holds one more: "-2147483648" has magnitude 2147483648, which INT_MAX cannot
  // hold.
  const unsigned long long limit = negative ? static_cast<unsigned long long>(INT_MAX) + 1
                                            : static_cast<unsigned long long>(INT_MAX);
  // Only digits reach from_chars, so its only failure is a magnitude beyond unsigned long long,
  // such as twenty nines; that and anything past limit saturate.
  if (ec == std::errc::result_out_of_range || magnitude > limit)
    return negative ? INT_MIN : INT_MAX;
  // Negating 2147483648 as an int would overflow, so that one magnitude maps straight to INT_MIN.
  if (negative) return magnitude == limit ? INT_MIN : -static_cast<int>(magnitude);
  return static_cast<int>(magnitude);
}

double ReadTableDouble(const char* text) {
  if (text == nullptr) return 0.0;
  // strtod skips leading white space and stops at the first character that cannot continue the
  // number.
  return std::strtod(text, nullptr);
}

bool SameAppName(const char* name, const char* cell) {
  if (name == nullptr || cell == nullptr) return false;
  return std::strcmp(name, cell) == 0;
}
