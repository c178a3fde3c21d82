"""vorlend-server's command line as a process: exit codes (0, 1 failure, 64 bad usage), --help and
--version on every command, what init and station add write and with which modes, the systemd
unit that install writes, and the administration commands on the store."""
import os
import re
import sqlite3
import stat
import tempfile
import unittest
import urllib.parse

from server_under_test import POSTGRES, ServerUnderTest, run

COMMANDS = [["init"], ["serve"], ["station", "add"], ["operator", "add"], ["account", "add"],
            ["account", "set"], ["account", "show"], ["topup"], ["verify"], ["backup"],
            ["install"], ["settings"], ["certificate", "renew"]]


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class ExitCodes(unittest.TestCase):
    def test_help_and_version_answer_zero_on_every_command(self):
        for command in COMMANDS + [[]]:
            with self.subTest(command=command):
                shown = run(*command, "--help")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn("Usage: vorlend-server", shown.stdout)
                self.assertIn("--dir", shown.stdout)
                version = run(*command, "--version")
                self.assertEqual(version.returncode, 0)
                self.assertRegex(version.stdout, r"^vorlend-server \d+\.\d+\.\d+\n$")

    def test_bad_usage_answers_64_and_says_why(self):
        with tempfile.TemporaryDirectory() as tmp:
            for args in ([], ["frobnicate"], ["station"], ["station", "remove", "x"],
                         ["init", "--colour"], ["init", "--demo=yes"], ["init", "extra"],
                         ["station", "add"], ["station", "add", "a", "b"],
                         ["topup", "1000000025", "1"], ["topup", "1000000025", "x", "1"],
                         ["topup", "1000000025", "1", "1.2345"], ["topup", "1000000025", "1", "-1"],
                         ["serve", "--listen", "nowhere"], ["serve", "--listen", "1.2.3.4:70000"],
                         ["serve", "--listen"], ["operator", "add", "x"],
                         ["operator", "add", "x", "--role", "king"],
                         ["account", "set", "1000000025"], ["install", "--listen", "x"],
                         ["settings", "--maintenance", "maybe"], ["settings", "--book-every", "0"],
                         ["certificate"], ["certificate", "renew", "--name", "a b"]):
                with self.subTest(args=args):
                    done = run(*args, "--dir", os.path.join(tmp, "nowhere"))
                    self.assertEqual(done.returncode, 64, done.stdout + done.stderr)
                    self.assertRegex(done.stderr, r"^vorlend-server: ")
            self.assertFalse(os.path.exists(os.path.join(tmp, "nowhere")))

    def test_a_folder_without_a_database_is_a_failure_and_is_not_created(self):
        with tempfile.TemporaryDirectory() as tmp:
            empty = os.path.join(tmp, "empty")
            for args in (["verify"], ["station", "add", "st1"], ["account", "show", "1"],
                         ["topup", "1000000025", "1", "1"], ["backup", os.path.join(tmp, "b")],
                         ["serve", "--listen", "127.0.0.1:0"]):
                with self.subTest(args=args):
                    done = run(*args, dir=empty)
                    self.assertEqual(done.returncode, 1)
                    self.assertIn("run vorlend-server init first", done.stderr)
            self.assertFalse(os.path.exists(empty))


