// A build without TLS: a client asked for it fails to connect, with an error that says why, and
// never falls back to clear text.
#include "XmlRpcTls.h"

namespace XmlRpc {

struct XmlRpcTls::Impl {};

XmlRpcTls::XmlRpcTls(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

XmlRpcTls::~XmlRpcTls() {}

XmlRpcTls* XmlRpcTls::start(int, const std::string&, const XmlRpcTlsTrust&, std::string* why) {
  *why = "TLS is not available: this build of the library has no TLS backend";
  return nullptr;
}

// No session is ever made, so nothing below can be reached.
bool XmlRpcTls::read(std::string&, bool*, std::size_t) { return false; }
bool XmlRpcTls::write(const std::string&, int*) { return false; }
bool XmlRpcTls::wantsRead() const { return false; }
bool XmlRpcTls::wantsWrite() const { return false; }
std::string XmlRpcTls::verificationError() const { return std::string(); }
std::string XmlRpcTls::errorText() const { return std::string(); }
void XmlRpcTls::shutdown() {}

}  // namespace XmlRpc
