// Who may call: stations (name and token) and operators (login and password, with their role).
// A password's slow hash is checked once; the login is then remembered in memory for a few
// minutes, keyed by a fast hash of the password, so an operator's page that calls every two
// seconds does not pay the slow hash at each call. A station's token hash is remembered for a few
// minutes after it was read, so a station's calls do not each look it up in the database.
#pragma once
#include <chrono>
#include <map>
#include <string>

#include "server/store/AccountStore.h"

namespace vorlend_server {

// The roles a login gets.
extern const char kRoleStation[];
extern const char kRoleAdmin[];
extern const char kRoleCashier[];

class Logins {
public:
  explicit Logins(store::AccountStore& store) : store_(store) {}

  // The role of user with that password, or "" when refused (unknown, wrong secret, store
  // failure). A station's name wins over an operator login of the same name.
  std::string check(const std::string& user, const std::string& password);

private:
  struct Remembered {
    std::string key;         // SHA-256 of the stored hash and the password
    std::string storedHash;  // the operator's hash when remembered (a change forgets it)
    std::string role;
    std::chrono::steady_clock::time_point until;
  };
  struct RememberedStation {
    std::string tokenHash;
    std::chrono::steady_clock::time_point until;
  };
  std::string operatorRole(const std::string& login, const std::string& password);

  store::AccountStore& store_;
  std::map<std::string, Remembered> remembered_;
  std::map<std::string, RememberedStation> stations_;
};

}  // namespace vorlend_server
