// Load on a running vorlend-server from many stations at once, each a thread with its own
// Tarnwick client over HTTPS: open a session, send BOOKINGS growing totals, close it, again, for
// the given number of seconds. Prints one RESULT line: sessions opened and bookings a second,
// with the p50 and p99 latency of each.
#include <tarnwick/XmlRpc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace XmlRpc;
using Clock = std::chrono::steady_clock;

namespace {

struct Station {
  std::string name, token, account;
};

struct Latencies {
  std::vector<double> open, book;
  long failures = 0;
};

double Percentile(std::vector<double>& ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void RunStation(const Station& s, const char* port, const std::string& ca, int bookings,
                Clock::time_point end, Latencies* out) {
  XmlRpcClient client("localhost", std::atoi(port), s.name.c_str(), s.token.c_str(), "/RPC2", true);
  client.setTlsCaFile(ca);
  XmlRpcValue result;
  while (Clock::now() < end) {
    XmlRpcValue open;
    open[0] = s.account;
    auto start = Clock::now();
    if (!client.execute("session.open", open, result) || client.isFault() ||
        std::string(result["session"]).empty()) {
      ++out->failures;
      continue;
    }
    out->open.push_back(Since(start));
    const std::string session = result["session"];
    for (int i = 1; i <= bookings && Clock::now() < end; ++i) {
      XmlRpcValue book;
      book[0] = session;
      book[1][0]["service"] = 1;
      book[1][0]["consumed"] = i * 0.001;
      start = Clock::now();
      if (!client.execute("session.book", book, result) || client.isFault()) {
        ++out->failures;
        continue;
      }
      out->book.push_back(Since(start));
    }
    XmlRpcValue close;
    close[0] = session;
    if (!client.execute("session.close", close, result) || client.isFault()) ++out->failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: account_server_load PORT CA_FILE STATIONS_FILE SECONDS BOOKINGS\n"
                 "STATIONS_FILE: one \"name token account\" a line\n");
    return 64;
  }
  std::vector<Station> stations;
  std::ifstream file(argv[3]);
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    Station s;
    if (words >> s.name >> s.token >> s.account) stations.push_back(s);
  }
  const double seconds = std::atof(argv[4]);
  const int bookings = std::atoi(argv[5]);
  setVerbosity(0);

  std::vector<Latencies> latencies(stations.size());
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (std::size_t i = 0; i < stations.size(); ++i)
    threads.emplace_back(RunStation, std::cref(stations[i]), argv[1], std::string(argv[2]),
                         bookings, end, &latencies[i]);
  for (std::thread& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  Latencies all;
  for (const Latencies& l : latencies) {
    all.open.insert(all.open.end(), l.open.begin(), l.open.end());
    all.book.insert(all.book.end(), l.book.begin(), l.book.end());
    all.failures += l.failures;
  }
  std::printf(
      "RESULT stations=%zu seconds=%.1f opens=%zu opens_per_s=%.1f open_p50_ms=%.2f "
      "open_p99_ms=%.2f bookings=%zu bookings_per_s=%.1f book_p50_ms=%.2f book_p99_ms=%.2f "
      "failures=%ld\n",
      stations.size(), elapsed, all.open.size(), all.open.size() / elapsed,
      Percentile(all.open, 0.5), Percentile(all.open, 0.99), all.book.size(),
      all.book.size() / elapsed, Percentile(all.book, 0.5), Percentile(all.book, 0.99),
      all.failures);
  return all.failures == 0 ? 0 : 1;
}
