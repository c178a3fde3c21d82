// Fuzz target: the HTTP message reader on arbitrary bytes, as requests or as answers (the first
// byte's high bit). Whatever the bytes, read in one piece or in pieces of any size, the reader
// yields the same messages and the same outcome, never a body above its limit, and after asking
// for more always leaves room for the next read; only a failed request is ever framed twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include <tarnwick/XmlRpcHttpReader.h>

using namespace XmlRpc;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const XmlRpcHttpTexts kTexts = {"%d", "eof", "no length", "%d", "%lld %d", "eof", "%s", "%d", 9};
const int kMaxBody = 4096;

struct Quiet : XmlRpcErrorHandler {
  void error(const char*) override {}
};

struct Outcome {
  std::vector<std::string> bodies;
  XmlRpcHttpReader::Result last = XmlRpcHttpReader::NeedMore;
  bool framedTwice = false;
};

Outcome read(const std::string& wire, std::size_t piece, XmlRpcHttpReader::Kind kind) {
  XmlRpcHttpReader reader(kTexts, kind);
  reader.setMaxBodySize(kMaxBody);
  Outcome out;
  std::size_t at = 0;
  for (;;) {
    const bool closed = at >= wire.size();
    if (!closed) {
      // Never more than the reader asks for, as the socket reads do.
      const std::size_t room = reader.readLimit() - reader.input().size();
      const std::size_t n = std::min(std::min(piece, room), wire.size() - at);
      reader.input().append(wire, at, n);
      at += n;
    }
    XmlRpcHttpReader::Result r = reader.parse(closed);
    while (r == XmlRpcHttpReader::Complete) {
      check(reader.body().size() <= std::size_t(kMaxBody));
      out.bodies.push_back(reader.body());
      reader.next();
      r = reader.parse(closed);
    }
    if (r == XmlRpcHttpReader::NeedMore) {
      check(!closed);
      check(reader.readLimit() > reader.input().size());
      continue;
    }
    out.last = r;
    out.framedTwice = reader.framedTwice();
    check(!out.framedTwice ||
          (r == XmlRpcHttpReader::Failed && kind == XmlRpcHttpReader::Requests));
    return out;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  XmlRpcErrorHandler::setErrorHandler(&quiet);
  if (size < 1) return 0;
  const std::size_t piece = std::size_t(data[0] % 64) + 1;
  const XmlRpcHttpReader::Kind kind =
      (data[0] & 0x80) != 0 ? XmlRpcHttpReader::Answers : XmlRpcHttpReader::Requests;
  const std::string wire(reinterpret_cast<const char*>(data + 1), size - 1);
  Outcome whole = read(wire, wire.size() + 1, kind);
  Outcome split = read(wire, piece, kind);
  check(whole.bodies == split.bodies);
  check(whole.last == split.last);
  check(whole.framedTwice == split.framedTwice);
  return 0;
}
