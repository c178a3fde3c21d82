"""Logins and isolation: every caller may do only what its login allows, on its own sessions, and
nothing a peer sends (SQL, markup, a huge name) changes what it should not."""
import base64
import http.client
import unittest
import xmlrpc.client

from server_under_test import Fixture, OPERATOR_PASSWORD

ARGUMENTS, REFUSED, UNKNOWN, CONFLICT = 1, 2, 3, 4
WORD = 1


class Logins(Fixture, unittest.TestCase):
    def test_missing_or_wrong_logins_get_401(self):
        # Each station has just logged in: what the server remembers of it lets no wrong token in.
        self.st1.station.hello()
        self.st2.station.hello()
        wrong = [self.server.anonymous(),
                 self.server.proxy("st1", self.tokens["st2"]),
                 self.server.proxy("st1", self.tokens["st1"][:-1]),
                 self.server.proxy("st1", ""),
                 self.server.proxy("nobody", self.tokens["st1"]),
                 self.server.proxy("boss", OPERATOR_PASSWORD + "x"),
                 self.server.proxy("boss", self.tokens["st1"])]
        for proxy in wrong:
            with self.subTest(proxy=proxy):
                self.assertRefusedLogin(proxy.station.hello)
                self.assertRefusedLogin(proxy.ops.accounts)

    def test_a_station_acts_on_its_own_sessions_only(self):
        session = self.st1.session.open("1000000025")["session"]
        self.assertFault(REFUSED, self.st2.session.book, session,
                         [{"service": WORD, "consumed": 5.0}], text="another station")
        self.assertFault(REFUSED, self.st2.session.close, session)
        self.assertFault(UNKNOWN, self.st2.session.book, session + "0", [])
        self.assertEqual(self.booked_total("1000000025"), 0)
        self.assertEqual(len(self.admin.ops.sessions()), 1)

    def test_reports_are_stored_in_the_reporting_stations_name(self):
        event = {"kind": "refused", "user": "1000000025", "exe": "msmsgs.exe",
                 "text": "pas abonn\xe9", "at": xmlrpc.client.DateTime("20261213T10:20:30")}
        self.assertEqual(self.st2.station.report([event, dict(event, kind="notice")]), 2)
        events = self.admin.ops.events(0)
        self.assertEqual([(e["station"], e["kind"]) for e in events],
                         [("st2", "refused"), ("st2", "notice")])
        self.assertEqual(events[0]["text"], "pas abonn\xe9")
        # 2026-12-13 10:20:30 UTC, in seconds.
        self.assertEqual(events[0]["at"], 1797157230)
        self.assertEqual(self.admin.ops.events(events[0]["id"])[0]["id"], events[1]["id"])

    def test_each_method_answers_only_the_roles_it_belongs_to(self):
        session = self.st1.session.open("1000000025")["session"]
        admin_only = [("ops.addAccount", ("2000000001", 3)),
                      ("ops.setAccount", ("1000000025", {"state": "suspended"})),
                      ("ops.addStation", ("st9",)), ("ops.message", ("st1", "x")),
                      ("ops.logoff", ("st1",))]
        readers = [("ops.whoami", ()), ("ops.stations", ()), ("ops.sessions", ()),
                   ("ops.accounts", ()), ("ops.events", (0,)), ("ops.ledger", ("1000000025",)),
                   ("ops.topUp", ("1000000025", WORD, 1.0, "role-test"))]
        station_only = [("station.hello", ()), ("session.open", ("1000000025",)),
                        ("session.book", (session, [])), ("session.close", (session,)),
                        ("station.report", ([],))]
        call = lambda proxy, name, args: getattr(proxy, name)(*args)
        for name, args in admin_only + readers:
            with self.subTest(station_calls=name):
                self.assertFault(REFUSED, call, self.st1, name, args, text="a station login")
        for name, args in admin_only:
            with self.subTest(cashier_calls=name):
                self.assertFault(REFUSED, call, self.cashier, name, args, text="a cashier login")
        for name, args in station_only:
            with self.subTest(operator_calls=name):
                self.assertFault(REFUSED, call, self.admin, name, args)
        for name, args in readers:
            with self.subTest(cashier_reads=name):
                call(self.cashier, name, args)
        for name, args in admin_only:
            with self.subTest(admin_calls=name):
                call(self.admin, name, args)
        self.assertEqual(self.cashier.ops.whoami(),
                         {"login": "till", "role": "cashier", "branch": "main"})
        self.assertEqual(self.st1.session.open("1000000025")["status"], -2)

    def test_a_station_added_by_an_admin_logs_in_with_the_token_shown_once(self):
        token = self.admin.ops.addStation("st3")
        self.assertRegex(token, "^[0-9a-f]{64}$")
        self.assertEqual(self.server.proxy("st3", token).station.hello()["station"], "st3")
        self.assertFault(CONFLICT, self.admin.ops.addStation, "st3")
        self.assertFault(CONFLICT, self.admin.ops.addStation, "boss")
        stations = {s["name"]: s for s in self.admin.ops.stations()}
        self.assertTrue(stations["st3"]["online"])
        self.assertFalse(stations["st2"]["online"])


HOSTILE = ["'; DROP TABLE accounts; --", "1000000025' OR '1'='1", "\" OR 1=1 --",
           "<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "]]><x>&amp;&#0;",
           "1000000025 ", "caf\xe9 \u2713 \U0001F600", "%s%n%x", "\nvorlend-server: fake"]


