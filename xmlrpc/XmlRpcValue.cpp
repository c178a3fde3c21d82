// XmlRpcValue: construction and typed access, equality, the XML reader and writer, the text form.
#if defined(_MSC_VER) && !defined(_CRT_SECURE_NO_WARNINGS)
#define _CRT_SECURE_NO_WARNINGS  // sscanf reads the fixed date-time layout; its _s twin adds nothing
#endif

#include "XmlRpcValue.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <utility>

#include "XmlRpcDoubleText.h"
#include "XmlRpcScanner.h"
#include "XmlRpcText.h"
#include "XmlRpcUtil.h"
#include "base64.h"

namespace XmlRpc {

std::string XmlRpcValue::_doubleFormat("%f");

namespace {

const char VALUE_TAG[] = "<value>";
const char VALUE_ETAG[] = "</value>";
const char NAME_TAG[] = "<name>";
const char NAME_ETAG[] = "</name>";

std::string nonNullText(const char* text) {
  if (!text) throw XmlRpcException("type error: null string", -1);
  return std::string(text);
}

// Position of the next '<' at or after the cursor, or npos.
std::size_t nextLt(const std::string& xml, const int* offset) {
  if (*offset < 0) return std::string::npos;
  return xml.find('<', static_cast<std::size_t>(*offset));
}

// Base-10 integer as strtol reads it (whitespace, sign, digits), saturated to 32 bits.
bool readInt(const std::string& xml, int* offset, int& result) {
  if (*offset < 0 || static_cast<std::size_t>(*offset) > xml.size()) return false;
  const std::size_t len = xml.size();
  std::size_t pos = static_cast<std::size_t>(*offset);
  while (pos < len && xmltext::isSpace(xml[pos])) ++pos;
  bool negative = false;
  if (pos < len && (xml[pos] == '+' || xml[pos] == '-')) negative = xml[pos++] == '-';
  const char* first = xml.data() + pos;
  unsigned long long magnitude = 0;
  const std::from_chars_result r = std::from_chars(first, xml.data() + len, magnitude);
  if (r.ptr == first) return false;
  if (r.ec == std::errc::result_out_of_range) magnitude = ULLONG_MAX;
  if (negative) {
    result = magnitude >= 2147483648ULL ? INT_MIN : -static_cast<int>(magnitude);
  } else {
    result = magnitude >= 2147483647ULL ? INT_MAX : static_cast<int>(magnitude);
  }
  *offset = static_cast<int>(r.ptr - xml.data());
  return true;
}

// v as printf's "%0<width>d" (pad '0') or "%<width>d" (pad ' ') writes it.
template <class Out>
void appendPadded(Out& out, long long v, int width, char pad) {
  char digits[24];
  const unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int length = static_cast<int>(end - digits) + (v < 0 ? 1 : 0);
  if (pad == ' ') {
    for (int i = length; i < width; ++i) out += ' ';
  }
  if (v < 0) out += '-';
  if (pad == '0') {
    for (int i = length; i < width; ++i) out += '0';
  }
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The date-time as "%04d%02d%02dT%02d:%02d:%02d" of year + 1900, month as stored, day, hour,
// minute, second; the text form pads the year with spaces ("%4d") instead.
template <class Out>
void appendDateTime(Out& out, const struct tm& t, char yearPad) {
  appendPadded(out, static_cast<long long>(t.tm_year) + 1900, 4, yearPad);  // no overflow
  appendPadded(out, t.tm_mon, 2, '0');
  appendPadded(out, t.tm_mday, 2, '0');
  out += 'T';
  appendPadded(out, t.tm_hour, 2, '0');
  out += ':';
  appendPadded(out, t.tm_min, 2, '0');
  out += ':';
  appendPadded(out, t.tm_sec, 2, '0');
}

// The type of a self-closing type element (<string/>), which other libraries write for an empty
// value of that type; TypeInvalid for any other tag.
XmlRpcValue::Type emptyElementType(const XmlRpcScanner::Tag& tag) {
  if (tag.name.size() < 7 || tag.name.back() != '/') return XmlRpcValue::TypeInvalid;
  if (tag.is("<string/>")) return XmlRpcValue::TypeString;
  if (tag.is("<base64/>")) return XmlRpcValue::TypeBase64;
  if (tag.is("<array/>")) return XmlRpcValue::TypeArray;
  if (tag.is("<struct/>")) return XmlRpcValue::TypeStruct;
  return XmlRpcValue::TypeInvalid;
}

}  // namespace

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
  void append(const char* first, const char* last) { append(first, static_cast<std::size_t>(last - first)); }
  template <std::size_t N>
  void tag(const char (&text)[N]) { append(text, N - 1); }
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

// ---- construction, assignment, destruction

XmlRpcValue::XmlRpcValue(const std::string& value) : _type(TypeString) {
  _value.asString = new std::string(value);
}

XmlRpcValue::XmlRpcValue(const char* value) : _type(TypeString) {
  _value.asString = new std::string(nonNullText(value));
}

XmlRpcValue::XmlRpcValue(struct tm* value) : _type(TypeDateTime) {
  if (!value) throw XmlRpcException("type error: null date-time", -1);
  _value.asTime = new struct tm(*value);
}

XmlRpcValue::XmlRpcValue(void* value, int nBytes) : _type(TypeBase64) {
  if (nBytes < 0) throw XmlRpcException("range error: negative size", -1);
  if (!value && nBytes > 0) throw XmlRpcException("type error: null binary data", -1);
  const char* bytes = static_cast<const char*>(value);
  _value.asBinary = new BinaryData(bytes, bytes + nBytes);
}

XmlRpcValue::XmlRpcValue(const std::string& xml, int* offset) : _type(TypeInvalid) {
  _value.asBinary = nullptr;
  fromXml(xml, offset);
}

XmlRpcValue::XmlRpcValue(const XmlRpcValue& rhs) : _type(TypeInvalid) {
  _value.asBinary = nullptr;
  switch (rhs._type) {
    case TypeBoolean: _value.asBool = rhs._value.asBool; break;
    case TypeInt: _value.asInt = rhs._value.asInt; break;
    case TypeDouble: _value.asDouble = rhs._value.asDouble; break;
    case TypeString: _value.asString = new std::string(*rhs._value.asString); break;
    case TypeDateTime: _value.asTime = new struct tm(*rhs._value.asTime); break;
    case TypeBase64: _value.asBinary = new BinaryData(*rhs._value.asBinary); break;
    case TypeArray: _value.asArray = new ValueArray(*rhs._value.asArray); break;
    case TypeStruct: _value.asStruct = new ValueStruct(*rhs._value.asStruct); break;
    case TypeInvalid: break;
  }
  _type = rhs._type;
}

XmlRpcValue::XmlRpcValue(XmlRpcValue&& rhs) noexcept : _type(rhs._type), _value(rhs._value) {
  rhs._type = TypeInvalid;
  rhs._value.asBinary = nullptr;
}

XmlRpcValue& XmlRpcValue::operator=(const XmlRpcValue& rhs) {
  if (this != &rhs) {
    XmlRpcValue copy(rhs);  // a failed copy leaves this value as it was
    *this = std::move(copy);
  }
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(XmlRpcValue&& rhs) noexcept {
  if (this != &rhs) {
    invalidate();
    _type = rhs._type;
    _value = rhs._value;
    rhs._type = TypeInvalid;
    rhs._value.asBinary = nullptr;
  }
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const int& rhs) {
  invalidate();
  _type = TypeInt;
  _value.asInt = rhs;
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const double& rhs) {
  invalidate();
  _type = TypeDouble;
  _value.asDouble = rhs;
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const bool& rhs) {
  invalidate();
  _type = TypeBoolean;
  _value.asBool = rhs;
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const char* rhs) {
  std::unique_ptr<std::string> s(new std::string(nonNullText(rhs)));
  invalidate();
  _type = TypeString;
  _value.asString = s.release();
  return *this;
}

void XmlRpcValue::invalidate() {
  switch (_type) {
    case TypeString: delete _value.asString; break;
    case TypeDateTime: delete _value.asTime; break;
    case TypeBase64: delete _value.asBinary; break;
    case TypeArray: delete _value.asArray; break;
    case TypeStruct: delete _value.asStruct; break;
    default: break;
  }
  _type = TypeInvalid;
  _value.asBinary = nullptr;
}

// ---- type assertions and typed access

void XmlRpcValue::assertTypeOrInvalid(Type t) {
  if (_type == t) return;
  if (_type != TypeInvalid) throw XmlRpcException("type error", -1);
  switch (t) {
    case TypeBoolean: _value.asBool = false; break;
    case TypeInt: _value.asInt = 0; break;
    case TypeDouble: _value.asDouble = 0.0; break;
    case TypeString: _value.asString = new std::string(); break;
    case TypeDateTime: _value.asTime = new struct tm(); break;
    case TypeBase64: _value.asBinary = new BinaryData(); break;
    case TypeArray: _value.asArray = new ValueArray(); break;
    case TypeStruct: _value.asStruct = new ValueStruct(); break;
    case TypeInvalid: break;
  }
  _type = t;
}

void XmlRpcValue::assertArray(std::size_t size) {
  if (_type == TypeInvalid) {
    std::unique_ptr<ValueArray> a(new ValueArray(size));
    _value.asArray = a.release();
    _type = TypeArray;
  } else if (_type != TypeArray) {
    throw XmlRpcException("type error: expected an array", -1);
  } else if (_value.asArray->size() < size) {
    _value.asArray->resize(size);
  }
}

void XmlRpcValue::assertArray(std::size_t size) const {
  if (_type != TypeArray) throw XmlRpcException("type error: expected an array", -1);
  if (_value.asArray->size() < size) throw XmlRpcException("range error: array index too large", -1);
}

void XmlRpcValue::assertStruct() {
  if (_type == TypeInvalid) {
    _value.asStruct = new ValueStruct();
    _type = TypeStruct;
  } else if (_type != TypeStruct) {
    throw XmlRpcException("type error: expected a struct", -1);
  }
}

XmlRpcValue::operator bool&() {
  assertTypeOrInvalid(TypeBoolean);
  return _value.asBool;
}

XmlRpcValue::operator int&() {
  assertTypeOrInvalid(TypeInt);
  return _value.asInt;
}

XmlRpcValue::operator double&() {
  assertTypeOrInvalid(TypeDouble);
  return _value.asDouble;
}

XmlRpcValue::operator std::string&() {
  assertTypeOrInvalid(TypeString);
  return *_value.asString;
}

XmlRpcValue::operator BinaryData&() {
  assertTypeOrInvalid(TypeBase64);
  return *_value.asBinary;
}

XmlRpcValue::operator struct tm&() {
  assertTypeOrInvalid(TypeDateTime);
  return *_value.asTime;
}

// ---- arrays and structs

XmlRpcValue& XmlRpcValue::operator[](int i) {
  if (i < 0) throw XmlRpcException("range error: negative array index", -1);
  assertArray(static_cast<std::size_t>(i) + 1);
  return (*_value.asArray)[static_cast<std::size_t>(i)];
}

const XmlRpcValue& XmlRpcValue::operator[](int i) const {
  if (i < 0) throw XmlRpcException("range error: negative array index", -1);
  assertArray(static_cast<std::size_t>(i) + 1);
  return (*_value.asArray)[static_cast<std::size_t>(i)];
}

XmlRpcValue& XmlRpcValue::operator[](const std::string& name) {
  assertStruct();
  return (*_value.asStruct)[name];
}

XmlRpcValue& XmlRpcValue::operator[](const char* name) {
  const std::string key = nonNullText(name);
  assertStruct();
  return (*_value.asStruct)[key];
}

XmlRpcValue::operator const ValueStruct&() {
  assertStruct();
  return *_value.asStruct;
}

void XmlRpcValue::setSize(int size) {
  if (size < 0) throw XmlRpcException("range error: negative size", -1);
  assertArray(static_cast<std::size_t>(size));
}

int XmlRpcValue::size() const {
  switch (_type) {
    case TypeString: return static_cast<int>(_value.asString->size());
    case TypeBase64: return static_cast<int>(_value.asBinary->size());
    case TypeArray: return static_cast<int>(_value.asArray->size());
    case TypeStruct: return static_cast<int>(_value.asStruct->size());
    default: throw XmlRpcException("type error", -1);
  }
}

bool XmlRpcValue::hasMember(const std::string& name) const {
  return _type == TypeStruct && _value.asStruct->count(name) != 0;
}

// ---- equality

bool XmlRpcValue::operator==(const XmlRpcValue& other) const {
  if (_type != other._type) return false;
  switch (_type) {
    case TypeInvalid: return true;
    case TypeBoolean: return _value.asBool == other._value.asBool;
    case TypeInt: return _value.asInt == other._value.asInt;
    case TypeDouble: return _value.asDouble == other._value.asDouble;
    case TypeString: return *_value.asString == *other._value.asString;
    case TypeDateTime: {
      const struct tm& a = *_value.asTime;
      const struct tm& b = *other._value.asTime;
      return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
             a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
    }
    case TypeBase64: return *_value.asBinary == *other._value.asBinary;
    case TypeArray: return *_value.asArray == *other._value.asArray;
    case TypeStruct: {
      // Members are compared by value in name order; the names themselves are not compared.
      const ValueStruct& a = *_value.asStruct;
      const ValueStruct& b = *other._value.asStruct;
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->second != ib->second) return false;
      }
      return true;
    }
  }
  return false;
}

bool XmlRpcValue::operator!=(const XmlRpcValue& other) const { return !(*this == other); }

// ---- parsing

bool XmlRpcValue::fromXml(const std::string& valueXml, int* offset) {
  XmlRpcScanner in(valueXml);
  return in.value(*this, offset);
}

bool XmlRpcValue::parseValue(XmlRpcScanner& in, int* offset, int depth) {
  const int savedOffset = *offset;
  invalidate();
  // An array that ended at a value it could not read leaves its enclosing array asking again
  // there: the answer is known.
  const std::size_t start = static_cast<std::size_t>(savedOffset);
  if (savedOffset < 0 || start == in.failedValueAt) return false;
  if (!in.nextTagIs(VALUE_TAG, offset)) {
    if (in.nextTagIs("<value/>", offset)) {
      _value.asString = new std::string();
      _type = TypeString;
      return true;
    }
    in.failedValueAt = start;
    return false;
  }
  const int afterValueTag = *offset;

  // A CDATA section right inside <value> is an untyped string, not a type tag.
  XmlRpcScanner::Tag typeTag;
  if (!in.at(in.skipSpace(static_cast<std::size_t>(afterValueTag)), "<![CDATA[", 9)) {
    typeTag = in.nextTagView(offset);
  }
  bool ok = false;
  if (typeTag.is("<boolean>")) {
    ok = boolFromXml(in.xml, offset);
  } else if (typeTag.is("<i4>") || typeTag.is("<int>")) {
    ok = intFromXml(in.xml, offset);
  } else if (typeTag.is("<double>")) {
    ok = doubleFromXml(in.xml, offset);
  } else if (typeTag.name.empty() || typeTag.is("<string>")) {
    ok = stringFromXml(in, offset);
  } else if (typeTag.is("<dateTime.iso8601>")) {
    ok = timeFromXml(in.xml, offset);
  } else if (typeTag.is("<base64>")) {
    ok = binaryFromXml(in.xml, offset);
  } else if (emptyElementType(typeTag) != TypeInvalid) {
    assertTypeOrInvalid(emptyElementType(typeTag));
    ok = true;
  } else if (typeTag.is("<array>") || typeTag.is("<struct>")) {
    if (depth >= MaxNesting) {
      in.tooDeep = true;
    } else {
      ok = typeTag.is("<array>") ? arrayFromXml(in, offset, depth + 1)
                                : structFromXml(in, offset, depth + 1);
    }
  } else if (typeTag.is(VALUE_ETAG)) {
    // An empty element: the (possibly blank) text between the tags is the string.
    *offset = afterValueTag;
    ok = stringFromXml(in, offset);
  }

  // Past a nesting too deep every enclosing level fails too, rather than keep a truncated value.
  if (ok && !in.tooDeep) {
    const std::size_t end = in.find(XmlRpcScanner::ValueEnd, VALUE_ETAG, sizeof VALUE_ETAG - 1,
                                    static_cast<std::size_t>(*offset));
    if (end != std::string::npos) *offset = static_cast<int>(end + sizeof VALUE_ETAG - 1);
    return true;
  }
  invalidate();
  *offset = savedOffset;
  in.failedValueAt = start;
  return false;
}

bool XmlRpcValue::boolFromXml(const std::string& valueXml, int* offset) {
  int n = 0;
  if (!readInt(valueXml, offset, n) || static_cast<unsigned>(n) > 1u) return false;
  _type = TypeBoolean;
  _value.asBool = n == 1;
  return true;
}

bool XmlRpcValue::intFromXml(const std::string& valueXml, int* offset) {
  int n = 0;
  if (!readInt(valueXml, offset, n)) return false;
  _type = TypeInt;
  _value.asInt = n;
  return true;
}

bool XmlRpcValue::doubleFromXml(const std::string& valueXml, int* offset) {
  if (*offset < 0 || static_cast<std::size_t>(*offset) > valueXml.size()) return false;
  // The text is NUL-terminated, so strtod stops inside it whatever the bytes.
  const char* start = valueXml.c_str() + *offset;
  char* end = nullptr;
  const double d = std::strtod(start, &end);
  if (end == start) return false;
  _type = TypeDouble;
  _value.asDouble = d;
  *offset += static_cast<int>(end - start);
  return true;
}

bool XmlRpcValue::stringFromXml(XmlRpcScanner& in, int* offset) {
  std::unique_ptr<std::string> s(new std::string());
  const std::size_t end = in.readText(static_cast<std::size_t>(*offset), *s, false);
  if (end == std::string::npos) return false;
  _type = TypeString;
  _value.asString = s.release();
  *offset = static_cast<int>(end);
  return true;
}

bool XmlRpcValue::timeFromXml(const std::string& valueXml, int* offset) {
  const std::size_t lt = nextLt(valueXml, offset);
  if (lt == std::string::npos) return false;
  const std::string text(valueXml, static_cast<std::size_t>(*offset), lt - static_cast<std::size_t>(*offset));
  struct tm t = {};
  if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
    return false;
  }
  t.tm_year -= 1900;  // tm_mon stays as written, 1 to 12
  t.tm_isdst = -1;
  _value.asTime = new struct tm(t);
  _type = TypeDateTime;
  *offset = static_cast<int>(lt);
  return true;
}

