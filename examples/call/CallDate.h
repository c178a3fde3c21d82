// Dates of xmlrpc-call in ISO 8601: read from arguments, written in its output. The library keeps
// a date's month as written (1 to 12) in tm_mon, and so do these.
#ifndef EXAMPLES_CALL_CALLDATE_H
#define EXAMPLES_CALL_CALLDATE_H

#include <ctime>
#include <string>

namespace xmlrpc_call {

// "2026-03-14T10:20:30" or XML-RPC's own "20260314T10:20:30"; false if neither or out of range.
bool parseIsoDate(const std::string& text, struct tm& date);

// "2026-03-14T10:20:30".
std::string isoDate(const struct tm& date);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLDATE_H
