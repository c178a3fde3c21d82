// Log and error sinks, tag scanner and entity coding shared by every unit of the XML-RPC library.
#include "XmlRpcUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "XmlRpcScanner.h"
#include "XmlRpcText.h"

namespace XmlRpc {

namespace {

// Built-in sinks: trace to standard output, errors to standard error.
class DefaultLogHandler final : public XmlRpcLogHandler {
public:
  void log(int level, const char* msg) override {
    if (level <= _verbosity) {
      std::fputs(msg, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
  }
};

class DefaultErrorHandler final : public XmlRpcErrorHandler {
public:
  void error(const char* msg) override {
    std::fputs(msg, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
};

DefaultLogHandler defaultLogHandler;
DefaultErrorHandler defaultErrorHandler;

using xmltext::rawEntity;

// A cursor that can be used to read xml: inside the text (a negative one is never valid).
inline bool cursorInside(const std::string& xml, const int* offset) {
  return *offset >= 0 && static_cast<std::size_t>(*offset) < xml.size();
}

// Formats into a fixed stack buffer; output longer than 1023 characters is cut.
void format(char (&buf)[1024], const char* fmt, std::va_list va) {
  if (std::vsnprintf(buf, sizeof buf, fmt, va) < 0) buf[0] = '\0';
  buf[sizeof buf - 1] = '\0';
}

}  // namespace

XmlRpcLogHandler* XmlRpcLogHandler::_logHandler = &defaultLogHandler;
int XmlRpcLogHandler::_verbosity = 0;
XmlRpcErrorHandler* XmlRpcErrorHandler::_errorHandler = &defaultErrorHandler;

void XmlRpcLogHandler::setLogHandler(XmlRpcLogHandler* lh) {
  _logHandler = lh ? lh : &defaultLogHandler;
}

void XmlRpcErrorHandler::setErrorHandler(XmlRpcErrorHandler* eh) {
  _errorHandler = eh ? eh : &defaultErrorHandler;
}

int getVerbosity() { return XmlRpcLogHandler::getVerbosity(); }
void setVerbosity(int level) { XmlRpcLogHandler::setVerbosity(level); }

void XmlRpcUtil::log(int level, const char* fmt, ...) {
  // Trace calls at the default verbosity must cost no more than this comparison.
  if (level > XmlRpcLogHandler::getVerbosity()) return;
  char buf[1024];
  std::va_list va;
  va_start(va, fmt);
  format(buf, fmt, va);
  va_end(va);
  XmlRpcLogHandler::getLogHandler()->log(level, buf);
}

void XmlRpcUtil::error(const char* fmt, ...) {
  char buf[1024];
  std::va_list va;
  va_start(va, fmt);
  format(buf, fmt, va);
  va_end(va);
  XmlRpcErrorHandler::getErrorHandler()->error(buf);
}

bool XmlRpcUtil::nextTagIs(const char* tag, const std::string& xml, int* offset) {
  XmlRpcScanner in(xml);
  return in.nextTagIs(tag, offset);
}

bool XmlRpcUtil::findTag(const char* tag, const std::string& xml, int* offset) {
  if (!cursorInside(xml, offset)) return false;
  const std::size_t found = xml.find(tag, static_cast<std::size_t>(*offset));
  if (found == std::string::npos) return false;
  *offset = static_cast<int>(found + std::strlen(tag));
  return true;
}

std::string XmlRpcUtil::parseTag(const char* tag, const std::string& xml, int* offset) {
  if (!cursorInside(xml, offset) || tag[0] == '\0') return std::string();
  const std::size_t open = xml.find(tag, static_cast<std::size_t>(*offset));
  if (open == std::string::npos) return std::string();
  const std::size_t contentStart = open + std::strlen(tag);
  std::string closing = "</";
  closing += tag + 1;
  const std::size_t close = xml.find(closing, contentStart);
  if (close == std::string::npos) return std::string();
  *offset = static_cast<int>(close + closing.size());
  return xml.substr(contentStart, close - contentStart);
}

std::string XmlRpcUtil::getNextTag(const std::string& xml, int* offset) {
  XmlRpcScanner in(xml);
  return in.nextTag(offset);
}

void XmlRpcUtil::xmlEncodeTo(const char* first, const char* last, std::string& out) {
  xmltext::encode(first, last, out);
}

std::string XmlRpcUtil::xmlEncode(const std::string& raw) {
  const std::size_t first = raw.find_first_of(rawEntity);
  if (first == std::string::npos) return raw;
  std::string out;
  out.reserve(raw.size() + raw.size() / 8 + 16);
  out.append(raw, 0, first);
  xmlEncodeTo(raw.data() + first, raw.data() + raw.size(), out);
  return out;
}

void XmlRpcUtil::xmlDecodeTo(const char* first, const char* last, std::string& out) {
  xmltext::decode(first, last, out, false);
}

std::string XmlRpcUtil::xmlDecode(const std::string& encoded) {
  const std::size_t first = encoded.find('&');
  if (first == std::string::npos) return encoded;
  std::string out;
  out.reserve(encoded.size());  // decoding never lengthens the text
  out.append(encoded, 0, first);
  xmlDecodeTo(encoded.data() + first, encoded.data() + encoded.size(), out);
  return out;
}

bool XmlRpcUtil::constantTimeEquals(const std::string& a, const std::string& b) {
  // Every byte of the longer string is looked at, whatever differs first; the accumulator is
  // volatile so that the compiler does not stop at the first difference.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  volatile unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

}  // namespace XmlRpc
