// How doubles are written in XML: the printf format a caller may set, and under the default
// "%f" a plain decimal long enough to read back as the same number.
#ifndef XMLRPC_XMLRPCDOUBLETEXT_H
#define XMLRPC_XMLRPCDOUBLETEXT_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace XmlRpc {
namespace doubletext {

// Whether f holds exactly one conversion of a double (optionally with the 'l' length, which
// printf ignores for them) and nothing that reads another argument.
bool isDoubleFormat(const char* f);

// Writes d as fmt (a format isDoubleFormat accepts) into buf, where "%f" itself stands for the
// default: its text, unless that does not read back as d; then the shortest plain decimal (no
// exponent) that does. Returns the length; a text that does not fit is left to snprintf.
std::size_t format(char* buf, std::size_t size, const std::string& fmt, double d);

// Appends d written as format does it, however long the text.
template <class Out>
void append(Out& out, const std::string& fmt, double d) {
  char buf[512];
  const std::size_t n = format(buf, sizeof buf, fmt, d);
  if (n < sizeof buf) {
    out.append(buf, n);
    return;
  }
  std::string big(n + 1, '\0');
  format(&big[0], big.size(), fmt, d);
  out.append(big.data(), n);
}

}  // namespace doubletext
}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCDOUBLETEXT_H
