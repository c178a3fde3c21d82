// Numbers of xmlrpc-call's command line: strict decimal text, so that "0x10", "inf" or "nan" stay
// strings and a number out of range is never silently clamped.
#include "CallNumber.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace xmlrpc_call {

namespace {

bool decimalLooking(const std::string& text) {
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
      return false;
  }
  return digit;
}

}  // namespace

bool readInt(const std::string& text, int& n) {
  std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || value < INT_MIN || value > INT_MAX) return false;
  n = int(value);
  return true;
}

bool readDouble(const std::string& text, double& d) {
  if (!decimalLooking(text)) return false;
  char* end = nullptr;
  errno = 0;
  d = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(d);
}

bool readNumber(const std::string& text, XmlRpc::XmlRpcValue& value) {
  int n = 0;
  if (readInt(text, n)) {
    value = n;
    return true;
  }
  double d = 0;
  if (!readDouble(text, d)) return false;
  value = d;
  return true;
}

}  // namespace xmlrpc_call
