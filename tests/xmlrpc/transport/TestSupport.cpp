// Helpers of the transport tests: sink capture, raw loopback sockets, scripted peers, a server on
// its own thread and child processes (POSIX only, as the tests run on Linux).
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The process environment is copied from here when a child's environment is built.
extern char** environ;

namespace transport_test {

using XmlRpc::XmlRpcValue;

namespace {

void setTimeouts(int fd, double seconds) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(seconds);
  // The fraction goes to microseconds: 2.5 s gives tv_sec 2 and tv_usec 500000. With these set, a
  // blocking recv or send gives up with an error after that long instead of waiting forever.
  tv.tv_usec = static_cast<suseconds_t>((seconds - double(tv.tv_sec)) * 1e6);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Position of the Content-length value in header (any case), or npos.
std::size_t findContentLength(const std::string& header) {
  const std::string name = "content-length:";
  // Every offset is tried, and only the header side is lowered because name is already lower case.
  // The returned position is just past the colon, so "Content-Length: 12" leaves strtoul to skip
  // the space and read 12.
  for (std::size_t i = 0; i + name.size() <= header.size(); ++i) {
    std::size_t k = 0;
    while (k < name.size() && lower(header[i + k]) == name[k]) ++k;
    if (k == name.size()) return i + k;
  }
  return std::string::npos;
}

// Reads from fd into buf until an HTTP message (header and Content-length body) is complete;
// returns its length, or 0 when the stream ended or the receive time limit passed first.
std::size_t readHttpMessage(int fd, std::string& buf) {
  for (;;) {
    // A message is whole once the header's blank line and Content-length bytes of body are in buf.
    // For example, a 60-byte header with Content-length 12 completes at 72 bytes and returns 72,
    // and any bytes past that stay in buf for the next message.
    std::size_t end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t headerLen = end + 4;
      std::size_t cl = findContentLength(buf.substr(0, headerLen));
      std::size_t bodyLen =
          cl == std::string::npos ? 0 : std::strtoul(buf.c_str() + cl, nullptr, 10);
      if (buf.size() >= headerLen + bodyLen) return headerLen + bodyLen;
    }
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // End of stream, a reset and a receive timeout all return 0 here; the partial bytes stay in
    // buf.
    if (n <= 0) return 0;
    buf.append(chunk, std::size_t(n));
  }
}

}  // namespace

// ---- ErrorCapture

ErrorCapture::ErrorCapture() : _previous(XmlRpc::XmlRpcErrorHandler::getErrorHandler()) {
  // The capture replaces the process-wide error handler until the destructor puts the previous one
  // back, so nested captures must end in reverse order.
  XmlRpc::XmlRpcErrorHandler::setErrorHandler(this);
}

ErrorCapture::~ErrorCapture() { XmlRpc::XmlRpcErrorHandler::setErrorHandler(_previous); }

void ErrorCapture::error(const char* msg) {
  // The lock is needed because error() runs on the server's thread while the test thread reads the
  // messages.
  std::lock_guard<std::mutex> lock(_mutex);
  _messages.push_back(msg);
}

std::vector<std::string> ErrorCapture::messages() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _messages;
}

