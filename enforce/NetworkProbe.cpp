// Probing the account server, once or with retries and a notice to the customer.
#include "enforce/NetworkProbe.h"

#include "enforce/Notices.h"
#include "enforce/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/TcpProbe.h"

namespace {
constexpr int kProbes = 3;
constexpr std::uint32_t kProbeIntervalMs = 1000;
constexpr int kNoticePauseMs = 2000;
const char kUnavailableText[] =
    "1.Veuillez nous excuser nos services sont momentann\xE9ment indisponibles.\n"
    "Merci de pr\xE9venir l'\xE9quipe technique";
const char kUnavailableTitle[] = "Service indisponible";
}  // namespace

// A single TCP connect to whatever szHostServer and nPortServer hold at the time of the call.
bool CheckNetwork() { return platform::ProbeTcpConnect(szHostServer, nPortServer); }

bool CheckNetwork(unsigned long /*timeout*/) {
  for (int probe = 0; probe < kProbes; ++probe) {
    // The pause comes only between attempts, so three failures cost about 2000 ms before the
    // notice.
    if (probe > 0) platform::SleepMilliseconds(kProbeIntervalMs);
    if (CheckNetwork()) return true;
  }
  // The notice's record belongs to its thread; this thread then sleeps 2000 ms more.
  FermerSessionWindows(kNoticePauseMs, new SWParam(kUnavailableText, kUnavailableTitle));
  return false;
}
