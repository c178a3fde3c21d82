// The agent's own files on Windows: access lists judged as the installation check judges the
// program, plus reading; writes flushed with FlushFileBuffers, replacement by a write-through move.
#include "platform/PrivateFiles.h"

#include "platform/common/AccessList.h"
#include "platform/win32/AccessJudgement.h"
#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

bool WriteAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// Written in full and flushed to disk; the handle is closed in every case.
bool WriteFlushClose(HANDLE file, const std::string& bytes) {
  const bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing
                                                                          : FileRead::Unreadable;
  }
  std::string read;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      CloseHandle(file);
      return FileRead::Unreadable;
    }
    if (n == 0) break;
    read.append(buffer, n);
  }
  CloseHandle(file);
  bytes.swap(read);
  return FileRead::Read;
}

std::string FindSecretExposed(const std::string& path) {
  return FindPathOthersMayReach(path.c_str(), common::PathRole::Secret);
}

bool AppendDurably(const std::string& path, const std::string& bytes) {
  // Created in the agent's folder, the file takes that folder's access list: only the system and
  // administrators may change it there.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  return WriteFlushClose(file, bytes);
}

bool ReplaceDurably(const std::string& path, const std::string& bytes) {
  const std::string aside = path + ".new";
  HANDLE file = CreateFileA(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!WriteFlushClose(file, bytes) ||
      !MoveFileExA(aside.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(aside.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
