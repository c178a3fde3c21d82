// Process snapshots from the Toolhelp library: the snapshot handle is the opaque snapshot.
#include "platform/ProcessSnapshot.h"

#include <cstring>

#include "platform/win32/WindowsApi.h"
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace platform {

static_assert(sizeof(PROCESSENTRY32::szExeFile) <= kExeNameCapacity,
              "executable names must fit an entry");

namespace {

HANDLE ToHandle(ProcessSnapshot snapshot) { return reinterpret_cast<HANDLE>(snapshot); }

bool Fill(const PROCESSENTRY32& from, ProcessEntry* entry) {
  entry->processId = from.th32ProcessID;
  std::memset(entry->exeFile, 0, sizeof entry->exeFile);
  std::memcpy(entry->exeFile, from.szExeFile, sizeof from.szExeFile);
  entry->exeFile[kExeNameCapacity - 1] = '\0';
  return true;
}

// The record's size field tells Toolhelp which layout it fills: it is the size of the record of
// this build (304 bytes in 64-bit code, 296 in 32-bit code), never a number written down.
bool Step(ProcessSnapshot snapshot, ProcessEntry* entry,
          BOOL(WINAPI* step)(HANDLE, LPPROCESSENTRY32)) {
  if (snapshot == nullptr || entry == nullptr) return false;
  PROCESSENTRY32 record;
  std::memset(&record, 0, sizeof record);
  record.dwSize = sizeof record;
  if (!step(ToHandle(snapshot), &record)) return false;
  return Fill(record, entry);
}

}  // namespace

ProcessSnapshot OpenProcessSnapshot() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) return nullptr;
  return reinterpret_cast<ProcessSnapshot>(snapshot);
}

bool FirstProcess(ProcessSnapshot snapshot, ProcessEntry* entry) {
  return Step(snapshot, entry, Process32First);
}

bool NextProcess(ProcessSnapshot snapshot, ProcessEntry* entry) {
  return Step(snapshot, entry, Process32Next);
}

void CloseProcessSnapshot(ProcessSnapshot snapshot) {
  if (snapshot != nullptr) CloseHandle(ToHandle(snapshot));
}

}  // namespace platform
