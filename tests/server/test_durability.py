"""Durability and the server's life: SIGKILL during a stream of bookings loses no acknowledged
booking and books none twice; SIGTERM ends with exit 0; SIGHUP loads the certificate again; the
service manager hears READY=1 and STOPPING=1."""
import http.client
import os
import signal
import socket
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from server_under_test import ServerUnderTest, run

WORD, SERVICES = 1, (1, 3, 4, 5)


class Crash(unittest.TestCase):
    def setUp(self):
        self.server = ServerUnderTest()
        self.addCleanup(self.server.close)
        self.stations = {n: self.server.add_station(n) for n in ("st1", "st2", "st3")}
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

    def test_sigkill_during_bookings_loses_nothing_acknowledged_and_books_nothing_twice(self):
        sent, acknowledged, stop = {}, {}, threading.Event()
        threads = [threading.Thread(target=self.stream_of_bookings,
                                    args=(name, sent, acknowledged, stop))
                   for name in self.stations]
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

        verify = run("verify", dir=self.server.dir)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertRegex(verify.stdout, r"^ledger intact: \d+ entries\n$")

        # Each service's bookings sum to a total between the last acknowledged and the last sent.
        self.server.start()
        self.server.add_operator("boss", "admin")
        admin = self.server.proxy("boss", "correct horse battery staple")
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


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.server = ServerUnderTest()
        self.addCleanup(self.server.close)
        self.token = self.server.add_station("st1")

    def test_the_service_manager_hears_ready_and_stopping_and_sigterm_exits_zero(self):
        path = os.path.join(self.server.tmp.name, "notify")
        manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        manager.bind(path)
        manager.settimeout(20)
        self.addCleanup(manager.close)
        self.server.start(env={"NOTIFY_SOCKET": path})
        self.assertEqual(manager.recv(512), b"READY=1")
        session = self.server.proxy("st1", self.token).session.open("1000000025")["session"]
        self.assertEqual(self.server.stop(signal.SIGTERM), 0)
        self.assertEqual(manager.recv(512), b"STOPPING=1")
        self.assertIn("stopped", self.server.read_log())
        # What was answered before the signal is there after it.
        self.server.start()
        self.server.add_operator("boss", "admin")
        sessions = self.server.proxy("boss", "correct horse battery staple").ops.sessions()
        self.assertEqual([s["session"] for s in sessions], [session])

    def test_sighup_loads_the_certificate_again_and_keeps_serving(self):
        self.server.start()
        self.server.process.send_signal(signal.SIGHUP)
        proxy = self.server.proxy("st1", self.token)
        deadline = time.monotonic() + 20
        while "certificate loaded again" not in self.server.read_log():
            self.assertLess(time.monotonic(), deadline, self.server.read_log())
            time.sleep(0.02)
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
