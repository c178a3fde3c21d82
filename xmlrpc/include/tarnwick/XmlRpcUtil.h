// Shared ground of the Tarnwick XML-RPC library: the log and error sinks with the verbosity
// level, the version string, the cursor-based tag scanner and the coding of the XML entities.
#ifndef XMLRPC_XMLRPCUTIL_H
#define XMLRPC_XMLRPCUTIL_H

#include <string>

// XMLRPC_VERSION, generated from the library's version.
#include <tarnwick/Version.h>

#if defined(__GNUC__) || defined(__clang__)
#define XMLRPC_PRINTF_LIKE(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define XMLRPC_PRINTF_LIKE(fmtIndex, firstArg)
#endif

namespace XmlRpc {

// Receives the library's trace messages. The installed sink is not owned by the library.
class XmlRpcLogHandler {
public:
  // Virtual so that a sink of the caller's own can be deleted through this type.
  virtual ~XmlRpcLogHandler() = default;

  static XmlRpcLogHandler* getLogHandler() { return _logHandler; }
  // A null handler puts the built-in sink (standard output) back.
  static void setLogHandler(XmlRpcLogHandler* lh);

  static int getVerbosity() { return _verbosity; }
  static void setVerbosity(int v) { _verbosity = v; }

  virtual void log(int level, const char* msg) = 0;

protected:
  static XmlRpcLogHandler* _logHandler;
  static int _verbosity;
};

// Receives the library's error messages. The installed sink is not owned by the library.
class XmlRpcErrorHandler {
public:
  virtual ~XmlRpcErrorHandler() = default;

  static XmlRpcErrorHandler* getErrorHandler() { return _errorHandler; }
  // A null handler puts the built-in sink (standard error) back.
  static void setErrorHandler(XmlRpcErrorHandler* eh);

  virtual void error(const char* msg) = 0;

protected:
  static XmlRpcErrorHandler* _errorHandler;
};

// Process-wide trace level: 0 logs nothing, 5 logs every request and response in full.
int getVerbosity();
void setVerbosity(int level);

// Messages, scanning and entity coding; no state, never instantiated.
class XmlRpcUtil {
public:
  XmlRpcUtil() = delete;

  // Formats and hands the text to the log sink when level <= verbosity (cut to 1023 chars).
  static void log(int level, const char* fmt, ...) XMLRPC_PRINTF_LIKE(2, 3);
  // Formats and hands the text to the error sink (cut to 1023 chars).
  static void error(const char* fmt, ...) XMLRPC_PRINTF_LIKE(1, 2);

  // Whether tag follows the cursor after optional whitespace; moves past it on success only.
  static bool nextTagIs(const char* tag, const std::string& xml, int* offset);
  // Whether tag occurs at or after the cursor; moves past it on success only.
  static bool findTag(const char* tag, const std::string& xml, int* offset);
  // Raw text between tag ("<name>") and its closing tag; empty, cursor unmoved, when absent.
  static std::string parseTag(const char* tag, const std::string& xml, int* offset);
  // Next tag after optional whitespace, attributes dropped; empty when no '<' comes next.
  static std::string getNextTag(const std::string& xml, int* offset);

  // Replaces < > & ' " by their entities.
  static std::string xmlEncode(const std::string& raw);
  // Replaces the five predefined entities by their characters; nothing else is decoded.
  static std::string xmlDecode(const std::string& encoded);

  // Appending forms of the entity coding, for callers that build a larger text in one buffer.
  static void xmlEncodeTo(const char* first, const char* last, std::string& out);
  static void xmlDecodeTo(const char* first, const char* last, std::string& out);

  // Equality of two strings in time that depends only on their lengths (for secrets).
  static bool constantTimeEquals(const std::string& a, const std::string& b);
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCUTIL_H