bool XmlRpcValue::binaryFromXml(const std::string& valueXml, int* offset) {
  const std::size_t lt = nextLt(valueXml, offset);
  if (lt == std::string::npos) return false;
  const char* first = valueXml.data() + *offset;
  const char* last = valueXml.data() + lt;
  std::unique_ptr<BinaryData> bytes(new BinaryData());
  bytes->reserve(static_cast<std::size_t>(last - first) / 4 * 3 + 3);
  int state = 0;
  base64<char>().get(first, last, std::back_inserter(*bytes), state);
  _type = TypeBase64;
  _value.asBinary = bytes.release();
  *offset = static_cast<int>(lt);
  return true;
}

bool XmlRpcValue::arrayFromXml(XmlRpcScanner& in, int* offset, int depth) {
  if (in.nextTagIs("<data/>", offset)) {
    assertTypeOrInvalid(TypeArray);
    return true;
  }
  if (!in.nextTagIs("<data>", offset)) return false;
  _value.asArray = new ValueArray();
  _type = TypeArray;
  ValueArray& elements = *_value.asArray;
  // Elements are read until one cannot be: the array ends there, with the elements before it.
  for (;;) {
    elements.emplace_back();
    if (!elements.back().parseValue(in, offset, depth)) {
      elements.pop_back();
      break;
    }
  }
  if (in.tooDeep) return false;
  in.nextTagIs("</data>", offset);
  return true;
}

