// Numbers typed on xmlrpc-call's command line, read the same way in plain arguments and in JSON.
#ifndef EXAMPLES_CALL_CALLNUMBER_H
#define EXAMPLES_CALL_CALLNUMBER_H

#include <tarnwick/XmlRpcValue.h>

#include <string>

namespace xmlrpc_call {

// Decimal text only (digits, sign, point, exponent; no hex, inf or nan): an int when it is a
// whole number in the 32-bit range, else a finite double. False when the text is no such number.
bool readNumber(const std::string& text, XmlRpc::XmlRpcValue& value);

// A whole number in the 32-bit range, optionally signed.
bool readInt(const std::string& text, int& n);

// A finite decimal number.
bool readDouble(const std::string& text, double& d);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLNUMBER_H
