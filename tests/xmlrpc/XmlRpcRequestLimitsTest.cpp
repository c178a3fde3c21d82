// Tests of what one request may cost the server: the number of values it holds, and the memory
// reading and answering it takes next to its size.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"

using namespace XmlRpc;

namespace {

class Echo : public XmlRpcServerMethod {
public:
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    ++calls;
    result = params;
  }
  int calls = 0;
};

std::string call(const std::string& params) {
  return "<methodCall><methodName>echo</methodName><params>" + params + "</params></methodCall>";
}

std::string arrayParam(const std::string& elements) {
  return "<param><value><array><data>" + elements + "</data></array></value></param>";
}

struct CountCase {
  const char* what;
  std::string params;
  bool refused;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class ValueCount : public ::testing::TestWithParam<CountCase> {};

// Every value counts, at any depth: the params, the elements, the members, empty ones too.
TEST_P(ValueCount, IsHeldToTheLimit) {
  XmlRpcServer server;
  Echo echo(&server);
  server.setMaxValues(5);
  const std::string answer = server.executeRequest(call(GetParam().params));
  if (GetParam().refused) {
    EXPECT_EQ(echo.calls, 0);
    EXPECT_NE(answer.find("<i4>-32602</i4>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("echo: the request holds more than 5 values"), std::string::npos)
        << answer;
  } else {
    EXPECT_EQ(echo.calls, 1) << answer;
  }
}

const std::string kInt = "<value><i4>1</i4></value>";

INSTANTIATE_TEST_SUITE_P(
    Requests, ValueCount,
    ::testing::Values(CountCase{"five params", repeat("<param>" + kInt + "</param>", 5), false},
                      CountCase{"six params", repeat("<param>" + kInt + "</param>", 6), true},
                      CountCase{"an array of four", arrayParam(repeat(kInt, 4)), false},
                      CountCase{"an array of five", arrayParam(repeat(kInt, 5)), true},
                      CountCase{"empty values", arrayParam(repeat("<value/>", 5)), true},
                      CountCase{
                          "members in an array",
                          arrayParam("<value><struct><member><name>a</name>" + kInt +
                                     "</member><member><name>b</name><value><array><data>" + kInt +
                                     kInt + "</data></array></value></member></struct></value>"),
                          true}));

TEST(RequestLimits, TheDefaultIsAMillionValues) {
  XmlRpcServer server;
  EXPECT_EQ(server.getMaxValues(), 1000000u);
  Echo echo(&server);
  const std::string answer = server.executeRequest(call(arrayParam(repeat("<value/>", 1000001))));
  EXPECT_EQ(echo.calls, 0);
  EXPECT_NE(answer.find("more than 1000000 values"), std::string::npos) << caseText(answer);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The process's resident memory in kB under that name of /proc/self/status; -1 without it.
long statusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Four million empty values in 32 MB once took 710 MB to read and echo. The echo's own copy of
// its params included, reading and answering now take a few times the request's size.
TEST(RequestLimits, MemoryStaysASmallMultipleOfTheRequest) {
  XmlRpcServer server;
  server.setMaxValues(5000000);
  Echo echo(&server);
  const std::string request = call(arrayParam(repeat("<value/>", 4000000)));
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak of resident memory starts again from here
    if (!clear.flush()) GTEST_SKIP() << "the peak of resident memory cannot be reset";
  }
  const long before = statusKb("VmRSS:");
  const std::string answer = server.executeRequest(request);
  const long growth = statusKb("VmHWM:") - before;
  ASSERT_EQ(echo.calls, 1);
  ASSERT_GT(before, 0);
  EXPECT_LT(growth * 1024L, 8L * long(request.size())) << growth << " kB";
}
#endif

}  // namespace
