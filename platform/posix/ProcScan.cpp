// Reading process ids and names from /proc with as few system calls as a process allows: one read
// of /proc/PID/stat gives the name and the state, and only a name the kernel may have cut costs a
// readlink more.
#include "platform/posix/ProcScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ProcessSnapshot.h"

namespace platform {
namespace posix {

namespace {

// The kernel keeps a process's name in 16 bytes, terminator included.
constexpr std::size_t kKernelNameLength = 15;
constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD in the flags field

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

// The numeric field `index` places after the state letter of a stat line (1 = parent id), read
// from `p` (just after the state letter) up to `end`. -1 when the line is shorter.
long long FieldAfterState(const char* p, const char* end, int index) {
  for (int field = 0; field < index; ++field) {
    while (p < end && *p == ' ') ++p;
    if (p == end) return -1;
    if (field + 1 == index) {
      long long value = 0;
      bool negative = false;
      if (*p == '-') negative = true, ++p;
      for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
      return negative ? -value : value;
    }
    while (p < end && *p != ' ') ++p;
  }
  return -1;
}

// A name the kernel cut at 15 characters is completed by the executable's own file name when that
// name starts the same way. (The kernel's name follows the name given to exec, symbolic link or
// script included, which is what a Windows snapshot would call the executable file.)
std::size_t CompleteFromExecutable(int procDir, std::uint32_t pid, char* name, std::size_t length,
                                   std::size_t capacity) {
  char path[32];
  std::snprintf(path, sizeof path, "%u/exe", pid);
  char target[4096];
  const ssize_t n = readlinkat(procDir, path, target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return length;
  std::size_t end = static_cast<std::size_t>(n);
  static const char kDeleted[] = " (deleted)";
  constexpr std::size_t kDeletedLength = sizeof kDeleted - 1;
  if (end > kDeletedLength &&
      std::memcmp(target + end - kDeletedLength, kDeleted, kDeletedLength) == 0)
    end -= kDeletedLength;
  const char* slash = static_cast<const char*>(memrchr(target, '/', end));
  const char* base = slash ? slash + 1 : target;
  const std::size_t baseLength = static_cast<std::size_t>(target + end - base);
  if (baseLength <= length || std::memcmp(base, name, length) != 0) return length;
  const std::size_t kept = std::min(baseLength, capacity - 1);
  std::memcpy(name, base, kept);
  name[kept] = '\0';
  return kept;
}

}  // namespace

int OpenProcDirectory() { return open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool ListProcessIds(int procDir, std::vector<std::uint32_t>* ids) {
  ids->clear();
  // A directory stream of its own, so the caller's descriptor keeps its position for other readers.
  const int fd = openat(procDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  while (const dirent* d = readdir(dir)) {
    std::uint32_t pid;
    if (ParsePid(d->d_name, &pid)) ids->push_back(pid);
  }
  closedir(dir);
  // /proc lists in ascending id already; the check is cheap and keeps the order a promise.
  if (!std::is_sorted(ids->begin(), ids->end())) std::sort(ids->begin(), ids->end());
  return true;
}

bool ReadProcessName(int procDir, std::uint32_t pid, char* name, std::size_t capacity,
                     std::size_t* length, bool* firstThreadEnded) {
  if (capacity == 0) return false;
  name[0] = '\0';
  char path[32];
  std::snprintf(path, sizeof path, "%u/stat", pid);
  const int fd = openat(procDir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The name (at most 64 bytes for the kernel's own threads) and the fields up to the thread count
  // fit easily; the rest of a longer line is not needed.
  char line[1024];
  const ssize_t got = read(fd, line, sizeof line);
  close(fd);
  if (got <= 0) return false;
  const char* end = line + got;
  const char* open =
      static_cast<const char*>(std::memchr(line, '(', static_cast<std::size_t>(got)));
  // The name may itself hold ')': the last one closes it, as no later field has one.
  const char* shut = static_cast<const char*>(memrchr(line, ')', static_cast<std::size_t>(got)));
  if (open == nullptr || shut == nullptr || shut < open || end - shut < 3) return false;
  const char state = shut[2];
  const char* afterState = shut + 3;
  // A process that has ended but is not reaped yet is not running any more. Its first thread can
  // also show as ended while other threads of the process still run: that one is alive.
  const bool ended = state == 'Z' || state == 'X';
  if (ended && FieldAfterState(afterState, end, 17) <= 1) return false;
  if (firstThreadEnded) *firstThreadEnded = ended;

  std::size_t n = std::min(static_cast<std::size_t>(shut - open - 1), capacity - 1);
  std::memcpy(name, open + 1, n);
  name[n] = '\0';
  if (n >= kKernelNameLength) {
    const long long flags = FieldAfterState(afterState, end, 6);
    if (flags >= 0 && (static_cast<unsigned long long>(flags) & kKernelThreadFlag) == 0)
      n = CompleteFromExecutable(procDir, pid, name, n, capacity);
  }
  if (length) *length = n;
  return true;
}

bool ScanProcesses(int procDir, ScanVisit visit, void* context) {
  std::vector<std::uint32_t> pids;
  pids.reserve(1024);
  if (!ListProcessIds(procDir, &pids)) return false;
  char name[kExeNameCapacity];
  for (std::uint32_t pid : pids) {
    std::size_t length;
    bool firstThreadEnded = false;
    // A process that is gone by now, or has ended, is not listed.
    if (ReadProcessName(procDir, pid, name, sizeof name, &length, &firstThreadEnded))
      visit(context, pid, name, length, firstThreadEnded);
  }
  return true;
}

}  // namespace posix
}  // namespace platform
