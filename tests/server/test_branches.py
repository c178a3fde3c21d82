"""A chain of cafés: branches on the command line, each cashier seeing only their own branch's
floor (stations, open sessions, events) while an admin sees every branch, and accounts shared by
all, a top-up at one branch reaching a session at another. On SQLite, and on PostgreSQL when a
cluster is given."""
import unittest
import xmlrpc.client

from server_under_test import OPERATOR_PASSWORD, POSTGRES, ServerUnderTest

WORD = 1


class Branches(unittest.TestCase):
    on_postgres = False

    def setUp(self):
        if self.on_postgres and not POSTGRES:
            self.skipTest("VORLEND_TEST_POSTGRES names no PostgreSQL cluster")
        self.server = ServerUnderTest(postgres=self.on_postgres)
        self.addCleanup(self.server.close)
        for branch in ("north", "south"):
            self.server.run("branch", "add", branch, check=True)
        tokens = {name: self.server.add_station(name, "--branch", branch)
                  for name, branch in (("n1", "north"), ("s1", "south"))}
        self.server.add_operator("north-till", "cashier", OPERATOR_PASSWORD, "--branch", "north")
        self.server.add_operator("south-till", "cashier", OPERATOR_PASSWORD, "--branch", "south")
        self.server.add_operator("boss", "admin")
        self.server.start()
        self.n1 = self.server.proxy("n1", tokens["n1"])
        self.s1 = self.server.proxy("s1", tokens["s1"])
        self.north = self.server.proxy("north-till", OPERATOR_PASSWORD)
        self.south = self.server.proxy("south-till", OPERATOR_PASSWORD)
        self.admin = self.server.proxy("boss", OPERATOR_PASSWORD)
        self.sessions = {}
        for name, station in (("n1", self.n1), ("s1", self.s1)):
            self.sessions[name] = station.session.open("1000000025")["session"]
            station.station.report([{"kind": "notice", "user": "1000000025", "exe": "",
                                     "text": "from " + name,
                                     "at": xmlrpc.client.DateTime("20261213T10:20:30")}])

    def floor(self, operator):
        """What the operator sees of the floor: stations, open sessions' stations, events' texts."""
        return ([s["name"] for s in operator.ops.stations()],
                sorted(s["station"] for s in operator.ops.sessions()),
                [e["text"] for e in operator.ops.events(0)])

    def test_a_cashier_sees_their_own_branch_and_an_admin_sees_every_branch(self):
        self.assertEqual(self.floor(self.north), (["n1"], ["n1"], ["from n1"]))
        self.assertEqual(self.floor(self.south), (["s1"], ["s1"], ["from s1"]))
        self.assertEqual(self.floor(self.admin), (["n1", "s1"], ["n1", "s1"],
                                                  ["from n1", "from s1"]))
        self.assertEqual({s["name"]: s["branch"] for s in self.admin.ops.stations()},
                         {"n1": "north", "s1": "south"})
        self.assertEqual(self.south.ops.whoami()["branch"], "south")

    def test_a_top_up_at_one_branch_reaches_the_shared_account_everywhere(self):
        self.north.ops.topUp("1000000025", WORD, 5, "north-0001")
        answer = self.s1.session.book(self.sessions["s1"], [{"service": WORD, "consumed": 1.0}])
        self.assertEqual(["%.3f" % c["credit"] for c in answer["credits"] if c["service"] == WORD],
                         ["13.150"])
        for operator in (self.north, self.south, self.admin):
            ledger = operator.ops.ledger("1000000025")
            self.assertEqual([(e["kind"], e["who"]) for e in ledger[-2:]],
                             [("top-up", "north-till"), ("booking", "s1")])
        self.assertEqual(self.north.ops.accounts(), self.south.ops.accounts())

    def test_moved_stations_and_operators_take_their_floor_with_them(self):
        self.server.run("station", "set", "n1", "--branch", "south", check=True)
        self.assertEqual(self.floor(self.south), (["n1", "s1"], ["n1", "s1"],
                                                  ["from n1", "from s1"]))
        self.assertEqual(self.floor(self.north), ([], [], []))
        self.server.run("operator", "set", "north-till", "--branch", "south", check=True)
        self.assertEqual(self.floor(self.north), self.floor(self.south))
        self.assertEqual(self.server.run("branch", "list", check=True).stdout,
                         "main: 0 stations, 1 operators\nnorth: 0 stations, 0 operators\n"
                         "south: 2 stations, 2 operators\n")

    def test_an_unknown_branch_is_refused_and_nothing_is_added_or_moved(self):
        for args in (("station", "add", "x1", "--branch", "west"),
                     ("operator", "add", "x2", "--role", "cashier", "--branch", "west"),
                     ("station", "set", "n1", "--branch", "west"),
                     ("operator", "set", "north-till", "--branch", "west"),
                     ("branch", "add", "north")):
            with self.subTest(args=args):
                done = self.server.run(*args, env={"VORLEND_PASSWORD": "pw"})
                self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(self.floor(self.north)[0], ["n1"])
        self.assertEqual(self.server.run("station", "set", "n1").returncode, 64)
        self.assertEqual([s["name"] for s in self.admin.ops.stations()], ["n1", "s1"])


class BranchesOnPostgres(Branches):
    on_postgres = True


if __name__ == "__main__":
    unittest.main()
