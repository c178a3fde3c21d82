// The process table kept by the kernel's process events. Every event only marks a process whose
// listing may have changed; before a copy, each marked process is read again from /proc, so the
// table is what a full scan would give at that moment, whatever order the events came in. A full
// scan rebuilds it at the start and whenever events were lost or the socket failed.
#include "platform/posix/ProcessEvents.h"

#include <fcntl.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ProcessSnapshot.h"
#include "platform/posix/ProcScan.h"

namespace platform {
namespace posix {

namespace {

// How long to wait for the kernel to confirm the subscription, and before trying again after it
// was refused (a process without the privilege keeps scanning /proc).
constexpr int kAcknowledgeMilliseconds = 2000;
constexpr auto kRetryAfterRefusal = std::chrono::seconds(60);
// Beyond this many events in one go, a scan is cheaper than reading each process again.
constexpr std::size_t kMostEventsPerCopy = 20000;

struct alignas(8) Message {
  char bytes[8192];
};

// The kernel's macros that walk the messages of a datagram compare a signed length with an
// unsigned one and cast a char pointer (the buffer above is aligned for them); clang's warnings
// about both are silenced here, where the macros are used as the kernel documents them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-align"
nlmsghdr* FirstMessage(Message* buffer) { return reinterpret_cast<nlmsghdr*>(buffer->bytes); }
bool MessageFits(const nlmsghdr* h, int length) { return NLMSG_OK(h, length); }
nlmsghdr* NextMessage(nlmsghdr* h, int* length) { return NLMSG_NEXT(h, *length); }
#pragma GCC diagnostic pop

// The event carried by one netlink message from the connector; false for anything else.
bool ParseEvent(const nlmsghdr* header, proc_event* event, cn_msg* cn) {
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg))) return false;
  std::memcpy(cn, NLMSG_DATA(header), sizeof *cn);
  if (cn->id.idx != CN_IDX_PROC || cn->id.val != CN_VAL_PROC) return false;
  // Older kernels send shorter events: take what is there, the rest stays zero.
  const std::size_t carried =
      std::min<std::size_t>(cn->len, header->nlmsg_len - NLMSG_LENGTH(sizeof(cn_msg)));
  if (carried < offsetof(proc_event, event_data) + sizeof event->event_data.ack) return false;
  std::memset(event, 0, sizeof *event);
  std::memcpy(event, static_cast<const char*>(NLMSG_DATA(header)) + sizeof(cn_msg),
              std::min(carried, sizeof *event));
  return true;
}

// The events carry process ids of the machine's first pid namespace; in another one they would
// name other processes than /proc does.
bool InFirstPidNamespace(int procDir) {
  const int fd = openat(procDir, "self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nNSpid:");
  if (line == nullptr) return true;  // a kernel without pid namespaces
  line += 7;
  const char* end = std::strchr(line, '\n');
  if (end == nullptr) end = line + std::strlen(line);
  int numbers = 0;
  for (const char* p = line; p < end;) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    ++numbers;
    while (p < end && *p != ' ' && *p != '\t') ++p;
  }
  return numbers == 1;
}

}  // namespace

ProcessEvents::ProcessEvents(int receiveBuffer) : receiveBuffer_(receiveBuffer) {}

ProcessEvents::~ProcessEvents() { Close(); }

ProcessEvents& ProcessEvents::Shared() {
  static ProcessEvents* shared = new ProcessEvents;
  return *shared;
}

bool ProcessEvents::Copy(Visit visit, void* context) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A forked child holds its parent's socket: reading it would take the parent's events away.
  if (socket_ >= 0 && owner_ != getpid()) Close();
  bool current = false;
  if (socket_ >= 0) {
    if (Receive()) {
      std::sort(dirty_.begin(), dirty_.end());
      dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
      for (std::uint32_t pid : dirty_) Reread(pid);
      current = true;
    } else if (socket_ >= 0) {
      current = Rescan();
    }
    dirty_.clear();
  }
  if (socket_ < 0) {
    if (std::chrono::steady_clock::now() < retryAt_) return false;
    if (!Open()) {
      retryAt_ = std::chrono::steady_clock::now() + kRetryAfterRefusal;
      return false;
    }
    current = Rescan();
  }
  if (!current) {
    Close();
    return false;
  }
  for (const auto& [pid, entry] : table_) visit(context, pid, entry.name.data(), entry.name.size());
  return true;
}

