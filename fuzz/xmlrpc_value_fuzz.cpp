// Fuzz target: XmlRpcValue::fromXml on arbitrary bytes. Whatever parses must write back to XML
// that parses to the same value; whatever fails must leave the value invalid and the cursor put.
// The same bytes as the params of a request must be answered.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <tarnwick/XmlRpc.h>

using namespace XmlRpc;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Deep sameness, member names included, where a NaN is the same NaN although it equals nothing.
bool sameValue(XmlRpcValue& a, XmlRpcValue& b) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case XmlRpcValue::TypeDouble: {
      const double x = a, y = b;
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case XmlRpcValue::TypeArray:
      if (a.size() != b.size()) return false;
      for (int i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i])) return false;
      }
      return true;
    case XmlRpcValue::TypeStruct: {
      if (a.size() != b.size()) return false;
      const XmlRpcValue::ValueStruct& members = a;
      for (const auto& m : members) {
        if (!b.hasMember(m.first)) return false;
        if (!sameValue(const_cast<XmlRpcValue&>(m.second), b[m.first])) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

// Answers with its params, so that whatever was read is written again.
class Echo : public XmlRpcServerMethod {
public:
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
};

void checkAsRequest(const std::string& xml) {
  static XmlRpcServer server;
  static Echo echo(&server);
  const std::string answer = server.executeRequest(
      "<methodCall><methodName>echo</methodName><params><param>" + xml + "</param>" + xml);
  check(answer.find("<methodResponse>") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every finite double survives "%.17g"; the default "%f" rounds small ones away by design.
  static const bool formatSet = (XmlRpcValue::setDoubleFormat("%.17g"), true);
  (void)formatSet;

  const std::string xml(reinterpret_cast<const char*>(data), size);
  check(XmlRpcUtil::xmlDecode(XmlRpcUtil::xmlEncode(xml)) == xml);

  checkAsRequest(xml);

  XmlRpcValue value;
  int offset = 0;
  if (!value.fromXml(xml, &offset)) {
    check(offset == 0 && !value.valid());
    return 0;
  }
  check(value.valid() && offset > 0 && static_cast<std::size_t>(offset) <= size);

  const std::string written = value.toXml();
  XmlRpcValue back;
  int backOffset = 0;
  check(back.fromXml(written, &backOffset));
  check(static_cast<std::size_t>(backOffset) == written.size());
  check(sameValue(value, back));

  XmlRpcValue copy(value);
  check(sameValue(copy, value));
  std::ostringstream text;
  text << value;
  return 0;
}
