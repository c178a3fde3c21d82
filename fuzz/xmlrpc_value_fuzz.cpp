// Fuzz target: XmlRpcValue::fromXml on arbitrary bytes. Whatever parses must write back to XML
// that parses to the same value; whatever fails must leave the value invalid and the cursor put.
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

// Deep sameness where a NaN is the same NaN although it equals nothing. When b was read back
// from a's XML, its member names are a's as written (encoded), since names are read raw.
bool sameValue(XmlRpcValue& a, XmlRpcValue& b, bool namesWritten) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case XmlRpcValue::TypeDouble: {
      const double x = a, y = b;
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case XmlRpcValue::TypeArray:
      if (a.size() != b.size()) return false;
      for (int i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i], namesWritten)) return false;
      }
      return true;
    case XmlRpcValue::TypeStruct: {
      if (a.size() != b.size()) return false;
      const XmlRpcValue::ValueStruct& members = a;
      for (const auto& m : members) {
        const std::string name = namesWritten ? XmlRpcUtil::xmlEncode(m.first) : m.first;
        if (!b.hasMember(name)) return false;
        if (!sameValue(const_cast<XmlRpcValue&>(m.second), b[name], namesWritten)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every finite double survives "%.17g"; the default "%f" rounds small ones away by design.
  static const bool formatSet = (XmlRpcValue::setDoubleFormat("%.17g"), true);
  (void)formatSet;

  const std::string xml(reinterpret_cast<const char*>(data), size);
  check(XmlRpcUtil::xmlDecode(XmlRpcUtil::xmlEncode(xml)) == xml);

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
  check(sameValue(value, back, true));

  XmlRpcValue copy(value);
  check(sameValue(copy, value, false));
  std::ostringstream text;
  text << value;
  return 0;
}
