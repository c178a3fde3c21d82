// Reading and checking the station's configuration file.
#include "billing/StationConfig.h"

#include <cstdlib>
#include <map>

#include "platform/InstallSafety.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

// Both files are looked for in the program's folder.
const char kStationConfigName[] = "vorlend.conf";
const char kJournalName[] = "vorlend.journal";

namespace {

// The only keys accepted; each must be given exactly once.
const char* const kKeys[] = {"server", "ca", "station", "token"};

// Spaces, tabs and carriage returns go from both ends, so CRLF lines read like LF ones; an
// all-blank text gives "".
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Bytes below 0x20 and DEL are refused, spaces only when blanksAllowed is false; bytes from 0x80
// up pass.
bool HasControlOrBlank(const std::string& text, bool blanksAllowed) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (!blanksAllowed && u == ' ')) return true;
  }
  return false;
}

// https://HOST[:PORT][/PATH]; an IPv6 host in brackets.
bool ParseServerUrl(const std::string& url, StationConfig& config, std::string& why) {
  static const std::string kScheme = "https://";
  // why is set before any check, so each false return carries it.
  why = "server must be https://HOST:PORT/PATH, not \"" + url + "\"";
  if (url.compare(0, kScheme.size(), kScheme) != 0 || HasControlOrBlank(url, false)) return false;
  const std::size_t authorityEnd = url.find('/', kScheme.size());
  const std::string authority = url.substr(kScheme.size(), authorityEnd - kScheme.size());
  config.uri = authorityEnd == std::string::npos ? "/RPC2" : url.substr(authorityEnd);
  if (authority.find('@') != std::string::npos) return false;

  std::string portText;
  // The host is what lies between the brackets and only ":PORT" may follow: "[::1]:8443" gives
  // host "::1" and port text "8443".
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    config.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    portText = rest.empty() ? "" : rest.substr(1);
  } else {
    // The host ends at the first colon; an unbracketed address with more colons leaves one in the
    // port text, which the digit check refuses.
    const std::size_t colon = authority.find(':');
    config.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
    if (config.host.find(']') != std::string::npos) return false;
  }
  if (config.host.empty()) return false;
  if (portText.empty()) {
    // No port given: the one https means.
    config.port = 443;
  } else {
    // At most five digits, so atoi cannot overflow; "0" and "70000" then fail the range check.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
      return false;
    config.port = std::atoi(portText.c_str());
    if (config.port < 1 || config.port > 65535) return false;
  }
  config.server = url;
  return true;
}

// "/x", "\x" and drive forms such as "C:x" count as absolute.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

std::string Beside(const std::string& folder, const std::string& name) {
  return folder + platform::PathSeparator() + name;
}

}  // namespace

bool ParseStationConfig(const std::string& text, const std::string& folder, StationConfig& config,
                        std::string& why) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  // start <= size visits a last line without newline, and an empty text, once; number counts blank
  // and comment lines too, so messages name the file's own line.
  for (int number = 1; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    // Split at the first '=', so a value may itself hold '='.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      why = at + "expected key = value";
      return false;
    }
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) {
      why = at + "unknown key \"" + key + "\"";
      return false;
    }
    if (values.count(key) != 0) {
      why = at + key + " is given twice";
      return false;
    }
    // Only ca, a path, may hold inner spaces; both ends were trimmed already.
    if (value.empty() || HasControlOrBlank(value, key == "ca")) {
      why = at + key + (value.empty() ? " has no value" : " holds a control character or a blank");
      return false;
    }
    values[key] = value;
  }
  // Missing keys are reported in kKeys order, the first one only.
  for (const char* key : kKeys) {
    if (values.count(key) == 0) {
      why = std::string(key) + " is missing";
      return false;
    }
  }
  // A fresh struct is filled and config assigned only at the end, so any failure leaves the
  // caller's config untouched.
  StationConfig parsed;
  if (!ParseServerUrl(values["server"], parsed, why)) return false;
  // The station's name is the login of Basic authentication, which ends at the first colon.
  if (values["station"].find(':') != std::string::npos) {
    why = "station must not hold a colon";
    return false;
  }
  parsed.station = values["station"];
  parsed.token = values["token"];
  // A relative ca is taken from the program folder.
  parsed.ca = IsAbsolute(values["ca"]) ? values["ca"] : Beside(folder, values["ca"]);
  config = parsed;
  return true;
}

// Demo only when there is no folder or no configuration file; a file that exists but fails any
// check refuses the station instead.
StationMode LoadStationConfig(StationConfig& config, std::string& why) {
  const std::string folder = platform::ProgramFolder();
  if (folder.empty()) return StationMode::Demo;
  const std::string path = Beside(folder, kStationConfigName);
  std::string text;
  switch (platform::ReadWholeFile(path, text)) {
    case platform::FileRead::Missing:
      return StationMode::Demo;
    case platform::FileRead::Unreadable:
      why = "configuration " + path + " cannot be read";
      return StationMode::Refused;
    case platform::FileRead::Read:
      break;
  }
  const std::string exposed = platform::FindSecretExposed(path);
  if (!exposed.empty()) {
    why = "configuration " + path + " refused: other users may read or change " + exposed;
    return StationMode::Refused;
  }
  if (!ParseStationConfig(text, folder, config, why)) {
    why = "configuration " + path + ": " + why;
    return StationMode::Refused;
  }
  // Whoever may replace the CA may stand in for the server.
  const std::string caChanged = platform::FindPathWritableByOthers(config.ca.c_str());
  // The CA must be readable before the check of who may change it is reported.
  std::string ca;
  if (platform::ReadWholeFile(config.ca, ca) != platform::FileRead::Read) {
    why = "configuration " + path + ": the CA file " + config.ca + " cannot be read";
    return StationMode::Refused;
  }
  if (!caChanged.empty()) {
    why = "configuration " + path + " refused: other users may change " + caChanged;
    return StationMode::Refused;
  }
  // What the journal holds is booked on customers' accounts: only the agent may write it (it
  // holds no secret, and on Windows inherits the folder's reading rights).
  const std::string journal = Beside(folder, kJournalName);
  const std::string journalChanged = platform::FindPathWritableByOthers(journal.c_str());
  if (!journalChanged.empty()) {
    why = "journal " + journal + " refused: other users may change " + journalChanged;
    return StationMode::Refused;
  }
  // Server mode only once the configuration, the CA and the journal have all passed.
  return StationMode::Server;
}
