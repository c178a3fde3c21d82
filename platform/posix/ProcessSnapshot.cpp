// Process snapshots from /proc, in ascending process id, each with its executable file name.
#include "platform/ProcessSnapshot.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace platform {

struct ProcessSnapshotRec {
  struct Item {
    std::uint32_t id;
    std::string name;
  };
  std::vector<Item> items;
  std::size_t next = 0;
};

namespace {

bool ParsePid(const char* text, std::uint32_t* pid) {
  if (*text == '\0') return false;
  unsigned long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 0xFFFFFFFFul) return false;
  }
  *pid = static_cast<std::uint32_t>(value);
  return true;
}

// The name the process was started under. The kernel keeps it in `comm`, cut to 15 characters;
// when it may have been cut, the executable's own file name completes it if it starts the same
// way. (comm follows the name given to exec, symbolic link or script included, which is what a
// Windows snapshot would call the executable file.)
bool ExecutableName(std::uint32_t pid, std::string* name) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream comm(dir + "/comm");
  if (!comm || !std::getline(comm, *name)) return false;
  if (name->size() < 15) return true;
  char target[4096];
  const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return true;
  std::string path(target, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  const std::string base = path.substr(path.rfind('/') + 1);
  if (base.size() > name->size() && base.compare(0, name->size(), *name) == 0) *name = base;
  return true;
}

bool Fill(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr || entry == nullptr || snapshot->next >= snapshot->items.size()) return false;
  const auto& item = snapshot->items[snapshot->next++];
  entry->processId = item.id;
  std::memset(entry->exeFile, 0, sizeof entry->exeFile);
  std::strncpy(entry->exeFile, item.name.c_str(), sizeof entry->exeFile - 1);
  return true;
}

}  // namespace

ProcessSnapshot OpenProcessSnapshot() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return nullptr;
  std::vector<std::uint32_t> pids;
  while (const dirent* d = readdir(proc)) {
    std::uint32_t pid;
    if (ParsePid(d->d_name, &pid)) pids.push_back(pid);
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());

  auto* snapshot = new ProcessSnapshotRec;
  for (std::uint32_t pid : pids) {
    std::string name;
    if (ExecutableName(pid, &name)) snapshot->items.push_back({pid, std::move(name)});  // else: it ended
  }
  return snapshot;
}

bool FirstProcess(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr) return false;
  snapshot->next = 0;
  return Fill(snapshot, entry);
}

bool NextProcess(ProcessSnapshot snapshot, ProcessEntry* entry) { return Fill(snapshot, entry); }

void CloseProcessSnapshot(ProcessSnapshot snapshot) { delete snapshot; }

}  // namespace platform
