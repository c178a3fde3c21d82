// What the server reads from a request's header beyond its framing: the request line, a field's
// value, HTTP Basic credentials, and the path of a page asked for. Internal to the library.
#ifndef XMLRPC_XMLRPCHTTPREQUEST_H
#define XMLRPC_XMLRPCHTTPREQUEST_H

#include <string>

namespace XmlRpc {
namespace http_request {

// The method and the target of the request line "METHOD TARGET VERSION"; false when the first
// line is not of that form.
bool requestLine(const std::string& header, std::string& method, std::string& target);

// The value of the first field of that name (letter case ignored), blanks around it dropped;
// false when the header has none.
bool field(const std::string& header, const char* name, std::string& value);

// The user and password of an Authorization value "Basic BASE64(user:password)"; false for any
// other scheme, base64 that is not strictly well formed, or no colon.
bool basicCredentials(const std::string& authorization, std::string& user, std::string& password);

// The path of a target ("/a/b.css?x" gives "/a/b.css"), its escapes decoded; false for anything
// that is not a plain path below the root: no leading '/', a segment "." or "..", an empty
// segment inside, an escaped '/', a backslash, a colon, a NUL or a malformed escape.
bool pagePath(const std::string& target, std::string& path);

}  // namespace http_request
}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCHTTPREQUEST_H
