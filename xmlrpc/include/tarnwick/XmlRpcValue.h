// XmlRpcValue: the one data type of the XML-RPC library, a tagged variant of every XML-RPC type
// that reads and writes its own XML form and prints a compact text form.
#ifndef XMLRPC_XMLRPCVALUE_H
#define XMLRPC_XMLRPCVALUE_H

#include <cstddef>
#include <ctime>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "XmlRpcException.h"

namespace XmlRpc {

class XmlRpcScanner;

class XmlRpcValue {
public:
  enum Type {
    TypeInvalid,
    TypeBoolean,
    TypeInt,
    TypeDouble,
    TypeString,
    TypeDateTime,
    TypeBase64,
    TypeArray,
    TypeStruct
  };

  typedef std::vector<char> BinaryData;
  typedef std::vector<XmlRpcValue> ValueArray;
  typedef std::map<std::string, XmlRpcValue> ValueStruct;

  // Deepest nesting of arrays and structs that fromXml accepts; deeper documents are refused
  // like any malformed one, so that a hostile document cannot exhaust the stack.
  static constexpr int MaxNesting = 256;

  XmlRpcValue() : _type(TypeInvalid) { _value.asBinary = nullptr; }
  XmlRpcValue(bool value) : _type(TypeBoolean) { _value.asBool = value; }
  XmlRpcValue(int value) : _type(TypeInt) { _value.asInt = value; }
  XmlRpcValue(double value) : _type(TypeDouble) { _value.asDouble = value; }
  XmlRpcValue(const std::string& value);
  XmlRpcValue(const char* value);
  XmlRpcValue(struct tm* value);
  XmlRpcValue(void* value, int nBytes);
  XmlRpcValue(const std::string& xml, int* offset);

  XmlRpcValue(const XmlRpcValue& rhs);
  // Moves leave the source invalid; they keep arrays of values cheap to grow.
  XmlRpcValue(XmlRpcValue&& rhs) noexcept;
  ~XmlRpcValue() { invalidate(); }

  void clear() { invalidate(); }

  XmlRpcValue& operator=(const XmlRpcValue& rhs);
  XmlRpcValue& operator=(XmlRpcValue&& rhs) noexcept;
  XmlRpcValue& operator=(const int& rhs);
  XmlRpcValue& operator=(const double& rhs);
  XmlRpcValue& operator=(const char* rhs);
  // Without it, assigning true would pick the int assignment and store an int 1.
  XmlRpcValue& operator=(const bool& rhs);

  bool operator==(const XmlRpcValue& other) const;
  bool operator!=(const XmlRpcValue& other) const;

  // Typed access: an invalid value takes the type with empty content; another type throws.
  operator bool&();
  operator int&();
  operator double&();
  operator std::string&();
  operator BinaryData&();
  operator struct tm &();

  // Element i, growing the array (or making an invalid value an array) as needed.
  XmlRpcValue& operator[](int i);
  // Element i of an array that already has it; never grows.
  const XmlRpcValue& operator[](int i) const;
  // Member of that name, added as an invalid value if absent.
  XmlRpcValue& operator[](const std::string& name);
  XmlRpcValue& operator[](const char* name);
  operator const ValueStruct&();

  bool valid() const { return _type != TypeInvalid; }
  const Type& getType() const { return _type; }
  int size() const;
  void setSize(int size);
  bool hasMember(const std::string& name) const;

  // Parses one <value> element at the cursor. On failure: false, the value invalid, the
  // cursor unmoved.
  bool fromXml(const std::string& valueXml, int* offset);
  // The value's <value> element; empty for an invalid value. Throws XmlRpcException when the
  // value holds an infinite or NaN double, which XML-RPC cannot carry.
  std::string toXml() const;

  std::ostream& write(std::ostream& os) const;

  // printf format of doubles in XML, "%f" at start; it must hold one floating conversion.
  static const std::string& getDoubleFormat() { return _doubleFormat; }
  static void setDoubleFormat(const char* f);

private:
  // Reads the values of a document, which may hold several (the params of a request).
  friend class XmlRpcScanner;

  void invalidate();
  void assertTypeOrInvalid(Type t);
  void assertArray(std::size_t size);
  void assertArray(std::size_t size) const;
  void assertStruct();

  bool parseValue(XmlRpcScanner& in, int* offset, int depth);
  bool boolFromXml(const std::string& valueXml, int* offset);
  bool intFromXml(const std::string& valueXml, int* offset);
  bool doubleFromXml(const std::string& valueXml, int* offset);
  bool stringFromXml(XmlRpcScanner& in, int* offset);
  bool timeFromXml(const std::string& valueXml, int* offset);
  bool binaryFromXml(const std::string& valueXml, int* offset);
  bool arrayFromXml(XmlRpcScanner& in, int* offset, int depth);
  bool structFromXml(XmlRpcScanner& in, int* offset, int depth);
  static std::string nameFromXml(XmlRpcScanner& in, int* offset);

  // Writers append to one buffer so that a whole document is built without copies; the size
  // hint reserves it once instead of letting a large document grow it step by step.
  struct XmlWriter;
  std::size_t xmlSizeHint() const;
  void appendXml(XmlWriter& out) const;
  void boolToXml(XmlWriter& out) const;
  void intToXml(XmlWriter& out) const;
  void doubleToXml(XmlWriter& out) const;
  void stringToXml(XmlWriter& out) const;
  void timeToXml(XmlWriter& out) const;
  void binaryToXml(XmlWriter& out) const;
  void arrayToXml(XmlWriter& out) const;
  void structToXml(XmlWriter& out) const;

  // The text of a string value; an empty string may be held as a null pointer.
  static const std::string& stringOf(const XmlRpcValue& v);

  Type _type;
  union {
    bool asBool;
    int asInt;
    double asDouble;
    std::string* asString;
    struct tm* asTime;
    BinaryData* asBinary;
    ValueArray* asArray;
    ValueStruct* asStruct;
  } _value;

  static std::string _doubleFormat;
};

std::ostream& operator<<(std::ostream& os, const XmlRpcValue& v);

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCVALUE_H
