// XmlRpcValue: construction and assignment, typed access, arrays and structs, equality.
#include "XmlRpcValue.h"

#include <memory>
#include <utility>

namespace XmlRpc {

namespace {

// Throws rather than build a std::string from a null pointer; the const char* constructor, the
// const char* assignment and operator[](const char*) all go through here.
std::string nonNullText(const char* text) {
  if (!text) throw XmlRpcException("type error: null string", -1);
  return std::string(text);
}

}  // namespace

// ---- construction, assignment, destruction

XmlRpcValue::XmlRpcValue(const std::string& value) : _type(TypeString) {
  _value.asString = new std::string(value);
}

XmlRpcValue::XmlRpcValue(const char* value) : _type(TypeString) {
  // A null text throws before any allocation, so no half-built value is left behind.
  _value.asString = new std::string(nonNullText(value));
}

XmlRpcValue::XmlRpcValue(struct tm* value) : _type(TypeDateTime) {
  // The caller's struct is copied, so later changes to it do not reach this value.
  if (!value) throw XmlRpcException("type error: null date-time", -1);
  _value.asTime = new struct tm(*value);
}

// A null pointer is accepted only with a size of 0, and gives an empty BinaryData; for example
// (nullptr, 0) is fine, (nullptr, 4) throws.
XmlRpcValue::XmlRpcValue(void* value, int nBytes) : _type(TypeBase64) {
  if (nBytes < 0) throw XmlRpcException("range error: negative size", -1);
  if (!value && nBytes > 0) throw XmlRpcException("type error: null binary data", -1);
  const char* bytes = static_cast<const char*>(value);
  _value.asBinary = new BinaryData(bytes, bytes + nBytes);
}

XmlRpcValue::XmlRpcValue(const std::string& xml, int* offset) : _type(TypeInvalid) {
  // The value is made invalid with a null payload before reading, so fromXml can call invalidate()
  // on failure without freeing anything.
  _value.asBinary = nullptr;
  fromXml(xml, offset);
}

XmlRpcValue::XmlRpcValue(const XmlRpcValue& rhs) : _type(TypeInvalid) {
  _value.asBinary = nullptr;
  switch (rhs._type) {
    case TypeBoolean:
      _value.asBool = rhs._value.asBool;
      break;
    case TypeInt:
      _value.asInt = rhs._value.asInt;
      break;
    case TypeDouble:
      _value.asDouble = rhs._value.asDouble;
      break;
    case TypeString:
      // The empty string read from a document holds no allocation; its copy holds none either.
      _value.asString = rhs._value.asString ? new std::string(*rhs._value.asString) : nullptr;
      break;
    case TypeDateTime:
      _value.asTime = new struct tm(*rhs._value.asTime);
      break;
    case TypeBase64:
      _value.asBinary = new BinaryData(*rhs._value.asBinary);
      break;
    case TypeArray:
      _value.asArray = new ValueArray(*rhs._value.asArray);
      break;
    case TypeStruct:
      _value.asStruct = new ValueStruct(*rhs._value.asStruct);
      break;
    case TypeInvalid:
      break;
  }
  // The type is set only after the payload has been allocated.
  _type = rhs._type;
}

XmlRpcValue::XmlRpcValue(XmlRpcValue&& rhs) noexcept : _type(rhs._type), _value(rhs._value) {
  // The source is left invalid with a null payload, so its destructor or invalidate() frees
  // nothing that now belongs to this value.
  rhs._type = TypeInvalid;
  rhs._value.asBinary = nullptr;
}

XmlRpcValue& XmlRpcValue::operator=(const XmlRpcValue& rhs) {
  if (this != &rhs) {
    // The copy is made first and then moved in, so self-assignment needs no special handling
    // beyond the address check.
    XmlRpcValue copy(rhs);  // a failed copy leaves this value as it was
    *this = std::move(copy);
  }
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(XmlRpcValue&& rhs) noexcept {
  // The address check keeps invalidate() from freeing the payload this value is about to take
  // over.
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
  // Any earlier payload, such as a string or an array, is freed before the scalar is stored.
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
  // The new string is built before invalidate(), so a null text (which throws) or a failed
  // allocation leaves the old value as it was.
  std::unique_ptr<std::string> s(new std::string(nonNullText(rhs)));
  invalidate();
  _type = TypeString;
  _value.asString = s.release();
  return *this;
}

void XmlRpcValue::invalidate() {
  // Deletes only the member that matches _type; a string with a null payload passes a null pointer
  // to delete.
  switch (_type) {
    case TypeString:
      delete _value.asString;
      break;
    case TypeDateTime:
      delete _value.asTime;
      break;
    case TypeBase64:
      delete _value.asBinary;
      break;
    case TypeArray:
      delete _value.asArray;
      break;
    case TypeStruct:
      delete _value.asStruct;
      break;
    default:
      break;
  }
  _type = TypeInvalid;
  // After this the value is invalid with a null payload, so a second call frees nothing.
  _value.asBinary = nullptr;
}

// ---- type assertions and typed access

void XmlRpcValue::assertTypeOrInvalid(Type t) {
  // A value of the same type passes unchanged, even a string whose payload is null; the string
  // reference operator supplies that allocation itself.
  if (_type == t) return;
  // Any other existing type throws. An invalid value becomes the requested type with a default
  // payload: false, 0, 0.0, an empty string, a zeroed tm, or an empty binary, array or struct.
  if (_type != TypeInvalid) throw XmlRpcException("type error", -1);
  switch (t) {
    case TypeBoolean:
      _value.asBool = false;
      break;
    case TypeInt:
      _value.asInt = 0;
      break;
    case TypeDouble:
      _value.asDouble = 0.0;
      break;
    case TypeString:
      _value.asString = new std::string();
      break;
    case TypeDateTime:
      _value.asTime = new struct tm();
      break;
    case TypeBase64:
      _value.asBinary = new BinaryData();
      break;
    case TypeArray:
      _value.asArray = new ValueArray();
      break;
    case TypeStruct:
      _value.asStruct = new ValueStruct();
      break;
    case TypeInvalid:
      break;
  }
  _type = t;
}

void XmlRpcValue::assertArray(std::size_t size) {
  // Arrays only grow here: an invalid value becomes an array of size invalid elements, and a
  // longer array keeps its length. For example, asking for 3 on an array of 5 leaves 5.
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
  // The const form never changes the array; it throws where the non-const form would grow it.
  if (_type != TypeArray) throw XmlRpcException("type error: expected an array", -1);
  if (_value.asArray->size() < size)
    throw XmlRpcException("range error: array index too large", -1);
}

void XmlRpcValue::assertStruct() {
  if (_type == TypeInvalid) {
    _value.asStruct = new ValueStruct();
    _type = TypeStruct;
  } else if (_type != TypeStruct) {
    throw XmlRpcException("type error: expected a struct", -1);
  }
}

// Each of these references points into the payload; on an invalid value, using it first turns the
// value into that type.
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
  // An empty string read from a document has no allocation; the first reference to it creates one.
  if (!_value.asString) _value.asString = new std::string();
  return *_value.asString;
}

XmlRpcValue::operator BinaryData&() {
  assertTypeOrInvalid(TypeBase64);
  return *_value.asBinary;
}

XmlRpcValue::operator struct tm &() {
  assertTypeOrInvalid(TypeDateTime);
  return *_value.asTime;
}

// ---- arrays and structs

XmlRpcValue& XmlRpcValue::operator[](int i) {
  if (i < 0) throw XmlRpcException("range error: negative array index", -1);
  // Index i needs i + 1 elements. For example, v[4] on an invalid value builds 5 invalid elements
  // and returns the last.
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
  // A missing name is inserted as an invalid member.
  return (*_value.asStruct)[name];
}

XmlRpcValue& XmlRpcValue::operator[](const char* name) {
  // The key is checked before assertStruct, so a null name throws without turning an invalid value
  // into a struct.
  const std::string key = nonNullText(name);
  assertStruct();
  return (*_value.asStruct)[key];
}

XmlRpcValue::operator const ValueStruct&() {
  // Not const, because reading an invalid value this way makes it an empty struct.
  assertStruct();
  return *_value.asStruct;
}

void XmlRpcValue::setSize(int size) {
  if (size < 0) throw XmlRpcException("range error: negative size", -1);
  // Only grows, since assertArray never shrinks: setSize(2) on an array of 5 keeps all 5.
  assertArray(static_cast<std::size_t>(size));
}

int XmlRpcValue::size() const {
  switch (_type) {
    case TypeString:
      // An empty string with no allocation reports 0; any type without a length, including
      // invalid, throws below.
      return _value.asString ? static_cast<int>(_value.asString->size()) : 0;
    case TypeBase64:
      return static_cast<int>(_value.asBinary->size());
    case TypeArray:
      return static_cast<int>(_value.asArray->size());
    case TypeStruct:
      return static_cast<int>(_value.asStruct->size());
    default:
      throw XmlRpcException("type error", -1);
  }
}

bool XmlRpcValue::hasMember(const std::string& name) const {
  // Returns false, without throwing, for any value that is not a struct.
  return _type == TypeStruct && _value.asStruct->count(name) != 0;
}

// ---- equality

const std::string& XmlRpcValue::stringOf(const XmlRpcValue& v) {
  static const std::string empty;
  // Maps a null payload to an empty string, so an empty string read from a document equals one
  // built in code.
  return v._value.asString ? *v._value.asString : empty;
}

bool XmlRpcValue::operator==(const XmlRpcValue& other) const {
  // Values of different types never compare equal: an int 1 and a double 1.0 are unequal.
  if (_type != other._type) return false;
  switch (_type) {
    case TypeInvalid:
      return true;
    case TypeBoolean:
      return _value.asBool == other._value.asBool;
    case TypeInt:
      return _value.asInt == other._value.asInt;
    case TypeDouble:
      return _value.asDouble == other._value.asDouble;
    case TypeString:
      return stringOf(*this) == stringOf(other);
    case TypeDateTime: {
      const struct tm& a = *_value.asTime;
      const struct tm& b = *other._value.asTime;
      // Only the six fields the XML form carries are compared; fields such as tm_wday and tm_isdst
      // are ignored.
      return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
             a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
    }
    case TypeBase64:
      return *_value.asBinary == *other._value.asBinary;
    case TypeArray:
      // Vector equality compares the elements in order, calling this operator on each.
      return *_value.asArray == *other._value.asArray;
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

}  // namespace XmlRpc