bool ProcessEvents::Open() {
  Close();
  socket_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
  if (socket_ < 0) return false;
  owner_ = getpid();
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = CN_IDX_PROC;
  procDir_ = OpenProcDirectory();
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || procDir_ < 0 ||
      !InFirstPidNamespace(procDir_)) {
    Close();
    return false;
  }

  // Subscribe, and wait for the kernel's answer. The kernel numbers its answers itself, so one to
  // another listener's request can be taken for ours: a refusal then only costs scans of /proc.
  alignas(nlmsghdr) char request[NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
  nlmsghdr header{};
  header.nlmsg_len = sizeof request;
  header.nlmsg_type = NLMSG_DONE;
  cn_msg cn{};
  cn.id.idx = CN_IDX_PROC;
  cn.id.val = CN_VAL_PROC;
  cn.len = sizeof(proc_cn_mcast_op);
  const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
  std::memcpy(request, &header, sizeof header);
  std::memcpy(request + NLMSG_HDRLEN, &cn, sizeof cn);
  std::memcpy(request + NLMSG_HDRLEN + sizeof cn, &op, sizeof op);
  if (send(socket_, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
    Close();
    return false;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcknowledgeMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      Close();
      return false;
    }
    Message buffer;
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(socket_, buffer.bytes, sizeof buffer.bytes, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == ENOBUFS)) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    if (from.nl_pid != 0) continue;
    int length = static_cast<int>(n);
    for (nlmsghdr* h = FirstMessage(&buffer); MessageFits(h, length); h = NextMessage(h, &length)) {
      proc_event event;
      cn_msg answer;
      if (!ParseEvent(h, &event, &answer) || event.what != proc_event::PROC_EVENT_NONE) continue;
      if (event.event_data.ack.err != 0) {
        Close();
        return false;
      }
      // Sized only once subscribed: the kernel's answer travels with everyone's events, and a
      // small buffer must not lose it. Beyond the system's usual limit when privileged: a burst
      // of processes should not cost a scan.
      if (setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer_, sizeof receiveBuffer_) !=
          0)
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
      return true;
    }
  }
}

void ProcessEvents::Close() {
  if (socket_ >= 0) close(socket_);
  if (procDir_ >= 0) close(procDir_);
  socket_ = procDir_ = -1;
  table_.clear();
  dirty_.clear();
}

bool ProcessEvents::Receive() {
  for (std::size_t received = 0;; ++received) {
    if (received > kMostEventsPerCopy) return false;
    Message buffer;
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(socket_, buffer.bytes, sizeof buffer.bytes, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == ENOBUFS) return false;  // the kernel dropped events: only a scan can tell what
      Close();
      return false;
    }
    // Only the kernel speaks for the processes.
    if (n == 0 || from.nl_pid != 0) continue;
    int length = static_cast<int>(n);
    for (nlmsghdr* h = FirstMessage(&buffer); MessageFits(h, length); h = NextMessage(h, &length)) {
      if (h->nlmsg_type == NLMSG_OVERRUN) return false;
      proc_event event;
      cn_msg cn;
      if (ParseEvent(h, &event, &cn)) Note(&event);
    }
  }
}

void ProcessEvents::Note(const void* data) {
  const auto& event = *static_cast<const proc_event*>(data);
  const auto mark = [this](__kernel_pid_t pid) {
    if (pid > 0) dirty_.push_back(static_cast<std::uint32_t>(pid));
  };
  switch (event.what) {
    case proc_event::PROC_EVENT_FORK:
      // A new thread of a process changes nothing a snapshot shows.
      if (event.event_data.fork.child_pid == event.event_data.fork.child_tgid)
        mark(event.event_data.fork.child_tgid);
      break;
    case proc_event::PROC_EVENT_EXEC:
      mark(event.event_data.exec.process_tgid);
      break;
    case proc_event::PROC_EVENT_COMM:
      // The listed name is the first thread's.
      if (event.event_data.comm.process_pid == event.event_data.comm.process_tgid)
        mark(event.event_data.comm.process_tgid);
      break;
    case proc_event::PROC_EVENT_EXIT: {
      const auto& exit = event.event_data.exit;
      if (exit.process_pid == exit.process_tgid) {
        mark(exit.process_tgid);
      } else {
        const auto found = table_.find(static_cast<std::uint32_t>(exit.process_tgid));
        if (found != table_.end() && found->second.firstThreadEnded) mark(exit.process_tgid);
      }
      break;
    }
    default:
      break;
  }
}

void ProcessEvents::Reread(std::uint32_t pid) {
  char name[kExeNameCapacity];
  std::size_t length;
  bool firstThreadEnded = false;
  if (ReadProcessName(procDir_, pid, name, sizeof name, &length, &firstThreadEnded)) {
    Entry& entry = table_[pid];
    entry.name.assign(name, length);
    entry.firstThreadEnded = firstThreadEnded;
  } else {
    table_.erase(pid);
  }
}

bool ProcessEvents::Rescan() {
  ++fullScans_;
  table_.clear();
  return ScanProcesses(
      procDir_,
      [](void* context, std::uint32_t pid, const char* name, std::size_t length,
         bool firstThreadEnded) {
        auto& table = *static_cast<std::map<std::uint32_t, Entry>*>(context);
        table.emplace_hint(table.end(), pid, Entry{std::string(name, length), firstThreadEnded});
      },
      &table_);
}

}  // namespace posix
}  // namespace platform
