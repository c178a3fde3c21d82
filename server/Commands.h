// The commands of vorlend-server (init, serve, branch add|list, station add|set, operator add|set,
// account add|set|show, topup, verify, backup, install, settings, certificate renew): each reads
// its options and answers an exit code.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "server/CommandLine.h"
#include "server/ServerFolder.h"

namespace vorlend_server {

// Runs the command named at the start of args (the program's arguments after its name).
int RunCommandLine(const std::vector<std::string>& args);

// The commands themselves, once their options were read.
int RunInit(const ParsedLine& line, const ServerFolder& folder);
int RunServe(const ParsedLine& line, const ServerFolder& folder);
int RunStationAdd(const ParsedLine& line, const ServerFolder& folder);
int RunOperatorAdd(const ParsedLine& line, const ServerFolder& folder);
int RunAccountAdd(const ParsedLine& line, const ServerFolder& folder);
int RunAccountSet(const ParsedLine& line, const ServerFolder& folder);
int RunAccountShow(const ParsedLine& line, const ServerFolder& folder);
int RunTopUp(const ParsedLine& line, const ServerFolder& folder);
int RunVerify(const ParsedLine& line, const ServerFolder& folder);
int RunBackup(const ParsedLine& line, const ServerFolder& folder);
int RunInstall(const ParsedLine& line, const ServerFolder& folder);
int RunSettings(const ParsedLine& line, const ServerFolder& folder);
int RunCertificateRenew(const ParsedLine& line, const ServerFolder& folder);
int RunBranchAdd(const ParsedLine& line, const ServerFolder& folder);
int RunBranchList(const ParsedLine& line, const ServerFolder& folder);
int RunStationSet(const ParsedLine& line, const ServerFolder& folder);
int RunOperatorSet(const ParsedLine& line, const ServerFolder& folder);

// The server's store, which init made: StoreError when it is not there or cannot be opened.
std::unique_ptr<store::AccountStore> OpenExistingStore(const ServerFolder& folder);

// "vorlend-server: " + text on standard error; answers code, for `return Failed(...)`.
int Failed(const std::string& text, int code = kExitFailure);

}  // namespace vorlend_server
