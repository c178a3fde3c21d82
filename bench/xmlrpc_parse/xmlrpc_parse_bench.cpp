// Reading requests shaped to make the reader scan the same text again and again, side by side
// with a well-formed request of the same size: time per byte of each, and their ratio, which
// must stay small whatever the size. Both are read in turn within each run, so that the noise of
// a shared machine falls on both alike. The time column is that of one pair; the counters give
// each reading's time per byte and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <tarnwick/XmlRpc.h>

using namespace XmlRpc;

namespace {

using Clock = std::chrono::steady_clock;

// Counts its params: the work measured is reading the request, not writing an answer.
class Count : public XmlRpcServerMethod {
public:
  explicit Count(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    result = params.valid() ? params.size() : 0;
  }
};

const char kHead[] = "<methodCall><methodName>echo</methodName><params>";

std::string fill(std::string text, const std::string& piece, std::size_t size) {
  while (text.size() + piece.size() <= size) text += piece;
  return text;
}

std::string nested(std::size_t size) {
  std::string text = std::string(kHead) + "<param>";
  for (int i = 0; i < 255; ++i) text += "<value><array><data>";
  return text + std::string(size - std::min(size, text.size() + 1), ' ') + "x";
}

// A hostile shape, and the well-formed request of the same size it is measured against: the
// same values, closed as they should be.
struct Shape {
  const char* name;
  std::string (*make)(std::size_t size);
  const char* closedParam;
};

std::string closed(const char* param, std::size_t size) {
  return fill(kHead, param, size - 22) + "</params></methodCall>";
}

const char kIntParam[] = "<param><value><i4>1</i4></value></param>";

const Shape kShapes[] = {
    {"unclosed_int", [](std::size_t n) { return fill(kHead, "<param><value><i4>1", n); },
     kIntParam},
    {"unclosed_string", [](std::size_t n) { return fill(kHead, "<param><value><string>abc", n); },
     "<param><value><string>abc</string></value></param>"},
    {"unclosed_name",
     [](std::size_t n) { return fill(kHead, "<param><value><struct><member><name>a", n); },
     "<param><value><struct><member><name>a</name><value>1</value></member></struct></value></param>"},
    {"nameless_members",
     [](std::size_t n) {
       return fill(kHead, "<param><value><struct><member><value>1</value></member>", n);
     },
     "<param><value><struct><member><name>a</name><value>1</value></member></struct></value></param>"},
    {"unclosed_cdata", [](std::size_t n) { return fill(kHead, "<param><value><![CDATA[x", n); },
     "<param><value><![CDATA[x]]></value></param>"},
    {"unclosed_attribute", [](std::size_t n) { return fill(kHead, "<param><value><i4 a='1'", n); },
     "<param><value><i4 a='1'>1</i4></value></param>"},
    {"char_refs", [](std::size_t n) { return fill(kHead, "<param><value>&#x1F600;&#", n); },
     "<param><value>&#x1F600;&amp;</value></param>"},
    {"deep_then_blank", nested, kIntParam},
    {"long_double",
     [](std::size_t n) {
       return std::string(kHead) + "<param><value><double>1" +
              std::string(n - std::min<std::size_t>(n, 80), '0') +
              "</double></value></param></params></methodCall>";
     },
     "<param><value><double>1.5</double></value></param>"},
};

double secondsToRead(XmlRpcServer& server, const std::string& body) {
  const Clock::time_point start = Clock::now();
  benchmark::DoNotOptimize(server.executeRequest(body));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_HostileAgainstWellFormed(benchmark::State& state, const Shape* shape) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::string hostile = shape->make(size);
  const std::string good = closed(shape->closedParam, hostile.size());
  XmlRpcServer server;
  Count count(&server);
  double hostileSeconds = 0, goodSeconds = 0;
  for (auto _ : state) {
    const double h = secondsToRead(server, hostile);
    const double g = secondsToRead(server, good);
    hostileSeconds += h;
    goodSeconds += g;
    // The run's length counts both readings: a hostile body refused at once would otherwise take
    // hundreds of thousands of well-formed readings to fill the minimum time.
    state.SetIterationTime(h + g);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["hostile_ns_per_byte"] =
      hostileSeconds / runs * 1e9 / static_cast<double>(hostile.size());
  state.counters["good_ns_per_byte"] = goodSeconds / runs * 1e9 / static_cast<double>(good.size());
  state.counters["ratio"] = hostileSeconds / goodSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(hostile.size()) * state.iterations());
}

const int kRegistered = [] {
  for (const Shape& shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("hostile/") + shape.name).c_str(),
                                 BM_HostileAgainstWellFormed, &shape)
        ->RangeMultiplier(4)
        ->Range(100 << 10, 8 << 20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