// A message matches only if it begins with prefix, not if prefix appears elsewhere in it.
bool ErrorCapture::has(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (const std::string& m : _messages)
    if (m.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

std::string ErrorCapture::all() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string text;
  for (const std::string& m : _messages) text += m + "\n";
  return text;
}

// ---- LogWatch

LogWatch::LogWatch(const std::string& prefix, int level)
    : _prefix(prefix),
      _seen(false),
      _previous(XmlRpc::XmlRpcLogHandler::getLogHandler()),
      _previousVerbosity(XmlRpc::getVerbosity()) {
  // The handler and the verbosity both change here, and the destructor restores each of them.
  XmlRpc::XmlRpcLogHandler::setLogHandler(this);
  XmlRpc::setVerbosity(level);
}

LogWatch::~LogWatch() {
  XmlRpc::setVerbosity(_previousVerbosity);
  XmlRpc::XmlRpcLogHandler::setLogHandler(_previous);
}

void LogWatch::log(int, const char* msg) {
  // _seen is only ever set here and never cleared, so one matching message keeps waitSeen true for
  // the rest of the watch's life.
  if (std::strncmp(msg, _prefix.c_str(), _prefix.size()) == 0) _seen = true;
}

// It checks every 5 ms until a match is seen or the time is up, then returns whether a match was
// seen.
bool LogWatch::waitSeen(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!_seen && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return _seen;
}

// ---- RawConnection

RawConnection::RawConnection(int port, double timeoutSeconds, int receiveBuffer,
                             const char* fromAddress)
    : _fd(-1) {
  // With SOCK_CLOEXEC, processes that tests spawn do not inherit this socket, which would
  // otherwise keep it open.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The timeouts bound every later recv and send, so a silent server ends a read rather than
  // hanging the test.
  setTimeouts(fd, timeoutSeconds);
  // The receive buffer is set before connect because the TCP window is agreed during the
  // connection's setup.
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
               static_cast<socklen_t>(sizeof receiveBuffer));
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  // Binding first chooses the source address. The port is still 0 from the memset, so the kernel
  // picks it, and the destination is written into the same struct below.
  if (fromAddress != nullptr) {
    if (inet_pton(AF_INET, fromAddress, &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return;
    }
  }
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  // _fd is set only after connect succeeds, so any failure above leaves it at -1.
  _fd = fd;
}

RawConnection::~RawConnection() { close(); }

// Setting _fd to -1 makes a second close, including the one in the destructor, do nothing.
void RawConnection::close() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
}

