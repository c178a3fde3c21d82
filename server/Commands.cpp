// The command table: names, arguments, options and help of every command, and the dispatch that
// turns a bad command line into exit code 64 with a hint.
#include "server/Commands.h"

#include <cstdio>

namespace vorlend_server {

namespace {

// One row of the command table: a two-word name is a group and its verb, and run gets the parsed
// line and the folder once the argument count lies between leastArguments and mostArguments.
struct Command {
  const char* name;  // "station add"
  // The usage text of the positional arguments, "" when there are none; it also forms the message
  // of a wrong argument count.
  const char* arguments;
  const char* summary;
  std::vector<OptionRule> options;
  std::size_t leastArguments, mostArguments;
  int (*run)(const ParsedLine&, const ServerFolder&);
  // Extra help lines, printed after the --dir and --db lines that every command shares.
  const char* details;
};

const std::vector<Command>& Table() {
  // Built once, on first use; its order is the order of the overview and of a group's verb list.
  static const std::vector<Command> table = {
      {"init",
       "",
       "create the database, the cafe CA and the server certificate",
       {{"name", true}, {"demo", false}},
       0,
       0,
       RunInit,
       "  --name NAME   a DNS name or IP address the stations reach the server by (repeatable;\n"
       "                the first is the certificate's subject and station add's default host;\n"
       "                default: localhost and 127.0.0.1)\n"
       "  --demo        also load the demonstration data (catalogue, plan 3, account 1000000025\n"
       "                and the four reserved accounts)\n"},
      {"serve",
       "",
       "serve the stations and operators over HTTPS (foreground, log on stderr)",
       {{"listen", true}, {"no-group-commit", false}},
       0,
       0,
       RunServe,
       "  --listen ADDR:PORT   where to listen (default 0.0.0.0:8443; port 0 takes a free one)\n"
       "  --no-group-commit    commit each call on its own instead of once per pass\n"
       "SIGTERM ends after the pass in progress; SIGHUP loads the certificate again.\n"},
      {"branch add",
       "NAME",
       "add a branch, a cafe of the chain (accounts and credit are shared by all)",
       {},
       1,
       1,
       RunBranchAdd,
       "Stations and operators added without --branch belong to the branch \"main\".\n"},
      {"branch list",
       "",
       "list the branches with their numbers of stations and operators",
       {},
       0,
       0,
       RunBranchList,
       ""},
      {"station add",
       "NAME",
       "add a station and print its token (shown once)",
       {{"config-out", true}, {"server-url", true}, {"ca-path", true}, {"branch", true}},
       1,
       1,
       RunStationAdd,
       "  --branch BRANCH      the branch it stands in (default main)\n"
       "  --config-out FILE    also write the station's vorlend.conf (mode 0600)\n"
       "  --server-url URL     the server's URL in it (default https://NAME:8443/RPC2 with the\n"
       "                       certificate's first name)\n"
       "  --ca-path PATH       the CA file's path on the station (default DIR/ca.pem)\n"},
      {"station set",
       "NAME",
       "move a station to another branch",
       {{"branch", true}},
       1,
       1,
       RunStationSet,
       "  --branch BRANCH   required; its open sessions and its events go with it\n"},
      {"operator add",
       "LOGIN",
       "add an operator; the password comes from VORLEND_PASSWORD or a prompt",
       {{"role", true}, {"branch", true}},
       1,
       1,
       RunOperatorAdd,
       "  --role admin|cashier   required\n"
       "  --branch BRANCH        whose floor a cashier sees (default main; an admin sees all)\n"},
      {"operator set",
       "LOGIN",
       "move an operator to another branch",
       {{"branch", true}},
       1,
       1,
       RunOperatorSet,
       "  --branch BRANCH   required\n"},
      {"account add",
       "ACCOUNT",
       "add an account",
       {{"plan", true}, {"state", true}},
       1,
       1,
       RunAccountAdd,
       "  --plan N      its plan (default -1: none)\n"
       "  --state S     active (default), suspended or \"not activated\"\n"},
      {"account set",
       "ACCOUNT",
       "change an account's state, plan or services-unavailable flag",
       {{"plan", true}, {"state", true}, {"services-unavailable", true}},
       1,
       1,
       RunAccountSet,
       "  --plan N\n  --state active|suspended|\"not activated\"\n"
       "  --services-unavailable yes|no\n"},
      {"account show", "ACCOUNT", "print an account and its credits", {}, 1, 1, RunAccountShow, ""},
      {"topup",
       "ACCOUNT SERVICE AMOUNT",
       "add credit to one service of an account",
       {{"request-id", true}},
       3,
       3,
       RunTopUp,
       "  AMOUNT            credits, at most three decimals (12.5)\n"
       "  --request-id ID   books it once however often it is run (default: a new one)\n"},
      {"verify",
       "",
       "walk the ledger's chain and check every balance",
       {},
       0,
       0,
       RunVerify,
       "Prints \"ledger intact: N entries\" and exits 0, or names the first broken entry and\n"
       "exits 1.\n"},
      {"backup",
       "FILE",
       "write a consistent copy of the database, while it is in use",
       {},
       1,
       1,
       RunBackup,
       ""},
      {"certificate renew",
       "",
       "make the server a new key and certificate, signed by the same CA",
       {{"name", true}},
       0,
       0,
       RunCertificateRenew,
       "  --name NAME   a DNS name or IP address (repeatable; default: those of the certificate\n"
       "                it replaces)\n"
       "A running server takes it on SIGHUP (systemctl reload vorlend-server); the stations\n"
       "need nothing new.\n"},
      {"settings",
       "",
       "show or change the server-wide settings",
       {{"maintenance", true}, {"book-every", true}},
       0,
       0,
       RunSettings,
       "  --maintenance on|off   on: every session.open is refused as services unavailable\n"
       "  --book-every SECONDS   how often stations send their running totals (default 60)\n"
       "Without options it prints them. A running server reads them at each call.\n"},
      {"install",
       "",
       "write the systemd unit vorlend-server.service",
       {{"listen", true}},
       0,
       0,
       RunInstall,
       "  --listen ADDR:PORT   passed to serve (default 0.0.0.0:8443)\n"
       "The unit goes to /etc/systemd/system, or to $VORLEND_SYSTEMD_UNIT_DIR when set.\n"},
  };
  return table;
}

// VORLEND_SERVER_VERSION must expand to a string literal, since it is joined to the others at
// compile time.
const char kVersion[] = "vorlend-server " VORLEND_SERVER_VERSION "\n";

void PrintOverview(std::FILE* to) {
  std::string text =
      "Usage: vorlend-server COMMAND [ARGUMENTS] [--dir DIR] [--db URI] [OPTIONS]\n"
      "The cafe's account server. Every command takes --dir DIR, the server's folder\n"
      "(default /var/lib/vorlend), --db URI, its database (default the SQLite file\n"
      "DIR/vorlend.db; postgresql://... for PostgreSQL), --help and --version.\n\nCommands:\n";
  for (const Command& c : Table()) {
    // The space before the arguments is left out when there are none, so init shows as "  init".
    std::string head = std::string("  ") + c.name + (*c.arguments ? " " : "") + c.arguments;
    // Heads shorter than 34 characters are padded so the summaries line up: "  station add NAME"
    // (18) gets 16 spaces and then one more, so its summary starts at column 36; a longer head
    // just gets the single space.
    if (head.size() < 34) head.resize(34, ' ');
    text += head + " " + c.summary + "\n";
  }
  text += "\nExit codes: 0 done, 1 failed, 64 bad usage.\n";
  std::fputs(text.c_str(), to);
}

// The help was asked for, so it goes to standard output; the --dir and --db lines come first, then
// the command's own details.
void PrintCommandHelp(const Command& c) {
  std::string text =
      std::string("Usage: vorlend-server ") + c.name + (*c.arguments ? " " : "") + c.arguments +
      " [--dir DIR] [--db URI] [OPTIONS]\n" + c.summary +
      ".\n\n  --dir DIR     the server's folder (default " + kDefaultDir + ")\n" +
      "  --db URI      the database: postgresql://... (a libpq URI) for PostgreSQL,\n"
      "                or a SQLite file (default DIR/vorlend.db)\n" +
      c.details;
  std::fputs(text.c_str(), stdout);
}

int Usage(const std::string& text, const std::string& command) {
  // With a command the hint reads "Try 'vorlend-server station add --help'.", with none "Try
  // 'vorlend-server --help'."; the exit code is 64.
  return Failed(
      text + "\nTry 'vorlend-server " + command + (command.empty() ? "" : " ") + "--help'.",
      kExitUsage);
}

}  // namespace

int Failed(const std::string& text, int code) {
  std::fprintf(stderr, "vorlend-server: %s\n", text.c_str());
  return code;
}

int RunCommandLine(const std::vector<std::string>& args) {
  // No arguments at all is bad usage: the overview goes to standard error with exit 64, while
  // --help or help as the first word prints it to standard output with 0.
  if (args.empty()) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "help") {
    PrintOverview(stdout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::fputs(kVersion, stdout);
    return kExitOk;
  }
  // A command is one word, or a group and its verb ("station add").
  const Command* command = nullptr;
  // How many leading words name the command, 1 or 2; they are skipped before the options are read.
  std::size_t used = 1;
  // Set when args[0] is the first word of a two-word command, so a failed lookup lists that
  // group's verbs instead of calling the command unknown.
  bool isGroup = false;
  for (const Command& c : Table()) {
    const std::string name = c.name;
    const std::size_t space = name.find(' ');
    if (space == std::string::npos) {
      if (name == args[0]) command = &c;
      continue;
    }
    // Only an exact first word counts: "stat" does not select the station group.
    if (name.compare(0, space, args[0]) != 0 || space != args[0].size()) continue;
    isGroup = true;
    // For "station add pc1" this matches with used 2, which leaves "pc1" as an argument.
    if (args.size() > 1 && name.substr(space + 1) == args[1]) {
      command = &c;
      used = 2;
    }
  }
  if (!command) {
    if (isGroup) {
      // "station --help" lists the group's verbs.
      const bool help = args.size() > 1 && (args[1] == "--help" || args[1] == "--version");
      // A group without a known verb still honours --help (its verb list on standard output, exit
      // 0) and --version.
      if (help && args[1] == "--version") {
        std::fputs(kVersion, stdout);
        return kExitOk;
      }
      std::string verbs;
      for (const Command& c : Table()) {
        const std::string name = c.name;
        // Matching args[0] plus a space keeps "account" to account add, set and show.
        if (name.compare(0, args[0].size() + 1, args[0] + " ") == 0)
          verbs += "  vorlend-server " + name + " " + c.arguments + "\n";
      }
      if (help) {
        std::fputs(("Usage:\n" + verbs).c_str(), stdout);
        return kExitOk;
      }
      // A group with no second word gets its verb list, one with an unknown verb the pair named;
      // both exit 64 and point to the group's --help.
      return Usage(args.size() > 1 ? "unknown command " + args[0] + " " + args[1]
                                   : args[0] + " needs a verb:\n" + verbs,
                   args[0]);
    }
    // An unknown single word gets the general hint.
    return Usage("unknown command " + args[0], "");
  }
  ParsedLine line;
  std::string why;
  // --dir and --db are accepted by every command; ParseLine then appends help and version after
  // them.
  std::vector<OptionRule> options = command->options;
  options.push_back({"dir", true});
  options.push_back({"db", true});
  // Only the words after the command's name are parsed, and a parse failure names the full command
  // in its hint.
  if (!ParseLine(std::vector<std::string>(args.begin() + static_cast<long>(used), args.end()),
                 options, &line, &why))
    return Usage(why, command->name);
  // Help and version are checked before the argument count, so "topup --help" works without its
  // three arguments.
  if (line.has("help")) {
    PrintCommandHelp(*command);
    return kExitOk;
  }
  if (line.has("version")) {
    std::fputs(kVersion, stdout);
    return kExitOk;
  }
  // Outside the bounds it fails with a message such as "topup takes ACCOUNT SERVICE AMOUNT" or
  // "verify takes no arguments".
  if (line.arguments.size() < command->leastArguments ||
      line.arguments.size() > command->mostArguments)
    return Usage(std::string(command->name) + " takes " +
                     (*command->arguments ? command->arguments : std::string("no arguments")),
                 command->name);
  // The last --dir given wins; "--dir=" stores "" and is refused below, while an absent --dir
  // takes the default.
  const std::string dir = line.value("dir", kDefaultDir);
  if (dir.empty()) return Usage("--dir needs a folder", command->name);
  // An absent --db passes "" on to ServerFolder, but a --db given empty is bad usage.
  if (line.has("db") && line.value("db").empty())
    return Usage("--db needs a database: a file or postgresql://...", command->name);
  try {
    // Any std::exception from building the folder or running the command ends as one line on
    // standard error with exit 1.
    return command->run(line, ServerFolder(dir, line.value("db")));
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
}

}  // namespace vorlend_server
