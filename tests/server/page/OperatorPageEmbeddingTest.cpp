// The operator page as built into the program: every file of server/page/ embedded byte for byte
// with its content type, and served by addOperatorPage at its own path and index.html at "/".
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <tarnwick/XmlRpcServer.h>

#include "server/page/OperatorPage.h"
#include "server/page/OperatorPageFiles.h"

namespace {

std::string Extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// The page's files in the source folder: name -> bytes.
std::map<std::string, std::string> SourceFiles() {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(PAGE_SOURCE_DIR);
  if (!dir) return files;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string ext = Extension(name);
    if (ext != "html" && ext != "css" && ext != "js") continue;
    std::ifstream in(std::string(PAGE_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files["/" + name] = bytes.str();
  }
  closedir(dir);
  return files;
}

TEST(OperatorPageFiles, EveryFileOfTheFolderIsEmbeddedByteForByteWithItsType) {
  const std::map<std::string, std::string> source = SourceFiles();
  ASSERT_TRUE(source.count("/index.html")) << "no page files found in " << PAGE_SOURCE_DIR;
  const std::map<std::string, std::string> types = {{"html", "text/html; charset=utf-8"},
                                                    {"css", "text/css; charset=utf-8"},
                                                    {"js", "text/javascript; charset=utf-8"}};
  std::map<std::string, std::string> embedded;
  for (auto* f = vorlend_server::operatorPageFilesBegin();
       f != vorlend_server::operatorPageFilesEnd(); ++f) {
    embedded[f->path] = std::string(reinterpret_cast<const char*>(f->bytes), f->size);
    EXPECT_EQ(f->contentType, types.at(Extension(f->path))) << f->path;
  }
  ASSERT_EQ(embedded.size(), source.size());
  for (const auto& [path, bytes] : source) {
    ASSERT_TRUE(embedded.count(path)) << path << " is not embedded";
    EXPECT_TRUE(embedded[path] == bytes) << path << " differs from its source";
  }
}

// One GET on a fresh connection: the whole answer, header and body.
std::string Get(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, size_t(n));
    }
  }
  close(fd);
  return answer;
}

TEST(OperatorPage, ServesIndexAtTheRootAndEachFileUnderItsName) {
  XmlRpc::XmlRpcServer server;
  vorlend_server::addOperatorPage(server);
  ASSERT_TRUE(server.bindAndListen("127.0.0.1", 0));
  std::atomic<bool> stop(false);
  std::thread serving([&] {
    while (!stop) server.work(0.05);
  });
  const std::map<std::string, std::string> source = SourceFiles();
  struct Case {
    std::string path, file, type;
  };
  const Case cases[] = {{"/", "/index.html", "text/html; charset=utf-8"},
                        {"/index.html", "/index.html", "text/html; charset=utf-8"},
                        {"/main.js", "/main.js", "text/javascript; charset=utf-8"},
                        {"/style.css", "/style.css", "text/css; charset=utf-8"}};
  for (const Case& c : cases) {
    const std::string answer = Get(server.getPort(), c.path);
    const auto blank = answer.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos) << c.path << ": " << answer;
    const std::string header = answer.substr(0, blank);
    EXPECT_EQ(header.rfind("HTTP/1.1 200", 0), 0u) << c.path << ": " << header;
    EXPECT_NE(header.find("Content-Type: " + c.type), std::string::npos) << header;
    EXPECT_TRUE(answer.substr(blank + 4) == source.at(c.file)) << c.path;
  }
  EXPECT_EQ(Get(server.getPort(), "/nothing.js").rfind("HTTP/1.1 404", 0), 0u);
  stop = true;
  serving.join();
}

}  // namespace
