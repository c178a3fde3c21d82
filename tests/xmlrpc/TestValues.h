// Values the XML-RPC tests build again and again: empty and listed arrays and structs, a
// date-time from its fields, binary data from a string.
#ifndef TESTS_XMLRPC_TESTVALUES_H
#define TESTS_XMLRPC_TESTVALUES_H

#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

#include <tarnwick/XmlRpcValue.h>

// An array, not an invalid value: without setSize(0) nothing would make it one.
inline XmlRpc::XmlRpcValue emptyArray() {
  XmlRpc::XmlRpcValue v;
  v.setSize(0);
  return v;
}

// A struct with no members: asking for the members is what turns an invalid value into one.
inline XmlRpc::XmlRpcValue emptyStruct() {
  XmlRpc::XmlRpcValue v;
  static_cast<void>(static_cast<const XmlRpc::XmlRpcValue::ValueStruct&>(v));
  return v;
}

inline XmlRpc::XmlRpcValue array(std::initializer_list<XmlRpc::XmlRpcValue> elements) {
  XmlRpc::XmlRpcValue v = emptyArray();
  int i = 0;
  for (const XmlRpc::XmlRpcValue& e : elements) v[i++] = e;
  return v;
}

inline XmlRpc::XmlRpcValue record(
    std::initializer_list<std::pair<const char*, XmlRpc::XmlRpcValue>> members) {
  XmlRpc::XmlRpcValue v = emptyStruct();
  for (const auto& m : members) v[m.first] = m.second;
  return v;
}

// The fields as the library keeps them: the year in full, the month as written (1 to 12).
inline struct tm timeFields(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

inline XmlRpc::XmlRpcValue dateTime(int year, int month, int day, int hour, int minute,
                                    int second) {
  struct tm t = timeFields(year, month, day, hour, minute, second);
  return XmlRpc::XmlRpcValue(&t);
}

inline XmlRpc::XmlRpcValue binary(const std::string& bytes) {
  return XmlRpc::XmlRpcValue(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
}

#endif  // TESTS_XMLRPC_TESTVALUES_H
