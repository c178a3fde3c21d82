// JSON for xmlrpc-call: arrays and structs typed as JSON on the command line, and results
// printed as JSON (base64 as its text, dates in ISO 8601).
#ifndef EXAMPLES_CALL_CALLJSON_H
#define EXAMPLES_CALL_CALLJSON_H

#include <tarnwick/XmlRpcValue.h>

#include <string>

namespace xmlrpc_call {

// Reads one JSON value (the whole text): objects become structs, arrays arrays, whole numbers
// in the 32-bit range ints, other numbers doubles, true and false booleans. null has no XML-RPC
// form and is refused. False with the reason in error.
bool readJson(const std::string& text, XmlRpc::XmlRpcValue& value, std::string& error);

// The value as JSON on one line.
std::string writeJson(const XmlRpc::XmlRpcValue& value);

// A number as written in both output forms: the shortest text that reads back the same double,
// with ".0" when it would otherwise look like an int; null when it is not finite.
std::string doubleText(double d);

// The bytes of a base64 value as base64 text on one line.
std::string base64Text(const XmlRpc::XmlRpcValue::BinaryData& bytes);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLJSON_H
