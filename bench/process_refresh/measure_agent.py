#!/usr/bin/env python3
"""Measures the real vorlend agent on this Linux machine in steady state: CPU (share of one core)
and resident memory over a window of 60 seconds, while a customer is admitted, a managed
application is metered and a few hundred other processes run.

Run as root from the repository, after a release build:
    bench/process_refresh/measure_agent.py [--binary build/release/agent/vorlend] [--processes 300] [--seconds 60]
The agent is started with this script as its service manager (the notify socket protocol).
"""
import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

CUSTOMER = "1000000025"


def sample(pid):
    """CPU seconds used so far, and resident / peak resident memory in kB."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    rss = hwm = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    return ticks / os.sysconf("SC_CLK_TCK"), rss, hwm


def run_as(user, path, name, *args):
    def drop():
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return subprocess.Popen([name, *args], executable=path, preexec_fn=drop,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/release/agent/vorlend")
    parser.add_argument("--processes", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=5)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("needs root: it creates the customer's account and runs programs as that user")

    created = False
    try:
        user = pwd.getpwnam(CUSTOMER)
    except KeyError:
        subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", CUSTOMER], check=True)
        created = True
        user = pwd.getpwnam(CUSTOMER)

    work = tempfile.mkdtemp(prefix="vorlend-measure-")
    os.chmod(work, 0o755)
    children = []
    agent = None
    try:
        for exe in ("explorer.exe", "freecell.exe", "filler"):
            shutil.copy("/bin/sleep", os.path.join(work, exe))
        children.append(run_as(user, os.path.join(work, "explorer.exe"), "explorer.exe", "3600"))
        for _ in range(args.processes):
            children.append(run_as(user, os.path.join(work, "filler"), "filler", "3600"))

        notify = os.path.join(work, "notify")
        manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        manager.bind(notify)
        manager.settimeout(30)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "NOTIFY_SOCKET": notify,
               "VORLEND_SYSTEMD_UNIT_DIR": work}
        agent = subprocess.Popen([os.path.abspath(args.binary)], env=env, cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if manager.recv(512) != b"READY=1":
            sys.exit("the agent did not report itself running")
        time.sleep(2)  # the watch finds the shell and admits the customer
        # A managed application with credit for 150 s: metered all through the window.
        children.append(run_as(user, os.path.join(work, "freecell.exe"), "freecell.exe", "3600"))
        time.sleep(args.warmup)

        cpu0, _, _ = sample(agent.pid)
        start = time.monotonic()
        time.sleep(args.seconds)
        cpu1, rss, hwm = sample(agent.pid)
        elapsed = time.monotonic() - start
        metered = children[-1].poll() is None

        print(f"processes on the machine: {sum(1 for d in os.listdir('/proc') if d.isdigit())} "
              f"({args.processes} started for the measure)")
        print(f"managed application metered and still running: {'yes' if metered else 'no'}")
        print(f"CPU over {elapsed:.1f} s: {cpu1 - cpu0:.3f} s = {100 * (cpu1 - cpu0) / elapsed:.3f} % of one core")
        print(f"resident memory: {rss} kB now, {hwm} kB at most")
    finally:
        if agent is not None:
            agent.send_signal(signal.SIGTERM)
            try:
                notices = agent.communicate(timeout=30)[0].decode("utf-8", "replace")
                print(f"notices during the measure: {notices.count(chr(10))}")
            except subprocess.TimeoutExpired:
                agent.kill()
                agent.wait()
        for child in children:
            child.kill()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)
        if created:
            subprocess.run(["userdel", CUSTOMER], check=False)


if __name__ == "__main__":
    main()
