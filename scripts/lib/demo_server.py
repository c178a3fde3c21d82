"""The demo's road again with the agent in server mode: a vorlend-server (SQLite) started here,
the station's vorlend.conf beside a copy of the agent, the same customer, then the server's
verification of its ledger and the ledger of account 1000000025."""
import os
import re
import shutil
import ssl
import subprocess
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(__file__))
from vorlend_service import Agent, Workstation, say, scratch  # noqa: E402

OPERATOR, PASSWORD = "demo", "demo-operator-password"


class Server:
    """vorlend-server serving its folder on a loopback port, its log relayed."""

    def __init__(self, binary, folder):
        self.binary, self.folder = binary, folder
        self.command("init", "--demo", "--name", "127.0.0.1")
        # Bookings every 5 s rather than every minute, so that the demo shows them.
        self.command("settings", "--book-every", "5")
        self.command("operator", "add", OPERATOR, "--role", "admin", env={"VORLEND_PASSWORD": PASSWORD})
        self.proc = subprocess.Popen([binary, "serve", "--dir", folder, "--listen", "127.0.0.1:0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.port = None
        ready = threading.Event()

        def relay():
            for raw in self.proc.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                say("server | " + line)
                found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
                if found:
                    self.port = int(found.group(1))
                    ready.set()

        self.relay = threading.Thread(target=relay, daemon=True)
        self.relay.start()
        if not ready.wait(30):
            raise SystemExit("vorlend-server did not start")

    def command(self, *args, env=None):
        result = subprocess.run([self.binary, *args, "--dir", self.folder], capture_output=True, text=True,
                                env={**os.environ, **(env or {})})
        if result.returncode != 0:
            raise SystemExit(f"vorlend-server {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def url(self):
        return f"https://127.0.0.1:{self.port}/RPC2"

    def operator(self):
        context = ssl.create_default_context(cafile=os.path.join(self.folder, "ca.pem"))
        return xmlrpc.client.ServerProxy(f"https://{OPERATOR}:{PASSWORD}@127.0.0.1:{self.port}/RPC2",
                                         context=context)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.relay.join(timeout=5)


def main(agent_binary, server_binary, pictures):
    workdir = scratch()
    station = Workstation(workdir)
    server = None
    try:
        say("the café's account server: vorlend-server init --demo, then serve (SQLite, HTTPS with the café CA)")
        server = Server(server_binary, os.path.join(workdir, "srv"))
        agent_dir = os.path.join(workdir, "agent")
        os.makedirs(agent_dir)
        os.chmod(workdir, 0o755)
        os.chmod(agent_dir, 0o755)
        agent = os.path.join(agent_dir, "vorlend")
        shutil.copy(agent_binary, agent)
        config = os.path.join(agent_dir, "vorlend.conf")
        server.command("station", "add", "demo-station", "--config-out", config, "--server-url", server.url())
        say(f"vorlend-server station add demo-station --config-out {config} (mode 0600):")
        with open(config) as text:
            for line in text.read().splitlines():
                say("vorlend.conf | " + re.sub(r"^(token = ).*", r"\1(secret)", line))
        say("release banner: the configured server")
        subprocess.run([agent, "-h"], check=True)

        customer, refused = "1000000025", "999999000"
        for user in (customer, refused):
            station.account(user)
        say("starting the agent as a service, in server mode")
        service = Agent(agent, workdir)
        service.expect("READY=1")
        shell = station.logon(customer)
        say("the customer is admitted by session.open: catalogue and credits come from the server")
        time.sleep(3)
        say("the same road: Word, Messenger and a program the agent does not manage")
        word = station.run(customer, "winword.exe")
        station.run(customer, "msmsgs.exe")
        station.run(customer, "notepad.exe")
        station.watch(12, until=lambda: not station.running(word))
        say("the operator's page: the customer at work, Messenger's refusal in the feed")
        picture = os.path.join(pictures, "demo-operator-page.png")
        subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "page_screenshot.py"),
                        f"https://127.0.0.1:{server.port}/", OPERATOR, PASSWORD, picture], check=True)
        say(f"the operator's page: {picture}")
        station.watch(60, until=lambda: not station.running(word))
        say("Word's consumption is booked at once; the running totals were journaled every second")
        station.watch(2)
        service.session_ends()
        time.sleep(1)
        station.logoff(customer)
        if station.running(shell):
            raise SystemExit("the shell should be gone")
        time.sleep(1.5)
        station.logon(refused)
        say(f"{refused}: the server answers services unavailable, the agent shows its notice")
        time.sleep(9.5)
        station.logoff(refused)
        time.sleep(1.5)
        code = service.stop()

        operator = server.operator()
        for event in operator.ops.events(0):
            say(f"event | {event['kind']} {event['user']} {event['exe']}: {event['text']!r}")
        say("vorlend-server verify")
        print(server.command("verify"), end="", flush=True)
        say("the ledger of account 1000000025")
        for entry in operator.ops.ledger("1000000025"):
            print(f"  #{entry['id']:<3} service {entry['service']}  {entry['kind']:<10} {entry['amount']:>9.3f}"
                  f"  balance {entry['balance']:>8.3f}  by {entry['who']}", flush=True)
        return code
    finally:
        if server is not None:
            server.stop()
        station.clean()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
