// The Schannel backend's check of the server's certificate: the chain built by the system
// (CertGetCertificateChain), its status read here, the DNS name by the system's SSL policy and
// an address against the certificate's IP entries, each refusal in OpenSSL's words.
#include "XmlRpcTlsSchannelCheck.h"

#include "XmlRpcTlsTrust.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace XmlRpc {

namespace {

// The SSL policy's check to skip for a root the trust settings hold (wininet.h's name for it).
const DWORD kIgnoreUnknownCa = 0x00000100;

// OpenSSL's text for a chain that does not end in a trusted root.
std::string issuerRefusal(const CERT_SIMPLE_CHAIN* simple, DWORD status) {
  const CERT_CHAIN_ELEMENT* last = simple->rgpElement[simple->cElement - 1];
  bool selfSigned = (last->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0;
  if (!selfSigned || (status & CERT_TRUST_IS_PARTIAL_CHAIN) != 0 ||
      (status & CERT_TRUST_IS_UNTRUSTED_ROOT) == 0)
    return "unable to get local issuer certificate";
  return simple->cElement == 1 ? "self-signed certificate"
                               : "self-signed certificate in certificate chain";
}

// A refusal OpenSSL has no words for.
std::string codeRefusal(const char* what, DWORD code) {
  char text[64];
  std::snprintf(text, sizeof text, "certificate refused (%s 0x%08lx)", what,
                static_cast<unsigned long>(code));
  return text;
}

// Whether the chain ends in a trusted root, is signed throughout, is in its validity dates and
// is meant for servers. The status is read here because Wine's SSL policy passes a chain that
// ends nowhere.
std::string chainRefusal(const CERT_CHAIN_CONTEXT* chain, const SchannelCaStore* ownCas) {
  // Revocation is not asked for, as OpenSSL does not by default.
  DWORD status = chain->TrustStatus.dwErrorStatus &
                 ~DWORD(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  if (ownCas != nullptr) {
    // Only the certificates of the trust settings may end the chain, and the system does not
    // know them as roots.
    if (!ownCas->holds(simple->rgpElement[simple->cElement - 1]->pCertContext))
      return issuerRefusal(simple, status);
    status &= ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT);
  }
  if ((status & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0)
    return issuerRefusal(simple, status);
  if ((status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) != 0) return "certificate signature failure";
  if ((status & CERT_TRUST_IS_REVOKED) != 0) return "certificate revoked";
  if ((status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
    for (DWORD i = 0; i < simple->cElement; ++i) {
      const CERT_CHAIN_ELEMENT* e = simple->rgpElement[i];
      if ((e->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID) == 0) continue;
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      return CompareFileTime(&now, &e->pCertContext->pCertInfo->NotBefore) < 0
                 ? "certificate is not yet valid"
                 : "certificate has expired";
    }
    return "certificate has expired";
  }
  if ((status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) return "unsupported certificate purpose";
  if (status != 0) return codeRefusal("chain status", status);
  return std::string();
}

// The DNS name by the system's SSL policy, which knows the rules of wildcards.
std::string nameRefusal(const CERT_CHAIN_CONTEXT* chain, const std::wstring& dnsName) {
  std::wstring name = dnsName;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
  std::memset(&ssl, 0, sizeof ssl);
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // The chain was judged before, also when it ends in a certificate of the trust settings.
  ssl.fdwChecks = kIgnoreUnknownCa;
  ssl.pwszServerName = &name[0];
  CERT_CHAIN_POLICY_PARA para;
  std::memset(&para, 0, sizeof para);
  para.cbSize = sizeof para;
  para.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status;
  std::memset(&status, 0, sizeof status);
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status))
    return codeRefusal("policy", GetLastError());
  if (status.dwError == 0) return std::string();
  if (static_cast<HRESULT>(status.dwError) == CERT_E_CN_NO_MATCH) return "hostname mismatch";
  return codeRefusal("policy", status.dwError);
}

// An address must be one of the certificate's IP address entries, as OpenSSL checks it; the
// SSL policy of Wine (and of older Windows) knows DNS names only.
std::string addressRefusal(const CERT_CONTEXT* leaf, const std::string& host) {
  unsigned char address[16];
  std::size_t size = 0;
  if (InetPtonA(AF_INET, host.c_str(), address) == 1)
    size = 4;
  else if (InetPtonA(AF_INET6, host.c_str(), address) == 1)
    size = 16;
  const CERT_EXTENSION* ext = CertFindExtension(
      szOID_SUBJECT_ALT_NAME2, leaf->pCertInfo->cExtension, leaf->pCertInfo->rgExtension);
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD namesSize = 0;
  bool match = false;
  if (size > 0 && ext != nullptr &&
      CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                          ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                          &namesSize)) {
    for (DWORD i = 0; i < names->cAltEntry && !match; ++i) {
      const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
      match = e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == size &&
              std::memcmp(e.IPAddress.pbData, address, size) == 0;
    }
    LocalFree(names);
  }
  return match ? std::string() : "IP address mismatch";
}

}  // namespace

SchannelCaStore::~SchannelCaStore() {
  if (_store != nullptr) CertCloseStore(_store, 0);
}

bool SchannelCaStore::load(const XmlRpcTlsTrust& trust, std::string* why) {
  _store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (_store == nullptr) {
    *why = "cannot make a certificate store";
    return false;
  }
  if (!trust.caFile.empty()) {
    std::string reason;
    if (addFile(trust.caFile, &reason) == 0) {
      *why = "cannot load CA certificates from the file " + trust.caFile + " (" + reason + ")";
      return false;
    }
  }
  if (!trust.caPath.empty()) {
    std::string unused;
    const auto addFolderFile = [&](const std::string& file) { return addFile(file, &unused); };
    if (!tlsLoadCaFolder(trust.caPath, addFolderFile, why)) return false;
  }
  return true;
}

bool SchannelCaStore::holds(const CERT_CONTEXT* cert) const {
  std::string encoded(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
  return std::find(_der.begin(), _der.end(), encoded) != _der.end();
}

// How many certificates of the file went into the store.
int SchannelCaStore::addFile(const std::string& path, std::string* reason) {
  std::string pem;
  if (!tlsReadFile(path, &pem)) {
    *reason = "cannot read it";
    return 0;
  }
  int added = 0;
  for (const std::string& der : tlsPemCertificates(pem)) {
    if (CertAddEncodedCertificateToStore(_store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()),
                                         DWORD(der.size()), CERT_STORE_ADD_ALWAYS, nullptr)) {
      _der.push_back(der);
      ++added;
    }
  }
  if (added == 0) *reason = "no certificate in it";
  return added;
}

std::string schannelRefusal(const CERT_CONTEXT* leaf, const std::string& host,
                            const std::wstring& dnsName, const SchannelCaStore* ownCas) {
  // Beside the certificates the server sent, the CA certificates of the trust settings.
  HCERTSTORE extra = leaf->hCertStore;
  HCERTSTORE collection = nullptr;
  if (ownCas != nullptr) {
    collection = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (collection != nullptr) {
      CertAddStoreToCollection(collection, leaf->hCertStore, 0, 0);
      CertAddStoreToCollection(collection, ownCas->store(), 0, 0);
      extra = collection;
    }
  }
  LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA chainPara;
  std::memset(&chainPara, 0, sizeof chainPara);
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool built = CertGetCertificateChain(nullptr, leaf, nullptr, extra, &chainPara, 0, nullptr,
                                       &chain) != FALSE &&
               chain != nullptr && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0;
  if (collection != nullptr) CertCloseStore(collection, 0);
  if (!built) {
    if (chain != nullptr) CertFreeCertificateChain(chain);
    return "unable to get local issuer certificate";
  }
  std::string refused = chainRefusal(chain, ownCas);
  if (refused.empty())
    refused = dnsName.empty() ? addressRefusal(leaf, host) : nameRefusal(chain, dnsName);
  CertFreeCertificateChain(chain);
  return refused;
}

}  // namespace XmlRpc
