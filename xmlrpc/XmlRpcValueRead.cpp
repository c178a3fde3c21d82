// XmlRpcValue's XML reader: one <value> element of each type, arrays and structs to a bounded
// depth.
#include "XmlRpcValue.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "XmlRpcScanner.h"
#include "XmlRpcText.h"
#include "base64.h"

namespace XmlRpc {

namespace {

const char VALUE_TAG[] = "<value>";
const char VALUE_ETAG[] = "</value>";
const char NAME_TAG[] = "<name>";
const char NAME_ETAG[] = "</name>";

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

bool XmlRpcValue::fromXml(const std::string& valueXml, int* offset) {
  XmlRpcScanner in(valueXml);
  const int before = offset ? *offset : 0;
  if (!in.value(*this, offset)) return false;
  if (in.unreadable == 0) return true;
  // A value with a part that could not be read is not that value: nothing of it is kept.
  invalidate();
  *offset = before;
  return false;
}

bool XmlRpcValue::parseValue(XmlRpcScanner& in, int* offset, int depth) {
  const int savedOffset = *offset;
  invalidate();
  // An array that ended at a value it could not read leaves its enclosing array asking again
  // there: the answer is known.
  const std::size_t start = static_cast<std::size_t>(savedOffset);
  if (savedOffset < 0 || start == in.failedValueAt || in.hopeless()) return false;
  if (!in.nextTagIs(VALUE_TAG, offset)) {
    if (in.nextTagIs("<value/>", offset) && ++in.values <= in.maxValues) {
      _value.asString = nullptr;  // the empty string, without an allocation
      _type = TypeString;
      return true;
    }
    if (in.values > in.maxValues) in.tooMany = true;
    *offset = savedOffset;
    in.failedValueAt = start;
    return false;
  }
  if (++in.values > in.maxValues) {
    in.tooMany = true;
    *offset = savedOffset;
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
  if (ok && !in.hopeless()) {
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
  // Infinity and NaN have no XML-RPC form: an overflowing number is no number here either.
  if (end == start || !std::isfinite(d)) return false;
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
  _value.asString = s->empty() ? nullptr : s.release();
  *offset = static_cast<int>(end);
  return true;
}

bool XmlRpcValue::timeFromXml(const std::string& valueXml, int* offset) {
  const std::size_t lt = nextLt(valueXml, offset);
  if (lt == std::string::npos) return false;
  const std::string text(valueXml, static_cast<std::size_t>(*offset),
                         lt - static_cast<std::size_t>(*offset));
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
  for (;;) {
    const int elementAt = *offset;
    elements.emplace_back();
    if (elements.back().parseValue(in, offset, depth)) continue;
    if (in.hopeless()) return false;
    // An element that cannot be read stays in its place as an invalid value: the rest of the
    // document is still read, and whoever reads it learns where that element was.
    const std::size_t tagAt = in.skipSpace(static_cast<std::size_t>(elementAt));
    if (!in.at(tagAt, VALUE_TAG, sizeof VALUE_TAG - 1)) {
      elements.pop_back();
      break;
    }
    const std::size_t after = in.skipValue(tagAt);
    if (after == XmlRpcScanner::npos) {
      in.unclosed = true;
      return false;
    }
    ++in.unreadable;
    *offset = static_cast<int>(after);
  }
  // The elements end only where the array does; anything else there would be lost unseen.
  return in.nextTagIs("</data>", offset);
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
  if (in.find(XmlRpcScanner::NameEnd, NAME_ETAG, sizeof NAME_ETAG - 1, nameStart) ==
      std::string::npos) {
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
  // The members end only where the struct does; anything else there would be lost unseen.
  return in.nextTagIs("</struct>", offset);
}

}  // namespace XmlRpc
