// XmlRpcValue's text form, for logs and people: arrays as {a,b}, structs as [name:value,...].
#include "XmlRpcValue.h"

#include <iterator>
#include <ostream>
#include <string>

#include "XmlRpcDateTimeText.h"
#include "base64.h"

namespace XmlRpc {

// Writes the value's text form recursively: arrays and structs call write on each element or
// member, so nesting shows as nested brackets. An invalid value writes nothing.
std::ostream& XmlRpcValue::write(std::ostream& os) const {
  switch (_type) {
    case TypeInvalid:
      break;
    case TypeBoolean:
      // With the stream's default flags, a bool prints as 1 or 0.
      os << _value.asBool;
      break;
    case TypeInt:
      os << _value.asInt;
      break;
    case TypeDouble:
      os << _value.asDouble;
      break;
    case TypeString:
      os << stringOf(*this);
      break;
    case TypeDateTime: {
      std::string text;
      datetimetext::append(text, *_value.asTime, ' ');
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
      // The separator starts empty and becomes "," after the first element, so three elements give
      // {a,b,c}, with no comma before the first or after the last.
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
        // Each member prints as name:value, so two members give [x:1,y:2].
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

// Lets any value be streamed with <<, for example into a log line.
std::ostream& operator<<(std::ostream& os, const XmlRpcValue& v) { return v.write(os); }

}  // namespace XmlRpc
