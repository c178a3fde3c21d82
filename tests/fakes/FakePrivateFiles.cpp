// Fake files of the agent: a map of path to bytes behind a lock.
#include "fakes/FakePrivateFiles.h"

#include <map>
#include <mutex>
#include <set>

#include "fakes/FakeReset.h"
#include "platform/PrivateFiles.h"

namespace fake::private_files {
namespace {
// One lock for every map and counter here, so tests and other threads see consistent state.
std::mutex gLock;
std::map<std::string, std::string> gFiles;
// Scripted answers of FindSecretExposed by path; paths without one answer "".
std::map<std::string, std::string> gExposed;
// Checked before gFiles, so an unreadable path never yields bytes.
std::set<std::string> gUnreadable;
bool gFailWrites = false;
// Counts successful appends and replacements only; failed writes leave it unchanged.
int gWrites = 0;
}  // namespace

void Put(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(gLock);
  gFiles[path] = bytes;
}
void Remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  gFiles.erase(path);
}
std::string Contents(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto found = gFiles.find(path);
  return found == gFiles.end() ? std::string() : found->second;
}
bool Exists(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  return gFiles.count(path) != 0;
}
void SetExposed(const std::string& path, const std::string& answer) {
  std::lock_guard<std::mutex> hold(gLock);
  gExposed[path] = answer;
}
void SetUnreadable(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  // Creates an empty entry if none exists, so Exists() reports the file while reads answer
  // Unreadable.
  gFiles[path];
  gUnreadable.insert(path);
}
void FailWrites(bool fail) {
  std::lock_guard<std::mutex> hold(gLock);
  gFailWrites = fail;
}
int DurableWrites() {
  std::lock_guard<std::mutex> hold(gLock);
  return gWrites;
}

void Reset() {
  std::lock_guard<std::mutex> hold(gLock);
  gFiles.clear();
  gExposed.clear();
  gUnreadable.clear();
  gFailWrites = false;
  gWrites = 0;
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::private_files

namespace platform {

using namespace fake::private_files;

FileRead ReadWholeFile(const std::string& path, std::string& bytes) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gUnreadable.count(path) != 0) return FileRead::Unreadable;
  const auto found = gFiles.find(path);
  // Only a path absent from gFiles counts as missing; an empty file reads as Read with "".
  if (found == gFiles.end()) return FileRead::Missing;
  bytes = found->second;
  return FileRead::Read;
}

std::string FindSecretExposed(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto found = gExposed.find(path);
  return found == gExposed.end() ? std::string() : found->second;
}

bool AppendDurably(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gFailWrites) return false;
  // Appending to a missing path creates it with these bytes.
  gFiles[path] += bytes;
  ++gWrites;
  return true;
}

// A failing write leaves the old contents and the write count untouched.
bool ReplaceDurably(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gFailWrites) return false;
  gFiles[path] = bytes;
  ++gWrites;
  return true;
}

}  // namespace platform
