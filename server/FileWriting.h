// Writing the server's files whole and flushed, with their mode set at creation: a key or a token
// is never readable by others, not even for an instant.
#pragma once
#include <sys/types.h>

#include <string>

namespace vorlend_server {

// Creates path with mode (refusing an existing file when !replace) and writes bytes, flushed to
// disk. A replaced file is written beside it and renamed over it, so it is never seen half written.
// False with the reason in *why.
bool WriteFileWhole(const std::string& path, const std::string& bytes, mode_t mode, bool replace,
                    std::string* why);

// The whole content of a file; false with the reason in *why.
bool ReadFileWhole(const std::string& path, std::string* bytes, std::string* why);

bool PathExists(const std::string& path);

}  // namespace vorlend_server
