// The Linux side of notices and enforcement: the notice line and its sink on standard output,
// detached threads, termination, logoff, the TCP probe, and what Linux answers for the rest.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Environment.h"
#include "platform/InputHooks.h"
#include "platform/LogonName.h"
#include "platform/MessageBox.h"
#include "platform/Privileges.h"
#include "platform/ProcessTermination.h"
#include "platform/TcpProbe.h"
#include "platform/Threads.h"
#include "platform/TopLevelWindows.h"
#include "platform/UserLogoff.h"
#include "platform/posix/NoticeLine.h"
#include "support/CapturedStdout.h"
#include "support/SleepingChild.h"
#include "support/WaitFor.h"

using namespace platform;

// RenderNoticeLine joins title and text with ": ", converts each byte from code page 1252 to UTF-8
// and ends with one newline. For example, 0xE9 becomes C3 A9. Bytes the code page leaves undefined
// become EF BF BD. Line breaks, tabs, escape and DEL become backslash escapes, and a literal
// backslash is doubled. A null title or text renders as empty.
TEST(NoticeLine, CodePage1252ToUtf8OnOneLine) {
  struct Case {
    const char* title;
    const char* text;
    const char* line;
  } cases[] = {
      {"Service indisponible",
       "Veuillez nous excuser nos services sont momentann\xE9ment indisponibles.\nMerci de pr\xE9venir l'\xE9quipe "
       "technique",
       "Service indisponible: Veuillez nous excuser nos services sont momentann\xC3\xA9ment indisponibles.\\nMerci "
       "de pr\xC3\xA9venir l'\xC3\xA9quipe technique\n"},
      {"Compte \xE9puis\xE9", "D\xE9mineur", "Compte \xC3\xA9puis\xC3\xA9: D\xC3\xA9mineur\n"},
      {"", "\x80 \x92 \x9C \x9F \xA0 \xFF",
       ": \xE2\x82\xAC \xE2\x80\x99 \xC5\x93 \xC5\xB8 \xC2\xA0 \xC3\xBF\n"},
      // Bytes that code page 1252 leaves undefined.
      {"T", "\x81\x8D\x8F\x90\x9D",
       "T: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      // Control characters cannot break the line or reach the terminal raw.
      {"T\n2", "a\tb\rc\x1B[31m\\n\x7F", "T\\n2: a\\tb\\rc\\x1B[31m\\\\n\\x7F\n"},
      {nullptr, nullptr, ": \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderNoticeLine(c.title, c.text), c.line);
}

// 8 threads each show 40 notices with a 300-byte text. Each output line must be exactly "Titre N:
// " plus 300 bytes, which is 309 bytes since N is a single digit. Each line must start with "Titre
// ", and there must be 320 lines, so notices from different threads never interleave or split.
TEST(NoticeSink, OneWholeLinePerNoticeEvenFromManyThreads) {
  const std::string text(300, 'x');
  std::string written;
  {
    // Released before the checks, so that their messages reach the terminal.
    CapturedStdout captured;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([t, &text] {
        const std::string title = "Titre " + std::to_string(t);
        for (int i = 0; i < 40; ++i)
          ShowServiceMessageBox(text.c_str(), title.c_str(), MessageBoxIcon::Information);
      });
    }
    for (auto& t : threads) t.join();
    // Read while the capture is still in place, inside the scope.
    written = captured.Text();
  }
  std::istringstream lines(written);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // ASSERT stops at the first bad line rather than reporting hundreds.
    ASSERT_EQ(line.size(), std::string("Titre 0: ").size() + text.size()) << line;
    EXPECT_EQ(line.compare(0, 6, "Titre "), 0);
  }
  EXPECT_EQ(count, 8 * 40);
}

// stdout is pointed at a pipe whose read end is already closed, so the notice's write has no
// reader. The test passes only if the process survives and SIGPIPE is not left pending.
TEST(NoticeSink, AReaderThatWentAwayDoesNotKillTheAgent) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  // Flushed first so output buffered earlier reaches the real stdout, not the dead pipe.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(pipeFds[1], STDOUT_FILENO);
  ShowServiceMessageBox("texte", "Titre", MessageBoxIcon::Information);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipeFds[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(PosixThreads, DetachedThreadsRunWithTheirArgumentAndDistinctIds) {
  // Static so the captureless lambda, which must convert to a plain function pointer, can still
  // reach it.
  static std::atomic<int> sum{0};
  std::uint32_t first = 0, second = 0;
  int one = 1, two = 2;
  auto proc = [](void* arg) -> std::uint32_t {
    sum += *static_cast<int*>(arg);
    return 0;
  };
  ASSERT_TRUE(StartDetachedThread(proc, &one, &first));
  ASSERT_TRUE(StartDetachedThread(proc, &two, &second));
  EXPECT_NE(first, second);
  WaitFor([] { return sum == 3; }, std::chrono::seconds(3), std::chrono::milliseconds(1));
  EXPECT_EQ(sum, 3);
}

// The child must end by SIGKILL, as waitpid reports.
TEST(PosixTermination, OpenThenSigkill) {
  const pid_t child = SleepingChild();
  ProcessTerminationHandle* process = OpenProcessToTerminate(child);
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(TerminateOpenedProcess(process, 0));
  CloseProcessToTerminate(process);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // Reaped: the id names no process any more.
  EXPECT_EQ(OpenProcessToTerminate(child), nullptr);
}

TEST(PosixTermination, IdsThatNameNoSingleProcessNeverOpen) {
  // kill() would read 0 as "my process group" and -1 as "every process": they must never open.
  for (int id : {0, -1, -2, INT_MIN}) EXPECT_EQ(OpenProcessToTerminate(id), nullptr) << id;
  // A null handle fails to terminate and closing it is harmless.
  EXPECT_FALSE(TerminateOpenedProcess(nullptr, 0));
  CloseProcessToTerminate(nullptr);
}

// A null or empty name, root, and an account that does not exist are all refused, so no real
// session is touched.
TEST(PosixLogoff, OnlyARealNonRootAccountIsLoggedOff) {
  EXPECT_FALSE(LogOffUser(nullptr));
  EXPECT_FALSE(LogOffUser(""));
  EXPECT_FALSE(LogOffUser("root"));
  EXPECT_FALSE(LogOffUser("vorlend-no-such-user"));
}

// The address has port 0, so bind lets the kernel pick a free port and getsockname reads it back.
// The probe succeeds while the socket listens and fails once it is closed.
TEST(PosixProbe, ConnectsToAListeningServerOnly) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  EXPECT_TRUE(ProbeTcpConnect("127.0.0.1", port));
  close(listener);
  EXPECT_FALSE(ProbeTcpConnect("127.0.0.1", port));

  // Not an address, or a port no server can have.
  EXPECT_FALSE(ProbeTcpConnect("[demo]", 0));
  EXPECT_FALSE(ProbeTcpConnect("[demo]", port));
  EXPECT_FALSE(ProbeTcpConnect(nullptr, port));
  // Ports outside 1..65535 are refused before any connection is tried.
  for (int bad : {0, -1, 65536, 70000}) EXPECT_FALSE(ProbeTcpConnect("127.0.0.1", bad)) << bad;
}

// Enumeration reports success and never calls the callback; ADD_FAILURE would flag any call.
TEST(PosixPlatform, WhatLinuxAnswersForTheRest) {
  // No system-wide hooks, no key state, no desktop windows.
  EXPECT_EQ(InstallKeyboardHook(nullptr), nullptr);
  EXPECT_EQ(InstallMouseHook(nullptr), nullptr);
  EXPECT_EQ(AsyncKeyState(kVkControl), 0);
  EXPECT_EQ(KeyState(kVkControl), 0);
  EXPECT_TRUE(EnumerateTopLevelWindows(
      [](WindowHandle, LParam) -> bool {
        ADD_FAILURE();
        return true;
      },
      0));

  // The administrators check is asserted only as root; nothing is expected of it otherwise.
  if (geteuid() == 0) {
    EXPECT_TRUE(ProcessInAdministratorsGroup());
  }
}

// Lookup ignores case but matches the whole name only. An empty name, a prefix, or a "name=value"
// string all give null, as does the name once unset.
TEST(PosixPlatform, EnvironmentNamesInAnyCase) {
  setenv("VorlendProbeVariable", "valeur", 1);
  ASSERT_NE(GetEnvironmentValue("VORLENDPROBEVARIABLE"), nullptr);
  EXPECT_STREQ(GetEnvironmentValue("vorlendprobevariable"), "valeur");
  EXPECT_EQ(GetEnvironmentValue("VorlendProbe"), nullptr);  // a prefix is not the name
  EXPECT_EQ(GetEnvironmentValue(""), nullptr);
  EXPECT_EQ(GetEnvironmentValue("VorlendProbeVariable=valeur"), nullptr);
  unsetenv("VorlendProbeVariable");
  EXPECT_EQ(GetEnvironmentValue("VorlendProbeVariable"), nullptr);
}

TEST(PosixPlatform, LogonNameOfTheSessionWhenThereIsOne) {
  std::ifstream file("/proc/self/loginuid");
  // 4294967295 is what loginuid holds when the process belongs to no login session. It is also
  // kept as the default if the file cannot be read.
  unsigned long long loginUid = 4294967295ULL;
  file >> loginUid;
  std::string name = "untouched";
  if (loginUid == 4294967295ULL) {
    EXPECT_FALSE(ReadLogonUserName(name));
    // On failure the name is left as it was.
    EXPECT_EQ(name, "untouched");
  } else {
    ASSERT_TRUE(ReadLogonUserName(name));
    EXPECT_FALSE(name.empty());
  }
}
