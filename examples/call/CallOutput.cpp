// The two output forms of xmlrpc-call share the JSON writer; the text form differs only for a
// scalar at the top, which a shell script wants bare.
#include "CallOutput.h"

#include "CallDate.h"
#include "CallJson.h"

using XmlRpc::XmlRpcValue;

namespace xmlrpc_call {

std::string resultText(const XmlRpcValue& result, bool json) {
  XmlRpcValue& value = const_cast<XmlRpcValue&>(result);  // typed access is not const
  if (!json) {
    switch (value.getType()) {
      case XmlRpcValue::TypeString:
        return std::string(value);
      case XmlRpcValue::TypeDateTime:
        return isoDate(static_cast<struct tm&>(value));
      case XmlRpcValue::TypeBase64:
        return base64Text(static_cast<XmlRpcValue::BinaryData&>(value));
      default:
        break;
    }
  }
  return writeJson(result);
}

std::string faultText(const XmlRpcValue& fault) {
  XmlRpcValue value = fault;
  int code = 0;
  std::string text;
  if (value.getType() == XmlRpcValue::TypeStruct) {
    if (value.hasMember("faultCode") && value["faultCode"].getType() == XmlRpcValue::TypeInt)
      code = int(value["faultCode"]);
    if (value.hasMember("faultString") && value["faultString"].getType() == XmlRpcValue::TypeString)
      text = std::string(value["faultString"]);
  }
  return "fault " + std::to_string(code) + ": " + text;
}

}  // namespace xmlrpc_call
