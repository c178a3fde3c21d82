// Checking Basic logins against the stations' token hashes and the operators' password hashes.
#include "server/Logins.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "server/Secrets.h"

namespace vorlend_server {

const char kRoleStation[] = "station";
const char kRoleAdmin[] = "admin";
const char kRoleCashier[] = "cashier";

namespace {

const auto kRememberFor = std::chrono::minutes(5);
const std::size_t kMostRemembered = 1000;
// A station's token hash is written once, when it is added, and never changed by the program: it
// is remembered, so a station's call costs no lookup in the database. Only for a while, so that a
// station removed or changed in the database by hand is refused within minutes.
const auto kRememberStationFor = std::chrono::minutes(5);
const std::size_t kMostStationsRemembered = 100000;

std::string FastKey(const std::string& storedHash, const std::string& password) {
  const std::string both = storedHash + '\n' + password;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(both.data()), both.size(), digest);
  return Hex(digest, sizeof digest);
}

}  // namespace

std::string Logins::check(const std::string& user, const std::string& password) {
  // Names the store cannot hold are nobody's; they are not even looked up.
  if (user.empty() || user.size() > store::kMaxNameBytes || password.size() > 4096) return "";
  try {
    const auto now = std::chrono::steady_clock::now();
    auto known = stations_.find(user);
    if (known == stations_.end() || known->second.until <= now) {
      const auto station = store_.findStation(user);
      if (!station) return operatorRole(user, password);
      if (stations_.size() >= kMostStationsRemembered) stations_.clear();
      known = stations_
                  .insert_or_assign(
                      user, RememberedStation{station->tokenHash, now + kRememberStationFor})
                  .first;
    }
    return SecretMatches(password, known->second.tokenHash) ? kRoleStation : "";
  } catch (const store::StoreError&) {
    return "";
  }
}

std::string Logins::operatorRole(const std::string& login, const std::string& password) {
  const auto op = store_.findOperator(login);
  if (!op) return "";
  const std::string role = op->role == store::Role::Admin ? kRoleAdmin : kRoleCashier;
  const std::string key = FastKey(op->passwordHash, password);
  const auto now = std::chrono::steady_clock::now();
  const auto it = remembered_.find(login);
  if (it != remembered_.end() && it->second.until > now &&
      it->second.storedHash == op->passwordHash && it->second.role == role &&
      CRYPTO_memcmp(it->second.key.data(), key.data(), key.size()) == 0)
    return role;
  if (!SecretMatches(password, op->passwordHash)) return "";
  if (remembered_.size() >= kMostRemembered) remembered_.clear();
  remembered_[login] = {key, op->passwordHash, role, now + kRememberFor};
  return role;
}

}  // namespace vorlend_server