class HostileInput(Fixture, unittest.TestCase):
    def test_injection_in_every_text_field_is_kept_as_text_and_changes_nothing_else(self):
        before = {a["account"]: a for a in self.admin.ops.accounts()}
        session = self.st1.session.open("1000000025")["session"]
        for text in HOSTILE:
            with self.subTest(text=text):
                # Names that exist nowhere: refused or faults, never a match on something else.
                self.assertEqual(self.st1.session.open(text)["status"], -1)
                self.assertFault(UNKNOWN, self.st1.session.book, text, [])
                self.assertFault(UNKNOWN, self.st1.session.close, text)
                self.assertFault(UNKNOWN, self.admin.ops.ledger, text)
                self.assertFault(UNKNOWN, self.cashier.ops.topUp, text, WORD, 1.0, text)
                self.assertFault(UNKNOWN, self.admin.ops.setAccount, text, {"plan": 3})
                self.assertFault(UNKNOWN, self.admin.ops.message, text, text)
                self.assertFault(UNKNOWN, self.admin.ops.logoff, text)
                # Texts that are stored come back byte for byte.
                event = {"kind": "notice", "user": text, "exe": text, "text": text,
                         "at": xmlrpc.client.DateTime("20261213T10:20:30")}
                self.assertEqual(self.st1.station.report([event]), 1)
                stored = self.admin.ops.events(0)[-1]
                self.assertEqual((stored["user"], stored["exe"], stored["text"]),
                                 (text, text, text))
                self.admin.ops.message("st1", text)
                self.assertEqual(self.st1.session.book(session, [])["commands"],
                                 [{"kind": "message", "text": text}])
        # A top-up's request id is only ever a key.
        self.cashier.ops.topUp("1000000025", WORD, 1.0, HOSTILE[0])
        self.assertEqual(self.admin.ops.ledger("1000000025")[-1]["requestId"], HOSTILE[0])
        # Accounts named with them are accounts of those names, nothing more.
        for text in HOSTILE[:6]:
            self.assertTrue(self.admin.ops.addAccount(text, 3))
            self.assertTrue(self.admin.ops.addStation(text + "-st"))
        after = {a["account"]: a for a in self.admin.ops.accounts()}
        self.assertEqual(len(after), len(before) + 6)
        self.assertLessEqual(set(HOSTILE[:6]), set(after))
        self.assertAlmostEqual(after["1000000025"]["total"], before["1000000025"]["total"] + 1.0)
        # A name's line breaks never start a line of the log.
        self.assertNotIn("\nvorlend-server: fake", self.server.read_log())

    def test_characters_xml_forbids_never_reach_an_answer(self):
        # Python's client writes these raw, so the request itself is not XML; the server reads it
        # all the same, and every answer that carries the text must stay XML for its reader.
        raw = {"a\x01b\x1fc": "a\ufffdb\ufffdc",
               "\ufffe|\uffff|\ufffd|\U0001FFFF": "\ufffd|\ufffd|\ufffd|\U0001FFFF",
               "\tfin\n": "\tfin\n"}
        # As references they are no characters at all: they stay as written.
        references = {"&#xFFFF;&#65534;&#1;&#xD800;": "&#xFFFF;&#65534;&#1;&#xD800;",
                      "&#xFFFD;&#x41;": "\ufffdA"}
        session = self.st1.session.open("1000000025")["session"]
        for sent, shown in raw.items():
            with self.subTest(raw=sent):
                event = {"kind": "notice", "user": sent, "exe": sent, "text": sent,
                         "at": xmlrpc.client.DateTime("20261213T10:20:30")}
                self.assertEqual(self.st1.station.report([event]), 1)
                stored = self.admin.ops.events(0)[-1]
                self.assertEqual((stored["user"], stored["exe"], stored["text"]),
                                 (shown, shown, shown))
                self.admin.ops.message("st1", sent)
                self.assertEqual(self.st1.session.book(session, [])["commands"],
                                 [{"kind": "message", "text": shown}])
        for sent, shown in references.items():
            with self.subTest(references=sent):
                event = {"kind": "notice", "user": "u", "exe": "x.exe", "text": "TEXT",
                         "at": xmlrpc.client.DateTime("20261213T10:20:30")}
                body = xmlrpc.client.dumps(([event],), "station.report").replace("TEXT", sent)
                self.assertEqual(self.post("st1", self.tokens["st1"], body), (1,))
                self.assertEqual(self.admin.ops.events(0)[-1]["text"], shown)

    def post(self, user, password, body):
        """The answer to a request body written by hand, as Python's XML reader reads it."""
        connection = http.client.HTTPSConnection("localhost", self.server.port,
                                                 context=self.server.context())
        self.addCleanup(connection.close)
        login = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        connection.request("POST", "/RPC2", body.encode(),
                           {"Content-Type": "text/xml", "Authorization": "Basic " + login})
        answer = connection.getresponse()
        self.assertEqual(answer.status, 200)
        return xmlrpc.client.loads(answer.read())[0]

    def test_a_ten_megabyte_user_name_is_refused_and_the_server_goes_on(self):
        huge = "1" * (10 * 1024 * 1024)
        self.assertEqual(self.st1.session.open(huge)["status"], -1)
        event = {"kind": "notice", "user": huge, "exe": "x.exe", "text": huge,
                 "at": xmlrpc.client.DateTime("20261213T10:20:30")}
        self.assertEqual(self.st1.station.report([event]), 1)
        stored = self.admin.ops.events(0)[-1]
        self.assertEqual((len(stored["user"]), len(stored["text"])), (255, 4096))
        self.assertFault(ARGUMENTS, self.admin.ops.addAccount, huge, 3)
        self.assertEqual(self.st1.session.open("1000000025")["status"], 25)
        self.assertLess(len(self.server.read_log()), 100000)


if __name__ == "__main__":
    unittest.main()
