// Where the agent is installed from: the current directory and how a service command is spelt.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Writes the current directory (NUL-terminated) and answers its length; 0 on failure or when it
// does not fit in `capacity` bytes.
std::size_t GetCurrentDirectoryPath(char* buffer, std::size_t capacity);
// The folder separator ('\\' or '/') and the agent's executable file name ("vorlend.exe",
// "vorlend").
char PathSeparator();
const char* ServiceExecutableName();
// The folder that holds the running program (without a trailing separator); "" when unknown. The
// agent keeps its configuration and its journal there.
std::string ProgramFolder();

}  // namespace platform
