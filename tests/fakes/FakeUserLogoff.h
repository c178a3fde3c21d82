// Logoff for platform/UserLogoff.h: an accepted logoff removes the user's processes from the
// scripted process table; requests are recorded and can be refused.
#pragma once
#include <string>
#include <vector>

namespace fake::logoff {

// While set, LogOffUser answers false and changes nothing.
void Refuse(bool refuse);
// Accounts whose logoff was asked for, in order.
std::vector<std::string> Requests();

void Reset();

}  // namespace fake::logoff
