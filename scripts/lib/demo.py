"""The demo's scenario: the real vorlend agent as a Linux service watching who is logged on."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from vorlend_service import Agent, Workstation, say, scratch  # noqa: E402


def main(binary):
    workdir = scratch()
    station = Workstation(workdir)
    try:
        say("release banner: vorlend -h")
        subprocess.run([binary, "-h"], check=True)

        units = os.path.join(workdir, "units")
        os.makedirs(units)
        say(f"installing the service (vorlend -i) from {workdir}, unit folder {units}")
        subprocess.run([binary, "-i"], cwd=workdir, env={"VORLEND_SYSTEMD_UNIT_DIR": units}, check=True)
        if os.geteuid() != 0:
            # Root would run the agent from here: a folder of another user is refused.
            say("not root: the folder is not root's, so -i refused it and wrote no unit")
        else:
            with open(os.path.join(units, "vorlend.service")) as unit:
                for line in unit.read().splitlines():
                    say("unit | " + line)

        customer, refused = "1000000025", "999999000"
        if os.geteuid() == 0:
            # Before the agent starts: an account that cannot be used stops the run right here.
            for user in (customer, refused):
                station.account(user)

        say("starting the agent as a service (NOTIFY_SOCKET set, no argument)")
        agent = Agent(binary, workdir)
        agent.expect("READY=1")

        if os.geteuid() != 0:
            say("not root: no customer can be created on this machine, so nobody logs on")
            time.sleep(2)
        else:
            shell = station.logon(customer)
            say("once a second the agent's watch looks for the owner of explorer.exe and hands that user to admission")
            time.sleep(3)
            say("the customer starts Word (subscribed: credit 9.15, 0.2 a second), Messenger (managed, not "
                "subscribed) and a program the agent does not manage")
            word = station.run(customer, "winword.exe")
            station.run(customer, "msmsgs.exe")
            other = station.run(customer, "notepad.exe")
            station.watch(60, until=lambda: not station.running(word))
            station.watch(1)
            say(f"notepad.exe still running: {'yes' if station.running(other) else 'no'}")
            agent.session_ends()
            time.sleep(1)
            station.logoff(customer)
            if station.running(shell):
                raise SystemExit("the shell should be gone")
            time.sleep(1.5)

            shell = station.logon(refused)
            say(f"{refused} is a reserved account number (services unavailable): the agent refuses it, "
                "shows its notice and pauses 4 s, and the watch hands the user over again")
            time.sleep(9.5)
            station.logoff(refused)
            time.sleep(1.5)

        code = agent.stop()
        subprocess.run([binary, "-u"], env={"VORLEND_SYSTEMD_UNIT_DIR": units}, check=True)
        say("service removed (vorlend -u)")
        return code
    finally:
        station.clean()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
