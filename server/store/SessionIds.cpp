// Random session ids from OpenSSL.
#include "server/store/SessionIds.h"

#include <openssl/rand.h>

#include "server/store/StoreTypes.h"

namespace store {

std::string newSessionId() {
  unsigned char bytes[16];
  // RAND_bytes returns 1 only on success. Any other result throws instead of returning an id built
  // from unfilled bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    throw StoreError("cannot make a session id (no random bytes from OpenSSL)");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  // Each of the 16 bytes becomes two digits, high nibble first, so every id is exactly 32
  // characters.
  for (unsigned char byte : bytes) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0x0f]);
  }
  return id;
}

}  // namespace store
