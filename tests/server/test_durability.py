"""Durability and the server's life: SIGKILL during a stream of bookings loses no acknowledged
booking and books none twice; SIGTERM ends with exit 0; SIGHUP loads the certificate again; the
service manager hears READY=1 and STOPPING=1."""
import http.client
import os
import signal
import socket
import sqlite3
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from server_under_test import Fixture, ServerUnderTest, run

WORD, SERVICES = 1, (1, 3, 4, 5)


class Crash(unittest.TestCase):
    """Three stations book and a cashier tops up, all at once, when the server is killed."""

    def setUp(self):
        self.server = ServerUnderTest()
        self.addCleanup(self.server.close)
        self.stations = {n: self.server.add_station(n) for n in ("st1", "st2", "st3")}
        self.server.add_operator("till", "cashier")
        self.server.start()

    def stream_of_bookings(self, name, sent, acknowledged, stop):
        """Books ever growing totals on every service until the server dies."""
        proxy = self.server.proxy(name, self.stations[name])
        session = proxy.session.open("1000000025")["session"]
        step = 0
        while not stop.is_set():
            step += 1
            totals = [{"service": s, "consumed": step * 0.001} for s in SERVICES]
            sent[name] = (session, step)
            try:
                proxy.session.book(session, totals)
            except (OSError, http.client.HTTPException, xmlrpc.client.ProtocolError,
                    xmlrpc.client.Fault):
                return
            acknowledged[name] = (session, step)

    def stream_of_top_ups(self, sent, acknowledged, stop):
        """A cashier's top-ups, each with a request id of its own, until the server dies."""
        proxy = self.server.proxy("till", "correct horse battery staple")
        while not stop.is_set():
            request = "crash-%d" % len(sent)
            sent.append(request)
            try:
                proxy.ops.topUp("1000000025", 3, 0.5, request)
            except (OSError, http.client.HTTPException, xmlrpc.client.ProtocolError,
                    xmlrpc.client.Fault):
                return
            acknowledged.append(request)

    def test_sigkill_during_bookings_loses_nothing_acknowledged_and_books_nothing_twice(self):
        sent, acknowledged, stop = {}, {}, threading.Event()
        top_ups_sent, top_ups_acknowledged = [], []
        threads = [threading.Thread(target=self.stream_of_bookings,
                                    args=(name, sent, acknowledged, stop))
                   for name in self.stations]
        threads.append(threading.Thread(target=self.stream_of_top_ups,
                                        args=(top_ups_sent, top_ups_acknowledged, stop)))
        for t in threads:
            t.start()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and min(
                (a[1] for a in acknowledged.values()), default=0) < 50:
            time.sleep(0.01)
        self.server.process.kill()
        self.server.process.wait()
        stop.set()
        for t in threads:
            t.join(30)
        self.assertEqual(len(acknowledged), 3, "every station had bookings acknowledged")
        self.assertGreater(len(top_ups_acknowledged), 0)

        verify = run("verify", dir=self.server.dir)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertRegex(verify.stdout, r"^ledger intact: \d+ entries\n$")

        # Each service's bookings sum to a total between the last acknowledged and the last sent.
        self.server.start()
        self.server.add_operator("boss", "admin")
        admin = self.server.proxy("boss", "correct horse battery staple")
        # Every acknowledged top-up is there; sent again, every top-up is there once.
        top_ups = [e["requestId"] for e in admin.ops.ledger("1000000025")
                   if e["requestId"].startswith("crash-")]
        self.assertLessEqual(set(top_ups_acknowledged), set(top_ups))
        cashier = self.server.proxy("till", "correct horse battery staple")
        for request in top_ups_sent:
            cashier.ops.topUp("1000000025", 3, 0.5, request)
        top_ups = [e["requestId"] for e in admin.ops.ledger("1000000025")
                   if e["requestId"].startswith("crash-")]
        self.assertEqual(sorted(top_ups), sorted(top_ups_sent))
        ledger = [e for e in admin.ops.ledger("1000000025") if e["kind"] == "booking"]
        booked = {s: -sum(round(e["amount"] * 1000) for e in ledger if e["service"] == s)
                  for s in SERVICES}
        least = sum(acknowledged[n][1] for n in self.stations)
        most = sum(sent[n][1] for n in self.stations)
        for s in SERVICES:
            self.assertGreaterEqual(booked[s], least)
            self.assertLessEqual(booked[s], most)
        # The stations send their last totals again, as their journals do: all is booked once.
        for name in self.stations:
            session, step = sent[name]
            proxy = self.server.proxy(name, self.stations[name])
            proxy.session.book(session, [{"service": s, "consumed": step * 0.001}
                                         for s in SERVICES])
            proxy.session.book(session, [{"service": s, "consumed": step * 0.001}
                                         for s in SERVICES])
        ledger = [e for e in admin.ops.ledger("1000000025") if e["kind"] == "booking"]
        for s in SERVICES:
            self.assertEqual(-sum(round(e["amount"] * 1000) for e in ledger
                                  if e["service"] == s), most)
        self.assertEqual(self.server.stop(), 0)
        self.assertEqual(run("verify", dir=self.server.dir).returncode, 0)


class LockedStore(Fixture, unittest.TestCase):
    def test_a_database_locked_by_another_process_gets_a_fault_never_a_success(self):
        session = self.st1.session.open("1000000025")["session"]
        other = sqlite3.connect(os.path.join(self.server.dir, "vorlend.db"), isolation_level=None)
        other.execute("BEGIN IMMEDIATE")
        try:
            self.assertFault(5, self.st1.session.book, session,
                             [{"service": WORD, "consumed": 2.0}])
        finally:
            other.execute("ROLLBACK")
            other.close()
        self.assertEqual(self.booked_total("1000000025"), 0)
        answer = self.st1.session.book(session, [{"service": WORD, "consumed": 2.0}])
        self.assertEqual("%.3f" % self.credit(answer, WORD), "7.150")
        self.assertEqual(self.booked_total("1000000025"), 2000)


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.server = ServerUnderTest()
        self.addCleanup(self.server.close)
        self.token = self.server.add_station("st1")

    def test_the_service_manager_hears_ready_watchdog_and_stopping_and_sigterm_exits_zero(self):
        path = os.path.join(self.server.tmp.name, "notify")
        manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        manager.bind(path)
        manager.settimeout(20)
        self.addCleanup(manager.close)
        self.server.start(env={"NOTIFY_SOCKET": path, "WATCHDOG_USEC": "600000"})
        self.assertEqual(manager.recv(512), b"READY=1")
        # Half the watchdog's limit apart, while it serves.
        self.assertEqual([manager.recv(512) for _ in range(3)], [b"WATCHDOG=1"] * 3)
        session = self.server.proxy("st1", self.token).session.open("1000000025")["session"]
        self.assertEqual(self.server.stop(signal.SIGTERM), 0)
        message = manager.recv(512)
        while message == b"WATCHDOG=1":
            message = manager.recv(512)
        self.assertEqual(message, b"STOPPING=1")
        self.assertIn("stopped", self.server.read_log())
        # What was answered before the signal is there after it.
        self.server.start()
        self.server.add_operator("boss", "admin")
        sessions = self.server.proxy("boss", "correct horse battery staple").ops.sessions()
        self.assertEqual([s["session"] for s in sessions], [session])

    def test_a_refused_login_is_one_line_of_the_log(self):
        self.server.start()
        with self.assertRaises(xmlrpc.client.ProtocolError):
            self.server.proxy("st1\nvorlend-server forged", "wrong").station.hello()
        self.assertEqual(self.server.stop(), 0)
        self.assertIn('login refused for "st1\\x0Avorlend-server forged" from 127.0.0.1\n',
                      self.server.read_log())

    def served_certificate(self):
        with socket.create_connection(("127.0.0.1", self.server.port)) as raw:
            with self.server.context().wrap_socket(raw, server_hostname="localhost") as tls:
                return tls.getpeercert(binary_form=True)

    def test_a_renewed_certificate_is_served_after_sighup_and_a_broken_one_never(self):
        self.server.start()
        before = self.served_certificate()
        renew = run("certificate", "renew", dir=self.server.dir)
        self.assertEqual(renew.returncode, 0, renew.stderr)
        self.assertEqual(self.served_certificate(), before)
        self.server.process.send_signal(signal.SIGHUP)
        proxy = self.server.proxy("st1", self.token)
        deadline = time.monotonic() + 20
        while "certificate loaded again" not in self.server.read_log():
            self.assertLess(time.monotonic(), deadline, self.server.read_log())
            time.sleep(0.02)
        # Signed by the same CA for the same names: the stations trust it as they were.
        self.assertNotEqual(self.served_certificate(), before)
        self.assertEqual(proxy.station.hello()["station"], "st1")
        # A certificate that cannot be read keeps the old one.
        os.rename(os.path.join(self.server.dir, "server.key"),
                  os.path.join(self.server.dir, "server.key.away"))
        self.server.process.send_signal(signal.SIGHUP)
        while "the old one stays" not in self.server.read_log():
            self.assertLess(time.monotonic(), deadline, self.server.read_log())
            time.sleep(0.02)
        self.assertEqual(proxy.station.hello()["station"], "st1")
        self.assertEqual(self.server.stop(), 0)

    def test_a_missing_certificate_or_busy_port_fails_with_exit_one(self):
        self.server.start()
        busy = subprocess.run([os.environ["VORLEND_SERVER_BINARY"], "serve", "--dir",
                               self.server.dir, "--listen", "127.0.0.1:%d" % self.server.port],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(busy.returncode, 1, busy.stderr)
        self.assertIn("cannot listen", busy.stderr)
        self.assertEqual(self.server.stop(), 0)
        os.remove(os.path.join(self.server.dir, "server.pem"))
        missing = run("serve", "--listen", "127.0.0.1:0", dir=self.server.dir)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("certificate", missing.stderr)


if __name__ == "__main__":
    unittest.main()
