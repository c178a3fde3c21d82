// A PostgreSQL URI's password kept out of sight. Over-hiding is harmless, so any ':' in the user
// info counts as the start of a password, whatever follows it.
#include "server/DatabaseLocation.h"

namespace vorlend_server {

namespace {

const char kHidden[] = "***";

// Hides the value of every "password=" parameter of the query (after the first '?').
std::string HideQueryPassword(const std::string& query) {
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    if (item.compare(0, 9, "password=") == 0)
      out += std::string("password=") + kHidden;
    else
      out += item;
    if (end == query.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

}  // namespace

bool IsPostgresLocation(const std::string& location) {
  return location.compare(0, 13, "postgresql://") == 0 ||
         location.compare(0, 11, "postgres://") == 0;
}

std::string LocationWithoutPassword(const std::string& location) {
  if (!IsPostgresLocation(location)) return location;
  const std::size_t scheme = location.find("://") + 3;
  const std::size_t question = location.find('?', scheme);
  std::string head = location.substr(0, question);
  const std::string query = question == std::string::npos ? "" : location.substr(question + 1);
  // The user info ends at the last '@' before the query: a password may hold '@' or '/'.
  const std::size_t at = head.rfind('@');
  if (at != std::string::npos && at >= scheme) {
    const std::size_t colon = head.find(':', scheme);
    if (colon != std::string::npos && colon < at)
      head = head.substr(0, colon + 1) + kHidden + head.substr(at);
  }
  return question == std::string::npos ? head : head + "?" + HideQueryPassword(query);
}

bool LocationHoldsPassword(const std::string& location) {
  return LocationWithoutPassword(location) != location;
}

}  // namespace vorlend_server
