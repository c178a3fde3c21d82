// TLS of the server's connections with OpenSSL: one context per certificate and key loaded, TLS
// 1.2 and later with OpenSSL's default ciphers, a session per accepted connection.
#include "XmlRpcTls.h"

#include "XmlRpcSocket.h"
#include "XmlRpcSocketIo.h"
#include "XmlRpcTlsOpenSslImpl.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>

namespace XmlRpc {

namespace {

// The server's sessions reach their socket through the library's socket layer rather than
// OpenSSL's socket BIO, whose write() raises SIGPIPE on a reset connection: no signal mask has
// to be set and put back around every read and write of every connection.
int socketOf(BIO* bio) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int bioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  long n = socket_io::sendSome(socketOf(bio), data, static_cast<std::size_t>(size));
  if (n < 0 && XmlRpcSocket::nonFatalError()) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

int bioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  long n = socket_io::recvSome(socketOf(bio), data, static_cast<std::size_t>(size));
  if (n < 0 && XmlRpcSocket::nonFatalError()) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

long bioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socketLayerBio() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m =
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "Tarnwick server socket");
    if (m != nullptr) {
      BIO_meth_set_write(m, bioWrite);
      BIO_meth_set_read(m, bioRead);
      BIO_meth_set_ctrl(m, bioCtrl);
      BIO_meth_set_create(m, bioCreate);
    }
    return m;
  }();
  return method;
}

}  // namespace

struct XmlRpcTlsServerContext::Impl {
  SSL_CTX* ctx = nullptr;
  ~Impl() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

XmlRpcTlsServerContext::XmlRpcTlsServerContext(std::unique_ptr<Impl> impl)
    : _impl(std::move(impl)) {}

XmlRpcTlsServerContext::~XmlRpcTlsServerContext() {}

std::shared_ptr<XmlRpcTlsServerContext> XmlRpcTlsServerContext::load(const std::string& chainFile,
                                                                     const std::string& keyFile,
                                                                     std::string* why) {
  ERR_clear_error();
  std::unique_ptr<Impl> impl(new Impl);
  SSL_CTX* ctx = impl->ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) {
    *why = "TLS " + openSslReason();
    return nullptr;
  }
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
    *why = "TLS cannot require version 1.2 or later (" + openSslReason() + ")";
    return nullptr;
  }
  if (SSL_CTX_use_certificate_chain_file(ctx, chainFile.c_str()) != 1) {
    *why = "cannot load the certificate chain " + chainFile + " (" + openSslReason() + ")";
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    *why = "cannot load the private key " + keyFile + " (" + openSslReason() + ")";
    return nullptr;
  }
  if (SSL_CTX_check_private_key(ctx) != 1) {
    *why = "the private key " + keyFile + " does not belong to the certificate " + chainFile +
           " (" + openSslReason() + ")";
    return nullptr;
  }
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  // A client that leaves between requests without a close-notify has lost nothing.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
  // Answers are written from a string that may be replaced between attempts (a fault instead
  // of a held answer), and a slow reader takes them in pieces.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  return std::make_shared<XmlRpcTlsServerContext>(std::move(impl));
}

XmlRpcTls* XmlRpcTls::startServer(int fd, XmlRpcTlsServerContext& context, std::string* why) {
  ERR_clear_error();
  std::unique_ptr<Impl> impl(new Impl);
  SSL_CTX* ctx = context.impl().ctx;
  // The session holds the context for as long as it lives, whatever the server loads meanwhile.
  if (SSL_CTX_up_ref(ctx) != 1) {
    *why = "TLS " + openSslReason();
    return nullptr;
  }
  impl->ctx = ctx;
  impl->ssl = SSL_new(ctx);
  const BIO_METHOD* method = socketLayerBio();
  BIO* bio = impl->ssl != nullptr && method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) {
    *why = "TLS " + openSslReason();
    return nullptr;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  SSL_set_bio(impl->ssl, bio, bio);  // the session owns it
  impl->quietWrites = true;
  SSL_set_accept_state(impl->ssl);
  return new XmlRpcTls(std::move(impl));
}

}  // namespace XmlRpc
