// Text a peer sent, quoted in a message the server writes back (a fault's string): whatever the
// peer sent, the answer stays well-formed XML and the text stays readable.
#ifndef XMLRPC_XMLRPCPEERTEXT_H
#define XMLRPC_XMLRPCPEERTEXT_H

#include <string>

namespace XmlRpc {

// The text as it is, but for control characters (tab, line feed and carriage return included),
// DEL, U+FFFE, U+FFFF, bytes that are not part of valid UTF-8, and '\' itself: each of their
// bytes is written "\xHH" (hexadecimal, upper case).
std::string peerText(const std::string& text);

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCPEERTEXT_H
