// Fuzz target: the HTTP message reader on arbitrary bytes, as requests or as answers (the first
// byte's high bit), with or without bodiless requests (its next bit). Whatever the bytes, read in
// one piece or in pieces of any size, the reader yields the same messages and the same outcome,
// never a body above its limit, and after asking for more always leaves room for the next read;
// only a failed request is ever framed twice. The server's reading of each header follows: the
// request line, the Basic credentials, and the path of a page, which never leads out of the
// folder it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include <tarnwick/XmlRpcHttpReader.h>
#include "XmlRpcHttpRequest.h"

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

// What the server reads in a header, checked as it goes.
std::string readHead(const std::string& header) {
  std::string method, target, authorization, user, password, path, seen;
  if (http_request::requestLine(header, method, target)) {
    check(!method.empty() && method.find(' ') == std::string::npos);
    check(target.find(' ') == std::string::npos && target.find('\n') == std::string::npos);
    seen = method + " " + target;
    if (http_request::pagePath(target, path)) {
      check(!path.empty() && path[0] == '/');
      check(path.find("//") == std::string::npos);
      check(path.find('\\') == std::string::npos && path.find(':') == std::string::npos);
      check(path.find('\0') == std::string::npos);
      std::string slashed = path + "/";
      check(slashed.find("/../") == std::string::npos && slashed.find("/./") == std::string::npos);
      seen += " " + path;
    }
  }
  if (http_request::field(header, "authorization", authorization) &&
      http_request::basicCredentials(authorization, user, password)) {
    check(user.find(':') == std::string::npos);
    seen += " " + user + ":" + password;
  }
  return seen;
}

struct Outcome {
  std::vector<std::string> bodies;
  std::vector<std::string> heads;
  XmlRpcHttpReader::Result last = XmlRpcHttpReader::NeedMore;
  bool framedTwice = false;
};

Outcome read(const std::string& wire, std::size_t piece, XmlRpcHttpReader::Kind kind,
             bool bodiless) {
  XmlRpcHttpReader reader(kTexts, kind);
  reader.setMaxBodySize(kMaxBody);
  reader.setKeepHeader(true);
  reader.setBodilessRequests(bodiless);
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
      out.heads.push_back(readHead(reader.header()));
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
  const bool bodiless = (data[0] & 0x40) != 0;
  const std::string wire(reinterpret_cast<const char*>(data + 1), size - 1);
  Outcome whole = read(wire, wire.size() + 1, kind, bodiless);
  Outcome split = read(wire, piece, kind, bodiless);
  check(whole.bodies == split.bodies);
  check(whole.heads == split.heads);
  check(whole.last == split.last);
  check(whole.framedTwice == split.framedTwice);
  return 0;
}
