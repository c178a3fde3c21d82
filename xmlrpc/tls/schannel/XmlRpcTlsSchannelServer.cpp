// Schannel serves no TLS here (it is the client's backend on Windows): asking for it fails
// with a message that says so.
#include "XmlRpcTls.h"

namespace XmlRpc {

struct XmlRpcTlsServerContext::Impl {};

XmlRpcTlsServerContext::XmlRpcTlsServerContext(std::unique_ptr<Impl> impl)
    : _impl(std::move(impl)) {}

XmlRpcTlsServerContext::~XmlRpcTlsServerContext() {}

std::shared_ptr<XmlRpcTlsServerContext> XmlRpcTlsServerContext::load(const std::string&,
                                                                     const std::string&,
                                                                     std::string* why) {
  *why = "this build of Tarnwick cannot serve TLS (its Schannel backend is for clients only)";
  return nullptr;
}

XmlRpcTls* XmlRpcTls::startServer(int, XmlRpcTlsServerContext&, std::string* why) {
  *why = "this build of Tarnwick cannot serve TLS";
  return nullptr;
}

// Asked only of server sessions, which this backend never starts.
bool XmlRpcTls::hasPending() const { return false; }

}  // namespace XmlRpc
