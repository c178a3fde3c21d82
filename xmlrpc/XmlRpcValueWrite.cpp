// XmlRpcValue's XML writer: one buffer for the whole document, and the format of doubles in it.
#include "XmlRpcValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "XmlRpcDateTimeText.h"
#include "XmlRpcDoubleText.h"
#include "XmlRpcText.h"
#include "base64.h"

namespace XmlRpc {

std::string XmlRpcValue::_doubleFormat("%f");

void XmlRpcValue::setDoubleFormat(const char* f) {
  if (!f || !doubletext::isDoubleFormat(f)) {
    throw XmlRpcException("format error: expected one floating-point conversion", -1);
  }
  _doubleFormat = f;
}

// The text being written: a buffer grown by doubling, with inline appends, so that the many
// short tags of a large document cost a copy each and no library call.
struct XmlRpcValue::XmlWriter {
  XmlWriter(std::string& text, std::size_t sizeHint) : out(text) {
    out.resize(sizeHint < 64 ? 64 : sizeHint);
    data = &out[0];
    capacity = out.size();
  }
  // Cuts the buffer to what was written.
  void finish() { out.resize(used); }

  char* room(std::size_t n) {
    if (capacity - used < n) grow(n);
    return data + used;
  }
  void append(const char* text, std::size_t n) {
    std::memcpy(room(n), text, n);
    used += n;
  }
  void append(const char* first, const char* last) {
    append(first, static_cast<std::size_t>(last - first));
  }
  template <std::size_t N>
  void tag(const char (&text)[N]) {
    append(text, N - 1);
  }
  XmlWriter& operator+=(char c) {
    *room(1) = c;
    ++used;
    return *this;
  }

  std::string& out;
  char* data = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;

private:
  void grow(std::size_t n) {
    out.resize(std::max(capacity * 2, used + n));
    data = &out[0];
    capacity = out.size();
  }
};

std::string XmlRpcValue::toXml() const {
  std::string text;
  if (_type == TypeInvalid) return text;
  XmlWriter out(text, xmlSizeHint());
  appendXml(out);
  out.finish();
  return text;
}

std::size_t XmlRpcValue::xmlSizeHint() const {
  switch (_type) {
    case TypeInvalid:
      return 0;
    case TypeBoolean:
    case TypeInt:
      return 40;
    case TypeDouble:
      return 56;
    case TypeString:
      return 16 + stringOf(*this).size();
    case TypeDateTime:
      return 72;
    case TypeBase64:
      return 40 + _value.asBinary->size() / 3 * 4 + _value.asBinary->size() / 54 + 4;
    case TypeArray: {
      std::size_t n = 48;
      for (const XmlRpcValue& element : *_value.asArray) n += element.xmlSizeHint();
      return n;
    }
    case TypeStruct: {
      std::size_t n = 32;
      for (const auto& member : *_value.asStruct)
        n += 32 + member.first.size() + member.second.xmlSizeHint();
      return n;
    }
  }
  return 0;
}

void XmlRpcValue::appendXml(XmlWriter& out) const {
  switch (_type) {
    case TypeInvalid:
      break;
    case TypeBoolean:
      boolToXml(out);
      break;
    case TypeInt:
      intToXml(out);
      break;
    case TypeDouble:
      doubleToXml(out);
      break;
    case TypeString:
      stringToXml(out);
      break;
    case TypeDateTime:
      timeToXml(out);
      break;
    case TypeBase64:
      binaryToXml(out);
      break;
    case TypeArray:
      arrayToXml(out);
      break;
    case TypeStruct:
      structToXml(out);
      break;
  }
}

void XmlRpcValue::boolToXml(XmlWriter& out) const {
  if (_value.asBool) {
    out.tag("<value><boolean>1</boolean></value>");
  } else {
    out.tag("<value><boolean>0</boolean></value>");
  }
}

void XmlRpcValue::intToXml(XmlWriter& out) const {
  out.tag("<value><i4>");
  char* at = out.room(16);
  out.used += static_cast<std::size_t>(std::to_chars(at, at + 16, _value.asInt).ptr - at);
  out.tag("</i4></value>");
}

void XmlRpcValue::doubleToXml(XmlWriter& out) const {
  // "inf" or "nan" in a <double> is no XML-RPC a peer can read: nothing is written instead.
  if (!std::isfinite(_value.asDouble))
    throw XmlRpcException("type error: an infinite or NaN double has no XML-RPC form", -1);
  out.tag("<value><double>");
  // Never cut: a long %f rendering (1e300 has 301 digits) must still read back as the same value.
  doubletext::append(out, _doubleFormat, _value.asDouble);
  out.tag("</double></value>");
}

void XmlRpcValue::stringToXml(XmlWriter& out) const {
  out.tag("<value>");
  const std::string& s = stringOf(*this);
  xmltext::encode(s.data(), s.data() + s.size(), out);
  out.tag("</value>");
}

void XmlRpcValue::timeToXml(XmlWriter& out) const {
  out.tag("<value><dateTime.iso8601>");
  datetimetext::append(out, *_value.asTime, '0');
  out.tag("</dateTime.iso8601></value>");
}

void XmlRpcValue::binaryToXml(XmlWriter& out) const {
  out.tag("<value><base64>");
  // Encoded in place: 4 characters per started group of 3 bytes, a line feed per 54 bytes.
  const BinaryData& bytes = *_value.asBinary;
  char* at = out.room((bytes.size() + 2) / 3 * 4 + bytes.size() / 54);
  int state = 0;
  char* end = base64<char>().put(bytes.begin(), bytes.end(), at, state, base64<char>::crlf());
  out.used += static_cast<std::size_t>(end - at);
  out.tag("</base64></value>");
}

void XmlRpcValue::arrayToXml(XmlWriter& out) const {
  out.tag("<value><array><data>");
  for (const XmlRpcValue& element : *_value.asArray) element.appendXml(out);
  out.tag("</data></array></value>");
}

void XmlRpcValue::structToXml(XmlWriter& out) const {
  out.tag("<value><struct>");
  for (const auto& member : *_value.asStruct) {
    out.tag("<member><name>");
    xmltext::encode(member.first.data(), member.first.data() + member.first.size(), out);
    out.tag("</name>");
    member.second.appendXml(out);
    out.tag("</member>");
  }
  out.tag("</struct></value>");
}

}  // namespace XmlRpc
