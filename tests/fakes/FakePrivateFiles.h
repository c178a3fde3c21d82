// The agent's own files (platform/PrivateFiles.h) in memory: contents by path, scripted exposure,
// unreadable files and failing writes. Safe to read from another thread (a fake server's).
#pragma once
#include <string>

namespace fake::private_files {

// Puts a file there (safe, readable) / removes it.
void Put(const std::string& path, const std::string& bytes);
void Remove(const std::string& path);
// Its bytes; "" when missing.
std::string Contents(const std::string& path);
bool Exists(const std::string& path);
// The answer of FindSecretExposed for this path from now on (default "": safe).
void SetExposed(const std::string& path, const std::string& answer);
// The file is there but cannot be read.
void SetUnreadable(const std::string& path);
// Every durable write fails from now on (the disk is full).
void FailWrites(bool fail);
// How many durable writes (appends and replacements) succeeded.
int DurableWrites();

void Reset();

}  // namespace fake::private_files
