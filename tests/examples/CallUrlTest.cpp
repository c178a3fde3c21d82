// xmlrpc-call's URLs: every part that may be left out, credentials with escapes, and what is
// refused before anything is sent.
#include <gtest/gtest.h>

#include "call/CallUrl.h"

using xmlrpc_call::CallUrl;
using xmlrpc_call::parseCallUrl;
using xmlrpc_call::parsePort;

namespace {

TEST(CallUrlTest, ReadsEveryForm) {
  struct {
    std::string text;
    bool tls;
    std::string host;
    int port;
    std::string path;
    bool hasLogin;
    std::string login;
    bool hasPassword;
    std::string password;
  } cases[] = {
      {"http://example.org", false, "example.org", 80, "/RPC2", false, "", false, ""},
      {"https://example.org", true, "example.org", 443, "/RPC2", false, "", false, ""},
      {"HTTPS://example.org", true, "example.org", 443, "/RPC2", false, "", false, ""},
      {"http://127.0.0.1:8080", false, "127.0.0.1", 8080, "/RPC2", false, "", false, ""},
      {"https://h:1/", true, "h", 1, "/", false, "", false, ""},
      {"http://h:65535/api/xmlrpc?x=1", false, "h", 65535, "/api/xmlrpc?x=1", false, "", false, ""},
      {"http://user@h", false, "h", 80, "/RPC2", true, "user", false, ""},
      {"http://user:pw@h:81/p", false, "h", 81, "/p", true, "user", true, "pw"},
      {"http://user:@h", false, "h", 80, "/RPC2", true, "user", true, ""},
      {"http://u%40x:p%3Aw%25@h", false, "h", 80, "/RPC2", true, "u@x", true, "p:w%"},
      {"http://u:p@ss@h", false, "h", 80, "/RPC2", true, "u", true, "p@ss"},
      {"http://my-host_1.local", false, "my-host_1.local", 80, "/RPC2", false, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CallUrl url;
    std::string error;
    ASSERT_TRUE(parseCallUrl(c.text, url, error)) << error;
    EXPECT_EQ(url.tls, c.tls);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.hasLogin, c.hasLogin);
    EXPECT_EQ(url.login, c.login);
    EXPECT_EQ(url.hasPassword, c.hasPassword);
    EXPECT_EQ(url.password, c.password);
  }
}

TEST(CallUrlTest, RefusesWhatCannotBeCalled) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"ftp://h/x", "unknown scheme 'ftp' (http or https)"},
      {"://h", "unknown scheme '' (http or https)"},
      {"example.org", "not a URL: example.org"},
      {"http://h:0", "bad port '0' (1 to 65535)"},
      {"http://h:65536", "bad port '65536' (1 to 65535)"},
      {"http://h:", "bad port '' (1 to 65535)"},
      {"http://h:8o", "bad port '8o' (1 to 65535)"},
      {"http://h:-1", "bad port '-1' (1 to 65535)"},
      {"http://h:+80", "bad port '+80' (1 to 65535)"},
      {"http://", "the URL names no host"},
      {"http://u:p@/x", "the URL names no host"},
      {"http://:80", "the URL names no host"},
      {"http://[::1]:80/", "IPv6 addresses are not supported: [::1]:80"},
      {"http://h?x=1", "bad host name 'h?x=1'"},
      {"http://h/a b", "the URL holds a blank or a control character"},
      {"http://h/a\r\nX-Injected: 1", "the URL holds a blank or a control character"},
      {"http://h\t/", "the URL holds a blank or a control character"},
      {"http://u%4@h", "bad %-escape in the user name of the URL"},
      {"http://u:%zz@h", "bad %-escape in the password of the URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CallUrl url;
    std::string error;
    EXPECT_FALSE(parseCallUrl(c.text, url, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CallUrlTest, PortsAreDecimalFromOneTo65535) {
  struct {
    const char* text;
    int port;
  } cases[] = {{"1", 1},   {"80", 80},  {"65535", 65535}, {"0", -1},      {"65536", -1}, {"", -1},
               {"-5", -1}, {" 80", -1}, {"0x50", -1},     {"000080", -1}, {"8080a", -1}};
  for (const auto& c : cases) EXPECT_EQ(parsePort(c.text), c.port) << c.text;
}

}  // namespace
