// The secrets the server keeps only as hashes: stations' tokens (long random values, so one
// SHA-256 is enough) and operators' passwords (chosen by people, so a slow salted scrypt).
#pragma once
#include <cstddef>
#include <string>

namespace vorlend_server {

// A new station token: 32 random bytes from OpenSSL's generator, as 64 hex digits. "" when the
// generator fails.
std::string NewToken();

// A random request id (16 bytes as hex), for top-ups made from the command line.
std::string NewRequestId();

// The stored form of a token: "sha256$" and the hex digest.
std::string TokenHash(const std::string& token);

// The stored form of a password: "scrypt$N$r$p$SALT$HASH" (hex), with a fresh random salt. ""
// when hashing fails.
std::string PasswordHash(const std::string& password);

// Whether secret matches a stored form made by TokenHash or PasswordHash, compared in constant
// time. An unknown or malformed stored form never matches.
bool SecretMatches(const std::string& secret, const std::string& stored);

std::string Hex(const unsigned char* bytes, std::size_t n);

}  // namespace vorlend_server
