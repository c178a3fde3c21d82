// The session's login name for platform/LogonName.h, as the test sets it.
#pragma once
#include <string>

namespace fake::logon_name {

void Set(const std::string& name);  // the session has this login name
void Clear();                       // the process belongs to no login session (the start)
void Reset();

}  // namespace fake::logon_name
