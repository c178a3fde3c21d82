// Typed reading of call arguments, with faults that say what was wrong.
#include "server/CallArguments.h"

#include <cmath>
#include <tarnwick/XmlRpcException.h>

namespace vorlend_server {

using XmlRpc::XmlRpcValue;

namespace {

// Maps the value's type to its XML-RPC element name for fault messages; any other type reads
// "nothing".
const char* TypeName(const XmlRpcValue& v) {
  switch (v.getType()) {
    case XmlRpcValue::TypeBoolean:
      return "boolean";
    case XmlRpcValue::TypeInt:
      return "int";
    case XmlRpcValue::TypeDouble:
      return "double";
    case XmlRpcValue::TypeString:
      return "string";
    case XmlRpcValue::TypeDateTime:
      return "dateTime.iso8601";
    case XmlRpcValue::TypeBase64:
      return "base64";
    case XmlRpcValue::TypeArray:
      return "array";
    case XmlRpcValue::TypeStruct:
      return "struct";
    default:
      return "nothing";
  }
}

}  // namespace

// Throws rather than returns, so every check that calls it ends the call there, with the code
// carried in the exception.
void Fault(FaultCode code, const std::string& text) { throw XmlRpc::XmlRpcException(text, code); }

double Credits(std::int64_t thousandths) { return static_cast<double>(thousandths) / 1000.0; }

// Formats exactly three decimals without floating point. The magnitude uses unsigned arithmetic so
// INT64_MIN cannot overflow, and adding 1000 supplies leading zeros. For example, -1005 gives
// "1005".substr(1) = "005", then "-1.005".
std::string CreditText(std::int64_t thousandths) {
  const bool negative = thousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(thousandths)
                                           : static_cast<std::uint64_t>(thousandths);
  const std::string fraction = std::to_string(1000 + magnitude % 1000).substr(1);
  return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

CallArguments::CallArguments(const std::string& method, XmlRpcValue& params, int count)
    : method_(method), params_(params) {
  // A params value that is not an array counts as zero arguments, so a method expecting none
  // accepts it and any other faults with "got 0".
  const int given = params.getType() == XmlRpcValue::TypeArray ? params.size() : 0;
  if (given != count)
    Fault(kFaultArguments, method + ": expects " + std::to_string(count) + " argument" +
                               (count == 1 ? "" : "s") + ", got " + std::to_string(given));
}

// No bounds check here; the constructor has already fixed the count, so index must stay below it.
XmlRpcValue& CallArguments::at(int index) { return params_[index]; }

void CallArguments::wrong(const std::string& what, const char* expected, const XmlRpcValue& got) {
  Fault(kFaultArguments, method_ + ": " + what + " must be " + expected + ", got " + TypeName(got));
}

// Each typed reader faults through wrong() on a mismatch, so the cast after it is reached only for
// the right type.
std::string CallArguments::text(XmlRpcValue& v, const std::string& what) {
  if (v.getType() != XmlRpcValue::TypeString) wrong(what, "a string", v);
  return static_cast<std::string&>(v);
}

int CallArguments::integer(XmlRpcValue& v, const std::string& what) {
  if (v.getType() != XmlRpcValue::TypeInt) wrong(what, "an int", v);
  return static_cast<int&>(v);
}

// Accepts an int or a double and returns thousandths rounded to nearest, e.g. 2.5 becomes 2500 and
// 0.0004 becomes 0. NaN, infinities and magnitudes above kLargestAmount fault before the
// multiplication.
std::int64_t CallArguments::thousandths(XmlRpcValue& v, const std::string& what) {
  double amount = 0;
  if (v.getType() == XmlRpcValue::TypeInt) {
    amount = static_cast<int&>(v);
  } else if (v.getType() == XmlRpcValue::TypeDouble) {
    amount = static_cast<double&>(v);
  } else {
    wrong(what, "a number (double or int)", v);
  }
  if (!std::isfinite(amount) || std::fabs(amount) > kLargestAmount)
    Fault(kFaultArguments, method_ + ": " + what + " is out of range");
  return std::llround(amount * 1000.0);
}

// The index forms prefix the plain name with "argument ", so a fault reads e.g. "method: argument
// total must be a string, got int".
std::string CallArguments::text(int index, const char* name) {
  return text(at(index), std::string("argument ") + name);
}

int CallArguments::integer(int index, const char* name) {
  return integer(at(index), std::string("argument ") + name);
}

std::int64_t CallArguments::thousandths(int index, const char* name) {
  return thousandths(at(index), std::string("argument ") + name);
}

XmlRpcValue& CallArguments::array(int index, const char* name) {
  XmlRpcValue& v = at(index);
  if (v.getType() != XmlRpcValue::TypeArray) wrong(std::string("argument ") + name, "an array", v);
  return v;
}

XmlRpcValue& CallArguments::structure(int index, const char* name) {
  XmlRpcValue& v = at(index);
  if (v.getType() != XmlRpcValue::TypeStruct) wrong(std::string("argument ") + name, "a struct", v);
  return v;
}

namespace {

// Checks presence first, so an absent member is reported as missing rather than as a wrong type.
XmlRpcValue& Member(const std::string& method, XmlRpcValue& s, const char* member,
                    const std::string& where) {
  if (!s.hasMember(member))
    Fault(kFaultArguments, method + ": " + where + " has no member " + member);
  return s[member];
}

}  // namespace

// Member readers name the field where.member, e.g. a "price" member inside "item" is reported as
// item.price.
std::string CallArguments::memberText(XmlRpcValue& s, const char* member,
                                      const std::string& where) {
  return text(Member(method_, s, member, where), where + "." + member);
}

int CallArguments::memberInteger(XmlRpcValue& s, const char* member, const std::string& where) {
  return integer(Member(method_, s, member, where), where + "." + member);
}

std::int64_t CallArguments::memberThousandths(XmlRpcValue& s, const char* member,
                                              const std::string& where) {
  return thousandths(Member(method_, s, member, where), where + "." + member);
}

// Indexes the array with no bounds check, so index must be below its size; the element itself must
// be a struct.
XmlRpcValue& CallArguments::memberStruct(XmlRpcValue& array, int index, const std::string& where) {
  XmlRpcValue& v = array[index];
  if (v.getType() != XmlRpcValue::TypeStruct) wrong(where, "a struct", v);
  return v;
}

}  // namespace vorlend_server
