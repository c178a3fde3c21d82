// One argument of xmlrpc-call as an XML-RPC value: typed by its look (42, 1.5, true, text),
// by a prefix (string: int: double: bool: base64: date:), or written in JSON ([...] and {...}).
#ifndef EXAMPLES_CALL_CALLARGUMENT_H
#define EXAMPLES_CALL_CALLARGUMENT_H

#include <tarnwick/XmlRpcValue.h>

#include <string>

namespace xmlrpc_call {

// False with the reason in error when the argument cannot be the value it claims to be.
bool parseArgument(const std::string& text, XmlRpc::XmlRpcValue& value, std::string& error);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLARGUMENT_H
