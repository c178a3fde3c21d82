// Pages of the server: paths registered with their bytes, and folders served read-only. Every
// way out of a folder (dot segments, escaped slashes, absolute paths, links pointing out) ends
// in 404; every page answer forbids content from elsewhere and type sniffing.
#include "XmlRpcServer.h"

#include "XmlRpcHttpRequest.h"
#include "XmlRpcUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace XmlRpc {

namespace fs = std::filesystem;

namespace {

const char kAllow[] = "Allow: GET, HEAD, POST\r\n";

// A strong validator of bytes: FNV-1a, 64 bits.
std::string etagOf(const std::string& bytes) {
  unsigned long long h = 1469598103934665603ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", h);
  return text;
}

std::string contentTypeOf(const std::string& name) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
  };
  for (const auto& t : kTypes) {
    std::size_t n = std::char_traits<char>::length(t.extension);
    if (name.size() > n && name.compare(name.size() - n, n, t.extension) == 0) return t.type;
  }
  return "application/octet-stream";
}

// Whether an If-None-Match value names etag (or is "*").
bool matches(const std::string& ifNoneMatch, const std::string& etag) {
  std::size_t at = 0;
  while (at <= ifNoneMatch.size()) {
    std::size_t comma = ifNoneMatch.find(',', at);
    if (comma == std::string::npos) comma = ifNoneMatch.size();
    std::size_t a = at, b = comma;
    while (a < b && (ifNoneMatch[a] == ' ' || ifNoneMatch[a] == '\t')) ++a;
    while (b > a && (ifNoneMatch[b - 1] == ' ' || ifNoneMatch[b - 1] == '\t')) --b;
    std::string tag = ifNoneMatch.substr(a, b - a);
    if (tag.compare(0, 2, "W/") == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    at = comma + 1;
  }
  return false;
}

// The file under folder that rel names, when it is a regular file inside the folder once every
// link is followed; its bytes and validator.
bool readInside(const std::string& folder, const std::string& rel, std::string& bytes,
                std::string& etag) {
  std::error_code ec;
  const fs::path root = fs::canonical(fs::u8path(folder), ec);
  if (ec) return false;
  const fs::path file = fs::canonical(root / fs::u8path(rel), ec);
  if (ec) return false;
  // Inside the folder: the resolved path goes on from the resolved root, element by element.
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *f != *r) return false;
  if (f == file.end() || !fs::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  etag = etagOf(bytes);
  return true;
}

}  // namespace

void XmlRpcServer::addPage(const std::string& path, const std::string& bytes,
                           const std::string& contentType) {
  _pages[path] = Page{bytes, contentType, etagOf(bytes)};
}

void XmlRpcServer::addPageFolder(const std::string& urlPrefix, const std::string& folder) {
  std::string prefix = urlPrefix;
  if (prefix.empty() || prefix[0] != '/') prefix.insert(0, "/");
  if (prefix.back() != '/') prefix += '/';
  _pageFolders.emplace_back(prefix, folder);
}

std::string XmlRpcServer::pageAnswer(const std::string& method, const std::string& target,
                                     const std::string& header) {
  const bool head = method == "HEAD";
  if (method != "GET" && !head)
    return httpAnswer("405 Method Not Allowed", kAllow, "text/plain",
                      "This method is not served here.\n", true);

  std::string path;
  const Page* page = nullptr;
  std::string bytes, etag, contentType;
  if (http_request::pagePath(target, path)) {
    auto it = _pages.find(path);
    if (it != _pages.end()) {
      page = &it->second;
    } else {
      for (const auto& folder : _pageFolders) {
        const std::string& prefix = folder.first;
        // "/static" is the folder's own page as "/static/" is.
        bool whole = path.size() + 1 == prefix.size() && prefix.compare(0, path.size(), path) == 0;
        if (!whole && path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rel = whole ? std::string() : path.substr(prefix.size());
        if (rel.empty() || rel.back() == '/') rel += "index.html";
        if (readInside(folder.second, rel, bytes, etag)) {
          contentType = contentTypeOf(rel);
          break;
        }
      }
    }
  }
  if (page != nullptr) {
    bytes = page->bytes;
    etag = page->etag;
    contentType = page->contentType;
  } else if (etag.empty()) {
    return httpAnswer("404 Not Found", "", "text/plain", "Nothing is served at this path.\n",
                      !head);
  }

  std::string ifNoneMatch;
  if (http_request::field(header, "if-none-match", ifNoneMatch) && matches(ifNoneMatch, etag))
    return httpAnswer("304 Not Modified", "ETag: " + etag + "\r\n", "", "", false);
  return httpAnswer("200 OK", "ETag: " + etag + "\r\nCache-Control: no-cache\r\n", contentType,
                    bytes, !head);
}

std::string XmlRpcServer::httpAnswer(const char* status, const std::string& extraFields,
                                     const std::string& contentType, const std::string& body,
                                     bool withBody) {
  std::string answer = "HTTP/1.1 ";
  answer += status;
  answer += "\r\nServer: ";
  answer += XMLRPC_VERSION;
  answer += "\r\n";
  answer += extraFields;
  // A 304 has no body, not even an empty one: its length would be the page's.
  if (!contentType.empty()) {
    answer += "Content-Type: " + contentType + "\r\nContent-length: ";
    answer += std::to_string(body.size());
    answer += "\r\n";
  }
  answer +=
      "Content-Security-Policy: default-src 'self'\r\nX-Content-Type-Options: nosniff\r\n\r\n";
  if (withBody) answer += body;
  return answer;
}

}  // namespace XmlRpc
