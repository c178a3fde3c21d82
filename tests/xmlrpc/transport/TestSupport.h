// Helpers of the transport tests: capture of the library's error and log sinks, raw loopback
// sockets, a scripted TCP peer, a server running on its own thread, and child processes.
#ifndef TESTS_TRANSPORT_TESTSUPPORT_H
#define TESTS_TRANSPORT_TESTSUPPORT_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>

namespace transport_test {

// The methods several server tests register: "inc" answers its integer plus one, "echo" its params.
class Increment : public XmlRpc::XmlRpcServerMethod {
public:
  explicit Increment(XmlRpc::XmlRpcServer* s) : XmlRpc::XmlRpcServerMethod("inc", s) {}
  void execute(XmlRpc::XmlRpcValue& p, XmlRpc::XmlRpcValue& r) override { r = int(p[0]) + 1; }
};

class Echo : public XmlRpc::XmlRpcServerMethod {
public:
  explicit Echo(XmlRpc::XmlRpcServer* s) : XmlRpc::XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpc::XmlRpcValue& p, XmlRpc::XmlRpcValue& r) override { r = p; }
};

// Collects what the library reports through its error sink (from any thread) while alive.
class ErrorCapture : public XmlRpc::XmlRpcErrorHandler {
public:
  ErrorCapture();
  ~ErrorCapture() override;
  void error(const char* msg) override;
  std::vector<std::string> messages();
  // Whether a message starting with prefix was reported.
  bool has(const std::string& prefix);
  std::string all();  // every message, one per line, for failure output

private:
  std::mutex _mutex;
  std::vector<std::string> _messages;
  XmlRpc::XmlRpcErrorHandler* _previous;
};

// Raises the verbosity and notes when a trace message beginning with a given text is logged (on
// any thread), so that a test can wait for the library to reach a given step.
class LogWatch : public XmlRpc::XmlRpcLogHandler {
public:
  LogWatch(const std::string& prefix, int level);
  ~LogWatch() override;
  void log(int level, const char* msg) override;
  // Whether the message was logged within the time limit.
  bool waitSeen(double timeoutSeconds);

private:
  std::string _prefix;
  std::atomic<bool> _seen;
  XmlRpc::XmlRpcLogHandler* _previous;
  int _previousVerbosity;
};

// A blocking TCP connection to 127.0.0.1 with generous receive and send time limits; a receive
// buffer of the given size (bytes, 0: the system's) makes a peer that reads slowly; fromAddress
// (another loopback address such as 127.0.0.2) makes a peer from elsewhere.
class RawConnection {
public:
  explicit RawConnection(int port, double timeoutSeconds = 20.0, int receiveBuffer = 0,
                         const char* fromAddress = nullptr);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return _fd >= 0; }
  int fd() const { return _fd; }
  bool send(const std::string& data);
  // Sends one byte per write, with Nagle's algorithm off, so the peer sees many small pieces.
  bool sendByteByByte(const std::string& data);
  // One HTTP response: the header up to its blank line and the body of its Content-length.
  // Empty when the connection ended first or the time limit passed.
  std::string readResponse();
  // Everything until the peer closes.
  std::string readAll();
  // Whether the peer closed (or reset) the connection within the time limit, reading nothing.
  bool closedByPeer();
  // Whether nothing at all arrives within seconds (the connection stays quiet and open).
  bool quietFor(double seconds);
  // Whether something arrives (or the connection ends) within seconds; nothing is read.
  bool readableWithin(double seconds);
  void close();

private:
  int _fd;
  std::string _pending;  // bytes read past the last response
};

// The body of an HTTP response (after its blank line).
std::string bodyOf(const std::string& response);
// A POST of body with the given extra header lines (each ending in CRLF).
std::string httpPost(const std::string& body, const std::string& extraHeaders = "",
                     const char* version = "HTTP/1.1");
// body in the chunked transfer coding: chunks of at most chunkSize bytes, each size line carrying
// a chunk extension, and a trailer field after the last chunk.
std::string chunked(const std::string& body, std::size_t chunkSize);
// The XML of a call to method with the given parameter values.
std::string callXml(const std::string& method, const std::vector<XmlRpc::XmlRpcValue>& params);

// A TCP listener on 127.0.0.1 whose connections are handled one after another on a thread by a
// script. Connections are counted.
class ScriptedPeer {
public:
  using Script = std::function<void(int fd, int index)>;
  explicit ScriptedPeer(Script script);
  ~ScriptedPeer();
  int port() const { return _port; }
  int connections() const { return _count.load(); }

  // Reads one HTTP request (header and body) from fd; empty on end of stream or time limit.
  static std::string readRequest(int fd);
  static bool sendAll(int fd, const std::string& data);
  // Closes fd with a reset instead of an orderly end of stream.
  static void resetClose(int fd);

private:
  void run();
  int _listenFd;
  int _port;
  Script _script;
  std::atomic<int> _count;
  std::atomic<bool> _stop;
  std::thread _thread;
};

// An XmlRpcServer working on its own thread until destroyed (in short slices, so that the test
// thread never touches the server while it works).
class ServerThread {
public:
  explicit ServerThread(XmlRpc::XmlRpcServer& server);
  ~ServerThread();

private:
  XmlRpc::XmlRpcServer& _server;
  std::atomic<bool> _stop;
  std::thread _thread;
};

// A child process with its standard input and output on pipes (and its standard error too when
// captureErrors; else it shares the test's).
class ChildProcess {
public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               bool captureErrors = false);
  ~ChildProcess();
  bool started() const { return _pid > 0; }
  // One line of its standard output (without the line feed); empty at its end or time limit.
  std::string readLine(double timeoutSeconds);
  // Everything it writes until it exits (bounded by the time limit).
  std::string readRest(double timeoutSeconds);
  // Everything it writes to standard error until it exits (with captureErrors).
  std::string readErrors(double timeoutSeconds);
  void closeInput();
  void signal(int sig);
  // Its exit status, or -1 if it had to be killed after the time limit.
  int wait(double timeoutSeconds);

private:
  int _pid;
  int _in;
  int _out;
  int _err;
  std::string _buffered;
};

// What a program printed and how it ended.
struct RunResult {
  std::string out;
  std::string err;
  int status;  // exit status, -1 when it had to be killed
};
// Runs a program to its end with nothing on its standard input (the given variables replace any
// of the same name in its environment).
RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     double timeoutSeconds = 60.0);

#ifdef XMLRPC_EXAMPLE_CALL
// Runs the example client xmlrpc-call with the arguments.
inline RunResult runExampleCall(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {XMLRPC_EXAMPLE_CALL};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, env);
}
#endif

// Whether a program can be run (found on PATH and exits 0 for the given arguments).
bool commandWorks(const std::string& shellCommand);

// Raises the soft limit of open descriptors to at least n; false if the hard limit is lower.
bool ensureDescriptorLimit(unsigned long n);

}  // namespace transport_test

#endif  // TESTS_TRANSPORT_TESTSUPPORT_H
