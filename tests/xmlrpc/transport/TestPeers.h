// Peers of the transport tests that nobody here wrote: Python's standard xmlrpc.server, and the
// certificates of a throw-away CA made with the openssl command.
#ifndef TESTS_TRANSPORT_TESTPEERS_H
#define TESTS_TRANSPORT_TESTPEERS_H

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace transport_test {

// Whether python3 with its xmlrpc and ssl modules can be run.
bool pythonAvailable();

#define REQUIRE_PYTHON()                                              \
  do {                                                                \
    if (!transport_test::pythonAvailable())                           \
      GTEST_SKIP() << "python3 with xmlrpc and ssl is not installed"; \
  } while (0)

// Python's xmlrpc.server (python/peer_server.py) on a free loopback port, for as long as the
// object lives.
class PythonServer {
public:
  explicit PythonServer(const std::vector<std::string>& options = {});
  ~PythonServer();
  int port() const { return _port; }

private:
  std::unique_ptr<ChildProcess> _child;
  int _port = 0;
};

// A folder of throw-away certificates (see make-test-ca.sh), and SSL_CERT_FILE pointing at a CA
// of the test's choice until the object goes.
class TestCa {
public:
  TestCa();
  ~TestCa();
  bool ok() const { return _ok; }
  std::string path(const std::string& name) const { return _dir + "/" + name; }
  void trust(const std::string& caName);
  std::vector<std::string> serverOptions(const std::string& certName) const {
    return {"--cert", path(certName + ".pem"), "--key", path(certName + ".key")};
  }

private:
  std::string _dir;
  bool _ok = false;
  bool _hadPrevious = false;
  std::string _previous;
};

#define REQUIRE_CA(ca)                                                \
  do {                                                                \
    if (!transport_test::commandWorks("openssl version"))             \
      GTEST_SKIP() << "the openssl command is missing";               \
    ASSERT_TRUE((ca).ok()) << "could not make the test certificates"; \
  } while (0)

}  // namespace transport_test

#endif  // TESTS_TRANSPORT_TESTPEERS_H
