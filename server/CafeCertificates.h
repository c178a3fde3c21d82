// The café's own certificate authority and the server certificate it signs, made with OpenSSL's
// C API: the agents trust that CA alone, so the server needs no public certificate.
#pragma once
#include <string>
#include <vector>

namespace vorlend_server {

struct CertificateFiles {
  std::string caCertificate;      // PEM, handed to the stations (vorlend.conf's `ca`)
  std::string caKey;              // PEM, 0600
  std::string serverCertificate;  // PEM chain: the server's certificate, then the CA's
  std::string serverKey;          // PEM, 0600
};

// Makes a new CA and a server certificate for `names` (DNS names and IPv4/IPv6 addresses, each
// becoming a subjectAltName of its kind). Refuses to overwrite existing files. False with the
// reason in *why.
bool MakeCafeCertificates(const CertificateFiles& files, const std::vector<std::string>& names,
                          std::string* why);

// The subject's common name of the first certificate in a PEM file ("" when it cannot be read):
// the first name init was given.
std::string CertificateCommonName(const std::string& pemFile);

// A new key and certificate for the server, signed by the existing CA, for names (none: the names
// of the certificate it replaces). The stations need nothing new: they trust the CA.
bool RenewServerCertificate(const CertificateFiles& files, std::vector<std::string> names,
                            std::string* why);

// The subjectAltNames (DNS names and addresses, as text) of the first certificate of a PEM file.
std::vector<std::string> CertificateNames(const std::string& pemFile);

// Whether text is an IP address (v4 or v6), which goes into the certificate as such.
bool IsIpAddress(const std::string& text);

}  // namespace vorlend_server
