// Python's xmlrpc.server and a throw-away CA for the transport tests.
#include "TestPeers.h"

#include <cstdlib>

namespace transport_test {

namespace {
const std::string kTestDir = TRANSPORT_TEST_DIR;
}

// The function-local static runs the shell check once per process, and every later call returns
// that first answer.
bool pythonAvailable() {
  static const bool available = commandWorks("python3 -c 'import xmlrpc.server, ssl'");
  return available;
}

PythonServer::PythonServer(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"python3", kTestDir + "/python/peer_server.py"};
  argv.insert(argv.end(), options.begin(), options.end());
  _child.reset(new ChildProcess(argv));
  std::string line = _child->readLine(60.0);
  // The port comes from a first line of the form "port N", so "port 40123" gives 40123; if no such
  // line arrives within 60 s, _port stays 0.
  if (line.compare(0, 5, "port ") == 0) _port = std::atoi(line.c_str() + 5);
}

PythonServer::~PythonServer() {
  // wait gives the child 20 s to exit and then kills it, so the destructor always returns.
  _child->closeInput();
  _child->wait(20.0);
}

TestCa::TestCa() {
  char tmpl[] = "/tmp/vorlend-tls-XXXXXX";
  // If mkdtemp fails, _dir stays empty and _ok false, so REQUIRE_CA fails the test and the
  // destructor removes no folder.
  if (mkdtemp(tmpl) == nullptr) return;
  _dir = tmpl;
  _ok = std::system(("sh '" + kTestDir + "/make-test-ca.sh' '" + _dir + "'").c_str()) == 0;
  // Recording the earlier SSL_CERT_FILE lets the destructor put back exactly what was there before
  // trust() changed it.
  const char* previous = std::getenv("SSL_CERT_FILE");
  _hadPrevious = previous != nullptr;
  if (_hadPrevious) _previous = previous;
}

TestCa::~TestCa() {
  if (_hadPrevious)
    setenv("SSL_CERT_FILE", _previous.c_str(), 1);
  else
    unsetenv("SSL_CERT_FILE");
  if (!_dir.empty()) std::system(("rm -rf '" + _dir + "'").c_str());
}

void TestCa::trust(const std::string& caName) { setenv("SSL_CERT_FILE", path(caName).c_str(), 1); }

}  // namespace transport_test
