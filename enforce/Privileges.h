// Who the customer is and what rights the agent holds.
#pragma once

// True when this process's groups include the administrators' group (present is enough).
bool IsUserAdmin();
// The login name of the session this process runs in. True when read: *ppusername then holds a
// new string (new[]) that the caller releases with delete[]; false leaves *ppusername untouched.
bool GetLogonUsername(char** ppusername);
// The "username" variable of the environment (any case, as on Windows). True when it exists:
// *ppusername then points into the environment and must not be released; false sets it to null.
bool GetUsername(const char** ppusername);
