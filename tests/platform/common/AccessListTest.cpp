// The installation check's reading of a Windows access list: which grants to ordinary users make
// the program, its folder or a folder above it unsafe, with deny entries and inherit-only entries.
#include <gtest/gtest.h>

#include "platform/common/AccessList.h"

using namespace platform::common;

namespace {

// Allow, Deny and InheritOnly differ only in the two leading flags, so each case reads as trustee
// and mask.
AccessEntry Allow(Trustee who, std::uint32_t mask) { return {true, false, who, mask}; }
AccessEntry Deny(Trustee who, std::uint32_t mask) { return {false, false, who, mask}; }
AccessEntry InheritOnly(Trustee who, std::uint32_t mask) { return {true, true, who, mask}; }

constexpr std::uint32_t kReadExecute = 0x1200A9;  // what Users have in C:\Program Files
constexpr std::uint32_t kModify = 0x1301BF;       // read, write, execute, delete
constexpr std::uint32_t kFullControl = 0x1F01FF;
constexpr std::uint32_t kAddFolder = 0x4;  // what Authenticated Users have on C:\ itself
constexpr std::uint32_t kAddFile = 0x2;
constexpr std::uint32_t kDeleteChild = 0x40;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kGenericWrite = 0x40000000;

// Each case names one access list and the role of the path it guards; unsafe is expected exactly
// when ordinary users could change that path.
TEST(InstallAccessList, WhoMayChangeWhat) {
  const struct {
    const char* what;
    std::vector<AccessEntry> entries;
    PathRole role;
    bool unsafe;
  } cases[] = {
      {"administrators and the system only",
       {Allow(Trustee::Other, kFullControl)},
       PathRole::Program,
       false},
      {"Users read and execute",
       {Allow(Trustee::Users, kReadExecute)},
       PathRole::ProgramFolder,
       false},
      {"an empty list grants nothing", {}, PathRole::FolderAbove, false},
      {"Everyone full control of the program",
       {Allow(Trustee::Everyone, kFullControl)},
       PathRole::Program,
       true},
      {"Authenticated Users modify the folder (a folder made in C:\\)",
       {Allow(Trustee::AuthenticatedUsers, kModify)},
       PathRole::ProgramFolder,
       true},
      {"Users add files beside the program",
       {Allow(Trustee::Users, kAddFile)},
       PathRole::ProgramFolder,
       true},
      {"Users may write the program through a generic right",
       {Allow(Trustee::Users, kGenericWrite)},
       PathRole::Program,
       true},
      {"C:\\ itself: add folders, modify only handed down",
       {Allow(Trustee::AuthenticatedUsers, kAddFolder),
        InheritOnly(Trustee::AuthenticatedUsers, kModify), Allow(Trustee::Users, kReadExecute)},
       PathRole::FolderAbove,
       false},
      {"a folder above lets users add files: nothing on the path is replaced",
       {Allow(Trustee::Users, kAddFile | kAddFolder)},
       PathRole::FolderAbove,
       false},
      {"a folder above lets users delete its entries",
       {Allow(Trustee::Everyone, kDeleteChild)},
       PathRole::FolderAbove,
       true},
      {"a folder above lets users change its access list",
       {Allow(Trustee::Users, kWriteDac)},
       PathRole::FolderAbove,
       true},
      {"modify denied first, then allowed",
       {Deny(Trustee::Everyone, kModify), Allow(Trustee::Users, kModify)},
       PathRole::ProgramFolder,
       false},
      {"modify allowed first, then denied (Windows reads in order)",
       {Allow(Trustee::Users, kModify), Deny(Trustee::Everyone, kModify)},
       PathRole::ProgramFolder,
       true},
  };
  // SCOPED_TRACE tags any failure with the case's text, so the failing row can be told apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The role decides: adding files is unsafe for ProgramFolder but not for FolderAbove, where
    // only deleting entries or changing the access list is expected to count; inherit-only grants
    // are expected not to count.
    EXPECT_EQ(LetsOrdinaryUsersChange(c.entries, c.role), c.unsafe);
  }
}

// For PathRole::Secret, read rights alone expose the file, so read and execute, accepted for a
// program, is expected to expose a secret.
TEST(InstallAccessList, ASecretFileMayNotEvenBeRead) {
  const struct {
    const char* what;
    std::vector<AccessEntry> entries;
    bool exposed;
  } cases[] = {
      {"administrators and the system only", {Allow(Trustee::Other, kFullControl)}, false},
      {"Users read and execute, as inherited in C:\\Program Files (safe for a program)",
       {Allow(Trustee::Users, kReadExecute)},
       true},
      {"Everyone generic read", {Allow(Trustee::Everyone, 0x80000000)}, true},
      {"Authenticated Users may write it", {Allow(Trustee::AuthenticatedUsers, kAddFile)}, true},
      {"reading denied first", {Deny(Trustee::Users, 0x1), Allow(Trustee::Users, 0x1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The deny-first case expects entries to be read in order: an earlier deny of a right hides a
    // later allow of it, as in the modify cases above.
    EXPECT_EQ(LetsOrdinaryUsersChange(c.entries, PathRole::Secret), c.exposed);
  }
}

}  // namespace
