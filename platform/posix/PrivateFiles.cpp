// The agent's own files on Linux: owner and mode judged as the installation check judges the
// program, plus reading by group or others; writes flushed with fsync, the folder too when an
// entry is created or renamed.
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/InstallSafety.h"

namespace platform {

namespace {

// Gives the folder part of a path: "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Keeps writing because write may take fewer bytes than asked; an interrupted call is retried, and
// an error or a zero-byte write gives false.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new or renamed entry is durable only once its folder is.
bool SyncFolder(const std::string& path) {
  // The folder is opened read-only only so that fsync can flush its entries.
  const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Reads into a local string and swaps it in only at the end, so on any failure the caller's bytes
// stay as they were; a missing file is told apart from one that cannot be read.
FileRead ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
  std::string read;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return FileRead::Unreadable;
    }
    if (n == 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  bytes.swap(read);
  return FileRead::Read;
}

// A non-empty path from FindPathWritableByOthers is returned first; otherwise the file itself is
// returned when stat fails or group or others may read it, and an empty string means nothing was
// found.
std::string FindSecretExposed(const std::string& path) {
  const std::string changed = FindPathWritableByOthers(path.c_str());
  if (!changed.empty()) return changed;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) != 0) return path;
  return std::string();
}

bool AppendDurably(const std::string& path, const std::string& bytes) {
  struct stat st;
  // Checked before open, because O_CREAT makes a new file look like an existing one afterwards.
  const bool created = stat(path.c_str(), &st) != 0;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  // Close runs even when the write or fsync failed, so the descriptor is always released.
  ok = close(fd) == 0 && ok;
  return ok && (!created || SyncFolder(path));
}

bool ReplaceDurably(const std::string& path, const std::string& bytes) {
  // The new content goes to a side file that rename then puts in place, so the path holds either
  // the old or the new bytes whole; on failure the side file is removed.
  const std::string aside = path + ".new";
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(aside.c_str(), path.c_str()) != 0) {
    unlink(aside.c_str());
    return false;
  }
  return SyncFolder(path);
}

}  // namespace platform
