// TLS of a client connection with OpenSSL: the server's certificate checked against the system's
// store (or the CA file or folder of the client's trust settings) and the host name.
#include "XmlRpcTls.h"
#include "XmlRpcTlsOpenSslImpl.h"

#include "XmlRpcSocket.h"
#include "XmlRpcTlsTrust.h"
#include "XmlRpcUtil.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <time.h>
#endif

namespace XmlRpc {

namespace {

#ifdef _WIN32
// Winsock has no SIGPIPE.
struct SigpipeGuard {
  SigpipeGuard() {}
};
#else
// OpenSSL writes to the socket with write(), which raises SIGPIPE on a reset connection. The
// signal is blocked around each TLS operation and a SIGPIPE it raised is consumed before the
// mask is put back; errno is left as the TLS operation set it.
class SigpipeGuard {
public:
  SigpipeGuard() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &_pipe, &_old);
    sigset_t pending;
    sigpending(&pending);
    _pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    int savedErrno = errno;
    if (!_pendingBefore) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        struct timespec zero = {0, 0};
        sigtimedwait(&_pipe, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &_old, nullptr);
    errno = savedErrno;
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
  sigset_t _pipe;
  sigset_t _old;
  bool _pendingBefore = false;
};
#endif

// Outcome of a TLS read or write that did not transfer anything.
enum class TlsOutcome { Retry, EndOfStream, Fatal };

TlsOutcome classify(SSL* ssl, int result) {
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return TlsOutcome::Retry;
    case SSL_ERROR_ZERO_RETURN:
      return TlsOutcome::EndOfStream;
    case SSL_ERROR_SYSCALL:
      if (XmlRpcSocket::nonFatalError()) return TlsOutcome::Retry;
      // Older OpenSSL reports a peer that closed without close-notify this way.
      if (ERR_peek_error() == 0 && result == 0) return TlsOutcome::EndOfStream;
      return TlsOutcome::Fatal;
    default:
      return TlsOutcome::Fatal;
  }
}

// Puts the CA certificates of the trust settings into the context's store.
bool loadTrust(SSL_CTX* ctx, const XmlRpcTlsTrust& trust, std::string* why) {
  if (trust.caFile.empty() && trust.caPath.empty()) {
    // The system's store, which SSL_CERT_FILE and SSL_CERT_DIR can replace.
    if (SSL_CTX_set_default_verify_paths(ctx) == 1) return true;
    *why = "cannot load the system's CA certificates (" + openSslReason() + ")";
    return false;
  }
  if (!trust.caFile.empty() &&
      SSL_CTX_load_verify_locations(ctx, trust.caFile.c_str(), nullptr) != 1) {
    *why =
        "cannot load CA certificates from the file " + trust.caFile + " (" + openSslReason() + ")";
    return false;
  }
  if (!trust.caPath.empty()) {
    // Every PEM file of the folder, whatever its name: no hashed links needed.
    const bool loaded = tlsLoadCaFolder(
        trust.caPath,
        [ctx](const std::string& file) {
          return SSL_CTX_load_verify_locations(ctx, file.c_str(), nullptr) == 1 ? 1 : 0;
        },
        why);
    ERR_clear_error();  // files that hold no certificate are passed over
    if (!loaded) return false;
  }
  return true;
}

}  // namespace

