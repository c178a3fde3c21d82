// The files of a CA folder and the certificates of a PEM text, for the TLS backends that need
// them from the library rather than from their own crypto toolkit.
#include "XmlRpcTlsTrust.h"

#include "base64.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace XmlRpc {

bool tlsFolderFiles(const std::string& folder, std::vector<std::string>* files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::u8path(folder), ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files->push_back(it->path().u8string());
  }
  if (ec) return false;
  std::sort(files->begin(), files->end());
  return true;
}

bool tlsLoadCaFolder(const std::string& folder,
                     const std::function<int(const std::string&)>& addFile, std::string* why) {
  std::vector<std::string> files;
  if (!tlsFolderFiles(folder, &files)) {
    *why = "cannot read the CA folder " + folder;
    return false;
  }
  int loaded = 0;
  for (const std::string& file : files) loaded += addFile(file);
  if (loaded == 0) {
    *why = "no CA certificate in the folder " + folder;
    return false;
  }
  return true;
}

std::vector<std::string> tlsPemCertificates(const std::string& pem) {
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string> certificates;
  std::size_t pos = 0;
  while ((pos = pem.find(kBegin, pos)) != std::string::npos) {
    std::size_t body = pos + kBegin.size();
    std::size_t end = pem.find(kEnd, body);
    if (end == std::string::npos) break;
    // A BEGIN line inside the block means the block before it was cut short: start again there.
    std::size_t nested = pem.find(kBegin, body);
    if (nested != std::string::npos && nested < end) {
      pos = nested;
      continue;
    }
    std::string der;
    int state = 0;
    base64<char> decoder;
    decoder.get(pem.begin() + static_cast<std::ptrdiff_t>(body),
                pem.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(der), state);
    if ((state & base64<char>::failbit) == 0 && !der.empty()) certificates.push_back(der);
    pos = end + kEnd.size();
  }
  return certificates;
}

bool tlsReadFile(const std::string& path, std::string* content) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  *content = all.str();
  return true;
}

}  // namespace XmlRpc
