// A PostgreSQL URI's password never shows where people read the database's name.
#include <gtest/gtest.h>

#include "server/DatabaseSpec.h"

namespace vorlend_server {
namespace {

TEST(DatabaseSpec, PasswordsAreHiddenWhereverTheUriCarriesThem) {
  const struct {
    const char* spec;
    const char* shown;
  } cases[] = {
      {"/var/lib/vorlend/vorlend.db", "/var/lib/vorlend/vorlend.db"},
      {"sqlite:/tmp/a:b@c.db", "sqlite:/tmp/a:b@c.db"},
      {"postgresql:///vorlend?host=/run/postgresql", "postgresql:///vorlend?host=/run/postgresql"},
      {"postgresql://cafe@db.lan/vorlend", "postgresql://cafe@db.lan/vorlend"},
      {"postgresql://cafe:s3cret@db.lan:5432/vorlend", "postgresql://cafe:***@db.lan:5432/vorlend"},
      {"postgres://cafe:p@ss/w:rd@db.lan/vorlend", "postgres://cafe:***@db.lan/vorlend"},
      {"postgresql://db.lan/vorlend?user=cafe&password=s3cret&sslmode=require",
       "postgresql://db.lan/vorlend?user=cafe&password=***&sslmode=require"},
      {"postgresql://a:b@h/d?password=c", "postgresql://a:***@h/d?password=***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpecWithoutPassword(c.spec), c.shown) << c.spec;
    EXPECT_EQ(SpecHoldsPassword(c.spec), std::string(c.spec) != c.shown) << c.spec;
  }
  EXPECT_TRUE(IsPostgresSpec("postgres://h/d"));
  EXPECT_FALSE(IsPostgresSpec("sqlite:postgresql://x"));
}

}  // namespace
}  // namespace vorlend_server
