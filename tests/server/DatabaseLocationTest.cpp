// A PostgreSQL URI's password never shows where people read the database's name.
#include <gtest/gtest.h>

#include "server/DatabaseLocation.h"

namespace vorlend_server {
namespace {

TEST(DatabaseLocation, PasswordsAreHiddenWhereverTheUriCarriesThem) {
  const struct {
    const char* location;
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
    EXPECT_EQ(LocationWithoutPassword(c.location), c.shown) << c.location;
    EXPECT_EQ(LocationHoldsPassword(c.location), std::string(c.location) != c.shown) << c.location;
  }
  EXPECT_TRUE(IsPostgresLocation("postgres://h/d"));
  EXPECT_FALSE(IsPostgresLocation("sqlite:postgresql://x"));
}

}  // namespace
}  // namespace vorlend_server
