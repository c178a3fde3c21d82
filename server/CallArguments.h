// Reading a call's arguments and struct members with their types checked: whatever a peer sends,
// a wrong count, type or range is a fault whose text names the method, the argument and what was
// expected, never a crash nor a silent conversion.
#pragma once
#include <cstdint>
#include <string>
#include <tarnwick/XmlRpcValue.h>

namespace vorlend_server {

// Fault codes of the protocol (see PROTOCOL.md).
enum FaultCode {
  kFaultArguments = 1,  // wrong count, type or range of an argument
  kFaultRefused = 2,    // this login may not do that (role, or another station's session)
  kFaultUnknown = 3,    // no such account, station, session or service
  kFaultConflict = 4,   // exists already, or the change contradicts the data
  kFaultStore = 5,      // the store failed (disk full, database locked): nothing was done
};

// Throws the fault (XmlRpcException) with that code and text.
[[noreturn]] void Fault(FaultCode code, const std::string& text);

// Largest amount a call may carry, in credits: a thousandth of it still fits any total.
constexpr double kLargestAmount = 1e12;

class CallArguments {
public:
  // Checks that params holds exactly count arguments.
  CallArguments(const std::string& method, XmlRpc::XmlRpcValue& params, int count);

  std::string text(int index, const char* name);
  int integer(int index, const char* name);
  // An int or a double, as thousandths of a credit (rounded to the nearest).
  std::int64_t thousandths(int index, const char* name);
  XmlRpc::XmlRpcValue& array(int index, const char* name);
  XmlRpc::XmlRpcValue& structure(int index, const char* name);

  // The same checks on a member of a struct (where names it for the fault text, e.g.
  // "totals[2]"). An absent member is a fault unless the reader has a fallback.
  std::string memberText(XmlRpc::XmlRpcValue& s, const char* member, const std::string& where);
  int memberInteger(XmlRpc::XmlRpcValue& s, const char* member, const std::string& where);
  std::int64_t memberThousandths(XmlRpc::XmlRpcValue& s, const char* member,
                                 const std::string& where);
  XmlRpc::XmlRpcValue& memberStruct(XmlRpc::XmlRpcValue& array, int index,
                                    const std::string& where);

private:
  XmlRpc::XmlRpcValue& at(int index);
  [[noreturn]] void wrong(const std::string& what, const char* expected,
                          const XmlRpc::XmlRpcValue& got);
  std::string text(XmlRpc::XmlRpcValue& v, const std::string& what);
  int integer(XmlRpc::XmlRpcValue& v, const std::string& what);
  std::int64_t thousandths(XmlRpc::XmlRpcValue& v, const std::string& what);

  std::string method_;
  XmlRpc::XmlRpcValue& params_;
};

// An amount in thousandths as the double the protocol answers (e.g. 9150 -> 9.15).
double Credits(std::int64_t thousandths);
// The same as exact text with three decimals ("9.150", "-0.200").
std::string CreditText(std::int64_t thousandths);

}  // namespace vorlend_server