bool RawConnection::send(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE rather than raise SIGPIPE, which
    // would end the test process. The loop continues after partial sends.
    ssize_t n = ::send(_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool RawConnection::sendByteByByte(const std::string& data) {
  int one = 1;
  // TCP_NODELAY turns off Nagle's coalescing, so each one-byte send leaves as its own segment.
  setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (char c : data)
    if (::send(_fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
  return true;
}

std::string RawConnection::readResponse() {
  // On end of stream or timeout, n is 0 and the result is empty. Bytes past the first message stay
  // in _pending for the next call.
  std::size_t n = readHttpMessage(_fd, _pending);
  std::string response = _pending.substr(0, n);
  _pending.erase(0, n);
  return response;
}

std::string RawConnection::readAll() {
  std::string all;
  // Bytes left over from readResponse come first; reading then goes on until close, reset or the
  // receive timeout.
  all.swap(_pending);
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    all.append(chunk, std::size_t(n));
  }
  return all;
}

bool RawConnection::closedByPeer() {
  // Bytes already buffered mean the peer sent data, so the connection does not count as closed.
  if (!_pending.empty()) return false;
  char c;
  ssize_t n = ::recv(_fd, &c, 1, 0);
  // recv returns 0 for an orderly close, and ECONNRESET or EPIPE mean a reset. A timeout gives
  // false, and so does data arriving, in which case one byte is consumed.
  return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE));
}

bool RawConnection::quietFor(double seconds) {
  if (!_pending.empty()) return false;
  struct pollfd p = {_fd, POLLIN, 0};
  // poll reports a peer's close as readable too, so a server that hangs up also ends quietFor with
  // false. The millisecond count truncates, so 0.1 s gives 100 ms.
  return ::poll(&p, 1, int(seconds * 1000)) == 0;
}

bool RawConnection::readableWithin(double seconds) {
  if (!_pending.empty()) return true;
  struct pollfd p = {_fd, POLLIN, 0};
  // The result is 1 when the socket has data or end-of-stream within the time, and 0 on timeout.
  return ::poll(&p, 1, int(seconds * 1000)) == 1;
}

std::string bodyOf(const std::string& response) {
  std::size_t end = response.find("\r\n\r\n");
  // Without a blank line, the result is empty; otherwise it is everything after the first CRLF
  // CRLF.
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

std::string httpPost(const std::string& body, const std::string& extraHeaders,
                     const char* version) {
  // Content-length always matches body. Each of extraHeaders must end in CRLF, and they all land
  // before Content-length.
  return std::string("POST /RPC2 ") + version +
         "\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" + extraHeaders +
         "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string& body, std::size_t chunkSize) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunkSize) {
    std::string piece = body.substr(at, chunkSize);
    // Each chunk carries its size in hex and its index as an extension. A 10-byte body with
    // chunkSize 4 gives "4;piece=0", "4;piece=1" and "2;piece=2", followed by a zero chunk and an
    // X-Checksum trailer.
    std::snprintf(size, sizeof size, "%zx;piece=%zu\r\n", piece.size(), at / chunkSize);
    out += size + piece + "\r\n";
  }
  return out + "0\r\nX-Checksum: none\r\n\r\n";
}

std::string callXml(const std::string& method, const std::vector<XmlRpcValue>& params) {
  std::string xml =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n<params>";
  // Each parameter is serialised by XmlRpcValue::toXml, so any value the library can write can be
  // used.
  for (const XmlRpcValue& p : params) xml += "<param>" + p.toXml() + "</param>";
  return xml + "</params></methodCall>\r\n";
}

// ---- ScriptedPeer

ScriptedPeer::ScriptedPeer(Script script)
    : _listenFd(-1), _port(0), _script(std::move(script)), _count(0), _stop(false) {
  // Binding loopback port 0 lets the kernel choose a free port, which getsockname then reads. On
  // any failure _port stays 0 and no thread starts.
  _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(_listenFd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(_listenFd, 16) != 0 ||
      getsockname(_listenFd, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0)
    return;
  _port = ntohs(addr.sin_port);
  _thread = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // The thread notices _stop within one 50 ms poll, but join also waits for any script that is
  // running to return.
  _stop = true;
  if (_thread.joinable()) _thread.join();
  if (_listenFd >= 0) ::close(_listenFd);
}

void ScriptedPeer::run() {
  while (!_stop) {
    struct pollfd p = {_listenFd, POLLIN, 0};
    // The 50 ms poll timeout is what lets the loop recheck _stop while no one connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    setTimeouts(fd, 20.0);
    // Connections are served one at a time in accept order, and index counts them from 0, so a
    // script can treat the first connection differently from later ones.
    int index = _count++;
    _script(fd, index);
    ::close(fd);
  }
}

// Only the first whole message is returned; anything that followed it is dropped.
std::string ScriptedPeer::readRequest(int fd) {
  std::string buf;
  std::size_t n = readHttpMessage(fd, buf);
  return buf.substr(0, n);
}

bool ScriptedPeer::sendAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// A zero linger makes the close that run does after the script send a reset instead of an orderly
// FIN.
void ScriptedPeer::resetClose(int fd) {
  struct linger lg = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

// ---- ServerThread

ServerThread::ServerThread(XmlRpc::XmlRpcServer& server) : _server(server), _stop(false) {
  // work(0.05) returns at least every 50 ms, so the destructor's stop takes effect soon. The
  // server runs only while this object lives.
  _thread = std::thread([this] {
    while (!_stop) _server.work(0.05);
  });
}

ServerThread::~ServerThread() {
  _stop = true;
  _thread.join();
}

// ---- ChildProcess

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, bool captureErrors)
    : _pid(-1), _in(-1), _out(-1), _err(-1) {
  // The pipes are close-on-exec so the parent's ends do not leak into the child. dup2 clears that
  // flag on the child's descriptors 0, 1 and 2, which therefore survive.
  int inPipe[2], outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (pipe2(inPipe, O_CLOEXEC) != 0) return;
  // When errors are not captured, errPipe stays -1 and the child keeps the parent's standard
  // error.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || (captureErrors && pipe2(errPipe, O_CLOEXEC) != 0)) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  if (captureErrors) posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The given variables replace any of the same name.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    bool replaced = false;
    for (const std::string& add : env)
      replaced = replaced || var.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
    if (!replaced) envStrings.push_back(var);
  }
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  // envp points into envStrings, which outlives the spawn below.
  for (std::string& e : envStrings) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  pid_t pid;
  // posix_spawnp searches PATH for args[0]. If the spawn fails, _pid stays -1 and reads see end of
  // stream at once, because the write ends are closed below.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) _pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  if (captureErrors) ::close(errPipe[1]);
  _in = inPipe[1];
  _out = outPipe[0];
  _err = errPipe[0];
}

ChildProcess::~ChildProcess() {
  // Closing the input first lets a child that reads standard input see its end before the wait.
  closeInput();
  if (_pid > 0) wait(20.0);
  if (_out >= 0) ::close(_out);
  if (_err >= 0) ::close(_err);
}

std::string ChildProcess::readLine(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // Lines come back without their newline, and the remainder stays in _buffered for the next
    // readLine or readRest.
    std::size_t nl = _buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = _buffered.substr(0, nl);
      _buffered.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // A timeout returns an empty string, which cannot be told apart from an empty line.
    if (left <= 0) return std::string();
    struct pollfd p = {_out, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(_out, chunk, sizeof chunk);
    // At end of stream, the unfinished last line is returned without a newline, or an empty string
    // if nothing was left.
    if (n <= 0) {
      std::string rest;
      rest.swap(_buffered);
      return rest;
    }
    _buffered.append(chunk, std::size_t(n));
  }
}

namespace {

// Appends what fd delivers until its end or the time limit.
void readUntilEnd(int fd, double timeoutSeconds, std::string& all) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    struct pollfd p = {fd, POLLIN, 0};
    // After a timeout or an interrupted poll, the loop recomputes the time left and stops once the
    // deadline has passed.
    if (::poll(&p, 1, int(left)) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    all.append(chunk, std::size_t(n));
  }
}

}  // namespace

