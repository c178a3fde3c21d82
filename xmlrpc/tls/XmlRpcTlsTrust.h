// What the TLS backends share to read the client's trust settings: the files of a CA folder and
// the certificates of a PEM file.
#ifndef XMLRPC_XMLRPCTLSTRUST_H
#define XMLRPC_XMLRPCTLSTRUST_H

#include <functional>
#include <string>
#include <vector>

namespace XmlRpc {

// The regular files of a folder (full paths, sorted by name). False when the folder cannot be read.
bool tlsFolderFiles(const std::string& folder, std::vector<std::string>* files);

// Hands every file of a CA folder to addFile, which answers how many certificates it took from it.
// False, with the reason in *why, when the folder cannot be read or gives no certificate at all.
bool tlsLoadCaFolder(const std::string& folder,
                     const std::function<int(const std::string&)>& addFile, std::string* why);

// The DER bytes of every "CERTIFICATE" block of a PEM text, in order; other blocks (keys, CRLs)
// and text around the blocks are passed over, and so is a block without its end line.
std::vector<std::string> tlsPemCertificates(const std::string& pem);

// The whole content of a file. False when it cannot be read.
bool tlsReadFile(const std::string& path, std::string* content);

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCTLSTRUST_H
