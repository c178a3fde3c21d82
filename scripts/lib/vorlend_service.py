"""A small stand-in for systemd, for the demo: starts the vorlend agent under a notify socket,
relays what it prints, plays the customer (a real user running "explorer.exe" and applications),
and stops the agent as systemd would (SIGTERM, then STOPPING=1 and the exit code)."""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

START = time.monotonic()
# The agent's and the server's output are relayed from threads of their own: one line at a time.
_SAYING = threading.Lock()


def say(text):
    with _SAYING:
        print(f"[{time.monotonic() - START:6.1f}s] {text}", flush=True)


class Agent:
    """The agent as a service: NOTIFY_SOCKET, READY=1, SIGHUP, SIGTERM, STOPPING=1."""

    def __init__(self, binary, workdir):
        self.path = os.path.join(workdir, "notify")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "NOTIFY_SOCKET": self.path}
        self.proc = subprocess.Popen([binary], env=env, cwd=workdir, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.relay = threading.Thread(target=self._relay, daemon=True)
        self.relay.start()

    def _relay(self):
        for raw in self.proc.stdout:
            say("agent | " + raw.decode("utf-8", "replace").rstrip("\n"))

    def expect(self, state, timeout=30):
        self.sock.settimeout(timeout)
        try:
            got = self.sock.recv(512).decode()
        except socket.timeout:
            got = "(nothing)"
        say(f"service manager <- {got}")
        if got != state:
            raise SystemExit(f"expected {state}")

    def session_ends(self):
        say("service manager -> SIGHUP (the user's session is ending)")
        self.proc.send_signal(signal.SIGHUP)

    def stop(self):
        say("service manager -> SIGTERM (stop)")
        self.proc.send_signal(signal.SIGTERM)
        self.expect("STOPPING=1")
        code = self.proc.wait(timeout=30)
        self.relay.join(timeout=5)
        say(f"agent exited with code {code}")
        return code


# The first id useradd hands out to ordinary accounts on Debian (UID_MIN), and the id of "nobody".
FIRST_ORDINARY_ID = 1000
NOBODY_ID = 65534


def refusal_for_existing_account(uid, gid):
    """Why an existing account is no place for the customer's programs (None when it is): root,
    system accounts and "nobody" are shared with the machine's own services."""
    if uid == 0 or gid == 0:
        return "it has root's user or group id"
    if uid < FIRST_ORDINARY_ID:
        return f"it is a system account (uid {uid})"
    if uid == NOBODY_ID:
        return 'it is the unprivileged "nobody" account that services share'
    return None


class Workstation:
    """Customers as real users of this machine, and the programs they run."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.users = []  # created by this run
        self.borrowed = []  # existing accounts, left as they are
        self.procs = []

    def logon(self, user):
        """The user logs on: the session's shell, a program named explorer.exe, runs as the user.
        The account is created for the run, unless it exists: then it is used as it is and kept."""
        self.account(user)
        return self.run(user, "explorer.exe")

    def account(self, user):
        """Makes sure `user` is an account this run may use: one it creates (and removes in
        clean()), or an existing plain unprivileged one, which it leaves alone. Stops the run with
        a message on any other existing account."""
        if user in self.users or user in self.borrowed:
            return
        try:
            entry = pwd.getpwnam(user)
        except KeyError:
            subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", user], check=True)
            self.users.append(user)
        else:
            why = refusal_for_existing_account(entry.pw_uid, entry.pw_gid)
            if why:
                sys.exit(f"vorlend demo: the account {user} exists and will not be used: {why}")
            say(f"using the existing account {user} (uid {entry.pw_uid}); it stays as it is after the run")
            self.borrowed.append(user)

    def run(self, user, name):
        """Runs a long-lived program under the executable name `name` as `user`."""
        folder = os.path.join(self.workdir, "bin-" + user)
        os.makedirs(folder, exist_ok=True)
        os.chmod(self.workdir, 0o755)
        os.chmod(folder, 0o755)
        exe = os.path.join(folder, name)
        shutil.copy("/bin/sleep", exe)
        entry = pwd.getpwnam(user)

        def become():
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)

        proc = subprocess.Popen([exe, "3600"], preexec_fn=become)
        self.procs.append((name, proc))
        say(f"{user} starts {name} (pid {proc.pid})")
        return proc

    def running(self, proc):
        return proc.poll() is None

    def watch(self, seconds, until=None):
        """Waits, reaping the programs that end (as a user's shell would, so that they leave the
        process table at once) and telling when and how each ended; stops early once until() holds."""
        started = time.monotonic()
        alive = [(name, proc) for name, proc in self.procs if proc.poll() is None]
        while time.monotonic() - started < seconds:
            for name, proc in list(alive):
                if proc.poll() is not None:
                    alive.remove((name, proc))
                    how = "terminated (SIGKILL)" if proc.returncode == -signal.SIGKILL else f"ended ({proc.returncode})"
                    say(f"{name} (pid {proc.pid}) {how}, {time.monotonic() - started:.1f} s after the wait began")
            if until and until():
                break
            time.sleep(0.02)

    def logoff(self, user):
        for name, proc in self.procs:
            if proc.poll() is None and pwd.getpwuid(os.stat(f"/proc/{proc.pid}").st_uid).pw_name == user:
                proc.kill()
                proc.wait()
        say(f"{user} logs off")

    def clean(self):
        """Ends the programs still running and removes only the accounts this run created."""
        for _, proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for user in self.users:
            subprocess.run(["userdel", user], stderr=subprocess.DEVNULL, check=False)


def scratch():
    return tempfile.mkdtemp(prefix="vorlend-demo-")


if __name__ == "__main__":
    sys.exit("import this module from scripts/demo")
