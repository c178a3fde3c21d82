// A build without TLS serves none: asking for it fails with a message that says so.
#include "XmlRpcTls.h"

namespace XmlRpc {

struct XmlRpcTlsServerContext::Impl {};

XmlRpcTlsServerContext::XmlRpcTlsServerContext(std::unique_ptr<Impl> impl)
    : _impl(std::move(impl)) {}

XmlRpcTlsServerContext::~XmlRpcTlsServerContext() {}

std::shared_ptr<XmlRpcTlsServerContext> XmlRpcTlsServerContext::load(const std::string&,
                                                                     const std::string&,
                                                                     std::string* why) {
  *why = "this build of Tarnwick cannot serve TLS (it has no TLS backend)";
  return nullptr;
}

XmlRpcTls* XmlRpcTls::startServer(int, XmlRpcTlsServerContext&, std::string* why) {
  *why = "this build of Tarnwick cannot serve TLS";
  return nullptr;
}

bool XmlRpcTls::hasPending() const { return false; }

}  // namespace XmlRpc