std::string openSslReason() {
  unsigned long e = ERR_peek_last_error();
  if (e == 0) return std::string();
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

XmlRpcTls::XmlRpcTls(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

XmlRpcTls::~XmlRpcTls() {}

XmlRpcTls* XmlRpcTls::start(int fd, const std::string& host, const XmlRpcTlsTrust& trust,
                            std::string* why) {
  ERR_clear_error();
  std::unique_ptr<Impl> impl(new Impl);
  impl->insecure = trust.insecureNoVerify;
  impl->ctx = SSL_CTX_new(TLS_client_method());
  if (impl->ctx == nullptr) {
    *why = "TLS " + openSslReason();
    return nullptr;
  }
  if (!trust.insecureNoVerify) {
    if (!loadTrust(impl->ctx, trust, why)) return nullptr;
    SSL_CTX_set_verify(impl->ctx, SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(impl->ctx, SSL_VERIFY_NONE, nullptr);
  }
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  // A server that closes after its response without a close-notify has not failed the call:
  // the response length is known from its header.
  SSL_CTX_set_options(impl->ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
  impl->ssl = SSL_new(impl->ctx);
  bool ok = impl->ssl != nullptr;
  if (ok) {
    // An address is checked as an address and sent as no server name; a name goes out as SNI.
    X509_VERIFY_PARAM* param = SSL_get0_param(impl->ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    bool isAddress = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    if (!isAddress) {
      ok = SSL_set_tlsext_host_name(impl->ssl, host.c_str()) == 1 &&
           SSL_set1_host(impl->ssl, host.c_str()) == 1;
    }
  }
  ok = ok && SSL_set_fd(impl->ssl, fd) == 1;
  if (!ok) {
    *why = "TLS " + openSslReason();
    return nullptr;
  }
  SSL_set_connect_state(impl->ssl);
  return new XmlRpcTls(std::move(impl));
}

bool XmlRpcTls::read(std::string& s, bool* eof, std::size_t maxSize) {
  const int kReadBufSize = 4096;
  char readBuf[kReadBufSize];
  *eof = false;
  while (!*eof && s.size() < maxSize) {
    std::optional<SigpipeGuard> guard;
    if (!_impl->quietWrites) guard.emplace();
    ERR_clear_error();
    int n = SSL_read(_impl->ssl, readBuf, kReadBufSize - 1);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", n);
    if (n > 0) {
      s.append(readBuf, static_cast<std::size_t>(n));
      continue;
    }
    switch (classify(_impl->ssl, n)) {
      case TlsOutcome::Retry:
        return true;
      case TlsOutcome::EndOfStream:
        *eof = true;
        break;
      case TlsOutcome::Fatal:
        return false;
    }
  }
  return true;
}

bool XmlRpcTls::write(const std::string& s, int* bytesSoFar) {
  if (*bytesSoFar < 0 || static_cast<std::size_t>(*bytesSoFar) > s.size()) return false;
  while (static_cast<std::size_t>(*bytesSoFar) < s.size()) {
    std::size_t left = s.size() - static_cast<std::size_t>(*bytesSoFar);
    // One call never asks for more than an int can count.
    int chunk = left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    std::optional<SigpipeGuard> guard;
    if (!_impl->quietWrites) guard.emplace();
    ERR_clear_error();
    int n = SSL_write(_impl->ssl, s.data() + *bytesSoFar, chunk);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", n);
    if (n <= 0) return classify(_impl->ssl, n) == TlsOutcome::Retry;
    *bytesSoFar += n;
  }
  return true;
}

bool XmlRpcTls::hasPending() const { return SSL_pending(_impl->ssl) > 0; }

bool XmlRpcTls::wantsRead() const { return SSL_want_read(_impl->ssl) != 0; }

bool XmlRpcTls::wantsWrite() const { return SSL_want_write(_impl->ssl) != 0; }

std::string XmlRpcTls::verificationError() const {
  long verify = SSL_get_verify_result(_impl->ssl);
  if (verify == X509_V_OK || _impl->insecure) return std::string();
  return std::string("certificate verification failed: ") + X509_verify_cert_error_string(verify);
}

std::string XmlRpcTls::errorText() const {
  std::string refused = verificationError();
  if (!refused.empty()) return refused;
  std::string reason = openSslReason();
  if (!reason.empty()) return "TLS " + reason;
  return XmlRpcSocket::getErrorMsg();
}

void XmlRpcTls::shutdown() {
  SSL* ssl = _impl->ssl;
  if (!SSL_is_init_finished(ssl) || (SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) != 0) return;
  SigpipeGuard guard;
  ERR_clear_error();
  SSL_shutdown(ssl);
  ERR_clear_error();
}

}  // namespace XmlRpc
