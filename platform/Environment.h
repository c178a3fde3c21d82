// Reading the process environment as Windows does: variable names are not case-sensitive.
#pragma once

namespace platform {

// Value of the first variable whose name equals name in any case, or null. The text belongs to
// the process environment.
const char* GetEnvironmentValue(const char* name);

}  // namespace platform
