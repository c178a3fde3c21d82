// The JSON reader and writer of xmlrpc-call. The reader is a recursive descent bounded by the
// library's own nesting limit, so that no argument can exhaust the stack.
#include "CallJson.h"

#include <tarnwick/base64.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "CallDate.h"
#include "CallNumber.h"

using XmlRpc::XmlRpcValue;

namespace xmlrpc_call {

namespace {

// Walks _text with the cursor _at: each read method starts on the first character of its construct
// and leaves _at just past it. On failure the value being built is left partial, and the first
// message stored in _error is the one reported.
class JsonReader {
public:
  explicit JsonReader(const std::string& text) : _text(text), _at(0) {}

  // Blanks may surround the one value, but nothing else may follow it: "1 2" is refused at
  // character 3.
  bool readDocument(XmlRpcValue& value, std::string& error) {
    skipBlanks();
    if (!readValue(value, 0)) {
      error = _error;
      return false;
    }
    skipBlanks();
    if (_at != _text.size()) {
      error = where("unexpected text after the JSON value");
      return false;
    }
    return true;
  }

private:
  // Only the first failure is kept. When readHex4 has already failed inside a surrogate pair, the
  // later "lone surrogate" message is dropped and the hex message is reported.
  bool fail(const std::string& what) {
    if (_error.empty()) _error = where(what);
    return false;
  }

  // Positions count from 1. In "[1,]" the ']' sits at index 3, so the message reads "character 4:
  // expected a value".
  std::string where(const std::string& what) const {
    return "bad JSON at character " + std::to_string(_at + 1) + ": " + what;
  }

  void skipBlanks() {
    while (_at < _text.size() &&
           (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r'))
      ++_at;
  }

  // Advances only on a full match; compare also fails when fewer characters remain than the word
  // has.
  bool literal(const char* word) {
    std::string w(word);
    if (_text.compare(_at, w.size(), w) != 0) return false;
    _at += w.size();
    return true;
  }

  // depth counts the arrays and objects already open. A new one is refused once depth reaches
  // XmlRpcValue::MaxNesting, so at most that many can nest.
  bool readValue(XmlRpcValue& value, int depth) {
    if (_at >= _text.size()) return fail("the text ends where a value should be");
    char c = _text[_at];
    if (c == '[' || c == '{') {
      if (depth >= XmlRpcValue::MaxNesting) return fail("nested too deeply");
      return c == '[' ? readArray(value, depth + 1) : readObject(value, depth + 1);
    }
    if (c == '"') {
      std::string s;
      if (!readString(s)) return false;
      value = XmlRpcValue(s);
      return true;
    }
    if (literal("true")) {
      value = true;
      return true;
    }
    if (literal("false")) {
      value = false;
      return true;
    }
    if (literal("null")) {
      // Steps back over "null" so the message points at its first character.
      _at -= 4;
      return fail("null has no XML-RPC form");
    }
    // Takes the longest run of number characters and lets readNumber, shared with plain arguments,
    // judge it: "-" and "1.2.3" are refused, "7" becomes an int and "7.0" a double.
    std::size_t start = _at;
    while (_at < _text.size() &&
           std::string("+-.eE0123456789").find(_text[_at]) != std::string::npos)
      ++_at;
    if (start == _at || !readNumber(_text.substr(start, _at - start), value)) {
      // Back to the start of the run, so the message names where the value began.
      _at = start;
      return fail("expected a value");
    }
    return true;
  }

  bool readArray(XmlRpcValue& value, int depth) {
    ++_at;  // '['
    value = XmlRpcValue();
    // Makes the reset value an empty array, so "[]" reads as an array rather than as an invalid
    // value that appendJson would print as null.
    value.setSize(0);
    skipBlanks();
    if (_at < _text.size() && _text[_at] == ']') {
      ++_at;
      return true;
    }
    for (int i = 0;; ++i) {
      skipBlanks();
      XmlRpcValue element;
      if (!readValue(element, depth)) return false;
      value[i] = std::move(element);
      skipBlanks();
      if (_at < _text.size() && _text[_at] == ',') {
        ++_at;
      } else if (_at < _text.size() && _text[_at] == ']') {
        ++_at;
        return true;
      } else {
        return fail("expected ',' or ']' in an array");
      }
    }
  }

  bool readObject(XmlRpcValue& value, int depth) {
    ++_at;  // '{'
    value = XmlRpcValue();
    static_cast<void>(static_cast<const XmlRpcValue::ValueStruct&>(value));  // an empty struct
    skipBlanks();
    if (_at < _text.size() && _text[_at] == '}') {
      ++_at;
      return true;
    }
    for (;;) {
      skipBlanks();
      if (_at >= _text.size() || _text[_at] != '"') return fail("expected a member name in quotes");
      std::size_t nameAt = _at;
      std::string name;
      if (!readString(name)) return false;
      if (value.hasMember(name)) {
        // A repeated name is refused rather than overwritten, and the cursor returns to its
        // opening quote for the message.
        _at = nameAt;
        return fail("the member \"" + name + "\" is named twice");
      }
      skipBlanks();
      if (_at >= _text.size() || _text[_at] != ':') return fail("expected ':' after a member name");
      ++_at;
      skipBlanks();
      XmlRpcValue member;
      if (!readValue(member, depth)) return false;
      value[name] = std::move(member);
      skipBlanks();
      if (_at < _text.size() && _text[_at] == ',') {
        ++_at;
      } else if (_at < _text.size() && _text[_at] == '}') {
        ++_at;
        return true;
      } else {
        return fail("expected ',' or '}' in an object");
      }
    }
  }

  // Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xe9.
  bool readHex4(unsigned& code) {
    if (_at + 4 > _text.size()) return fail("a \\u escape needs four hex digits");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = _text[_at++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= unsigned(c - 'A' + 10);
      else
        return fail("a \\u escape needs four hex digits");
    }
    return true;
  }

  // Encodes one code point in one to four UTF-8 bytes: 0xe9 gives 0xc3 0xa9. A surrogate pair
  // yields at most 0x10ffff, which fits the four-byte form.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xc0 | (code >> 6));
      out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += char(0xe0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3f));
      out += char(0x80 | (code & 0x3f));
    } else {
      out += char(0xf0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3f));
      out += char(0x80 | ((code >> 6) & 0x3f));
      out += char(0x80 | (code & 0x3f));
    }
  }

