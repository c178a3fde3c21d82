// HTTP header reading shared by the XML-RPC client and server connections: an incremental scan
// for the Content-length and Connection fields and the blank line, and the length's number.
#ifndef XMLRPC_XMLRPCHTTP_H
#define XMLRPC_XMLRPCHTTP_H

#include <cstddef>
#include <string>

namespace XmlRpc {

class XmlRpcHttpHeader {
public:
  XmlRpcHttpHeader() { reset(); }
  void reset();

  // Goes on scanning header (which only ever grows until reset) where the last call left off, so
  // a header that trickles in is not rescanned from its start. A field name is recognised with
  // any letter case, only with one blank after the colon and only when more bytes follow it;
  // the end of the header only once a byte follows the blank line. A later field overrides an
  // earlier one. True once the end of the header has been found.
  bool scan(const std::string& header, bool withConnection);

  long lengthPos() const { return _lengthPos; }          // -1: no Content-length field
  long connectionPos() const { return _connectionPos; }  // -1: no Connection field
  long bodyPos() const { return _bodyPos; }              // -1: header not complete

  // The decimal number at pos as atoi reads it (blanks, a sign, digits up to the first other
  // character), saturated to the range of a long long instead of overflowing.
  static long long parseNumber(const std::string& s, std::size_t pos);
  // Whether s holds text (n bytes) at pos, ignoring ASCII letter case.
  static bool matchesNoCase(const std::string& s, std::size_t pos, const char* text, std::size_t n);

private:
  std::size_t _scanned;
  long _lengthPos;
  long _connectionPos;
  long _bodyPos;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCHTTP_H
