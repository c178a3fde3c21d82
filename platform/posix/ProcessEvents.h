// The machine's process table kept up to date by the kernel's process events (the netlink process
// connector), so that a snapshot is a copy of the table instead of a walk through /proc.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace posix {

class ProcessEvents {
public:
  using Visit = void (*)(void* context, std::uint32_t pid, const char* name, std::size_t length);

  // receiveBuffer: bytes the kernel may queue between two copies before events are lost (and a
  // full scan of /proc makes up for them).
  explicit ProcessEvents(int receiveBuffer = 4 << 20);
  ~ProcessEvents();
  ProcessEvents(const ProcessEvents&) = delete;
  ProcessEvents& operator=(const ProcessEvents&) = delete;

  // Brings the table up to date and calls visit for every process in ascending id, exactly as a
  // full scan of /proc would list them. False when the events cannot be received (not privileged,
  // no connector, no /proc): visit is not called and the caller scans /proc itself.
  bool Copy(Visit visit, void* context);

  // Full scans done so far: the first one, and those after lost events or a failed socket.
  std::size_t FullScans() const { return fullScans_; }

  // The one table of the process (never destroyed: snapshots may be taken after main returns).
  static ProcessEvents& Shared();

private:
  struct Entry {
    std::string name;
    bool firstThreadEnded;
  };
  bool Open();
  void Close();
  bool Receive();  // false: events were lost or the socket failed
  void Note(const void* event);
  bool Rescan();
  void Reread(std::uint32_t pid);

  std::mutex mutex_;
  const int receiveBuffer_;
  int socket_ = -1;
  int owner_ = 0;  // the process that opened the socket
  int procDir_ = -1;
  std::chrono::steady_clock::time_point retryAt_{};
  std::map<std::uint32_t, Entry> table_;
  std::vector<std::uint32_t> dirty_;  // processes whose listing may have changed
  std::size_t fullScans_ = 0;
};

}  // namespace posix
}  // namespace platform
