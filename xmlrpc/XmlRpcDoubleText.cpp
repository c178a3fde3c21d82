// Writing doubles: the check of a caller's format, the fast common formats, and the default
// "%f" widened to the shortest plain decimal where six places would lose the number.
#include "XmlRpcDoubleText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace XmlRpc {
namespace doubletext {

namespace {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define XMLRPC_HAVE_DOUBLE_TO_CHARS 1
#endif

// snprintf's length, whether or not the text fitted.
std::size_t printed(int n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

// The common formats "%f", "%.Nf", "%.Ne", "%.Ng" (no flags, no width) written by to_chars,
// which gives the same text as printf in the C locale, several times faster. npos for others.
std::size_t plain(char* buf, std::size_t size, const std::string& fmt, double d) {
#ifdef XMLRPC_HAVE_DOUBLE_TO_CHARS
  const std::size_t n = fmt.size();
  if (n < 2 || fmt[0] != '%') return std::string::npos;
  std::chars_format style;
  switch (fmt[n - 1]) {
    case 'f':
      style = std::chars_format::fixed;
      break;
    case 'e':
      style = std::chars_format::scientific;
      break;
    case 'g':
      style = std::chars_format::general;
      break;
    default:
      return std::string::npos;
  }
  int precision = 6;
  if (n > 2) {
    if (fmt[1] != '.' || n > 5) return std::string::npos;
    precision = 0;
    for (std::size_t i = 2; i + 1 < n; ++i) {
      if (fmt[i] < '0' || fmt[i] > '9') return std::string::npos;
      precision = precision * 10 + (fmt[i] - '0');
    }
  }
  const std::to_chars_result r = std::to_chars(buf, buf + size, d, style, precision);
  if (r.ec != std::errc()) return std::string::npos;
  return static_cast<std::size_t>(r.ptr - buf);
#else
  (void)buf;
  (void)size;
  (void)fmt;
  (void)d;
  return std::string::npos;
#endif
}

// Whether "%f" writes d exactly enough to read back as d. Most doubles met in practice have
// few decimals and are settled by arithmetic alone; the others are written and read back.
bool sixPlacesKeep(double d) {
  if (!std::isfinite(d)) return true;  // "inf", "nan": no plain decimal would do better
  if (std::fabs(d) < 1e9) {
    // Both factors are exact integers below 2^53, so the quotient is the double nearest to
    // the six-place decimal: when that is d, "%f" shows exactly that decimal.
    const double scaled = std::round(d * 1e6);
    if (scaled / 1e6 == d) return true;
  }
  char text[512];
  const int n = std::snprintf(text, sizeof text, "%f", d);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return true;
  return std::strtod(text, nullptr) == d;
}

// The shortest plain decimal that reads back as d (d finite), into a buffer of PlainRoom.
constexpr std::size_t PlainRoom = 1200;  // the longest has 767 significant digits
std::size_t shortestPlain(char (&buf)[PlainRoom], double d) {
#ifdef XMLRPC_HAVE_DOUBLE_TO_CHARS
  const std::to_chars_result r = std::to_chars(buf, buf + PlainRoom, d, std::chars_format::fixed);
  return static_cast<std::size_t>(r.ptr - buf);
#else
  // Without to_chars: the fewest places that read back (a double needs at most 1074).
  int places = 7;
  while (places < 1074) {
    std::snprintf(buf, PlainRoom, "%.*f", places, d);
    if (std::strtod(buf, nullptr) == d) break;
    ++places;
  }
  return printed(std::snprintf(buf, PlainRoom, "%.*f", places, d));
#endif
}

}  // namespace

bool isDoubleFormat(const char* f) {
  int conversions = 0;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'l') ++p;
    if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

std::size_t format(char* buf, std::size_t size, const std::string& fmt, double d) {
  if (fmt == "%f" && !sixPlacesKeep(d)) {
    char text[PlainRoom];
    const std::size_t n = shortestPlain(text, d);
    if (n < size) {
      std::memcpy(buf, text, n);
      buf[n] = '\0';
    }
    return n;
  }
  const std::size_t n = plain(buf, size, fmt, d);
  if (n != std::string::npos) return n;
  return printed(std::snprintf(buf, size, fmt.c_str(), d));
}

}  // namespace doubletext
}  // namespace XmlRpc
