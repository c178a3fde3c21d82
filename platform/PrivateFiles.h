// Files the agent keeps beside its program for itself alone: its station configuration (it holds a
// secret) and its booking journal (flushed to disk before anything it holds is sent).
#pragma once
#include <string>

namespace platform {

enum class FileRead { Read, Missing, Unreadable };

// Reads the whole file into bytes.
FileRead ReadWholeFile(const std::string& path, std::string& bytes);

// Empty when nobody but the system and its administrators may read or change the file at `path`,
// nor change a folder above it (the rule the installation check applies, plus reading). Otherwise
// the first of them that others may read or change, or whose access cannot be read.
std::string FindSecretExposed(const std::string& path);

// Appends bytes to the file (created readable and writable by its owner alone when missing) and
// returns once they are on disk. False when any step failed.
bool AppendDurably(const std::string& path, const std::string& bytes);

// Replaces the whole file by bytes: written beside it, flushed, then renamed over it, so a crash
// leaves either the old file or the new one. False when any step failed (the old file stays).
bool ReplaceDurably(const std::string& path, const std::string& bytes);

}  // namespace platform
