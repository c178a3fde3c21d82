#!/usr/bin/env python3
"""Measures the real vorlend agent on this Linux machine in steady state: CPU (share of one core)
and resident memory over a window of 60 seconds, while a customer is admitted, a managed
application is metered and a few hundred other processes run.

Run as root from the repository, after a release build:
    bench/process_refresh/measure_agent.py [--binary build/release/agent/vorlend] [--processes 300] [--seconds 60]
To compare builds side by side (the machine is shared), give --binary several times: the agents are
measured one after the other under the same processes, --rounds times in alternating order, and the
CPU of each is reported as a ratio to the first binary's.
The agent is started with this script as its service manager (the notify socket protocol).
"""
import argparse
import os
import pwd
import shutil
import signal
import socket
import statistics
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


def measure(binary, user, work, args):
    """One agent from start to stop: its CPU share over the window, memory, and what it did."""
    notify = os.path.join(work, "notify")
    if os.path.exists(notify):
        os.unlink(notify)
    manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    manager.bind(notify)
    manager.settimeout(30)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "NOTIFY_SOCKET": notify,
           "VORLEND_SYSTEMD_UNIT_DIR": work}
    agent = subprocess.Popen([os.path.abspath(binary)], env=env, cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    metered_app = None
    result = {}
    try:
        if manager.recv(512) != b"READY=1":
            sys.exit(f"{binary}: the agent did not report itself running")
        time.sleep(2)  # the watch finds the shell and admits the customer
        # A managed application with credit for 150 s: metered all through the window.
        metered_app = run_as(user, os.path.join(work, "freecell.exe"), "freecell.exe", "3600")
        time.sleep(args.warmup)

        cpu0, _, _ = sample(agent.pid)
        start = time.monotonic()
        time.sleep(args.seconds)
        cpu1, rss, hwm = sample(agent.pid)
        elapsed = time.monotonic() - start
        result = {"cpu": 100 * (cpu1 - cpu0) / elapsed, "cpu_s": cpu1 - cpu0, "elapsed": elapsed,
                  "rss": rss, "hwm": hwm, "metered": metered_app.poll() is None}
    finally:
        agent.send_signal(signal.SIGTERM)
        try:
            notices = agent.communicate(timeout=30)[0].decode("utf-8", "replace")
            result["notices"] = notices.count("\n")
            result["notice_lines"] = notices.splitlines()
        except subprocess.TimeoutExpired:
            agent.kill()
            agent.wait()
        manager.close()
        if metered_app is not None:
            metered_app.kill()
            metered_app.wait()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", action="append",
                        help="agent to measure (repeat to compare; default build/release/agent/vorlend)")
    parser.add_argument("--processes", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=5)
    parser.add_argument("--rounds", type=int, default=1, help="measures of each binary, alternating")
    args = parser.parse_args()
    binaries = args.binary or ["build/release/agent/vorlend"]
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
    results = {b: [] for b in binaries}
    try:
        for exe in ("explorer.exe", "freecell.exe", "filler"):
            shutil.copy("/bin/sleep", os.path.join(work, exe))
        children.append(run_as(user, os.path.join(work, "explorer.exe"), "explorer.exe", "36000"))
        for _ in range(args.processes):
            children.append(run_as(user, os.path.join(work, "filler"), "filler", "36000"))

        for r in range(args.rounds):
            order = binaries if r % 2 == 0 else list(reversed(binaries))
            for binary in order:
                res = measure(binary, user, work, args)
                results[binary].append(res)
                print(f"round {r + 1} {binary}: processes on the machine "
                      f"{sum(1 for d in os.listdir('/proc') if d.isdigit())}, "
                      f"CPU over {res['elapsed']:.1f} s: {res['cpu_s']:.3f} s = {res['cpu']:.3f} % of one core, "
                      f"resident {res['rss']} kB (at most {res['hwm']} kB), "
                      f"metered app still running: {'yes' if res['metered'] else 'no'}, "
                      f"notices: {res.get('notices', '?')}", flush=True)
                for line in res.get("notice_lines", []):
                    print(f"    notice: {line}", flush=True)
    finally:
        for child in children:
            child.kill()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)
        if created:
            subprocess.run(["userdel", CUSTOMER], check=False)

    print(f"summary ({args.processes} processes started for the measure, {args.seconds:.0f} s windows, "
          f"{args.rounds} round(s)):")
    base = None
    for binary in binaries:
        cpus = [r["cpu"] for r in results[binary]]
        if not cpus:
            continue
        med = statistics.median(cpus)
        if base is None:
            base = med
        ratio = f", {med / base:.3f} x the first" if base else ""
        print(f"  {binary}: median CPU {med:.3f} % of one core (runs: "
              f"{', '.join(f'{c:.3f}' for c in cpus)}){ratio}; resident at most "
              f"{max(r['hwm'] for r in results[binary])} kB")


if __name__ == "__main__":
    main()
