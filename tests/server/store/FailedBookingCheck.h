// A check both backends' fault tests run with their own raw connection: a booking whose ledger
// entry cannot be written (its request id taken by an entry written around the store) writes
// nothing, alone or as one call of a pass, and the pass's next entry follows the last one stored.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "server/store/AccountStore.h"

// db holds the demo data and a station "poste-1"; rawExec runs SQL around the store and returns
// the error text, "" on success.
inline void expectABookingThatCannotWriteItsEntryWritesNothing(
    store::AccountStore& db, const std::function<std::string(const std::string&)>& rawExec) {
  const char kAccount[] = "1000000025";
  const std::string session = db.openSession("poste-1", kAccount, 1);
  const auto creditOf = [&] { return db.findAccount(kAccount)->subscriptions[0]; };
  const store::Subscription before = creditOf();
  const std::string service = std::to_string(before.service);
  ASSERT_EQ(rawExec("INSERT INTO ledger (id, account, service, kind, amount, balance_after, who, "
                    "at, request_id, prev_hash, hash) VALUES (100000, '1000000025', " +
                    service + ", 'top-up', 0, 0, 'x', 0, 'book:" + session + ":" + service +
                    ":5000', 'p', 'h')"),
            "");
  for (const bool inPass : {false, true}) {
    SCOPED_TRACE(inPass ? "a call of a pass" : "alone");
    if (inPass) db.beginPass();
    {
      store::CallScope call(db);
      EXPECT_THROW(db.book(session, before.service, 5000, "poste-1"), store::StoreError);
    }
    if (inPass) {
      store::CallScope call(db);
      db.book(session, before.service, 4000, "poste-1");
      call.release();
    }
    if (inPass) db.commitPass();
  }
  EXPECT_EQ(db.booked(session, before.service), 4000);
  EXPECT_EQ(creditOf().credit, before.credit - 4000);
  const auto entries = db.ledger(kAccount);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().id, 100001);
  EXPECT_EQ(entries.back().prevHash, "h");
  EXPECT_EQ(entries.back().amount, -4000);
}