// The name of a member: the character data between <name> and </name>, decoded like a string
// value. Without a closing tag the name is empty and the cursor stays.
std::string XmlRpcValue::nameFromXml(XmlRpcScanner& in, int* offset) {
  std::string name;
  if (in.nextTagIs("<name/>", offset)) return name;
  const std::size_t nameTag = in.find(XmlRpcScanner::NameTag, NAME_TAG, sizeof NAME_TAG - 1,
                                      static_cast<std::size_t>(*offset));
  if (nameTag == std::string::npos) return name;
  const std::size_t nameStart = nameTag + sizeof NAME_TAG - 1;
  if (in.find(XmlRpcScanner::NameEnd, NAME_ETAG, sizeof NAME_ETAG - 1, nameStart) == std::string::npos) {
    return name;
  }
  const std::size_t nameEnd = in.readText(nameStart, name, true);
  if (nameEnd == std::string::npos) return std::string();
  *offset = static_cast<int>(nameEnd + sizeof NAME_ETAG - 1);
  return name;
}

bool XmlRpcValue::structFromXml(XmlRpcScanner& in, int* offset, int depth) {
  _value.asStruct = new ValueStruct();
  _type = TypeStruct;
  ValueStruct& members = *_value.asStruct;
  while (in.nextTagIs("<member>", offset)) {
    std::string name = nameFromXml(in, offset);
    XmlRpcValue member;
    if (!member.parseValue(in, offset, depth)) {
      invalidate();
      return false;
    }
    members.try_emplace(std::move(name), std::move(member));  // the first of a name stays
    in.nextTagIs("</member>", offset);
  }
  return true;
}

