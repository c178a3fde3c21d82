// Load on a running vorlend-server from many simulated stations in one process: a few threads,
// each running one Tarnwick dispatcher over the HTTPS connections of its share of the stations.
// Each station says hello, opens a session, books growing running totals (back to back, or one
// every --every seconds), closes, and opens again after --bookings of them. Prints one RESULT
// line: sessions opened and bookings a second, their latencies, the server's CPU and memory;
// with --admin also a RECONCILE line comparing, for every account, what the server acknowledged
// with what its credit lost. --setup makes the accounts and stations first.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessSampler.h"
#include "StationClient.h"

using namespace XmlRpc;
using Clock = std::chrono::steady_clock;

namespace {

// ramp -1 means it is derived from the station count in main. A setup above 0 switches the program
// to making accounts.
struct Options {
  int port = 0;
  std::string ca, stationsFile, admin, acksFile;
  double seconds = 10, every = 0, ramp = -1, callTimeout = 10;
  int bookings = 20, threads = 2, limit = 0, setup = 0;
  pid_t serverPid = 0;
};

struct StationLine {
  std::string name, token, account;
};

// Silences the library's error lines: a fault run makes thousands, counted instead.
struct QuietErrors : XmlRpcErrorHandler {
  void error(const char*) override {}
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// Converts fractional seconds to the clock's own duration, so 0.2 s can be added to a time point.
Clock::duration Span(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Sorts ms in place and takes the element at index p·size, clamped to the last one. With 100
// values, p 0.99 gives index 99, and p 1.0 gives 100, clamped to 99, the maximum. Empty input
// gives 0.
double Percentile(std::vector<float>& ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
}

// Keeps a dispatcher's list from ever being empty: a pipe nobody writes to.
class NeverReady : public XmlRpcSource {
public:
  // The write end is never written to, so the read end never becomes ready. If pipe fails, no
  // descriptor is set.
  NeverReady() {
    if (pipe(fds_) == 0) setfd(fds_[0]);
    setKeepOpen(true);
  }
  ~NeverReady() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Asks to stay watched for reading should it ever fire, so the source is never dropped.
  unsigned handleEvent(unsigned) override { return XmlRpcDispatch::ReadableEvent; }

private:
  int fds_[2] = {-1, -1};
};

// kSteps is the number of real steps; it sizes Figures::failures and matches the five names.
enum Step { kHello, kOpen, kBook, kClose, kDone, kSteps };
const char* const kStepNames[] = {"hello", "open", "book", "close", "done"};

struct Sim {
  const StationLine* line = nullptr;
  std::unique_ptr<StationClient> client;
  Step step = kHello;
  std::string session;
  // A booking sends the running total, not an increment, so a resend after a failure repeats the
  // same total rather than adding to it.
  std::int64_t sent = 0, acked = 0;  // this session's running total: highest sent, acknowledged
  std::int64_t ackedEarlier = 0;     // the acknowledged totals of its closed sessions
  // The total carried by the booking in flight. It becomes acked only once the answer comes.
  std::int64_t inFlightTotal = 0;
  int booked = 0;
  // due is when the next call should start. scheduled is the due time of the call in flight, so
  // latency and timeouts count from the planned time, including any lag in launching it.
  Clock::time_point due, scheduled;
};

struct Figures {
  std::vector<float> open, book;  // latencies (ms) of the calls due inside the window
  long failures[kSteps] = {};
  long unfinished = 0;  // stations that could not close within the grace period
};

// One Schedule is shared by every worker and is only read while they run.
struct Schedule {
  Clock::time_point start, measureFrom, end, giveUp;
  double every;
  int bookings;
  double callTimeout;
};

// One thread's share of the stations, driven by its own dispatcher. A min-heap of due times feeds
// launch() from the timer task; completion callbacks only queue a station, and onPass() handles
// its outcome.
class Worker {
public:
  Worker(const Schedule& schedule, std::vector<Sim*> sims) : s_(schedule), sims_(std::move(sims)) {
    for (Sim* sim : sims_) queue_.push({sim->due, sim});
  }

  void run() {
    // The idle source is added first, so the dispatcher has something to watch before any station
    // connects and after all have finished.
    dispatch_.addSource(&idle_, XmlRpcDispatch::ReadableEvent);
    dispatch_.setTimerTask([this] { return onTimer(); });
    dispatch_.setPassTask([this] { onPass(); });
    // Returns once onTimer calls exit(), after every station of this share is done.
    dispatch_.work(-1.0);
    dispatch_.removeSource(&idle_);
  }
  Figures figures;

private:
  struct Due {
    Clock::time_point at;
    Sim* sim;
    bool operator>(const Due& o) const { return at > o.at; }
  };

  void schedule(Sim* sim, Clock::time_point at) {
    sim->due = at;
    queue_.push({at, sim});
  }

  // Returns how long the dispatcher may wait before calling again. Every 0.5 s it abandons calls
  // older than callTimeout, measured from their scheduled time, and retries them through failed().
  double onTimer() {
    const Clock::time_point now = Clock::now();
    if (now >= nextSweep_) {
      nextSweep_ = now + Span(0.5);
      for (Sim* sim : sims_)
        if (sim->client->inFlight() && now - sim->scheduled > Span(s_.callTimeout)) {
          sim->client->abandon();
          failed(sim, now);
        }
    }
    // Several stations may fall due in one pass; all of them are launched now.
    while (!queue_.empty() && queue_.top().at <= now) {
      Sim* sim = queue_.top().sim;
      queue_.pop();
      launch(sim, now);
    }
    if (done_ == sims_.size()) {
      dispatch_.exit();
      return 0;
    }
    double wait = 0.5;
    // Waits until the next due station, never less than 0 and never more than 0.5 s, so the sweep
    // keeps running: a station due in 0.12 s gives a wait of 0.12.
    if (!queue_.empty()) wait = std::min(wait, std::max(0.0, Seconds(queue_.top().at - now)));
    return wait;
  }

  // closed is false only for a station still open at giveUp; it is counted as unfinished.
  void finishStation(Sim* sim, bool closed) {
    sim->step = kDone;
    if (!closed) ++figures.unfinished;
    ++done_;
  }

  // The order of checks matters. After end, a station without a session stops at once. After
  // giveUp, every station stops. A booking station whose totals are all acknowledged moves on to
  // close; one that still has an unacknowledged total books that total again.
  void launch(Sim* sim, Clock::time_point now) {
    const bool over = now >= s_.end;
    if (over && (sim->step == kHello || sim->step == kOpen)) return finishStation(sim, true);
    if (now >= s_.giveUp) return finishStation(sim, false);
    // For example, with sent 5 and acked 4 after end, the station books total 5 again instead of
    // closing.
    if (over && sim->step == kBook && sim->acked >= sim->sent) sim->step = kClose;
    sim->scheduled = sim->due;
    XmlRpcValue params;
    const char* method = "";
    switch (sim->step) {
      case kHello:
        method = "station.hello";
        break;
      case kOpen:
        method = "session.open";
        params[0] = sim->line->account;
        break;
      case kBook:
        method = "session.book";
        // A second's use more, until the end; then what was sent but never acknowledged.
        sim->inFlightTotal = over ? sim->sent : sim->sent + 1;
        sim->sent = sim->inFlightTotal;
        params[0] = sim->session;
        params[1][0]["service"] = 1;
        // Totals are counted in thousandths of the credit unit: a total of 7 is sent as 0.007.
        // Credits() scales back by 1000, which is what lets the two be compared.
        params[1][0]["consumed"] = static_cast<double>(sim->inFlightTotal) / 1000.0;
        break;
      case kClose:
        method = "session.close";
        params[0] = sim->session;
        break;
      // A station that is done sends nothing and is not scheduled again.
      default:
        return;
    }
    // The callback runs inside the client's event handling, so it only queues the station; onPass
    // reads the outcome afterwards.
    if (!sim->client->start(dispatch_, method, params, [this, sim] { ended_.push_back(sim); }))
      failed(sim, now);
  }

  // The failure is counted under the step that failed, and the same step is tried again, 0.2 s
  // later by default.
  void failed(Sim* sim, Clock::time_point now) {
    ++figures.failures[sim->step];
    Clock::time_point next = now + Span(0.2);
    // A station that missed a booking books again at its next period, with the higher total.
    if (sim->step == kBook && s_.every > 0 && now < s_.end)
      next = std::max(next, sim->scheduled + Span(s_.every));
    schedule(sim, next);
  }

  void onPass() {
    std::vector<Sim*> ended;
    // Takes the whole batch of ended stations and leaves ended_ empty for the next callbacks.
    ended.swap(ended_);
    const Clock::time_point now = Clock::now();
    for (Sim* sim : ended) {
      XmlRpcValue result;
      // A fault answer counts as a failure, like no answer at all.
      const bool answered = sim->client->finish(result) && !sim->client->isFault();
      const float ms = static_cast<float>(Seconds(now - sim->scheduled) * 1000.0);
      // Only calls due within [measureFrom, end) enter the latency figures; the ramp and the
      // close-down are left out.
      const bool measured = sim->scheduled >= s_.measureFrom && sim->scheduled < s_.end;
      switch (sim->step) {
        case kHello:
          if (!answered) break;
          sim->step = kOpen;
          schedule(sim, now);
          continue;
        case kOpen:
          // An open counts only if the answer carries a non-empty session.
          if (!answered || !result.hasMember("session") || std::string(result["session"]).empty())
            break;
          if (measured) figures.open.push_back(ms);
          sim->session = std::string(result["session"]);
          sim->sent = sim->acked = 0;
          sim->booked = 0;
          sim->step = kBook;
          // With a period set, the first booking comes one period after the open.
          schedule(sim, s_.every > 0 ? now + Span(s_.every) : now);
          continue;
        case kBook: {
          if (!answered) break;
          if (measured) figures.book.push_back(ms);
          sim->acked = std::max(sim->acked, sim->inFlightTotal);
          ++sim->booked;
          Clock::time_point next = now;
          // The --bookings limit closes a session only before end; after end, launch() decides
          // when to close.
          if (now < s_.end && s_.bookings > 0 && sim->booked >= s_.bookings) {
            sim->step = kClose;
          } else if (now < s_.end && s_.every > 0) {
            // Keeps its period; a station more than a period late starts again from now.
            next = sim->scheduled + Span(s_.every);
            // For example, with every 1, scheduled 10 and now 12.5: next would be 11, which is
            // earlier than 11.5, so the station books now.
            if (next < now - Span(s_.every)) next = now;
          }
          schedule(sim, next);
          continue;
        }
        case kClose:
          if (!answered) break;
          // Keeps the closed session's acknowledged total for the reconciliation before the
          // counters are reset.
          sim->ackedEarlier += sim->acked;
          sim->sent = sim->acked = 0;
          sim->session.clear();
          // Before end, a closed station opens a new session at once; after end, it stops.
          if (now >= s_.end) {
            finishStation(sim, true);
          } else {
            sim->step = kOpen;
            schedule(sim, now);
          }
          continue;
        default:
          continue;
      }
      // Each break above ends here, so the same step is retried.
      failed(sim, now);
    }
  }

  const Schedule& s_;
  std::vector<Sim*> sims_;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> queue_;
  std::vector<Sim*> ended_;
  std::size_t done_ = 0;
  Clock::time_point nextSweep_;
  XmlRpcDispatch dispatch_;
  NeverReady idle_;
};

// Splits "login:password". Without a colon, the whole text is the login and the password is empty.
std::pair<std::string, std::string> LoginOf(const std::string& admin) {
  const std::size_t colon = admin.find(':');
  return {admin.substr(0, colon), colon == std::string::npos ? "" : admin.substr(colon + 1)};
}

// Every account's credit on service 1, in thousandths, through ops.accounts; empty on failure.
std::map<std::string, std::int64_t> Credits(const Options& o) {
  const auto login = LoginOf(o.admin);
  // Up to 20 attempts, 500 ms apart.
  for (int attempt = 0; attempt < 20; ++attempt) {
    XmlRpcClient client("localhost", o.port, login.first.c_str(), login.second.c_str(), "/RPC2",
                        true);
    client.setTlsCaFile(o.ca);
    XmlRpcValue none, result;
    if (client.execute("ops.accounts", none, result, 60.0) && !client.isFault()) {
      std::map<std::string, std::int64_t> credits;
      for (int i = 0; i < result.size(); ++i)
        for (int j = 0; j < result[i]["credits"].size(); ++j)
          if (int(result[i]["credits"][j]["service"]) == 1)
            credits[std::string(result[i]["account"])] =
                std::llround(double(result[i]["credits"][j]["credit"]) * 1000.0);
      return credits;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return {};
}

// Makes count accounts (plan 3, a large credit) and stations with an admin's ops.* calls, a
// hundred to a multicall, and prints the "name token account" lines.
int Setup(const Options& o) {
  const auto login = LoginOf(o.admin);
  const int batch = 100;
  for (int first = 1; first <= o.setup; first += batch) {
    XmlRpcClient client("localhost", o.port, login.first.c_str(), login.second.c_str(), "/RPC2",
                        true);
    client.setTlsCaFile(o.ca);
    XmlRpcValue calls;
    int n = 0;
    for (int i = first; i < first + batch && i <= o.setup; ++i) {
      const std::string account = std::to_string(1000001000 + i);
      calls[n]["methodName"] = "ops.addAccount";
      calls[n]["params"][0] = account;
      calls[n]["params"][1] = 3;
      ++n;
      calls[n]["methodName"] = "ops.topUp";
      calls[n]["params"][0] = account;
      calls[n]["params"][1] = 1;
      calls[n]["params"][2] = 1000000.0;
      calls[n]["params"][3] = "bench-" + account;
      ++n;
      calls[n]["methodName"] = "ops.addStation";
      calls[n]["params"][0] = "st" + std::to_string(i);
      ++n;
    }
    XmlRpcValue params, result;
    params[0] = calls;
    if (!client.execute("system.multicall", params, result, 120.0) || client.isFault()) {
      std::fprintf(stderr, "setup: system.multicall failed\n");
      return 1;
    }
    for (int k = 0; k < n; ++k) {
      // In a multicall answer, a success is a one-element array and a fault is a struct, so
      // anything that is not an array stops the setup.
      if (result[k].getType() != XmlRpcValue::TypeArray) {
        std::fprintf(stderr, "setup: %s failed: %s\n", std::string(calls[k]["methodName"]).c_str(),
                     result[k].toXml().c_str());
        return 1;
      }
    }
    // Every third result, k = 2, 5, …, belongs to ops.addStation, and its first element is printed
    // as the token. With first 101 and k 5, the line is st102 with account 1000001102.
    for (int k = 2; k < n; k += 3)
      std::printf("st%d %s %s\n", first + k / 3, std::string(result[k][0]).c_str(),
                  std::to_string(1000001000 + first + k / 3).c_str());
  }
  return 0;
}

// Reads options in key-value pairs and rejects any unknown key. An even argc means a key without a
// value. --setup needs --admin; otherwise --stations is required.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--port")
      o->port = std::atoi(value.c_str());
    else if (key == "--ca")
      o->ca = value;
    else if (key == "--stations")
      o->stationsFile = value;
    else if (key == "--seconds")
      o->seconds = std::atof(value.c_str());
    else if (key == "--every")
      o->every = std::atof(value.c_str());
    else if (key == "--bookings")
      o->bookings = std::atoi(value.c_str());
    else if (key == "--ramp")
      o->ramp = std::atof(value.c_str());
    else if (key == "--threads")
      o->threads = std::max(1, std::atoi(value.c_str()));
    else if (key == "--limit")
      o->limit = std::atoi(value.c_str());
    else if (key == "--server-pid")
      o->serverPid = static_cast<pid_t>(std::atoi(value.c_str()));
    else if (key == "--admin")
      o->admin = value;
    else if (key == "--acks")
      o->acksFile = value;
    else if (key == "--setup")
      o->setup = std::atoi(value.c_str());
    else if (key == "--call-timeout")
      o->callTimeout = std::atof(value.c_str());
    else
      return false;
  }
  return argc % 2 == 1 && o->port > 0 && !o->ca.empty() &&
         (o->setup > 0 ? !o->admin.empty() : !o->stationsFile.empty());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(
        stderr,
        "usage: account_server_load --port P --ca FILE --stations FILE [--limit N]\n"
        "         [--seconds S] [--every S] [--bookings N] [--ramp S] [--threads T]\n"
        "         [--server-pid PID] [--admin LOGIN:PASSWORD [--acks FILE]] [--call-timeout S]\n"
        "       account_server_load --port P --ca FILE --admin LOGIN:PASSWORD --setup N\n"
        "STATIONS FILE: one \"name token account\" a line (what --setup prints).\n"
        "--every 0 books back to back; --bookings 0 keeps one session for the whole run.\n");
    return 64;
  }
  setVerbosity(0);
  static QuietErrors quiet;
  XmlRpcErrorHandler::setErrorHandler(&quiet);
  if (o.setup > 0) return Setup(o);

  // Two descriptors a station (its connection, its client's private poller) and some more.
  rlimit files{};
  // Raises the soft limit on open descriptors to the hard limit; a failure leaves the limit as it
  // was.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<StationLine> lines;
  std::ifstream file(o.stationsFile);
  for (std::string text; std::getline(file, text);) {
    std::istringstream words(text);
    StationLine s;
    if (words >> s.name >> s.token >> s.account) lines.push_back(s);
    // --limit stops reading once N stations are loaded.
    if (o.limit > 0 && static_cast<int>(lines.size()) == o.limit) break;
  }
  if (lines.empty()) {
    std::fprintf(stderr, "no stations in %s\n", o.stationsFile.c_str());
    return 1;
  }
  const std::size_t n = lines.size();
  std::map<std::string, std::int64_t> before;
  // Credits before the run, compared later with those after it.
  if (!o.admin.empty()) before = Credits(o);

  // When no ramp is given, it is n/200 seconds, at least 1: 1000 stations ramp over 5 s.
  const double ramp = o.ramp >= 0 ? o.ramp : std::max(1.0, n / 200.0);
  Schedule s;
  s.start = Clock::now();
  // Measuring starts after the ramp, one booking period and one more second: with ramp 5 and every
  // 2, that is 8 s after start.
  s.measureFrom = s.start + Span(ramp + o.every + 1.0);
  s.end = s.measureFrom + Span(o.seconds);
  // Stations get 60 s after end to close their sessions before they count as unfinished.
  s.giveUp = s.end + Span(60.0);
  s.every = o.every;
  s.bookings = o.bookings;
  s.callTimeout = o.callTimeout;

  std::vector<Sim> sims(n);
  std::vector<std::vector<Sim*>> shares(o.threads);
  for (std::size_t i = 0; i < n; ++i) {
    sims[i].line = &lines[i];
    sims[i].client.reset(
        new StationClient("localhost", o.port, lines[i].name, lines[i].token, o.ca));
    // Station i is first due at ramp·i/n, which spreads the starts evenly over the ramp.
    sims[i].due = s.start + Span(ramp * static_cast<double>(i) / n);
    // Stations are dealt to threads in turn, so the shares differ by at most one station.
    shares[i % o.threads].push_back(&sims[i]);
  }
  ProcessSampler sampler(o.serverPid, 2.0);
  // The generator's own CPU, to tell its limits from the server's.
  ProcessSampler self(getpid(), 3600.0);
  std::vector<std::unique_ptr<Worker>> workers;
  for (auto& share : shares) workers.emplace_back(new Worker(s, share));
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back([&w] { w->run(); });
  // The server's CPU over the measured window.
  std::this_thread::sleep_until(s.measureFrom);
  // windowFrom is on the server sampler's clock, the same clock used by its samples and by
  // meanRssMb.
  const ProcessSampler::Sample cpuFrom = sampler.now(), selfFrom = self.now();
  const double windowFrom = cpuFrom.at;
  std::this_thread::sleep_until(s.end);
  const ProcessSampler::Sample cpuTo = sampler.now(), selfTo = self.now();
  for (std::thread& t : threads) t.join();

  Figures all;
  for (auto& w : workers) {
    all.open.insert(all.open.end(), w->figures.open.begin(), w->figures.open.end());
    all.book.insert(all.book.end(), w->figures.book.begin(), w->figures.book.end());
    for (int k = 0; k < kSteps; ++k) all.failures[k] += w->figures.failures[k];
    all.unfinished += w->figures.unfinished;
  }
  long failures = 0;
  std::string failureText;
  for (int k = 0; k < kSteps; ++k) {
    failures += all.failures[k];
    failureText += std::string(" failed_") + kStepNames[k] + "=" + std::to_string(all.failures[k]);
  }
  const double window = o.seconds;
  // An unreadable sample (at < 0) gives 0. Otherwise CPU seconds over elapsed seconds: 5 s over 10
  // s gives 50%.
  const double cpuPct = cpuFrom.at >= 0 && cpuTo.at > cpuFrom.at
                            ? 100.0 * (cpuTo.cpu - cpuFrom.cpu) / (cpuTo.at - cpuFrom.at)
                            : 0;
  const double windowTo = cpuTo.at;
  const double selfPct =
      100.0 * (selfTo.cpu - selfFrom.cpu) / std::max(1e-9, selfTo.at - selfFrom.at);
  const double firstMinute = sampler.meanRssMb(windowFrom, std::min(windowFrom + 60, windowTo));
  // The +1 lets the last window also take samples up to windowTo. When the window is shorter than
  // a minute, both figures cover the same span.
  const double lastMinute = sampler.meanRssMb(std::max(windowFrom, windowTo - 60), windowTo + 1);
  std::printf(
      "RESULT stations=%zu seconds=%.1f opens=%zu opens_per_s=%.1f open_p50_ms=%.2f "
      "open_p99_ms=%.2f bookings=%zu bookings_per_s=%.1f book_p50_ms=%.2f book_p99_ms=%.2f "
      "book_max_ms=%.2f server_cpu_pct=%.0f server_rss_mb=%.1f rss_first_min_mb=%.1f "
      "rss_last_min_mb=%.1f generator_cpu_pct=%.0f failures=%ld%s unfinished=%ld\n",
      n, window, all.open.size(), all.open.size() / window, Percentile(all.open, 0.5),
      Percentile(all.open, 0.99), all.book.size(), all.book.size() / window,
      Percentile(all.book, 0.5), Percentile(all.book, 0.99), Percentile(all.book, 1.0), cpuPct,
      cpuTo.rssMb, firstMinute, lastMinute, selfPct, failures, failureText.c_str(), all.unfinished);

  // Without --admin, the exit status reflects only failures and unfinished stations.
  if (o.admin.empty()) return failures == 0 && all.unfinished == 0 ? 0 : 1;
  // Every acknowledged total must be what the account lost: less is a lost booking, more one
  // booked twice (or one booked but never acknowledged).
  const std::map<std::string, std::int64_t> after = Credits(o);
  std::ofstream acks(o.acksFile.empty() ? "/dev/null" : o.acksFile);
  long matched = 0, lost = 0, extra = 0;
  std::int64_t ackedSum = 0, decreaseSum = 0;
  for (const Sim& sim : sims) {
    const std::int64_t acked = sim.ackedEarlier + sim.acked;
    const auto b = before.find(sim.line->account);
    const auto a = after.find(sim.line->account);
    // An account missing before or after gets -1, which counts as lost.
    const std::int64_t decrease =
        b != before.end() && a != after.end() ? b->second - a->second : -1;
    acks << sim.line->account << " " << acked << " " << decrease << "\n";
    ackedSum += acked;
    decreaseSum += decrease;
    if (decrease == acked)
      ++matched;
    else if (decrease < acked)
      ++lost;
    else
      ++extra;
  }
  std::printf(
      "RECONCILE accounts=%zu matched=%ld lost=%ld booked_beyond_acknowledged=%ld "
      "acknowledged=%lld credit_decrease=%lld\n",
      n, matched, lost, extra, static_cast<long long>(ackedSum),
      static_cast<long long>(decreaseSum));
  // Success requires every account to match and every station to have closed.
  return matched == static_cast<long>(n) && all.unfinished == 0 ? 0 : 1;
}
