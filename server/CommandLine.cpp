// The command line's options and arguments.
#include "server/CommandLine.h"

namespace vorlend_server {

std::string ParsedLine::value(const std::string& name, const std::string& fallback) const {
  const auto it = options.find(name);
  // A repeated option gives its last value (--db a --db b gives "b"); a flag holds one "" per use,
  // so has() is the way to test it.
  return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

bool ParseLine(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
               ParsedLine* line, std::string* why) {
  // Help and version are appended so every command accepts them; the search below keeps the last
  // rule of a repeated name.
  std::vector<OptionRule> known = rules;
  known.push_back({"help", false});
  known.push_back({"version", false});
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", or without a leading "--", a word is an argument; before "--" a single-dash word
    // such as -x is refused, while a lone "-" passes as an argument.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        *why = "unknown option " + arg;
        return false;
      }
      line->arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : known) {
      if (s.name == name) rule = &s;
    }
    if (!rule) {
      *why = "unknown option --" + name;
      return false;
    }
    std::vector<std::string>& values = line->options[name];
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        *why = "--" + name + " takes no value";
        return false;
      }
      values.push_back("");
    } else if (equals != std::string::npos) {
      values.push_back(arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next word is taken as it is: "--name --demo" gives name the value "--demo".
      values.push_back(args[++i]);
    } else {
      *why = "--" + name + " needs a value";
      return false;
    }
  }
  return true;
}

bool ParseListen(const std::string& text, std::string* address, int* port) {
  // The last colon splits, so "::1:80" fails at the end for the ':' left in the address, and
  // ":8443" fails here for having no address.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::stoi(digits);
  if (value > 65535) return false;
  *address = text.substr(0, colon);
  *port = value;
  return address->find_first_of(" /:") == std::string::npos;
}

}  // namespace vorlend_server
