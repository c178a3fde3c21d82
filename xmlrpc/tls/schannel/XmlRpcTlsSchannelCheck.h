// The Schannel backend's check of the server's certificate, made by the library itself so that
// its rules and messages are those of the OpenSSL backend: the CA certificates of the client's
// trust settings, and the chain, dates, name and address rules.
#ifndef XMLRPC_XMLRPCTLSSCHANNELCHECK_H
#define XMLRPC_XMLRPCTLSSCHANNELCHECK_H

#include "XmlRpcTls.h"

#include <string>
#include <vector>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

namespace XmlRpc {

// The certificates of a CA file or folder, in a store of their own.
class SchannelCaStore {
public:
  SchannelCaStore() = default;
  ~SchannelCaStore();
  SchannelCaStore(const SchannelCaStore&) = delete;
  SchannelCaStore& operator=(const SchannelCaStore&) = delete;

  // Loads the CA file and folder of the trust settings; false with the reason in *why when one
  // cannot be read or holds no certificate.
  bool load(const XmlRpcTlsTrust& trust, std::string* why);
  HCERTSTORE store() const { return _store; }
  // Whether the certificate is one of those loaded, byte for byte.
  bool holds(const CERT_CONTEXT* cert) const;

private:
  int addFile(const std::string& path, std::string* reason);

  HCERTSTORE _store = nullptr;
  std::vector<std::string> _der;
};

// Why the server's certificate is refused, in OpenSSL's words; "" when it checks out. dnsName is
// the host as sent for SNI, empty when host is an address. With a CA store, only its
// certificates may end the chain; without one, the Windows store decides.
std::string schannelRefusal(const CERT_CONTEXT* leaf, const std::string& host,
                            const std::wstring& dnsName, const SchannelCaStore* ownCas);

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCTLSSCHANNELCHECK_H
