// Session ids: unguessable, so a station cannot name another station's session by chance.
#pragma once

#include <string>

namespace store {

// 128 random bits from OpenSSL's generator, as 32 lowercase hexadecimal digits. StoreError when
// the generator fails.
std::string newSessionId();

}  // namespace store
