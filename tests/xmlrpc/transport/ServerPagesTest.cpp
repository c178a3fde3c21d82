// Pages: registered paths and a folder served read-only to GET and HEAD, with the headers that
// keep a browser from running content from elsewhere; every way out of the folder ends in 404,
// other methods in 405, POST stays XML-RPC, and a login set guards the pages too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::Increment;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

// root/secret.txt beside root/site/ (the folder served): index.html, a.css, sub/b.txt, a link
// to a.css inside and a link to the secret outside.
class Site {
public:
  Site() {
    char tmpl[] = "/tmp/vorlend-pages-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    _root = tmpl;
    std::system(("mkdir -p '" + _root + "/site/sub'").c_str());
    write("secret.txt", "secret");
    write("site/index.html", "<p>home</p>");
    write("site/a.css", "p{}");
    write("site/sub/b.txt", "bee");
    _ok = symlink("a.css", (folder() + "/inside").c_str()) == 0 &&
          symlink((_root + "/secret.txt").c_str(), (folder() + "/out").c_str()) == 0 &&
          symlink("..", (folder() + "/up").c_str()) == 0;
  }
  ~Site() {
    if (!_root.empty()) std::system(("rm -rf '" + _root + "'").c_str());
  }
  bool ok() const { return _ok; }
  std::string folder() const { return _root + "/site"; }

private:
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(_root + "/" + name, std::ios::binary) << bytes;
  }
  std::string _root;
  bool _ok = false;
};

std::string request(const std::string& method, const std::string& target,
                    const std::string& extraHeaders = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

std::string statusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string fieldOf(const std::string& answer, const std::string& name) {
  std::size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return std::string();
  at += name.size() + 4;
  return answer.substr(at, answer.find("\r\n", at) - at);
}

class ServerPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(site.ok());
    server.addPage("/hello", "hi there", "text/plain; charset=utf-8");
    server.addPageFolder("/static", site.folder());
    ASSERT_TRUE(server.bindAndListen(0));
  }
  Site site;
  XmlRpcServer server;
  Increment inc{&server};
};