// Lines already buffered by readLine come first, so nothing read earlier is lost.
std::string ChildProcess::readRest(double timeoutSeconds) {
  std::string all;
  all.swap(_buffered);
  readUntilEnd(_out, timeoutSeconds, all);
  return all;
}

std::string ChildProcess::readErrors(double timeoutSeconds) {
  std::string all;
  if (_err >= 0) readUntilEnd(_err, timeoutSeconds, all);
  return all;
}

void ChildProcess::closeInput() {
  if (_in >= 0) ::close(_in);
  _in = -1;
}

void ChildProcess::signal(int sig) {
  if (_pid > 0) ::kill(_pid, sig);
}

// It checks every 20 ms and kills and reaps the child at the deadline. The result is the exit
// code, or 128 plus the signal number (SIGTERM, 15, gives 143), and -1 if the child never started
// or had to be killed. _pid becomes -1, so a second wait returns -1.
int ChildProcess::wait(double timeoutSeconds) {
  if (_pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(_pid, &status, WNOHANG);
    if (r == _pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, &status, 0);
      _pid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  _pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     double timeoutSeconds) {
  ChildProcess child(argv, env, true);
  // With its input closed at once, a child that reads standard input sees its end immediately.
  child.closeInput();
  RunResult result;
  // Its outputs are small: standard error waits in its pipe while standard output is read.
  result.out = child.readRest(timeoutSeconds);
  result.err = child.readErrors(timeoutSeconds);
  result.status = child.wait(timeoutSeconds);
  return result;
}

bool commandWorks(const std::string& shellCommand) {
  // Only exit status 0 counts as working; all output is discarded.
  return std::system((shellCommand + " >/dev/null 2>&1").c_str()) == 0;
}

bool ensureDescriptorLimit(unsigned long n) {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  // Only the soft limit is raised, and only up to the hard limit: with a soft limit of 256, a hard
  // limit of 4096 and n of 512, the soft limit becomes 512, but a hard limit below n returns
  // false.
  if (rl.rlim_cur >= n) return true;
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < n) return false;
  rl.rlim_cur = n;
  return setrlimit(RLIMIT_NOFILE, &rl) == 0;
}

}  // namespace transport_test
