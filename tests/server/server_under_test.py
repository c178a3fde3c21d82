"""The real vorlend-server as a process for the end-to-end tests: a fresh folder made by `init`,
`serve` on a free loopback port, and Python's xmlrpc.client as the independent peer (HTTPS
checked against the café CA that init made, Basic logins). With VORLEND_TEST_POSTGRES set (a
superuser's URI, as scripts/with-postgres gives), a server may keep its data in a PostgreSQL
database of its own instead of the SQLite file."""
import os
import re
import secrets
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.parse
import xmlrpc.client

BINARY = os.environ.get("VORLEND_SERVER_BINARY", "vorlend-server")
OPERATOR_PASSWORD = "correct horse battery staple"
POSTGRES = os.environ.get("VORLEND_TEST_POSTGRES", "")


class PostgresDatabase:
    """A new database on the test cluster, dropped by drop(); uri names it."""

    def __init__(self):
        self.name = "vorlend_e2e_" + secrets.token_hex(6)
        self._admin("CREATE DATABASE " + self.name)
        # The cluster's URI with this database's name in place of its own (no netloc is kept
        # as "//" by urlunsplit, so the path is swapped by hand).
        base, question, query = POSTGRES.partition("?")
        self.uri = base.rsplit("/", 1)[0] + "/" + self.name + question + query

    def _admin(self, sql):
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", POSTGRES, "-c", sql],
                       check=True, capture_output=True, timeout=60)

    def drop(self):
        self._admin("DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


def run(*args, env=None, dir=None, db=None, check=False, input=None):
    """Runs a command of the program; answers the finished process (text output)."""
    command = [BINARY, *args]
    if dir is not None:
        command += ["--dir", dir]
    if db is not None:
        command += ["--db", db]
    full_env = dict(os.environ)
    full_env.update(env or {})
    done = subprocess.run(command, capture_output=True, text=True, env=full_env, timeout=60,
                          input=input)
    if check and done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (command, done.returncode, done.stderr))
    return done


class ServerUnderTest:
    """A server folder with the demo data, its stations and operators, and the serving process."""

    def __init__(self, demo=True, postgres=False):
        self.tmp = tempfile.TemporaryDirectory(prefix="vorlend-server-test-")
        self.dir = os.path.join(self.tmp.name, "server")
        self.database = PostgresDatabase() if postgres else None
        self.db = self.database.uri if postgres else None
        self.process = None
        self.port = None
        self.log_path = os.path.join(self.tmp.name, "serve.log")
        init = ["init", "--name", "localhost", "--name", "127.0.0.1"]
        if demo:
            init.append("--demo")
        try:
            self.run(*init, check=True)
        except BaseException:
            self.close()
            raise

    def run(self, *args, **kwargs):
        """A command of the program on this server's folder and database."""
        return run(*args, dir=self.dir, db=self.db, **kwargs)

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.database:
            self.database.drop()
            self.database = None
        self.tmp.cleanup()

    def add_station(self, name, *options):
        return self.run("station", "add", name, *options, check=True).stdout.strip()

    def add_operator(self, login, role, password=OPERATOR_PASSWORD, *options):
        self.run("operator", "add", login, "--role", role, *options, check=True,
                 env={"VORLEND_PASSWORD": password})

    def start(self, *options, env=None):
        """Starts `serve` on a free loopback port and waits for its `listening on` line."""
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [BINARY, "serve", "--dir", self.dir, "--listen", "127.0.0.1:0", *options,
             *(["--db", self.db] if self.db else [])],
            stdout=subprocess.PIPE, stderr=self.log, env=full_env)
        line = self.process.stdout.readline().decode()
        match = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)\n", line)
        if not match:
            raise AssertionError("serve printed %r; log: %s" % (line, self.read_log()))
        self.port = int(match.group(1))
        assert self.port != 0

    def stop(self, sig=signal.SIGTERM):
        """Signals the server and answers its exit status."""
        self.process.send_signal(sig)
        status = self.process.wait(timeout=30)
        self.process.stdout.close()
        self.log.close()
        return status

    def read_log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def context(self):
        ctx = ssl.create_default_context(cafile=os.path.join(self.dir, "ca.pem"))
        return ctx

    def url(self, user, password):
        quote = lambda text: urllib.parse.quote(text, safe="")
        return "https://%s:%s@localhost:%d/RPC2" % (quote(user), quote(password), self.port)

    def proxy(self, user, password):
        return xmlrpc.client.ServerProxy(self.url(user, password), context=self.context(),
                                         allow_none=False)

    def anonymous(self):
        return xmlrpc.client.ServerProxy("https://localhost:%d/RPC2" % self.port,
                                         context=self.context())


class Fixture:
    """For unittest cases: a demo server with two stations, an admin and a cashier, serving."""

    serve_options = ()
    on_postgres = False  # the server keeps its data in PostgreSQL (skipped without a cluster)

    def setUp(self):
        if self.on_postgres and not POSTGRES:
            self.skipTest("VORLEND_TEST_POSTGRES names no PostgreSQL cluster")
        self.server = ServerUnderTest(postgres=self.on_postgres)
        self.addCleanup(self.server.close)
        self.tokens = {name: self.server.add_station(name) for name in ("st1", "st2")}
        self.server.add_operator("boss", "admin")
        self.server.add_operator("till", "cashier")
        self.server.start(*self.serve_options)
        self.st1 = self.server.proxy("st1", self.tokens["st1"])
        self.st2 = self.server.proxy("st2", self.tokens["st2"])
        self.admin = self.server.proxy("boss", OPERATOR_PASSWORD)
        self.cashier = self.server.proxy("till", OPERATOR_PASSWORD)

    def assertFault(self, code, call, *args, text=None):
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            call(*args)
        self.assertEqual(caught.exception.faultCode, code, caught.exception.faultString)
        if text is not None:
            self.assertIn(text, caught.exception.faultString)
        return caught.exception.faultString

    def assertRefusedLogin(self, call, *args):
        with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
            call(*args)
        self.assertEqual(caught.exception.errcode, 401)

    def credit(self, answer, service):
        return [c["credit"] for c in answer["credits"] if c["service"] == service][0]

    def booked_total(self, account):
        """What the ledger says the bookings took from account, in thousandths."""
        return -sum(round(e["amount"] * 1000) for e in self.admin.ops.ledger(account)
                    if e["kind"] == "booking")


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()
