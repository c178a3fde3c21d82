// Reads HTTP messages off one connection for the XML-RPC client and server: header scan, body
// framing by Content-length or chunked transfer coding, size limits. Fed bytes as they arrive;
// what follows a message stays for the next one.
#ifndef XMLRPC_XMLRPCHTTPREADER_H
#define XMLRPC_XMLRPCHTTPREADER_H

#include <cstddef>
#include <string>

namespace XmlRpc {

// What one side reports, through the error sink, for each way a message can go wrong (printf
// formats), and how it logs the announced body length.
struct XmlRpcHttpTexts {
  const char* headerTooLong;  // %d: the limit
  const char* eofInHeader;
  const char* noLength;
  const char* invalidLength;   // %d: the value
  const char* lengthTooLarge;  // %lld: the length, %d: the limit
  const char* eofInBody;
  const char* badMessage;  // %s: what is wrong
  const char* lengthLog;   // %d: the length
  int lengthLogLevel;
};

class XmlRpcHttpReader {
public:
  // Largest header accepted (start line and fields); also the bound of a chunk's size line and
  // of the trailer.
  static const int MaxHeaderSize = 64 * 1024;

  enum Result {
    NeedMore,  // the message is not complete yet: read more into input()
    Complete,  // body() holds the message's body
    Ended,     // the peer closed with nothing of a new message sent
    Failed     // the message is broken or cut off; reported through the error sink
  };

  // What is read. A request must say its length (or come in chunks), and its framing fields are
  // held to the rules that keep a proxy in front and this server reading the same message. An
  // answer keeps the older, looser framing rules, and one with neither a length nor chunks runs
  // up to the close of the connection.
  enum Kind { Requests, Answers };

  explicit XmlRpcHttpReader(const XmlRpcHttpTexts& texts, Kind kind = Requests)
      : _texts(texts), _kind(kind) {
    reset();
  }

  // Forgets everything received (a new connection).
  void reset();
  void setMaxBodySize(int bytes) { _maxBody = bytes; }
  // Keeps each message's header (start line and fields) for header().
  void setKeepHeader(bool keep) { _keepHeader = keep; }
  // A request that announces no body (no Content-length, no chunking) is complete without one,
  // unless it is a POST.
  void setBodilessRequests(bool allowed) { _bodiless = allowed; }

  // Bytes received and not used yet: reads append here, up to readLimit() bytes in all, so that
  // no read brings in much more than the current message can still take.
  std::string& input() { return _in; }
  std::size_t readLimit() const;

  // Goes on with the current message as far as input() allows. peerClosed: no byte will follow.
  Result parse(bool peerClosed);

  // Whether a byte of the current message has arrived, and whether its header is still open.
  bool started() const { return _phase != Header || _in.size() > _pos; }
  bool inHeader() const { return _phase == Header; }
  // Whether bytes beyond the complete message have arrived.
  bool hasMore() const { return _in.size() > _pos; }
  // The bytes of the current message that have arrived past its header (chunk framing
  // included), whether they came with the header or after it.
  std::size_t bodyArrived() const {
    return _phase == Header ? 0 : std::size_t(_dropped + _in.size() - _bodyStart);
  }

  // Of the complete message.
  std::string& body() { return _body; }
  // The peer keeps the connection: HTTP/1.1 unless "Connection: close", HTTP/1.0 only with
  // "Connection: keep-alive".
  bool keepAlive() const { return _keepAlive; }
  // After Failed: the request was framed both by length and by a transfer coding. It deserves an
  // answer (400) before the connection closes, so that whatever sent it learns why.
  bool framedTwice() const { return _framedTwice; }
  // Of a response: the status code (0 when the start line is not an HTTP status line) and its
  // reason text.
  int status() const { return _status; }
  const std::string& reason() const { return _reason; }
  // The complete message's header, up to its blank line, with setKeepHeader.
  const std::string& header() const { return _header; }

  // Done with the complete message: the reader moves on to the next one.
  void next();
  // Drops the bytes already used and gives back the capacity of buffers larger than small bytes.
  void releaseMemory(std::size_t small);
  // The bytes its buffers take.
  std::size_t bufferBytes() const { return _in.capacity() + _body.capacity(); }
  // How much bufferBytes() may grow with the next read.
  std::size_t readGrowth() const;

  // The decimal number at pos as atoi reads it (blanks, a sign, digits up to the first other
  // character), saturated to the range of a long long instead of overflowing.
  static long long parseNumber(const std::string& s, std::size_t pos);

private:
  enum Phase { Header, Body, ToClose, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

  Result header(bool peerClosed);
  Result fields(std::size_t end);
  Result body(bool peerClosed);
  Result toClose(bool peerClosed);
  Result chunkSize(bool peerClosed);
  Result chunkData(bool peerClosed);
  // Moves what has arrived of the current stretch of body (at most _remaining bytes) into it.
  std::size_t takeBody();
  Result chunkEnd(bool peerClosed);
  Result trailer(bool peerClosed);
  // The end of the line starting at _pos (its '\n'), or npos while it is incomplete.
  std::size_t lineEnd();
  Result bad(const char* what);
  Result cutOff(bool inHeader);
  // Drops the bytes already used, so that input() holds only what is still to be read.
  void compact();

  const XmlRpcHttpTexts& _texts;
  const Kind _kind;
  int _maxBody = 64 * 1024 * 1024;
  bool _framedTwice = false;
  bool _keepHeader = false;
  bool _bodiless = false;
  std::string _header;

  std::string _in;
  std::size_t _pos;   // first byte of _in not used yet
  std::size_t _scan;  // where the search for the end of the header or line goes on
  // Bytes dropped from the front of _in since reset(), and where the current message's body
  // begins, counted from the same start.
  unsigned long long _dropped;
  unsigned long long _bodyStart;
  Phase _phase;
  long long _remaining;  // body or chunk bytes still to come
  std::string _body;
  bool _keepAlive;
  int _status;
  std::string _reason;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCHTTPREADER_H
