"""The protocol end to end: the demo road, idempotent bookings, two stations on one account,
operator commands, top-ups and wrong argument types, against the real server."""
import datetime
import unittest
import xmlrpc.client

from server_under_test import Fixture

ARGUMENTS, REFUSED, UNKNOWN, CONFLICT = 1, 2, 3, 4
WORD = 1  # winword.exe's service in the demo catalogue


class DemoRoad(Fixture, unittest.TestCase):
    def test_hello_names_the_station_and_the_booking_period(self):
        hello = self.st1.station.hello()
        self.assertEqual(hello["station"], "st1")
        self.assertIsInstance(hello["serverTime"], xmlrpc.client.DateTime)
        # The date as written on the wire, month 1 to 12: within a minute of this clock.
        server_time = datetime.datetime.strptime(hello["serverTime"].value, "%Y%m%dT%H:%M:%S")
        self.assertLess(abs((server_time - datetime.datetime.utcnow()).total_seconds()), 60)
        self.assertEqual(hello["bookEverySeconds"], 60)

    def test_the_demo_customer_is_admitted_and_books_word_down_to_zero(self):
        opened = self.st1.session.open("1000000025")
        self.assertEqual(opened["status"], 25)
        self.assertEqual(opened["plan"], 3)
        self.assertNotEqual(opened["session"], "")
        self.assertEqual(len(opened["subscriptions"]), 4)
        self.assertEqual({tuple(sorted(s)) for s in opened["subscriptions"]},
                         {("credit", "service", "step")})
        self.assertEqual([s["credit"] for s in opened["subscriptions"] if s["service"] == WORD],
                         [9.15])
        exes = {a["exe"]: a for a in opened["catalogue"]}
        self.assertEqual(exes["winword.exe"]["service"], WORD)
        # Operators see the same catalogue, to name the services on their page.
        self.assertEqual(self.cashier.ops.catalogue(), opened["catalogue"])
        self.assertEqual(set(exes["winword.exe"]), {"exe", "description", "service"})

        booked = self.st1.session.book(opened["session"], [{"service": WORD, "consumed": 9.15}])
        self.assertEqual("%.3f" % self.credit(booked, WORD), "0.000")
        self.assertEqual(set(booked), {"credits", "account", "commands"})
        self.assertEqual(booked["commands"], [])
        self.assertAlmostEqual(booked["account"], sum(c["credit"] for c in booked["credits"]))
        self.assertTrue(self.st1.session.close(opened["session"]))
        self.assertTrue(self.st1.session.close(opened["session"]))

        ledger = self.admin.ops.ledger("1000000025")
        self.assertEqual([(e["kind"], e["service"], e["amount"], e["balance"], e["who"])
                          for e in ledger if e["kind"] == "booking"],
                         [("booking", WORD, -9.15, 0.0, "st1")])
        self.assertEqual(self.admin.ops.sessions(), [])
        log = self.server.read_log()
        self.assertIn("session opened " + opened["session"], log)
        self.assertIn("session closed " + opened["session"], log)

    def test_reserved_and_unknown_accounts_get_their_status_and_no_session(self):
        for user, status in (("999999000", -1000), ("999999900", -100), ("999999998", -2),
                             ("999999999", -1), ("1000000026", -1), ("", -1)):
            with self.subTest(user=user):
                opened = self.st1.session.open(user)
                self.assertEqual((opened["status"], opened["session"]), (status, ""))
                self.assertEqual(opened["subscriptions"], [])
        self.assertEqual(self.admin.ops.sessions(), [])
        self.assertIn('refused "999999998" on station "st1": status -2', self.server.read_log())

    def test_an_account_whose_credit_is_used_up_is_refused_as_exhausted(self):
        opened = self.st1.session.open("1000000025")
        totals = [{"service": s["service"], "consumed": s["credit"]}
                  for s in opened["subscriptions"]]
        self.assertEqual(self.st1.session.book(opened["session"], totals)["account"], 0.0)
        self.assertEqual(self.st1.session.open("1000000025")["status"], -100)

    def test_an_admin_suspends_and_reactivates_an_account(self):
        self.assertTrue(self.admin.ops.setAccount("1000000025", {"state": "suspended"}))
        self.assertEqual(self.st1.session.open("1000000025")["status"], -2)
        self.admin.ops.setAccount("1000000025", {"state": "active", "servicesUnavailable": True})
        self.assertEqual(self.st1.session.open("1000000025")["status"], -1000)
        self.admin.ops.setAccount("1000000025", {"servicesUnavailable": False})
        self.assertEqual(self.st1.session.open("1000000025")["status"], 25)


