// A CA of the café's own (ten years) and a server certificate signed by it (two years), EC P-256
// keys, through OpenSSL's C API.
#include "server/CafeCertificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "server/FileWriting.h"

namespace vorlend_server {

namespace {

// A single deleter type with one overload per OpenSSL object, so each Owned<T> frees its kind with
// the matching free function when it leaves scope.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Takes only the earliest queued OpenSSL error for the message, then clears the whole queue so a
// later report picks up no stale entries. With an empty queue the text reads "unknown error".
std::string OpenSslError(const std::string& what) {
  const unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return what + ": " + text;
}

// EVP_EC_gen returns null on failure, which callers test as an empty Owned.
Owned<EVP_PKEY> NewKey() { return Owned<EVP_PKEY>(EVP_EC_gen("P-256")); }

// Builds the extension from its text form, with issuer and subject in the context, which
// keyid:always and hash read from. The certificate's public key must already be set for "hash".
// X509_add_ext copies the extension, so the local one is freed here.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// The BIGNUM only carries the 128 random bits into the certificate's serial field, and it is freed
// whether or not that succeeds.
bool SetSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7f;  // a positive serial number
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  const bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// A certificate of subject commonName for key, valid for days, before its issuer's extensions.
Owned<X509> NewCertificate(const std::string& commonName, EVP_PKEY* key, long days) {
  // X509_set_version is zero-based, so 2 means an X.509 v3 certificate, which extensions require.
  Owned<X509> cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetSerial(cert.get())) return nullptr;
  // notBefore is an hour in the past, so a station clock slightly behind still accepts a fresh
  // certificate. notAfter is days from now, e.g. 730 days = 63072000 seconds.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600))
    return nullptr;
  // The subject gets O, then CN. The arguments -1, -1, 0 append each entry as a new RDN at the end
  // of the name.
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("Vorlend"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                 0) != 1)
    return nullptr;
  // The public key is set before any extension is added, since the subjectKeyIdentifier "hash" is
  // computed from it.
  if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
  return cert;
}

// The list owns every pushed entry, so freeing it on an early return also frees those. Each name
// becomes an iPAddress when it parses as an address, and a dNSName otherwise.
bool AddSubjectAltNames(X509* cert, const std::vector<std::string>& names) {
  Owned<GENERAL_NAMES> list(sk_GENERAL_NAME_new_null());
  if (!list) return false;
  for (const std::string& n : names) {
    GENERAL_NAME* entry = GENERAL_NAME_new();
    if (!entry) return false;
    if (IsIpAddress(n)) {
      unsigned char raw[16];
      // IPv4 is tried first, so a dotted address is stored in four bytes. Anything IsIpAddress
      // accepted that is not v4 is v6 and fills all sixteen bytes.
      const bool v4 = inet_pton(AF_INET, n.c_str(), raw) == 1;
      if (!v4) inet_pton(AF_INET6, n.c_str(), raw);
      ASN1_OCTET_STRING* ip = ASN1_OCTET_STRING_new();
      ASN1_OCTET_STRING_set(ip, raw, v4 ? 4 : 16);
      GENERAL_NAME_set0_value(entry, GEN_IPADD, ip);
    } else {
      ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
      ASN1_STRING_set(dns, n.data(), static_cast<int>(n.size()));
      GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
    }
    sk_GENERAL_NAME_push(list.get(), entry);
  }
  // X509_add1_ext_i2d encodes the list into the extension, so the local list is still freed here
  // by Owned.
  return X509_add1_ext_i2d(cert, NID_subject_alt_name, list.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

// Writes the key unencrypted (no cipher, no passphrase) into a memory BIO and copies the bytes
// out. assign replaces whatever *pem held.
bool KeyPem(EVP_PKEY* key, std::string* pem) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return false;
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  pem->assign(data, static_cast<std::size_t>(n));
  return true;
}

// Appends, unlike KeyPem, which is how a chain is built: calls with the server and then the CA
// certificate give one PEM holding both in that order.
bool CertPem(X509* cert, std::string* pem) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return false;
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  pem->append(data, static_cast<std::size_t>(n));
  return true;
}

// The server's certificate for names, signed by the CA: two years, for TLS servers only.
Owned<X509> SignServerCertificate(X509* ca, EVP_PKEY* caKey, EVP_PKEY* serverKey,
                                  const std::vector<std::string>& names) {
  // The first name becomes the CN, and every name goes into subjectAltName. front() is read
  // unchecked, so names must not be empty; both callers reject an empty list first.
  Owned<X509> server = NewCertificate(names.front(), serverKey, 730);
  // Every extension takes the CA as issuer, so keyid:always copies the CA's subjectKeyIdentifier.
  // Signing comes last because any change after X509_sign would void the signature.
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca)) != 1 ||
      !AddExtension(server.get(), ca, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(server.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
      !AddExtension(server.get(), ca, NID_ext_key_usage, "serverAuth") ||
      !AddExtension(server.get(), ca, NID_subject_key_identifier, "hash") ||
      !AddExtension(server.get(), ca, NID_authority_key_identifier, "keyid:always") ||
      !AddSubjectAltNames(server.get(), names) || X509_sign(server.get(), caKey, EVP_sha256()) == 0)
    return nullptr;
  return server;
}

// Reads only the first certificate in the file, which for the server chain is the server's own.
// Returns null when the file cannot be opened or parsed.
Owned<X509> ReadCertificate(const std::string& pemFile) {
  Owned<BIO> bio(BIO_new_file(pemFile.c_str(), "r"));
  if (!bio) return nullptr;
  return Owned<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

bool IsIpAddress(const std::string& text) {
  unsigned char raw[16];
  return inet_pton(AF_INET, text.c_str(), raw) == 1 || inet_pton(AF_INET6, text.c_str(), raw) == 1;
}

// The name is cut to fit 256 bytes. A missing file, bad PEM or a subject without a CN all give an
// empty string.
std::string CertificateCommonName(const std::string& pemFile) {
  Owned<X509> cert = ReadCertificate(pemFile);
  if (!cert) return "";
  char name[256] = "";
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, name,
                                sizeof name) < 0)
    return "";
  return name;
}

