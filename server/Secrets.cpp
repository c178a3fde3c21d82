// Tokens and password hashes through OpenSSL: RAND_bytes, SHA-256 and EVP_PBE_scrypt.
#include "server/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vorlend_server {

namespace {

// scrypt's cost: 32 MiB and about 0.1 s a login on a modest CPU; logins are cached in memory
// by the server, so a page polling every 2 s does not pay it each time.
const std::uint64_t kScryptN = 1 << 15;
const std::uint64_t kScryptR = 8;
const std::uint64_t kScryptP = 1;
// 16 bytes of salt, written as 32 hex digits in the stored form.
const std::size_t kSaltBytes = 16;
// The scrypt key length, 32 bytes, is stored as 64 hex digits.
const std::size_t kHashBytes = 32;

// n random bytes as 2n hex digits, or "" when RAND_bytes fails. NewToken asks for 32, so 64
// digits.
std::string RandomHex(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) return "";
  return Hex(bytes.data(), n);
}

// Accepts only lowercase digits, as Hex writes them. "0aff" gives {0x0a, 0xff}, while "0AFF", an
// odd length or "" give false.
bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  if (hex.size() % 2 != 0 || hex.empty()) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = hex[j];
      v *= 16;
      if (c >= '0' && c <= '9') {
        v += c - '0';
      } else if (c >= 'a' && c <= 'f') {
        v += c - 'a' + 10;
      } else {
        return false;
      }
    }
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

// Empty parts are kept: "a$$b" gives {"a", "", "b"}. With no separator, end is npos and substr
// takes the rest. So "sha256$ab" gives 2 parts.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool ParseCount(const std::string& text, std::uint64_t* value) {
  // At most 10 decimal digits, so strtoull cannot overflow a 64-bit value. Zero is refused as
  // well.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return *value > 0;
}

bool Scrypt(const std::string& password, const std::vector<unsigned char>& salt, std::uint64_t n,
            std::uint64_t r, std::uint64_t p, std::size_t length, std::string* hex) {
  std::vector<unsigned char> key(length);
  // The fixed memory cap of 1 GiB limits what any stored N and r may demand. At the defaults,
  // 128·r·N is 128·8·32768, which is 32 MiB.
  if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p,
                     std::uint64_t(1) << 30, key.data(), key.size()) != 1)
    return false;
  *hex = Hex(key.data(), key.size());
  return true;
}

}  // namespace

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

std::string NewToken() { return RandomHex(32); }

std::string NewRequestId() { return RandomHex(16); }

std::string TokenHash(const std::string& token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  return "sha256$" + Hex(digest, sizeof digest);
}

std::string PasswordHash(const std::string& password) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return "";
  std::string hash;
  if (!Scrypt(password, salt, kScryptN, kScryptR, kScryptP, kHashBytes, &hash)) return "";
  return "scrypt$" + std::to_string(kScryptN) + "$" + std::to_string(kScryptR) + "$" +
         std::to_string(kScryptP) + "$" + Hex(salt.data(), salt.size()) + "$" + hash;
}

bool SecretMatches(const std::string& secret, const std::string& stored) {
  const std::vector<std::string> parts = Split(stored, '$');
  std::string computed, expected;
  // A token's stored form is compared whole, prefix included, with TokenHash of the secret.
  if (parts.size() == 2 && parts[0] == "sha256") {
    computed = TokenHash(secret);
    expected = stored;
  } else if (parts.size() == 6 && parts[0] == "scrypt") {
    std::uint64_t n = 0, r = 0, p = 0;
    std::vector<unsigned char> salt, hash;
    // Parameters are bounded, so a stored form cannot make a login cost without limit.
    if (!ParseCount(parts[1], &n) || !ParseCount(parts[2], &r) || !ParseCount(parts[3], &p) ||
        n > (1u << 20) || r > 32 || p > 16 || !FromHex(parts[4], &salt) ||
        !FromHex(parts[5], &hash) || hash.size() > 64)
      return false;
    // Scrypt is recomputed with the stored N, r, p and salt, and with the stored hash's length. A
    // hash stored with other parameters still checks.
    if (!Scrypt(secret, salt, n, r, p, hash.size(), &computed)) return false;
    expected = parts[5];
  } else {
    return false;
  }
  // CRYPTO_memcmp compares a fixed count of bytes, so the lengths are compared first. Both sides
  // are lowercase hex from Hex or from FromHex-checked text.
  return computed.size() == expected.size() &&
         CRYPTO_memcmp(computed.data(), expected.data(), computed.size()) == 0;
}

}  // namespace vorlend_server
