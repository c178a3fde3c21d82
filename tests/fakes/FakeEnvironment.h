// An environment of its own for platform/Environment.h, so tests do not depend on the real one.
#pragma once
#include <string>

namespace fake::environment {

// Adds a variable (names keep their case; lookups ignore it, as on Windows).
void Set(const std::string& name, const std::string& value);
void Reset();  // empty environment

}  // namespace fake::environment
