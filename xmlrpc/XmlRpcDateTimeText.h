// How a date-time is written, as "19980717T14:08:55": by the XML writer with the year padded
// with zeros, by the text form with spaces.
#ifndef XMLRPC_XMLRPCDATETIMETEXT_H
#define XMLRPC_XMLRPCDATETIMETEXT_H

#include <charconv>
#include <cstddef>
#include <ctime>

namespace XmlRpc {
namespace datetimetext {

// v as printf's "%0<width>d" (pad '0') or "%<width>d" (pad ' ') writes it.
template <class Out>
void appendPadded(Out& out, long long v, int width, char pad) {
  char digits[24];
  const unsigned long long magnitude =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int length = static_cast<int>(end - digits) + (v < 0 ? 1 : 0);
  if (pad == ' ') {
    for (int i = length; i < width; ++i) out += ' ';
  }
  if (v < 0) out += '-';
  if (pad == '0') {
    for (int i = length; i < width; ++i) out += '0';
  }
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The date-time as "%04d%02d%02dT%02d:%02d:%02d" of year + 1900, month as stored, day, hour,
// minute, second; the text form pads the year with spaces ("%4d") instead.
template <class Out>
void append(Out& out, const struct tm& t, char yearPad) {
  appendPadded(out, static_cast<long long>(t.tm_year) + 1900, 4, yearPad);  // no overflow
  appendPadded(out, t.tm_mon, 2, '0');
  appendPadded(out, t.tm_mday, 2, '0');
  out += 'T';
  appendPadded(out, t.tm_hour, 2, '0');
  out += ':';
  appendPadded(out, t.tm_min, 2, '0');
  out += ':';
  appendPadded(out, t.tm_sec, 2, '0');
}

}  // namespace datetimetext
}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCDATETIMETEXT_H
