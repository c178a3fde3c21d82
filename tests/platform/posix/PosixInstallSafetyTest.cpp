// The installation check on Linux: which entry of a path others may change, from owners and modes
// (a table), and the check on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/InstallSafety.h"
#include "platform/posix/PathOwnership.h"

namespace {

using platform::posix::PathEntry;

// A PathEntry is built from the path, whether it exists, its owner's uid and its mode. Root
// entries have uid 0; missing entries have owner and mode zero.
PathEntry Root(const char* path, mode_t mode) { return {path, true, 0, mode}; }
PathEntry Owned(const char* path, uid_t owner, mode_t mode) { return {path, true, owner, mode}; }
PathEntry Missing(const char* path) { return {path, false, 0, 0}; }

constexpr mode_t kFile = S_IFREG | 0755;
constexpr mode_t kDir = S_IFDIR | 0755;
// Like /tmp: a sticky folder anyone may write.
constexpr mode_t kTmp = S_IFDIR | S_ISVTX | 0777;

// Entries run from the program up to "/", and the result is the first, closest, entry that fails,
// or "" when none does. An entry fails if its owner is not root or if group or others may write
// it. A world-writable folder passes only when it is root's and sticky, and only if the entry
// below it exists. A missing program passes in a safe folder; a missing folder fails. A sticky bit
// on a file does not help.
TEST(PosixInstallSafety, TheFirstEntryOthersMayChange) {
  const struct {
    const char* what;
    std::vector<PathEntry> entries;
    const char* unsafe;
  } cases[] = {
      {"all root's, none writable by others",
       {Root("/opt/v/vorlend", kFile), Root("/opt/v", kDir), Root("/opt", kDir), Root("/", kDir)},
       ""},
      {"a program not there yet in a safe folder",
       {Missing("/opt/v/vorlend"), Root("/opt/v", kDir), Root("/", kDir)},
       ""},
      {"a program of another user",
       {Owned("/opt/v/vorlend", 1000, kFile), Root("/opt/v", kDir), Root("/", kDir)},
       "/opt/v/vorlend"},
      {"a program others may write",
       {Root("/opt/v/vorlend", S_IFREG | 0757), Root("/opt/v", kDir), Root("/", kDir)},
       "/opt/v/vorlend"},
      {"a program its group may write",
       {Root("/opt/v/vorlend", S_IFREG | 0775), Root("/opt/v", kDir), Root("/", kDir)},
       "/opt/v/vorlend"},
      {"a folder its group may write",
       {Root("/opt/v/vorlend", kFile), Root("/opt/v", S_IFDIR | 0775), Root("/", kDir)},
       "/opt/v"},
      {"a folder of another user higher up",
       {Root("/home/g/v/vorlend", kFile), Root("/home/g/v", kDir), Owned("/home/g", 1000, kDir),
        Root("/home", kDir), Root("/", kDir)},
       "/home/g"},
      {"the closest wins",
       {Owned("/x/vorlend", 5, kFile), Owned("/x", 5, kDir), Root("/", kDir)},
       "/x/vorlend"},
      {"sticky /tmp above a folder of root's",
       {Root("/tmp/v/vorlend", kFile), Root("/tmp/v", kDir), Root("/tmp", kTmp), Root("/", kDir)},
       ""},
      {"sticky /tmp holding the program itself",
       {Root("/tmp/vorlend", kFile), Root("/tmp", kTmp), Root("/", kDir)},
       ""},
      {"sticky /tmp where the program is not yet: anyone may put it there",
       {Missing("/tmp/vorlend"), Root("/tmp", kTmp), Root("/", kDir)},
       "/tmp"},
      {"writable by others without the sticky bit",
       {Root("/srv/v/vorlend", kFile), Root("/srv/v", S_IFDIR | 0777), Root("/", kDir)},
       "/srv/v"},
      {"sticky but not root's",
       {Root("/t/v/vorlend", kFile), Root("/t/v", kDir), Owned("/t", 1000, kTmp), Root("/", kDir)},
       "/t"},
      {"a sticky program file is no folder",
       {Root("/opt/v/vorlend", S_IFREG | S_ISVTX | 0777), Root("/", kDir)},
       "/opt/v/vorlend"},
      {"a folder that cannot be examined",
       {Missing("/opt/v/vorlend"), Missing("/opt/v"), Root("/", kDir)},
       "/opt/v"},
  };
  // SCOPED_TRACE names the case in any failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::posix::FirstEntryOthersMayChange(c.entries), c.unsafe);
  }
}

TEST(PosixInstallSafety, RealFolders) {
  // Folders made by mkdtemp belong to whoever runs the test; only root's pass.
  if (geteuid() != 0) GTEST_SKIP() << "the folders made here must be root's";
  char pattern[] = "/tmp/vorlend-safety-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // mkdtemp makes the folder 0700; 0755 makes it readable but writable only by root.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string program = dir + "/vorlend";
  EXPECT_EQ(platform::FindPathWritableByOthers(program.c_str()),
            "");  // not there yet, /tmp is sticky
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // Writable by all without the sticky bit, the folder itself is reported.
  EXPECT_EQ(platform::FindPathWritableByOthers(program.c_str()), dir);
  // Through a link, the folder the link leads to is judged.
  const std::string link = "/tmp/vorlend-safety-link-" + std::to_string(getpid());
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  // The reported path is the link's target folder, not the link.
  EXPECT_EQ(platform::FindPathWritableByOthers((link + "/vorlend").c_str()), dir);
  unlink(link.c_str());
  // A relative path cannot be walked up to "/" and is reported as given.
  EXPECT_EQ(platform::FindPathWritableByOthers("relative/vorlend"), "relative/vorlend");
  rmdir(dir.c_str());
}

}  // namespace