// Returns only DNS and IP entries, in certificate order. Other kinds are skipped, and a
// certificate without the extension gives an empty list.
std::vector<std::string> CertificateNames(const std::string& pemFile) {
  std::vector<std::string> names;
  Owned<X509> cert = ReadCertificate(pemFile);
  if (!cert) return names;
  Owned<GENERAL_NAMES> list(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr)));
  if (!list) return names;
  for (int i = 0; i < sk_GENERAL_NAME_num(list.get()); ++i) {
    const GENERAL_NAME* entry = sk_GENERAL_NAME_value(list.get(), i);
    if (entry->type == GEN_DNS) {
      const ASN1_IA5STRING* dns = entry->d.dNSName;
      names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                         static_cast<std::size_t>(ASN1_STRING_length(dns)));
    } else if (entry->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = entry->d.iPAddress;
      char text[64] = "";
      const int length = ASN1_STRING_length(ip);
      // Only 4- or 16-byte addresses are converted; an entry of any other length is left out.
      if ((length == 4 || length == 16) &&
          inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(ip), text, sizeof text))
        names.push_back(text);
    }
  }
  return names;
}

bool RenewServerCertificate(const CertificateFiles& files, std::vector<std::string> names,
                            std::string* why) {
  // With no names given, the old certificate's subjectAltNames are reused in their stored order,
  // so the new CN is the first of those as read back.
  if (names.empty()) names = CertificateNames(files.serverCertificate);
  if (names.empty()) {
    *why = "cannot read the names of " + files.serverCertificate + "; give them with --name";
    return false;
  }
  Owned<X509> ca = ReadCertificate(files.caCertificate);
  // The CA key is read with no passphrase callback, so it must be the unencrypted PEM that
  // MakeCafeCertificates writes.
  Owned<BIO> keyFile(BIO_new_file(files.caKey.c_str(), "r"));
  Owned<EVP_PKEY> caKey(keyFile ? PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr)
                                : nullptr);
  if (!ca || !caKey) {
    *why = OpenSslError("cannot read the CA from " + files.caCertificate + " and " + files.caKey);
    return false;
  }
  // Each renewal makes a fresh key pair; the old server key is not reused.
  Owned<EVP_PKEY> serverKey = NewKey();
  Owned<X509> server =
      serverKey ? SignServerCertificate(ca.get(), caKey.get(), serverKey.get(), names) : nullptr;
  std::string chainPem, serverKeyPem;
  // The chain is rebuilt as server then CA, the same order MakeCafeCertificates writes.
  if (!server || !CertPem(server.get(), &chainPem) || !CertPem(ca.get(), &chainPem) ||
      !KeyPem(serverKey.get(), &serverKeyPem)) {
    *why = OpenSslError("cannot make the server certificate");
    return false;
  }
  // Each file is replaced whole; a running server keeps the old pair until told to read again.
  return WriteFileWhole(files.serverKey, serverKeyPem, 0600, true, why) &&
         WriteFileWhole(files.serverCertificate, chainPem, 0644, true, why);
}

bool MakeCafeCertificates(const CertificateFiles& files, const std::vector<std::string>& names,
                          std::string* why) {
  // All four paths are checked before any key is made, so one existing file stops the run with
  // nothing written.
  for (const std::string* path :
       {&files.caCertificate, &files.caKey, &files.serverCertificate, &files.serverKey}) {
    if (PathExists(*path)) {
      *why = *path + " exists already";
      return false;
    }
  }
  if (names.empty()) {
    *why = "no name or address for the server certificate";
    return false;
  }
  Owned<EVP_PKEY> caKey = NewKey();
  Owned<EVP_PKEY> serverKey = NewKey();
  if (!caKey || !serverKey) {
    *why = OpenSslError("cannot make a key");
    return false;
  }

  // The CA is self-issued: its issuer is its own subject, its extensions name itself as issuer,
  // and it signs with its own key. pathlen:0 lets it sign server certificates but no further CAs.
  Owned<X509> ca = NewCertificate("Vorlend cafe CA", caKey.get(), 3650);
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    *why = OpenSslError("cannot make the CA certificate");
    return false;
  }

  Owned<X509> server = SignServerCertificate(ca.get(), caKey.get(), serverKey.get(), names);
  if (!server) {
    *why = OpenSslError("cannot make the server certificate");
    return false;
  }

  std::string caPem, caKeyPem, chainPem, serverKeyPem;
  // Everything is encoded in memory before any file is written, so an encoding failure leaves
  // nothing on disk.
  if (!CertPem(ca.get(), &caPem) || !KeyPem(caKey.get(), &caKeyPem) ||
      !CertPem(server.get(), &chainPem) || !CertPem(ca.get(), &chainPem) ||
      !KeyPem(serverKey.get(), &serverKeyPem)) {
    *why = OpenSslError("cannot write the certificates");
    return false;
  }
  // The keys first: a folder with certificates but no keys would look finished.
  return WriteFileWhole(files.caKey, caKeyPem, 0600, false, why) &&
         WriteFileWhole(files.serverKey, serverKeyPem, 0600, false, why) &&
         WriteFileWhole(files.caCertificate, caPem, 0644, false, why) &&
         WriteFileWhole(files.serverCertificate, chainPem, 0644, false, why);
}

}  // namespace vorlend_server
