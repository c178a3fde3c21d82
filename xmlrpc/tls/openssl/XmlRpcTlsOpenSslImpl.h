// What the OpenSSL backend's client and server files share: the session's state and OpenSSL's
// reason for a failure.
#ifndef XMLRPC_XMLRPCTLSOPENSSLIMPL_H
#define XMLRPC_XMLRPCTLSOPENSSLIMPL_H

#include "XmlRpcTls.h"

#include <openssl/ssl.h>

#include <string>

namespace XmlRpc {

struct XmlRpcTls::Impl {
  SSL_CTX* ctx = nullptr;  // a reference of the session's own
  SSL* ssl = nullptr;
  bool insecure = false;  // the certificate's check result is not looked at
  // The session writes through the socket layer, which never raises SIGPIPE: no signal mask
  // needs guarding around its operations.
  bool quietWrites = false;
  ~Impl() {
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

// OpenSSL's reason for the last failure, "" when its error queue is empty.
std::string openSslReason();

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCTLSOPENSSLIMPL_H
