// SHA-256 over the canonical encoding of a ledger entry (OpenSSL's EVP digest).
#include "server/store/LedgerHash.h"

#include <openssl/evp.h>

#include <memory>

namespace store {

const char kLedgerGenesisHash[] =
    "0000000000000000000000000000000000000000000000000000000000000000";

namespace {

// Writes the length as 8 bytes, most significant first (shifts 56, 48 … 0), then the bytes
// themselves. A 3-byte field "abc" becomes seven zero bytes, a 0x03 byte, then "abc".
void append(std::string& out, const std::string& field) {
  const unsigned long long size = field.size();
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((size >> shift) & 0xff));
  }
  out += field;
}

}  // namespace

std::string ledgerHashInput(const LedgerEntry& entry) {
  // The tag comes first and the fields follow in a fixed order. The verifier recomputes each
  // stored hash from this input, so reordering, adding or re-encoding a field makes every existing
  // entry fail its hash check.
  std::string out = "vorlend-ledger-1";
  append(out, std::to_string(entry.id));
  append(out, entry.userName);
  append(out, std::to_string(entry.service));
  append(out, toText(entry.kind));
  append(out, std::to_string(entry.amount));
  append(out, std::to_string(entry.balanceAfter));
  append(out, entry.who);
  append(out, std::to_string(entry.at));
  append(out, entry.requestId);
  append(out, entry.prevHash);
  return out;
}

std::string ledgerHash(const LedgerEntry& entry) {
  const std::string input = ledgerHashInput(entry);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // The || chain stops at the first step that fails and throws. The unique_ptr frees the context
  // on every path, the throw included.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), input.data(), input.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &digestSize) != 1) {
    throw StoreError("cannot compute a SHA-256 hash (OpenSSL failed)");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digestSize);
  // Each digest byte becomes two digits, high nibble first: 0xa5 gives "a5", so SHA-256's 32 bytes
  // give 64 digits.
  for (unsigned int i = 0; i < digestSize; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace store
