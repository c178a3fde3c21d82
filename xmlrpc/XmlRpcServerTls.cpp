// The server's TLS certificate: loaded once, read again on request; sessions already started
// keep the certificate they started with.
#include "XmlRpcServer.h"

#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"

namespace XmlRpc {

namespace {
// Logs the reason under the method's name, hands it to the caller when why is given, and returns
// false so callers can return its result directly.
bool refuse(const char* what, const std::string& reason, std::string* why) {
  XmlRpcUtil::error("XmlRpcServer::%s: %s.", what, reason.c_str());
  if (why != nullptr) *why = reason;
  return false;
}
}  // namespace

// The current context and file names change only once the new files load, so a failed call leaves
// the server serving with whatever certificate it had.
bool XmlRpcServer::setTlsCertificate(const std::string& chainFile, const std::string& keyFile,
                                     std::string* why) {
  std::string reason;
  std::shared_ptr<XmlRpcTlsServerContext> context =
      XmlRpcTlsServerContext::load(chainFile, keyFile, &reason);
  if (context == nullptr) return refuse("setTlsCertificate", reason, why);
  _tlsContext = std::move(context);
  // Remembered so that reloadTlsCertificate can read the same files again later.
  _tlsChainFile = chainFile;
  _tlsKeyFile = keyFile;
  return true;
}

bool XmlRpcServer::reloadTlsCertificate(std::string* why) {
  // Only a server given a certificate by setTlsCertificate has file names to read again.
  if (_tlsContext == nullptr)
    return refuse("reloadTlsCertificate", "no TLS certificate was set to read again", why);
  std::string reason;
  std::shared_ptr<XmlRpcTlsServerContext> context =
      XmlRpcTlsServerContext::load(_tlsChainFile, _tlsKeyFile, &reason);
  if (context == nullptr)
    return refuse("reloadTlsCertificate", reason + "; the certificate loaded before stays", why);
  _tlsContext = std::move(context);
  return true;
}

}  // namespace XmlRpc
