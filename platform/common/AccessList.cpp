// The access-list decision of the installation check, with the Windows access-mask values.
#include "platform/common/AccessList.h"

namespace platform::common {

namespace {

constexpr std::uint32_t kReadData = 0x1;      // FILE_READ_DATA
constexpr std::uint32_t kWriteData = 0x2;     // FILE_WRITE_DATA, on a folder FILE_ADD_FILE
constexpr std::uint32_t kAppendData = 0x4;    // FILE_APPEND_DATA, on a folder FILE_ADD_SUBDIRECTORY
constexpr std::uint32_t kDeleteChild = 0x40;  // FILE_DELETE_CHILD: remove or rename any entry
constexpr std::uint32_t kDelete = 0x10000;    // DELETE: rename it away and put another in its place
constexpr std::uint32_t kWriteDac = 0x40000;  // WRITE_DAC: grant oneself anything
constexpr std::uint32_t kWriteOwner = 0x80000;  // WRITE_OWNER: take it over
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kGenericRead = 0x80000000;

constexpr std::uint32_t kTakeOver = kDelete | kWriteDac | kWriteOwner | kGenericAll;

std::uint32_t AtStake(PathRole role) {
  switch (role) {
    case PathRole::Program:
      return kTakeOver | kWriteData | kAppendData | kGenericWrite;
    case PathRole::ProgramFolder:
      return kTakeOver | kDeleteChild | kWriteData | kGenericWrite;
    case PathRole::Secret:
      return kTakeOver | kWriteData | kAppendData | kGenericWrite | kReadData | kGenericRead;
    case PathRole::FolderAbove:
      break;
  }
  return kTakeOver | kDeleteChild;
}

}  // namespace

bool LetsOrdinaryUsersChange(const std::vector<AccessEntry>& entries, PathRole role) {
  std::uint32_t denied = 0;
  std::uint32_t granted = 0;
  for (const AccessEntry& entry : entries) {
    if (entry.inheritOnly || entry.trustee == Trustee::Other) continue;
    if (entry.allow)
      granted |= entry.mask & ~denied;
    else
      denied |= entry.mask & ~granted;
  }
  return (granted & AtStake(role)) != 0;
}

}  // namespace platform::common
