// Whole-file writes with the mode given at creation, flushed before they are reported done.
#include "server/FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlend_server {

namespace {

// Called before any close or unlink, so errno still names the failure of the call that failed.
bool Fail(std::string* why, const std::string& what, const std::string& path) {
  if (why) *why = what + " " + path + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // Short writes loop on and EINTR retries, while a write of 0 counts as failure so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileWhole(const std::string& path, const std::string& bytes, mode_t mode, bool replace,
                    std::string* why) {
  const std::string target = replace ? path + ".new" : path;
  // A .new file left by an earlier failed write would make the exclusive open fail, so it is
  // removed first.
  if (replace) unlink(target.c_str());
  // O_EXCL refuses an existing file when !replace, and O_NOFOLLOW refuses a symbolic link as the
  // last component.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return Fail(why, "cannot create", target);
  // The umask may have taken bits away; a mode narrower than asked is never widened by it.
  if (fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
    Fail(why, "cannot write", target);
    close(fd);
    unlink(target.c_str());
    return false;
  }
  if (close(fd) != 0) {
    Fail(why, "cannot write", target);
    unlink(target.c_str());
    return false;
  }
  // rename swaps the finished file in at once; on failure path keeps its old content and the .new
  // file is removed.
  if (replace && rename(target.c_str(), path.c_str()) != 0) {
    Fail(why, "cannot replace", path);
    unlink(target.c_str());
    return false;
  }
  return true;
}

bool ReadFileWhole(const std::string& path, std::string* bytes, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(why, "cannot read", path);
  // bytes is cleared first, so after a failed read it may hold part of the file.
  bytes->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(why, "cannot read", path);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link counts as existing; any lstat failure, such as a denied
  // search, answers false.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace vorlend_server