TEST_F(ServerPagesTest, GetServesPagesAndFilesWithTheirHeaders) {
  ServerThread thread(server);
  RawConnection c(server.getPort());
  struct {
    std::string target, type, body;
  } cases[] = {
      {"/hello", "text/plain; charset=utf-8", "hi there"},
      {"/hello?x=1", "text/plain; charset=utf-8", "hi there"},
      {"/static/", "text/html; charset=utf-8", "<p>home</p>"},
      {"/static", "text/html; charset=utf-8", "<p>home</p>"},
      {"/static/a.css", "text/css; charset=utf-8", "p{}"},
      {"/static/sub/b.txt", "text/plain; charset=utf-8", "bee"},
      {"/static/s%75b/b.txt", "text/plain; charset=utf-8", "bee"},
      {"/static/inside", "application/octet-stream", "p{}"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    ASSERT_TRUE(c.send(request("GET", k.target)));
    std::string answer = c.readResponse();
    EXPECT_EQ(statusOf(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(fieldOf(answer, "Content-Type"), k.type);
    EXPECT_EQ(fieldOf(answer, "Content-Security-Policy"), "default-src 'self'");
    EXPECT_EQ(fieldOf(answer, "X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(fieldOf(answer, "ETag").empty());
    EXPECT_EQ(bodyOf(answer), k.body);
  }

  // The validator of an unchanged page brings 304 and no body; HEAD the header alone.
  ASSERT_TRUE(c.send(request("GET", "/hello")));
  const std::string etag = fieldOf(c.readResponse(), "ETag");
  ASSERT_TRUE(c.send(request("GET", "/hello", "If-None-Match: \"x\", " + etag + "\r\n")));
  std::string notModified = c.readResponse();
  EXPECT_EQ(statusOf(notModified), "HTTP/1.1 304 Not Modified");
  EXPECT_EQ(bodyOf(notModified), "");
  ASSERT_TRUE(c.send(request("HEAD", "/static/a.css", "Connection: close\r\n")));
  std::string head = c.readAll();
  EXPECT_EQ(statusOf(head), "HTTP/1.1 200 OK");
  EXPECT_EQ(fieldOf(head, "Content-length"), "3");
  EXPECT_EQ(bodyOf(head), "");
}

TEST_F(ServerPagesTest, NothingOutsideTheFolderIsReachedAndOtherMethodsAreRefused) {
  ErrorCapture errors;
  ServerThread thread(server);
  RawConnection c(server.getPort());
  struct {
    std::string method, target, status;
  } cases[] = {
      {"GET", "/static/../secret.txt", "404 Not Found"},
      {"GET", "/static/%2e%2e/secret.txt", "404 Not Found"},
      {"GET", "/static/%2E%2E/secret.txt", "404 Not Found"},
      {"GET", "/static/sub%2f..%2f..%2fsecret.txt", "404 Not Found"},
      {"GET", "/static/sub/..%2F..%2Fsecret.txt", "404 Not Found"},
      {"GET", "/static/..\\secret.txt", "404 Not Found"},
      {"GET", "/static//etc/passwd", "404 Not Found"},
      {"GET", "//etc/passwd", "404 Not Found"},
      {"GET", "/static/" + std::string("%00") + "a.css", "404 Not Found"},
      {"GET", "/static/out", "404 Not Found"},
      {"GET", "/static/up/secret.txt", "404 Not Found"},
      {"GET", "/static/missing", "404 Not Found"},
      {"GET", "/static/sub", "404 Not Found"},
      {"GET", "/nothing", "404 Not Found"},
      {"GET", "http://127.0.0.1/hello", "404 Not Found"},
      {"GET", "/stat%", "404 Not Found"},
      {"PUT", "/hello", "405 Method Not Allowed"},
      {"DELETE", "/static/a.css", "405 Method Not Allowed"},
      {"OPTIONS", "*", "405 Method Not Allowed"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.method + " " + k.target);
    ASSERT_TRUE(c.send(request(k.method, k.target)));
    std::string answer = c.readResponse();
    EXPECT_EQ(statusOf(answer), "HTTP/1.1 " + k.status);
    EXPECT_EQ(bodyOf(answer).find("secret"), std::string::npos);
    EXPECT_EQ(fieldOf(answer, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(fieldOf(answer, "Allow"),
              k.status.compare(0, 3, "405") == 0 ? "GET, HEAD, POST" : "");
  }
  // POST is XML-RPC at any path, a page's included.
  ASSERT_TRUE(c.send("POST /hello" + httpPost(callXml("inc", {1})).substr(10)));
  EXPECT_NE(bodyOf(c.readResponse()).find("<i4>2</i4>"), std::string::npos);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST_F(ServerPagesTest, AGetWithALengthWrittenOddlyIsNoBodilessRequest) {
  ErrorCapture errors;
  ServerThread thread(server);
  // Read as bodiless, its "body" would be taken for a second request of the peer's choosing.
  for (const char* field : {"Content-Length:5", "Transfer-Encoding:chunked"}) {
    SCOPED_TRACE(field);
    RawConnection c(server.getPort());
    ASSERT_TRUE(c.send(request("GET", "/hello", std::string(field) + "\r\n") + "GET /x"));
    EXPECT_EQ(c.readAll().find("200 OK"), std::string::npos);
  }
}

TEST_F(ServerPagesTest, PagesAskForTheLoginToo) {
  server.setAuthenticator([](const std::string& user, const std::string& password,
                             XmlRpcCallContext&) { return user == "op" && password == "pw"; });
  ServerThread thread(server);
  RawConnection c(server.getPort());
  ASSERT_TRUE(c.send(request("GET", "/hello")));
  std::string refused = c.readResponse();
  EXPECT_EQ(statusOf(refused), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(fieldOf(refused, "WWW-Authenticate"), "Basic realm=\"XML-RPC\"");
  ASSERT_TRUE(c.send(request("GET", "/hello", "Authorization: Basic b3A6cHc=\r\n")));
  EXPECT_EQ(bodyOf(c.readResponse()), "hi there");
}

TEST_F(ServerPagesTest, PagesOpenToAllLeaveCallsAndOtherMethodsBehindTheLogin) {
  server.setAuthenticator([](const std::string& user, const std::string& password,
                             XmlRpcCallContext&) { return user == "op" && password == "pw"; });
  server.setPagesNeedLogin(false);
  ServerThread thread(server);
  RawConnection c(server.getPort());
  ASSERT_TRUE(c.send(request("GET", "/hello")));
  EXPECT_EQ(bodyOf(c.readResponse()), "hi there");
  ASSERT_TRUE(c.send(request("GET", "/static/a.css")));
  EXPECT_EQ(bodyOf(c.readResponse()), "p{}");
  ASSERT_TRUE(c.send(request("PUT", "/hello")));
  EXPECT_EQ(statusOf(c.readResponse()), "HTTP/1.1 401 Unauthorized");
  RawConnection call(server.getPort());
  ASSERT_TRUE(call.send(httpPost(callXml("inc", {1}))));
  EXPECT_EQ(statusOf(call.readResponse()), "HTTP/1.1 401 Unauthorized");
}

}  // namespace