  // Called with _at on the opening quote. Raw bytes, UTF-8 included, are copied unchanged and only
  // escapes are translated; any byte below 0x20 must arrive escaped.
  bool readString(std::string& out) {
    ++_at;  // '"'
    for (;;) {
      if (_at >= _text.size()) return fail("a string is not closed");
      char c = _text[_at++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) {
        // Back onto the control character so the message points at it.
        --_at;
        return fail("a control character inside a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (_at >= _text.size()) return fail("a string is not closed");
      char e = _text[_at++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (!readHex4(code)) return false;
          if (code >= 0xd800 && code < 0xdc00) {
            unsigned low = 0;
            if (!literal("\\u") || !readHex4(low) || low < 0xdc00 || low >= 0xe000)
              return fail("a lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          } else if (code >= 0xdc00 && code < 0xe000) {
            return fail("a lone surrogate in a \\u escape");
          }
          appendUtf8(out, code);
          break;
        }
        default:
          // Back onto the escape letter so the message points at it.
          --_at;
          return fail(std::string("unknown escape \\") + e);
      }
    }
  }

  const std::string& _text;
  std::size_t _at;
  std::string _error;
};

void appendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Recurses through arrays and structs, writing members in the order ValueStruct iterates them. An
// invalid value has no XML-RPC form and prints as null.
void appendJson(std::string& out, const XmlRpcValue& v) {
  XmlRpcValue& value = const_cast<XmlRpcValue&>(v);  // typed access is not const; nothing changes
  switch (value.getType()) {
    case XmlRpcValue::TypeInvalid:
      out += "null";
      break;
    case XmlRpcValue::TypeBoolean:
      out += bool(value) ? "true" : "false";
      break;
    case XmlRpcValue::TypeInt:
      out += std::to_string(int(value));
      break;
    case XmlRpcValue::TypeDouble:
      out += doubleText(double(value));
      break;
    case XmlRpcValue::TypeString:
      appendQuoted(out, std::string(value));
      break;
    case XmlRpcValue::TypeDateTime:
      appendQuoted(out, isoDate(static_cast<struct tm&>(value)));
      break;
    case XmlRpcValue::TypeBase64:
      appendQuoted(out, base64Text(static_cast<XmlRpcValue::BinaryData&>(value)));
      break;
    case XmlRpcValue::TypeArray: {
      out += '[';
      for (int i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        appendJson(out, value[i]);
      }
      out += ']';
      break;
    }
    case XmlRpcValue::TypeStruct: {
      out += '{';
      const char* separator = "";
      for (const auto& member : static_cast<const XmlRpcValue::ValueStruct&>(value)) {
        out += separator;
        appendQuoted(out, member.first);
        out += ": ";
        appendJson(out, member.second);
        separator = ", ";
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

// Reads into a local value so that value is left as it was when the text is refused.
bool readJson(const std::string& text, XmlRpcValue& value, std::string& error) {
  XmlRpcValue read;
  if (!JsonReader(text).readDocument(read, error)) return false;
  value = std::move(read);
  return true;
}

std::string writeJson(const XmlRpcValue& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

// Without a precision, to_chars writes the shortest text that reads back to d. So 2.0 gives "2",
// which becomes "2.0", while 1e+20 already has an 'e' and is kept. JSON has no infinity or NaN,
// hence null.
std::string doubleText(double d) {
  if (!std::isfinite(d)) return "null";
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, d);
  std::string s(text, result.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The encoder breaks its output into CRLF lines; dropping every CR and LF afterwards joins them
// into one line.
std::string base64Text(const XmlRpcValue::BinaryData& bytes) {
  std::string text;
  int state = 0;
  base64<char>().put(bytes.begin(), bytes.end(), std::back_inserter(text), state,
                     base64<char>::crlf());
  std::string oneLine;
  for (char c : text)
    if (c != '\n' && c != '\r') oneLine += c;
  return oneLine;
}

}  // namespace xmlrpc_call
