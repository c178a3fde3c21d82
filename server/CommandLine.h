// Reading `vorlend-server COMMAND [ARGS] [OPTIONS]`: long options only (`--name VALUE` or
// `--name=VALUE`), `--` ends them; what is not an option is an argument.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace vorlend_server {

// Exit codes of every command.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 64 };

struct OptionRule {
  std::string name;  // without the dashes
  bool takesValue;
};

struct ParsedLine {
  std::vector<std::string> arguments;
  std::map<std::string, std::vector<std::string>> options;  // each value given, in order
  bool has(const std::string& name) const { return options.count(name) != 0; }
  // The last value given for name, or fallback.
  std::string value(const std::string& name, const std::string& fallback = "") const;
};

// Reads args against rules (--help and --version are always known). False with the reason in
// *why for an unknown option, a missing value or a value given to a flag.
bool ParseLine(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
               ParsedLine* line, std::string* why);

// "ADDR:PORT" (an IPv4 address or a name, a port 0 to 65535); false when malformed.
bool ParseListen(const std::string& text, std::string* address, int* port);

}  // namespace vorlend_server
