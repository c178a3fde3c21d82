// Stations' tokens and operators' passwords are kept only as hashes, and a stored form that is
// damaged or unknown never lets anyone in.
#include <gtest/gtest.h>

#include "server/Secrets.h"

namespace vorlend_server {
namespace {

TEST(Secrets, TokensAreRandomAndMatchOnlyTheirHash) {
  const std::string token = NewToken(), other = NewToken();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(token, other);
  const std::string stored = TokenHash(token);
  EXPECT_EQ(stored.find(token), std::string::npos);
  EXPECT_TRUE(SecretMatches(token, stored));
  EXPECT_FALSE(SecretMatches(other, stored));
  EXPECT_FALSE(SecretMatches(token.substr(1), stored));
}

TEST(Secrets, PasswordsGetASaltedSlowHashWithItsParameters) {
  const std::string first = PasswordHash("s3cret"), second = PasswordHash("s3cret");
  EXPECT_EQ(first.compare(0, 17, "scrypt$32768$8$1$"), 0) << first;
  EXPECT_NE(first, second);  // a fresh salt each time
  EXPECT_TRUE(SecretMatches("s3cret", first));
  EXPECT_TRUE(SecretMatches("s3cret", second));
  EXPECT_FALSE(SecretMatches("s3cret ", first));
  EXPECT_FALSE(SecretMatches("", first));
}

TEST(Secrets, DamagedOrUnknownStoredFormsMatchNothing) {
  const std::string good = PasswordHash("pw");
  const std::string salt = good.substr(good.rfind('$', good.rfind('$') - 1) + 1);
  for (const std::string& stored :
       {std::string(""), std::string("pw"), std::string("plain$pw"), std::string("sha256$"),
        std::string("scrypt$32768$8$1$$"), std::string("scrypt$0$8$1$") + salt,
        std::string("scrypt$4294967296$8$1$") + salt, std::string("scrypt$32768$8$1$zz$00"),
        good.substr(0, good.size() - 1), good + "$x"}) {
    EXPECT_FALSE(SecretMatches("pw", stored)) << stored;
    EXPECT_FALSE(SecretMatches("", stored)) << stored;
  }
}

}  // namespace
}  // namespace vorlend_server
