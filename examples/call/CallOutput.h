// What xmlrpc-call prints: the result in its text or JSON form, and a fault's one line.
#ifndef EXAMPLES_CALL_CALLOUTPUT_H
#define EXAMPLES_CALL_CALLOUTPUT_H

#include <tarnwick/XmlRpcValue.h>

#include <string>

namespace xmlrpc_call {

// The text form: a string, date or base64 value as it is (unquoted), booleans true and false,
// numbers as in JSON, arrays and structs as JSON. With json, JSON throughout.
std::string resultText(const XmlRpc::XmlRpcValue& result, bool json);

// "fault CODE: STRING" of a fault value (code 0 and an empty string where the server left
// them out or gave them another type).
std::string faultText(const XmlRpc::XmlRpcValue& fault);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLOUTPUT_H