class Administration(unittest.TestCase):
    def setUp(self):
        self.server = ServerUnderTest()
        self.addCleanup(self.server.close)
        self.dir = self.server.dir

    def test_init_makes_private_keys_a_ca_and_refuses_to_run_twice(self):
        self.assertEqual(mode(self.dir), 0o700)
        for name in ("ca.key", "server.key"):
            self.assertEqual(mode(os.path.join(self.dir, name)), 0o600, name)
        again = run("init", dir=self.dir)
        self.assertEqual(again.returncode, 1)
        self.assertIn("holds a database already", again.stderr)

    def test_station_add_prints_the_token_and_writes_the_agents_configuration(self):
        conf = os.path.join(self.server.tmp.name, "vorlend.conf")
        done = run("station", "add", "desk-7", "--config-out", conf, dir=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        token = done.stdout.strip()
        self.assertRegex(token, "^[0-9a-f]{64}$")
        self.assertEqual(mode(conf), 0o600)
        with open(conf) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, [
            "server = https://localhost:8443/RPC2",
            "ca = " + os.path.realpath(os.path.join(self.dir, "ca.pem")),
            "station = desk-7",
            "token = " + token])
        self.assertEqual(run("station", "add", "desk-7", dir=self.dir).returncode, 1)
        other = run("station", "add", "desk-8", "--config-out", conf, "--server-url",
                    "https://10.0.0.2:9443/RPC2", dir=self.dir)
        with open(conf) as f:
            self.assertIn("server = https://10.0.0.2:9443/RPC2\n", f.read())
        self.assertEqual(other.returncode, 0)
        # The token works, and only as its station.
        self.server.start()
        self.assertEqual(self.server.proxy("desk-7", token).station.hello()["station"], "desk-7")

    def test_accounts_top_ups_verify_and_backup_from_the_command_line(self):
        self.assertEqual(run("account", "add", "1000000100", "--plan", "3", dir=self.dir)
                         .returncode, 0)
        self.assertEqual(run("account", "add", "1000000100", dir=self.dir).returncode, 1)
        first = run("topup", "1000000100", "1", "12.5", "--request-id", "till-1", dir=self.dir)
        again = run("topup", "1000000100", "1", "12.5", "--request-id", "till-1", dir=self.dir)
        self.assertEqual((first.returncode, again.returncode), (0, 0))
        self.assertIn("credit 12.500", again.stdout)
        self.assertIn("nothing added", again.stdout)
        run("account", "set", "1000000100", "--state", "suspended", dir=self.dir, check=True)
        shown = run("account", "show", "1000000100", dir=self.dir).stdout
        self.assertIn("state suspended\n", shown)
        self.assertIn("service 1 step 0.200 credit 12.500\n", shown)
        self.assertIn("total 12.500\n", shown)
        self.assertEqual(run("account", "show", "1000000999", dir=self.dir).returncode, 1)
        verify = run("verify", dir=self.dir)
        self.assertEqual((verify.returncode, verify.stdout), (0, "ledger intact: 5 entries\n"))
        copy = os.path.join(self.server.tmp.name, "copy.db")
        self.assertEqual(run("backup", copy, dir=self.dir).returncode, 0)
        restored = os.path.join(self.server.tmp.name, "restored")
        os.mkdir(restored, 0o700)
        os.rename(copy, os.path.join(restored, "vorlend.db"))
        self.assertEqual(run("verify", dir=restored).stdout, "ledger intact: 5 entries\n")

    def test_verify_names_the_first_entry_changed_after_the_fact_and_fails(self):
        self.assertEqual(run("verify", dir=self.dir).stdout, "ledger intact: 4 entries\n")
        db = sqlite3.connect(os.path.join(self.dir, "vorlend.db"))
        db.executescript("DROP TRIGGER ledger_no_update;"
                         "UPDATE ledger SET amount = amount + 1000 WHERE id = 2;")
        db.close()
        verify = run("verify", dir=self.dir)
        self.assertEqual(verify.returncode, 1)
        self.assertRegex(verify.stdout, r"^ledger broken at entry 2: .+\n$")

    def test_maintenance_refuses_every_session_of_a_running_server(self):
        token = self.server.add_station("st1")
        self.server.start()
        station = self.server.proxy("st1", token)
        self.assertEqual(station.session.open("1000000025")["status"], 25)
        shown = run("settings", "--maintenance", "on", "--book-every", "30", dir=self.dir)
        self.assertEqual(shown.stdout, "maintenance on\nbook every 30 s\n")
        self.assertEqual(station.session.open("1000000025")["status"], -1000)
        self.assertEqual(station.station.hello()["bookEverySeconds"], 30)
        run("settings", "--maintenance", "off", dir=self.dir, check=True)
        self.assertEqual(station.session.open("1000000025")["status"], 25)
        self.assertEqual(run("settings", dir=self.dir).stdout, "maintenance off\nbook every 30 s\n")

    def test_operator_add_takes_the_password_from_the_environment_and_never_prints_it(self):
        done = run("operator", "add", "boss", "--role", "admin", dir=self.dir,
                   env={"VORLEND_PASSWORD": "s3cret-pw"})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("s3cret-pw", done.stdout + done.stderr)
        self.assertEqual(run("operator", "add", "x", "--role", "cashier", dir=self.dir,
                             env={"VORLEND_PASSWORD": ""}).returncode, 1)
        self.server.start()
        self.assertEqual(self.server.proxy("boss", "s3cret-pw").ops.whoami()["role"], "admin")

    def test_install_writes_a_notify_unit_with_a_watchdog_that_restarts_always(self):
        units = os.path.join(self.server.tmp.name, "units")
        os.mkdir(units)
        done = run("install", "--listen", "0.0.0.0:9443", dir=self.dir,
                   env={"VORLEND_SYSTEMD_UNIT_DIR": units})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(units, "vorlend-server.service")) as f:
            lines = f.read().splitlines()
        binary = os.path.realpath(os.environ["VORLEND_SERVER_BINARY"])
        self.assertIn("Type=notify", lines)
        self.assertIn("Restart=always", lines)
        self.assertIn("ExecStart=\"%s\" serve --dir \"%s\" --listen \"0.0.0.0:9443\""
                      % (binary, os.path.realpath(self.dir)), lines)
        self.assertTrue(any(re.fullmatch(r"WatchdogSec=\d+", line) for line in lines))
        self.assertIn("[Install]", lines)

    def test_install_names_the_database_but_refuses_to_write_its_password(self):
        units = os.path.join(self.server.tmp.name, "units")
        os.mkdir(units)
        env = {"VORLEND_SYSTEMD_UNIT_DIR": units}
        unit = os.path.join(units, "vorlend-server.service")
        refused = run("install", "--db", "postgresql://cafe:pa55word@db.lan/vorlend",
                      dir=self.dir, env=env)
        self.assertEqual(refused.returncode, 64)
        self.assertNotIn("pa55word", refused.stdout + refused.stderr)
        self.assertFalse(os.path.exists(unit))
        done = run("install", "--db", "postgresql://cafe@db.lan/vorlend", dir=self.dir, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(unit) as f:
            self.assertIn(' --db "postgresql://cafe@db.lan/vorlend"\n', f.read())


@unittest.skipUnless(POSTGRES, "VORLEND_TEST_POSTGRES names no PostgreSQL cluster")
class OnPostgres(unittest.TestCase):
    """--db postgresql://...: the certificates in --dir, the data in the database."""

    def setUp(self):
        self.server = ServerUnderTest(postgres=True)
        self.addCleanup(self.server.close)

    def test_the_data_lives_in_the_database_and_its_password_is_never_shown(self):
        # The test cluster trusts its socket, so a password in the URI is carried but not needed.
        parts = urllib.parse.urlsplit(self.server.db)
        query = urllib.parse.parse_qs(parts.query)
        with_password = urllib.parse.urlunsplit(parts._replace(
            netloc="%s:Hunter2secret@" % query["user"][0]))
        server = self.server
        self.assertEqual(sorted(os.listdir(server.dir)),
                         ["ca.key", "ca.pem", "server.key", "server.pem"])
        server.db = with_password
        token = server.add_station("st1")
        outputs = [server.run("topup", "1000000025", "1", "5", check=True),
                   server.run("account", "show", "1000000025", check=True),
                   server.run("verify", check=True),
                   server.run("init"), server.run("backup", "/nonexistent/b")]
        self.assertIn("credit 14.150", outputs[1].stdout)
        self.assertEqual(outputs[2].stdout, "ledger intact: 5 entries\n")
        self.assertEqual([o.returncode for o in outputs[3:]], [1, 1])
        server.start()
        opened = server.proxy("st1", token).session.open("1000000025")
        self.assertEqual(opened["status"], 25)
        server.stop()
        shown = "".join(o.stdout + o.stderr for o in outputs) + server.read_log()
        self.assertIn("Hunter2", with_password)
        self.assertNotIn("Hunter2", shown)
        self.assertIn("with the database postgresql://", shown)
        self.assertFalse(os.path.exists(os.path.join(server.dir, "vorlend.db")))

    def test_init_refuses_a_database_that_holds_a_server_already(self):
        other = tempfile.TemporaryDirectory()
        self.addCleanup(other.cleanup)
        again = run("init", dir=os.path.join(other.name, "s"), db=self.server.db)
        self.assertEqual(again.returncode, 1)
        self.assertIn("holds a server's data already", again.stderr)
        self.assertFalse(os.path.exists(os.path.join(other.name, "s", "ca.pem")))


if __name__ == "__main__":
    unittest.main()
