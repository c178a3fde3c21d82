// The chain's branches on the command line: branch add|list, and station set / operator set,
// which move a station or an operator to another branch.
#include <cstdio>
#include <map>
#include <memory>

#include "server/Commands.h"
#include "server/store/AccountStore.h"

namespace vorlend_server {

// The branch name is read from arguments[0] unchecked, so the caller must pass a line with at
// least one argument.
int RunBranchAdd(const ParsedLine& line, const ServerFolder& folder) {
  std::unique_ptr<store::AccountStore> db = OpenExistingStore(folder);
  db->addBranch(line.arguments[0]);
  std::printf("branch %s added\n", line.arguments[0].c_str());
  return kExitOk;
}

int RunBranchList(const ParsedLine&, const ServerFolder& folder) {
  std::unique_ptr<store::AccountStore> db = OpenExistingStore(folder);
  // Counts stations and operators per branch name, one pass each. A branch nobody names reads back
  // as 0 through the map's default insertion.
  std::map<std::string, std::size_t> stations, operators;
  for (const store::Station& s : db->stations()) ++stations[s.branch];
  for (const store::Operator& o : db->operators()) ++operators[o.branch];
  // Only names returned by branches() are printed, so stations or operators whose branch is not in
  // that list are counted but never shown.
  for (const std::string& branch : db->branches())
    std::printf("%s: %zu stations, %zu operators\n", branch.c_str(), stations[branch],
                operators[branch]);
  return kExitOk;
}

int RunStationSet(const ParsedLine& line, const ServerFolder& folder) {
  // The --branch check comes before the store is opened, so a usage error returns kExitUsage
  // without opening it.
  if (!line.has("branch")) return Failed("station set needs --branch BRANCH", kExitUsage);
  std::unique_ptr<store::AccountStore> db = OpenExistingStore(folder);
  db->setStationBranch(line.arguments[0], line.value("branch"));
  std::printf("station %s is in branch %s\n", line.arguments[0].c_str(),
              line.value("branch").c_str());
  return kExitOk;
}

// Works as RunStationSet does: the operator name is arguments[0] and the target branch comes from
// --branch.
int RunOperatorSet(const ParsedLine& line, const ServerFolder& folder) {
  if (!line.has("branch")) return Failed("operator set needs --branch BRANCH", kExitUsage);
  std::unique_ptr<store::AccountStore> db = OpenExistingStore(folder);
  db->setOperatorBranch(line.arguments[0], line.value("branch"));
  std::printf("operator %s is in branch %s\n", line.arguments[0].c_str(),
              line.value("branch").c_str());
  return kExitOk;
}

}  // namespace vorlend_server
