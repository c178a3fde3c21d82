// Time per byte of the HTTP message reader, measured interleaved in one run (the machine is
// shared: ratios of medians, not absolute figures). Every shape is read at 100 KB, 1 MB and
// 8 MB: a reader linear in its input shows the same time per byte at every size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include <tarnwick/XmlRpcHttpReader.h>

using XmlRpc::XmlRpcHttpReader;

namespace {

using Clock = std::chrono::steady_clock;

const XmlRpc::XmlRpcHttpTexts kTexts = {"%d",  "eof", "no length", "%d", "%lld %d",
                                        "eof", "%s",  "%d",        9};

struct Shape {
  const char* name;
  std::string wire;
  std::size_t piece;  // bytes handed to the reader at a time
  int messages;       // complete messages the wire holds
};

std::string contentLength(std::size_t size) {
  return "POST /RPC2 HTTP/1.1\r\nContent-length: " + std::to_string(size) + "\r\n\r\n" +
         std::string(size, 'b');
}

std::string chunked(std::size_t size, std::size_t chunk) {
  std::string wire = "POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  char line[32];
  for (std::size_t at = 0; at < size; at += chunk) {
    std::size_t n = std::min(chunk, size - at);
    std::snprintf(line, sizeof line, "%zx;e=1\r\n", n);
    wire += line;
    wire.append(n, 'b');
    wire += "\r\n";
  }
  return wire + "0\r\nX-Trailer: t\r\n\r\n";
}

// Small requests one after the other, as a pipelining client sends them.
std::string pipelined(std::size_t size) {
  std::string one = contentLength(100);
  std::string wire;
  while (wire.size() + one.size() <= size) wire += one;
  return wire;
}

// A header of many fields up to the limit, read one byte per read, then a short body.
std::string longHeader() {
  std::string wire = "POST /RPC2 HTTP/1.1\r\n";
  while (wire.size() < 60000) wire += "X-Filler: 0123456789abcdefghij\r\n";
  return wire + "Content-length: 4\r\n\r\nbody";
}

// Reads every message of the shape; returns the bytes of body read (kept so the work stays).
std::size_t readShape(const Shape& s) {
  XmlRpcHttpReader reader(kTexts);
  std::size_t total = 0;
  int complete = 0;
  for (std::size_t at = 0; at < s.wire.size(); at += s.piece) {
    reader.input().append(s.wire, at, s.piece);
    for (;;) {
      XmlRpcHttpReader::Result r = reader.parse(false);
      if (r != XmlRpcHttpReader::Complete) break;
      total += reader.body().size();
      ++complete;
      reader.next();
    }
  }
  if (complete != s.messages) {
    std::fprintf(stderr, "%s: %d messages read instead of %d\n", s.name, complete, s.messages);
    std::exit(1);
  }
  return total;
}

double secondsPerRound(const Shape& s, int calls) {
  static volatile std::size_t sink;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) sink = sink + readShape(s);
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
  struct Row {
    explicit Row(Shape s) : shape(std::move(s)) {}
    Shape shape;
    int calls = 1;
    std::vector<double> times;
  };
  std::vector<Row> rows;
  for (std::size_t size : {std::size_t(100) << 10, std::size_t(1) << 20, std::size_t(8) << 20}) {
    rows.emplace_back(Shape{"Content-length, 4 KiB reads", contentLength(size), 4096, 1});
    rows.emplace_back(Shape{"chunks of 4 KiB, 4 KiB reads", chunked(size, 4096), 4096, 1});
    rows.emplace_back(Shape{"chunks of 1 byte, 4 KiB reads", chunked(size / 8, 1), 4096, 1});
    std::string p = pipelined(size);
    int count = int(p.size() / contentLength(100).size());
    rows.emplace_back(Shape{"pipelined 100-byte bodies", p, 4096, count});
  }
  rows.emplace_back(Shape{"60 KB header, 1-byte reads", longHeader(), 1, 1});
  rows.emplace_back(Shape{"60 KB header, one read", longHeader(), 1 << 20, 1});

  for (Row& r : rows) {
    double once = secondsPerRound(r.shape, 1);
    r.calls = std::max(1, int(0.05 / std::max(once, 1e-9)));
  }
  for (int round = 0; round < rounds; ++round)
    for (Row& r : rows) r.times.push_back(secondsPerRound(r.shape, r.calls));

  std::printf("HTTP message reader, median of %d interleaved rounds\n", rounds);
  std::printf("%-32s %11s %10s %14s\n", "shape", "wire bytes", "ns/byte", "vs Content-len");
  double baseline = 0;
  for (Row& r : rows) {
    std::sort(r.times.begin(), r.times.end());
    double nsPerByte = r.times[r.times.size() / 2] * 1e9 / double(r.shape.wire.size());
    if (r.shape.name[0] == 'C') baseline = nsPerByte;
    std::printf("%-32s %11zu %10.3f %14.2f\n", r.shape.name, r.shape.wire.size(), nsPerByte,
                nsPerByte / baseline);
  }
  return 0;
}