class GroupCommitOff(DemoRoad):
    """The same road with every call committed on its own."""
    serve_options = ("--no-group-commit",)


class DemoRoadOnPostgres(DemoRoad):
    """The same road with the data in PostgreSQL (--db), when a cluster is given."""
    on_postgres = True


class Bookings(Fixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.session = self.st1.session.open("1000000025")["session"]

    def book(self, *totals, station=None):
        return (station or self.st1).session.book(
            self.session, [{"service": s, "consumed": c} for s, c in totals])

    def test_the_same_totals_twice_book_once(self):
        first = self.book((WORD, 2.0), (3, 1.5))
        again = self.book((WORD, 2.0), (3, 1.5))
        self.assertEqual(first["credits"], again["credits"])
        self.assertEqual(self.booked_total("1000000025"), 3500)

    def test_lower_and_reordered_totals_book_only_what_lies_above(self):
        for total in (1.0, 3.0, 2.0, 0.5, 3.0, 4.25, 4.0):
            answer = self.book((WORD, total))
        self.assertEqual("%.3f" % self.credit(answer, WORD), "4.900")
        self.assertEqual(self.booked_total("1000000025"), 4250)

    def test_a_total_that_runs_past_the_credit_is_booked_and_shown_below_zero(self):
        answer = self.book((WORD, 10.0))
        self.assertEqual("%.3f" % self.credit(answer, WORD), "-0.850")

    def test_two_stations_on_one_account_both_book_into_it(self):
        other = self.st2.session.open("1000000025")["session"]
        self.assertNotEqual(other, self.session)
        self.book((WORD, 1.0))
        answer = self.st2.session.book(other, [{"service": WORD, "consumed": 2.0}])
        self.assertEqual("%.3f" % self.credit(answer, WORD), "6.150")
        self.assertEqual(self.booked_total("1000000025"), 3000)
        sessions = {s["station"]: s for s in self.admin.ops.sessions()}
        self.assertEqual(set(sessions), {"st1", "st2"})
        self.assertEqual(sessions["st2"]["used"], [{"service": WORD, "used": 2.0,
                                                    "credit": 6.15}])
        self.assertEqual(sessions["st1"]["account"], "1000000025")

    def test_a_closed_session_still_books_the_use_reported_late(self):
        self.book((WORD, 1.0))
        self.st1.session.close(self.session)
        self.book((WORD, 1.5))
        self.assertEqual(self.booked_total("1000000025"), 1500)

    def test_operator_commands_reach_their_station_once_and_in_order(self):
        self.assertTrue(self.admin.ops.message("st1", "Fermeture dans 10 minutes"))
        self.assertTrue(self.admin.ops.logoff("st1"))
        other = self.st2.session.open("1000000025")["session"]
        self.assertEqual(self.st2.session.book(other, [])["commands"], [])
        self.assertEqual(self.book()["commands"],
                         [{"kind": "message", "text": "Fermeture dans 10 minutes"},
                          {"kind": "logoff"}])
        self.assertEqual(self.book()["commands"], [])
        self.assertFault(UNKNOWN, self.admin.ops.message, "nobody", "x")

    def test_wrong_types_and_counts_get_faults_that_say_what_is_wrong(self):
        s = self.session
        cases = [
            (self.st1.session.open, (1000000025,), "argument userName must be a string, got int"),
            (self.st1.session.open, (), "expects 1 argument, got 0"),
            (self.st1.session.book, (s, "totals"), "argument totals must be an array, got string"),
            (self.st1.session.book, (s, [7]), "totals[0] must be a struct, got int"),
            (self.st1.session.book, (s, [{"service": WORD}]), "totals[0] has no member consumed"),
            (self.st1.session.book, (s, [{"service": "1", "consumed": 1.0}]),
             "totals[0].service must be an int, got string"),
            (self.st1.session.book, (s, [{"service": WORD, "consumed": -1.0}]), "below 0"),
            (self.st1.session.book, (s, [{"service": WORD, "consumed": 1e300}]), "out of range"),
            (self.st1.session.close, ([s],), "argument session must be a string, got array"),
            (self.st1.station.report, ([{"kind": "bad", "user": "", "exe": "", "text": "",
                                         "at": xmlrpc.client.DateTime()}],), ".kind must be"),
            (self.st1.station.report, ([{"kind": "notice", "user": "", "exe": "", "text": "",
                                         "at": "today"}],), ".at must be a dateTime"),
            (self.admin.ops.topUp, ("1000000025", WORD, "5", "r"), "must be a number"),
            (self.admin.ops.events, ("0",), "argument afterId must be an int, got string"),
            (self.admin.ops.setAccount, ("1000000025", {"colour": "red"}), "unknown member"),
            (self.admin.ops.setAccount, ("1000000025", {"state": "asleep"}), "changes.state"),
        ]
        for call, args, text in cases:
            with self.subTest(args=args, text=text):
                self.assertFault(ARGUMENTS, call, *args, text=text)
        self.assertFault(UNKNOWN, self.book, (42, 1.0), text="no service 42")
        self.assertEqual(self.booked_total("1000000025"), 0)


class TopUps(Fixture, unittest.TestCase):
    def test_a_top_up_repeated_with_its_request_id_is_booked_once(self):
        first = self.cashier.ops.topUp("1000000025", WORD, 5, "counter-0001")
        again = self.cashier.ops.topUp("1000000025", WORD, 5, "counter-0001")
        self.assertFalse(first["repeated"])
        self.assertTrue(again["repeated"])
        self.assertEqual((first["entry"], first["credit"]), (again["entry"], again["credit"]))
        self.assertEqual("%.3f" % first["credit"], "14.150")
        ledger = self.admin.ops.ledger("1000000025")
        self.assertEqual([e["requestId"] for e in ledger].count("counter-0001"), 1)
        self.assertEqual(self.server.read_log().count("top-up of 5.000 on service 1"), 1)

    def test_a_request_id_reused_for_another_amount_is_refused(self):
        self.cashier.ops.topUp("1000000025", WORD, 5, "counter-0002")
        with self.assertRaises(xmlrpc.client.Fault):
            self.cashier.ops.topUp("1000000025", WORD, 6, "counter-0002")
        self.assertEqual(self.admin.ops.ledger("1000000025")[-1]["amount"], 5.0)

    def test_a_top_up_reaches_a_session_at_its_next_booking(self):
        session = self.st1.session.open("1000000025")["session"]
        self.cashier.ops.topUp("1000000025", WORD, 1.25, "counter-0003")
        answer = self.st1.session.book(session, [{"service": WORD, "consumed": 0.4}])
        self.assertEqual("%.3f" % self.credit(answer, WORD), "10.000")

    def test_a_top_up_needs_a_positive_amount_and_a_known_account_and_service(self):
        self.assertFault(ARGUMENTS, self.cashier.ops.topUp, "1000000025", WORD, 0, "r1")
        self.assertFault(ARGUMENTS, self.cashier.ops.topUp, "1000000025", WORD, -2.0, "r2")
        self.assertFault(ARGUMENTS, self.cashier.ops.topUp, "1000000025", WORD, 1.0, "")
        self.assertFault(UNKNOWN, self.cashier.ops.topUp, "1000000999", WORD, 1.0, "r3")
        self.assertFault(UNKNOWN, self.cashier.ops.topUp, "1000000025", 99, 1.0, "r4")
        self.assertEqual(len(self.admin.ops.ledger("1000000025")), 4)


if __name__ == "__main__":
    unittest.main()
