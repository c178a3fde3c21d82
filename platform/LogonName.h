// The login name of the user whose session this process belongs to.
#pragma once

#include <string>

namespace platform {

// True when the session records a login name, which is then stored in name; false (name
// untouched) when the process belongs to no user's login session or the name cannot be read.
bool ReadLogonUserName(std::string& name);

}  // namespace platform
