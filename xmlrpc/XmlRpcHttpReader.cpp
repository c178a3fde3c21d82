// Incremental reading of HTTP messages: finds the header's end, takes the framing fields from
// real header lines only, and cuts the body by Content-length or by decoding chunks.
#include "XmlRpcHttpReader.h"

#include "XmlRpcUtil.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace XmlRpc {

namespace {
// Room for the end of a chunk and the next size line beyond the bytes a chunk still needs.
const std::size_t kChunkSlack = 4096;
// Most body bytes taken in by one read: a large body then never sits in input() and in the
// body at once, and one peer's upload does not hold up the others for long.
const long long kBodyStep = 256 * 1024;

inline std::size_t bodyStep(long long remaining) {
  return std::size_t(remaining < kBodyStep ? remaining : kBodyStep);
}

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isLinearSpace(char c) { return c == ' ' || c == '\t'; }

bool equalsNoCase(const char* first, const char* last, const char* text) {
  std::size_t n = std::strlen(text);
  if (std::size_t(last - first) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lowerAscii(first[i]) != text[i]) return false;
  return true;
}

void trim(const char*& first, const char*& last) {
  while (first < last && isLinearSpace(*first)) ++first;
  while (last > first && isLinearSpace(last[-1])) --last;
}

// Whether the comma-separated list [first, last) holds token (letter case ignored).
bool listHas(const char* first, const char* last, const char* token) {
  for (;;) {
    const char* comma =
        static_cast<const char*>(std::memchr(first, ',', std::size_t(last - first)));
    const char* a = first;
    const char* b = comma ? comma : last;
    trim(a, b);
    if (equalsNoCase(a, b, token)) return true;
    if (!comma) return false;
    first = comma + 1;
  }
}

// Whether [first, last) holds one or more decimal digits and nothing else.
bool allDigits(const char* first, const char* last) {
  if (first == last) return false;
  for (; first < last; ++first)
    if (*first < '0' || *first > '9') return false;
  return true;
}

// Whether a Content-length value is digits only, or a list of one such value repeated (as a
// proxy may join two equal fields). Blanks around the value and its items do not count.
bool isLengthText(const char* first, const char* last) {
  std::string_view value;
  for (const char* p = first;;) {
    const char* q = p;
    while (q < last && *q != ',') ++q;
    const char* a = p;
    const char* b = q;
    trim(a, b);
    const std::string_view item(a, std::size_t(b - a));
    if (!allDigits(a, b) || (p != first && item != value)) return false;
    value = item;
    if (q == last) return true;
    p = q + 1;
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void XmlRpcHttpReader::reset() {
  _in.clear();
  _pos = 0;
  _scan = 0;
  _dropped = 0;
  _bodyStart = 0;
  _phase = Header;
  _remaining = 0;
  _body.clear();
  _keepAlive = true;
  _status = 0;
  _reason.clear();
  _framedTwice = false;
}

void XmlRpcHttpReader::next() {
  _phase = Header;
  _scan = _pos;
  _remaining = 0;
  _body.clear();
  _keepAlive = true;
  _status = 0;
  _reason.clear();
}

void XmlRpcHttpReader::releaseMemory(std::size_t small) {
  compact();
  if (_in.capacity() > small) std::string(_in).swap(_in);
  if (_body.capacity() > small) std::string(_body).swap(_body);
}

std::size_t XmlRpcHttpReader::readGrowth() const {
  const std::size_t limit = readLimit();
  const std::size_t step = limit > _in.size() ? limit - _in.size() : 0;
  // A string that runs out of room doubles.
  std::size_t grow = 0;
  if (_in.size() + step > _in.capacity()) grow += step > _in.capacity() ? step : _in.capacity();
  if (_phase != Header && _body.size() + step > _body.capacity())
    grow += step > _body.capacity() ? step : _body.capacity();
  return grow;
}

std::size_t XmlRpcHttpReader::readLimit() const {
  switch (_phase) {
    case Header:
      return _pos + std::size_t(MaxHeaderSize) + 1;
    case Body:
      return _pos + bodyStep(_remaining);
    case ToClose:
      return _pos + std::size_t(kBodyStep);
    case ChunkData:
      return _pos + bodyStep(_remaining) + kChunkSlack;
    case ChunkSize:
    case ChunkEnd:
    case Trailer:
      return _in.size() + kChunkSlack;
    case Done:
      break;
  }
  return _in.size();
}

XmlRpcHttpReader::Result XmlRpcHttpReader::parse(bool peerClosed) {
  Result r = NeedMore;
  for (;;) {
    Phase phase = _phase;
    std::size_t pos = _pos;
    switch (_phase) {
      case Header:
        r = header(peerClosed);
        break;
      case Body:
        r = body(peerClosed);
        break;
      case ToClose:
        r = toClose(peerClosed);
        break;
      case ChunkSize:
        r = chunkSize(peerClosed);
        break;
      case ChunkData:
        r = chunkData(peerClosed);
        break;
      case ChunkEnd:
        r = chunkEnd(peerClosed);
        break;
      case Trailer:
        r = trailer(peerClosed);
        break;
      case Done:
        return Complete;
    }
    if (r != NeedMore) return r;
    if (_phase == phase && _pos == pos) break;  // nothing more to go on with
  }
  compact();
  return NeedMore;
}

void XmlRpcHttpReader::compact() {
  if (_pos == 0) return;
  _in.erase(0, _pos);
  _dropped += _pos;
  _scan = _scan > _pos ? _scan - _pos : 0;
  _pos = 0;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::bad(const char* what) {
  XmlRpcUtil::error(_texts.badMessage, what);
  return Failed;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::cutOff(bool inHeader) {
  if (inHeader && !started()) return Ended;
  XmlRpcUtil::error("%s", inHeader ? _texts.eofInHeader : _texts.eofInBody);
  return Failed;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::header(bool peerClosed) {
  // Blank lines between messages (a CRLF after a body, as some clients send) are no message.
  if (_scan <= _pos)
    while (_pos < _in.size() && (_in[_pos] == '\r' || _in[_pos] == '\n')) ++_pos;
  if (_scan < _pos) _scan = _pos;

  const char* data = _in.data();
  const std::size_t size = _in.size();
  std::size_t end = std::string::npos;
  while (_scan < size) {
    const void* nl = std::memchr(data + _scan, '\n', size - _scan);
    if (nl == nullptr) {
      _scan = size;
      break;
    }
    std::size_t k = std::size_t(static_cast<const char*>(nl) - data);
    if (k + 1 < size && data[k + 1] == '\n') {
      end = k + 2;
      break;
    }
    if (k + 2 < size && data[k + 1] == '\r' && data[k + 2] == '\n') {
      end = k + 3;
      break;
    }
    if (k + 1 >= size || (data[k + 1] == '\r' && k + 2 >= size)) {
      _scan = k;  // the blank line may still be on its way
      break;
    }
    _scan = k + 1;
  }

  if (end == std::string::npos ? size - _pos > std::size_t(MaxHeaderSize)
                               : end - _pos > std::size_t(MaxHeaderSize)) {
    XmlRpcUtil::error(_texts.headerTooLong, MaxHeaderSize);
    return Failed;
  }
  if (end == std::string::npos) return peerClosed ? cutOff(true) : NeedMore;
  return fields(end);
}

XmlRpcHttpReader::Result XmlRpcHttpReader::fields(std::size_t end) {
  const char* data = _in.data();
  const char* const last = data + end;
  const char* line = data + _pos;
  bool first = true;
  bool http10 = false;
  bool close = false;
  bool keep = false;
  bool chunked = false;
  bool encoded = false;
  long long length = -1;
  bool hasLength = false;
  // Framing fields written in any spacing, found whether or not they count as fields here.
  bool anyLength = false;
  bool anyEncoding = false;
  const bool request = _kind == Requests;
  const char* const message = data + _pos;
  if (_keepHeader) _header.assign(message, end - _pos);
  while (line < last) {
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', std::size_t(last - line)));
    const char* eol = nl ? nl : last;
    const char* lineEnd = (eol > line && eol[-1] == '\r') ? eol - 1 : eol;
    if (first) {
      first = false;
      std::string start(line, lineEnd);
      // The version ends a request line and starts a status line; a path may hold the text too.
      http10 = start.compare(0, 9, "HTTP/1.0 ") == 0 ||
               (start.size() >= 9 && start.compare(start.size() - 9, 9, " HTTP/1.0") == 0);
      // A response's status line: "HTTP/1.1 200 OK".
      if (start.compare(0, 5, "HTTP/") == 0) {
        std::size_t sp = start.find(' ');
        if (sp != std::string::npos && sp + 4 <= start.size() && start[sp + 1] >= '1' &&
            start[sp + 1] <= '9' && start[sp + 2] >= '0' && start[sp + 2] <= '9' &&
            start[sp + 3] >= '0' && start[sp + 3] <= '9' &&
            (sp + 4 == start.size() || start[sp + 4] == ' ')) {
          _status =
              (start[sp + 1] - '0') * 100 + (start[sp + 2] - '0') * 10 + (start[sp + 3] - '0');
          if (sp + 5 <= start.size()) _reason = start.substr(sp + 5);
        }
      }
    } else if (request && line < lineEnd && isLinearSpace(*line)) {
      // A line folded onto the one before: readers disagree on where such a field ends.
      return bad("a header line folded onto the one before");
    } else {
      const char* colon =
          lineEnd > line
              ? static_cast<const char*>(std::memchr(line, ':', std::size_t(lineEnd - line)))
              : nullptr;
      if (colon != nullptr) {
        const char* name = line;
        const char* nameEnd = colon;
        trim(name, nameEnd);
        const bool isLength = equalsNoCase(name, nameEnd, "content-length");
        const bool isEncoding = equalsNoCase(name, nameEnd, "transfer-encoding");
        if (request && nameEnd != colon && (isLength || isEncoding))
          return bad("a blank before the colon of a framing field");
        anyLength = anyLength || isLength;
        anyEncoding = anyEncoding || isEncoding;
      }
      // A field counts only with a blank after its colon, as it always has here.
      if (colon != nullptr && colon + 1 < lineEnd && isLinearSpace(colon[1])) {
        const char* value = colon + 1;
        const char* valueEnd = lineEnd;
        trim(value, valueEnd);
        if (equalsNoCase(line, colon, "content-length")) {
          // "+133", "133abc" or "133 99" would each be read as 133 here and otherwise elsewhere.
          if (request && !isLengthText(value, valueEnd))
            return bad("a Content-length that is not a number");
          long long n = parseNumber(std::string(value, valueEnd), 0);
          if (hasLength && n != length) return bad("two different Content-length values");
          hasLength = true;
          length = n;
        } else if (equalsNoCase(line, colon, "connection")) {
          close = close || listHas(value, valueEnd, "close");
          keep = keep || listHas(value, valueEnd, "keep-alive");
        } else if (equalsNoCase(line, colon, "transfer-encoding")) {
          // Chunked alone, once: a compressed body would reach the XML parser undecoded.
          chunked = !encoded && equalsNoCase(value, valueEnd, "chunked");
          encoded = true;
        }
      }
    }
    line = eol + 1;
  }
  _keepAlive = http10 ? (keep && !close) : !close;

  // Both framings in one request, however written, is how one message gets read as two by
  // different readers: it is answered with 400 and the connection closes.
  if (request && anyLength && anyEncoding) {
    _framedTwice = true;
    return bad("both Content-length and Transfer-Encoding");
  }
  if (encoded && !chunked) return bad("a Transfer-Encoding other than chunked");
  // Both framings at once is how one message gets read as two by different readers.
  if (chunked && hasLength) return bad("both Content-length and chunked Transfer-Encoding");
  _pos = end;
  _scan = end;
  _bodyStart = _dropped + end;
  if (chunked) {
    _phase = ChunkSize;
    return NeedMore;
  }
  // A framing field in a form not read here leaves the length unclear, not absent.
  if (!hasLength && !anyLength && !anyEncoding && _bodiless &&
      std::strncmp(message, "POST ", 5) != 0) {
    _phase = Done;
    return Complete;
  }
  if (!hasLength && _kind == Answers && !anyLength && !anyEncoding) {
    // Neither framing: the answer ends where the connection does. (A framing field written in a
    // way not read here, with no blank after its colon, leaves the framing unclear, not absent.)
    _keepAlive = false;
    _phase = ToClose;
    return NeedMore;
  }
  if (!hasLength) {
    XmlRpcUtil::error("%s", _texts.noLength);
    return Failed;
  }
  if (length <= 0) {
    XmlRpcUtil::error(_texts.invalidLength, length < INT_MIN ? INT_MIN : int(length));
    return Failed;
  }
  if (length > _maxBody) {
    XmlRpcUtil::error(_texts.lengthTooLarge, length, _maxBody);
    return Failed;
  }
  XmlRpcUtil::log(_texts.lengthLogLevel, _texts.lengthLog, int(length));
  _remaining = length;
  _phase = Body;
  return NeedMore;
}

std::size_t XmlRpcHttpReader::takeBody() {
  std::size_t take = _in.size() - _pos;
  if (take > std::size_t(_remaining)) take = std::size_t(_remaining);
  _body.append(_in, _pos, take);
  _pos += take;
  _remaining -= (long long)take;
  return take;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::body(bool peerClosed) {
  const std::size_t take = takeBody();
  if (_remaining == 0) {
    _phase = Done;
    return Complete;
  }
  return (take == 0 && peerClosed) ? cutOff(false) : NeedMore;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::toClose(bool peerClosed) {
  _body.append(_in, _pos, std::string::npos);
  _pos = _in.size();
  if (_body.size() > std::size_t(_maxBody)) {
    const std::string what =
        "a body running to the close beyond the limit of " + std::to_string(_maxBody) + " bytes";
    return bad(what.c_str());
  }
  if (!peerClosed) return NeedMore;
  _phase = Done;
  return Complete;
}

std::size_t XmlRpcHttpReader::lineEnd() {
  if (_scan < _pos) _scan = _pos;
  const void* nl = std::memchr(_in.data() + _scan, '\n', _in.size() - _scan);
  if (nl == nullptr) {
    _scan = _in.size();
    return std::string::npos;
  }
  return std::size_t(static_cast<const char*>(nl) - _in.data());
}

XmlRpcHttpReader::Result XmlRpcHttpReader::chunkSize(bool peerClosed) {
  std::size_t e = lineEnd();
  if (e == std::string::npos) {
    if (_in.size() - _pos > std::size_t(MaxHeaderSize)) return bad("a chunk size line too long");
    return peerClosed ? cutOff(false) : NeedMore;
  }
  const char* p = _in.data() + _pos;
  const char* last = _in.data() + e;
  if (last > p && last[-1] == '\r') --last;
  long long size = 0;
  const char* digits = p;
  const long long room = (long long)_maxBody - (long long)_body.size();
  for (int d; p < last && (d = hexDigit(*p)) >= 0; ++p) {
    size = size * 16 + d;
    if (size > room) {
      // The size is not read to its end: it already passes the limit.
      const std::string what =
          "a chunk size beyond the limit of " + std::to_string(_maxBody) + " bytes for the body";
      return bad(what.c_str());
    }
  }
  // Extensions after ';' are of no use here and are skipped.
  while (p < last && isLinearSpace(*p)) ++p;
  if (p == digits || (p < last && *p != ';')) return bad("a malformed chunk size");
  _pos = e + 1;
  if (size == 0) {
    _remaining = 0;  // counts the trailer's bytes from here on
    _phase = Trailer;
  } else {
    _remaining = size;
    _phase = ChunkData;
  }
  return NeedMore;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::chunkData(bool peerClosed) {
  const std::size_t take = takeBody();
  if (_remaining == 0)
    _phase = ChunkEnd;
  else if (take == 0 && peerClosed)
    return cutOff(false);
  return NeedMore;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::chunkEnd(bool peerClosed) {
  std::size_t avail = _in.size() - _pos;
  if (avail >= 1 && _in[_pos] == '\n') {
    _pos += 1;
  } else if (avail >= 1 && _in[_pos] != '\r') {
    return bad("a chunk longer than its size");
  } else if (avail >= 2) {
    if (_in[_pos + 1] != '\n') return bad("a chunk longer than its size");
    _pos += 2;
  } else {
    return peerClosed ? cutOff(false) : NeedMore;
  }
  _phase = ChunkSize;
  return NeedMore;
}

XmlRpcHttpReader::Result XmlRpcHttpReader::trailer(bool peerClosed) {
  std::size_t e = lineEnd();
  if (e == std::string::npos) {
    if ((long long)(_in.size() - _pos) + _remaining > MaxHeaderSize)
      return bad("a trailer too long");
    return peerClosed ? cutOff(false) : NeedMore;
  }
  std::size_t len = e - _pos;
  bool blank = len == 0 || (len == 1 && _in[_pos] == '\r');
  _remaining += (long long)len + 1;
  if (_remaining > MaxHeaderSize) return bad("a trailer too long");
  _pos = e + 1;
  if (blank) {
    _phase = Done;
    return Complete;
  }
  return NeedMore;
}

long long XmlRpcHttpReader::parseNumber(const std::string& s, std::size_t pos) {
  std::size_t i = pos;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int digit = s[i] - '0';
    if (value > (LLONG_MAX - digit) / 10) {
      value = LLONG_MAX;
      // Skip the remaining digits: the number is already out of any useful range.
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace XmlRpc
