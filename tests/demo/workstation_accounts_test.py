"""The demo's workstation: an account that existed before the run is used and left with its files;
one it creates goes with it; a system account stops the run."""
import os
import pwd
import subprocess
import tempfile
import unittest

from vorlend_service import Workstation, refusal_for_existing_account


def exists(user):
    try:
        pwd.getpwnam(user)
        return True
    except KeyError:
        return False


class RefusalTest(unittest.TestCase):
    def test_system_accounts_are_refused_ordinary_ones_taken(self):
        cases = [  # uid, gid, refused
            (0, 0, True), (1500, 0, True), (0, 1500, True), (1, 1, True), (999, 999, True),
            (65534, 65534, True), (1000, 1000, False), (60001, 100, False),
        ]
        for uid, gid, refused in cases:
            with self.subTest(uid=uid, gid=gid):
                self.assertEqual(refusal_for_existing_account(uid, gid) is not None, refused)


@unittest.skipUnless(os.geteuid() == 0, "needs root to create accounts")
class AccountsTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="vorlend-demo-test-")
        self.station = Workstation(self.workdir)

    def tearDown(self):
        self.station.clean()
        subprocess.run(["rm", "-rf", self.workdir], check=False)

    def test_an_account_that_existed_stays_with_its_files(self):
        user = f"vorlenddemo{os.getpid()}"
        home = tempfile.mkdtemp(prefix="vorlend-keep-")
        subprocess.run(["useradd", "--no-create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin", user],
                       check=True)
        try:
            before = pwd.getpwnam(user)
            notes = os.path.join(home, "notes.txt")
            with open(notes, "w") as f:
                f.write("the customer's own notes\n")
            os.chown(notes, before.pw_uid, before.pw_gid)

            shell = self.station.logon(user)
            self.assertTrue(self.station.running(shell))
            self.station.logoff(user)
            self.station.clean()

            after = pwd.getpwnam(user)
            self.assertEqual((after.pw_uid, after.pw_dir), (before.pw_uid, home))
            self.assertEqual(os.stat(notes).st_uid, before.pw_uid)
            with open(notes) as f:
                self.assertEqual(f.read(), "the customer's own notes\n")
        finally:
            subprocess.run(["userdel", user], check=False)
            subprocess.run(["rm", "-rf", home], check=False)

    def test_an_account_created_for_the_run_goes_with_it(self):
        user = f"vorlendgone{os.getpid()}"
        self.assertFalse(exists(user))
        self.station.account(user)
        self.assertTrue(exists(user))
        self.station.clean()
        self.assertFalse(exists(user))

    def test_a_system_account_stops_the_run(self):
        with self.assertRaises(SystemExit) as stopped:
            self.station.account("daemon")
        self.assertIn("daemon exists and will not be used: it is a system account", str(stopped.exception))
        self.assertTrue(exists("daemon"))


if __name__ == "__main__":
    unittest.main()