// ---- writing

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
    case TypeInvalid: return 0;
    case TypeBoolean:
    case TypeInt: return 40;
    case TypeDouble: return 56;
    case TypeString: return 16 + _value.asString->size();
    case TypeDateTime: return 72;
    case TypeBase64: return 40 + _value.asBinary->size() / 3 * 4 + _value.asBinary->size() / 54 + 4;
    case TypeArray: {
      std::size_t n = 48;
      for (const XmlRpcValue& element : *_value.asArray) n += element.xmlSizeHint();
      return n;
    }
    case TypeStruct: {
      std::size_t n = 32;
      for (const auto& member : *_value.asStruct) n += 32 + member.first.size() + member.second.xmlSizeHint();
      return n;
    }
  }
  return 0;
}

void XmlRpcValue::appendXml(XmlWriter& out) const {
  switch (_type) {
    case TypeInvalid: break;
    case TypeBoolean: boolToXml(out); break;
    case TypeInt: intToXml(out); break;
    case TypeDouble: doubleToXml(out); break;
    case TypeString: stringToXml(out); break;
    case TypeDateTime: timeToXml(out); break;
    case TypeBase64: binaryToXml(out); break;
    case TypeArray: arrayToXml(out); break;
    case TypeStruct: structToXml(out); break;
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
  out.tag("<value><double>");
  // Never cut: a long %f rendering (1e300 has 301 digits) must still read back as the same value.
  doubletext::append(out, _doubleFormat, _value.asDouble);
  out.tag("</double></value>");
}

void XmlRpcValue::stringToXml(XmlWriter& out) const {
  out.tag(VALUE_TAG);
  const std::string& s = *_value.asString;
  xmltext::encode(s.data(), s.data() + s.size(), out);
  out.tag(VALUE_ETAG);
}

void XmlRpcValue::timeToXml(XmlWriter& out) const {
  out.tag("<value><dateTime.iso8601>");
  appendDateTime(out, *_value.asTime, '0');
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

void XmlRpcValue::setDoubleFormat(const char* f) {
  if (!f || !doubletext::isDoubleFormat(f)) {
    throw XmlRpcException("format error: expected one floating-point conversion", -1);
  }
  _doubleFormat = f;
}

// ---- text form

std::ostream& XmlRpcValue::write(std::ostream& os) const {
  switch (_type) {
    case TypeInvalid: break;
    case TypeBoolean: os << _value.asBool; break;
    case TypeInt: os << _value.asInt; break;
    case TypeDouble: os << _value.asDouble; break;
    case TypeString: os << *_value.asString; break;
    case TypeDateTime: {
      std::string text;
      appendDateTime(text, *_value.asTime, ' ');
      os << text;
      break;
    }
    case TypeBase64: {
      int state = 0;
      const BinaryData& bytes = *_value.asBinary;
      base64<char>().put(bytes.begin(), bytes.end(), std::ostreambuf_iterator<char>(os), state,
                         base64<char>::crlf());
      break;
    }
    case TypeArray: {
      os << '{';
      const char* separator = "";
      for (const XmlRpcValue& element : *_value.asArray) {
        os << separator;
        element.write(os);
        separator = ",";
      }
      os << '}';
      break;
    }
    case TypeStruct: {
      os << '[';
      const char* separator = "";
      for (const auto& member : *_value.asStruct) {
        os << separator << member.first << ':';
        member.second.write(os);
        separator = ",";
      }
      os << ']';
      break;
    }
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const XmlRpcValue& v) { return v.write(os); }

}  // namespace XmlRpc
