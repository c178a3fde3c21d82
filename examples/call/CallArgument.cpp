// Typing of xmlrpc-call's arguments. A prefix says the type outright and its text must fit it;
// without one, the look decides and anything that is no number, boolean or JSON is a string.
#include "CallArgument.h"

#include <tarnwick/base64.h>

#include <iterator>

#include "CallDate.h"
#include "CallJson.h"
#include "CallNumber.h"

using XmlRpc::XmlRpcValue;

namespace xmlrpc_call {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Strict base64: the alphabet only, in whole groups of four, '=' only as the last padding.
bool decodeBase64(const std::string& text, XmlRpcValue::BinaryData& bytes) {
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (c == '=') {
      ++pad;
    } else if (!alphabet || pad > 0) {
      return false;
    }
  }
  if (pad > 2) return false;
  int state = 0;
  base64<char>().get(text.begin(), text.end(), std::back_inserter(bytes), state);
  return (state & base64<char>::failbit) == 0;
}

bool typed(const std::string& type, const std::string& text, XmlRpcValue& value,
           std::string& error) {
  // An empty string or empty binary is a value; an empty number, boolean or date is not.
  if (text.empty() && type != "string" && type != "base64") {
    error = type + ": needs a value after the prefix";
    return false;
  }
  if (type == "string") {
    value = XmlRpcValue(text);
  } else if (type == "int") {
    int n = 0;
    if (!readInt(text, n)) {
      error = "int: expects a whole number from -2147483648 to 2147483647, not '" + text + "'";
      return false;
    }
    value = n;
  } else if (type == "double") {
    double d = 0;
    if (!readDouble(text, d)) {
      error = "double: expects a finite decimal number, not '" + text + "'";
      return false;
    }
    value = d;
  } else if (type == "bool") {
    if (text == "true" || text == "1") {
      value = true;
    } else if (text == "false" || text == "0") {
      value = false;
    } else {
      error = "bool: expects true, false, 1 or 0, not '" + text + "'";
      return false;
    }
  } else if (type == "base64") {
    XmlRpcValue::BinaryData bytes;
    if (!decodeBase64(text, bytes)) {
      error = "base64: expects base64 text, not '" + text + "'";
      return false;
    }
    value = XmlRpcValue(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
  } else {  // date
    struct tm date;
    if (!parseIsoDate(text, date)) {
      error = "date: expects YYYY-MM-DDTHH:MM:SS or YYYYMMDDTHH:MM:SS, not '" + text + "'";
      return false;
    }
    value = XmlRpcValue(&date);
  }
  return true;
}

}  // namespace

bool parseArgument(const std::string& text, XmlRpcValue& value, std::string& error) {
  static const char* const kTypes[] = {"string", "int", "double", "bool", "base64", "date"};
  for (const char* type : kTypes) {
    std::string prefix = std::string(type) + ":";
    if (startsWith(text, prefix)) return typed(type, text.substr(prefix.size()), value, error);
  }
  if (!text.empty() && (text[0] == '[' || text[0] == '{')) return readJson(text, value, error);
  if (text == "true" || text == "false") {
    value = text == "true";
    return true;
  }
  if (readNumber(text, value)) return true;
  value = XmlRpcValue(text);
  return true;
}

}  // namespace xmlrpc_call
