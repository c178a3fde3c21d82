// The service host on the fake service manager: the entry it installs and removes, what it
// reports at start and on control requests.
#include <string>

#include "AgentTest.h"
#include "agent/ServiceHost.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInstallSafety.h"
#include "fakes/FakePaths.h"
#include "fakes/FakeService.h"
#include "fakes/FakeWindow.h"

namespace {

using ServiceHost = AgentTest;

// The path is the directory, the separator and the exe name joined as they are. For the root
// directory "/" this gives "//vorlend", with no special case.
TEST_F(ServiceHost, InstallRegistersTheCurrentDirectorysExecutable) {
  const struct {
    const char* dir;
    char separator;
    const char* exe;
    const char* path;
  } cases[] = {
      {"C:\\Agent", '\\', "vorlend.exe", "C:\\Agent\\vorlend.exe"},
      {"/srv/cafe", '/', "vorlend", "/srv/cafe/vorlend"},
      {"/", '/', "vorlend", "//vorlend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The manager is reset per case, so Entries holds only the entry this case installed.
    fake::service::Reset();
    fake::paths::SetCurrentDirectory(c.dir);
    fake::paths::SetSpelling(c.separator, c.exe);
    ASSERT_TRUE(InstallService());
    const auto entries = fake::service::Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Vorlend");
    EXPECT_EQ(entries[0].displayName, "Vorlend Cyber Agent");
    EXPECT_EQ(entries[0].binaryPath, c.path);
    // These numbers are compared exactly as handed to the fake service manager.
    EXPECT_EQ(entries[0].access, 0xF01FFu);
    EXPECT_EQ(entries[0].serviceType, 0x110u);
    EXPECT_EQ(entries[0].startType, 2u);
    EXPECT_EQ(entries[0].errorControl, 1u);
    EXPECT_EQ(entries[0].description, kServiceDescription);
    EXPECT_EQ(entries[0].restartDelaysMs, (std::vector<std::uint32_t>{5000, 10000, 30000}));
    EXPECT_EQ(entries[0].resetPeriodSeconds, 86400u);
    // The last safety check must have been made on the full binary path that was registered.
    EXPECT_EQ(fake::install_safety::Checked().back(), c.path);
  }
}

// The check is asked about the binary path under /home/guest/agent. The message names /home/guest,
// the directory the fake reports as writable by others, and no entry is created.
TEST_F(ServiceHost, InstallRefusesAPlaceOtherUsersMayChange) {
  fake::paths::SetCurrentDirectory("/home/guest/agent");
  fake::install_safety::SetWritableByOthers("/home/guest");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(InstallService());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorlend: not installed: other users may change /home/guest\n");
  EXPECT_EQ(fake::install_safety::Checked(), std::vector<std::string>{"/home/guest/agent/vorlend"});
  EXPECT_TRUE(fake::service::Entries().empty());
}

// When the settings step fails, the entry still stands without description or restart delays, and
// it can still be uninstalled.
TEST_F(ServiceHost, InstallStandsWithoutDescriptionAndRestarts) {
  fake::service::FailSettings(true);
  ASSERT_TRUE(InstallService());
  const auto entries = fake::service::Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description, "");
  EXPECT_TRUE(entries[0].restartDelaysMs.empty());
  EXPECT_TRUE(UninstallService());
  EXPECT_TRUE(fake::service::Entries().empty());
}

TEST_F(ServiceHost, InstallFailures) {
  // Installed already.
  ASSERT_TRUE(InstallService());
  // A second install is refused and leaves the first entry alone.
  EXPECT_FALSE(InstallService());
  EXPECT_EQ(fake::service::Entries().size(), 1u);

  fake::service::Reset();
  fake::service::FailOpenManager(true);
  EXPECT_FALSE(InstallService());
  EXPECT_TRUE(fake::service::Entries().empty());

  // A directory that leaves no room for the separator, the name and the terminator in 1024.
  fake::service::Reset();
  fake::paths::SetSpelling('\\', "vorlend.exe");
  // 1012 'd' characters, a backslash and the 11-character "vorlend.exe" make 1024 characters. The
  // terminator then needs a 1025th byte, so the install fails. One character fewer makes 1023 plus
  // the terminator.
  fake::paths::SetCurrentDirectory(std::string(1024 - 12, 'd'));
  EXPECT_FALSE(InstallService());
  EXPECT_TRUE(fake::service::Entries().empty());
  fake::paths::SetCurrentDirectory(std::string(1024 - 13, 'd'));  // exactly fits
  EXPECT_TRUE(InstallService());

  fake::service::Reset();
  fake::paths::SetCurrentDirectory("");  // the directory cannot be read
  EXPECT_FALSE(InstallService());
}

TEST_F(ServiceHost, UninstallRemovesTheEntry) {
  // Uninstall fails when there is no entry, both before any install and after a successful
  // removal.
  EXPECT_FALSE(UninstallService());  // nothing installed
  ASSERT_TRUE(InstallService());
  EXPECT_TRUE(UninstallService());
  EXPECT_TRUE(fake::service::Entries().empty());
  EXPECT_FALSE(UninstallService());

  ASSERT_TRUE(InstallService());
  // A failed delete keeps the entry and reports false. A manager that cannot be opened also
  // refuses.
  fake::service::FailDelete(true);
  EXPECT_FALSE(UninstallService());
  EXPECT_EQ(fake::service::Entries().size(), 1u);
  fake::service::FailOpenManager(true);
  EXPECT_FALSE(UninstallService());
}

// When the manager did not start the process, StartTheService succeeds without connecting or
// reporting anything.
TEST_F(ServiceHost, StartingByHandConnectsNothing) {
  EXPECT_TRUE(StartTheService());
  EXPECT_TRUE(fake::service::ConnectedNames().empty());
  EXPECT_TRUE(fake::service::Reports().empty());
}

TEST_F(ServiceHost, TheServiceReportsRunningOnceThenRunsTheWindow) {
  fake::service::SetStartedByManager(true);
  // The window loop would otherwise run with no end; the deadline stops it at 1500 ms of virtual
  // time.
  fake::window::RunUntil(1500);
  EXPECT_TRUE(StartTheService());
  EXPECT_EQ(fake::service::ConnectedNames(), std::vector<std::string>{"Vorlend"});
  EXPECT_EQ(fake::service::RegisteredControlName(), "Vorlend");
  const auto reports = fake::service::Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].dwServiceType, 0x30u);
  EXPECT_EQ(reports[0].dwCurrentState, 4u);
  EXPECT_EQ(reports[0].dwControlsAccepted, 0x81u);  // stop, and the session-change notices
  EXPECT_EQ(reports[0].dwWin32ExitCode, 0u);
  EXPECT_EQ(reports[0].dwServiceSpecificExitCode, 0u);
  EXPECT_EQ(reports[0].dwCheckPoint, 0u);
  EXPECT_EQ(reports[0].dwWaitHint, 0u);
  ASSERT_NE(gHWND, nullptr);  // the window ran its loop until the fake's deadline
  EXPECT_EQ(fake::clock::Now(), 1500u);
}

// When the control handler cannot be registered, nothing is reported and no window is created.
TEST_F(ServiceHost, AControlHandlerThatCannotBeRegisteredStopsTheStart) {
  fake::service::SetStartedByManager(true);
  fake::service::FailRegisterControl(true);
  fake::window::RunUntil(1500);
  StartTheService();
  EXPECT_TRUE(fake::service::Reports().empty());
  EXPECT_EQ(gHWND, nullptr);
  EXPECT_TRUE(fake::window::Windows().empty());
}

TEST_F(ServiceHost, ControlRequests) {
  fake::service::SetStartedByManager(true);
  // A deadline of 0 lets the window loop return at once, so control requests can be sent
  // afterwards.
  fake::window::RunUntil(0);
  StartTheService();
  ASSERT_EQ(fake::service::Reports().size(), 1u);

  // Pause, continue and anything else change the record only; nothing is reported.
  const struct {
    std::uint32_t opcode;
    std::uint32_t state;
  } quiet[] = {{2, 7}, {3, 4}, {2, 7}, {4, 7}, {0x80, 7}, {3, 4}, {0x0E, 4}};
  for (const auto& c : quiet) {
    ServiceCtrlHandler(c.opcode);
    EXPECT_EQ(m_ServiceStatus.dwCurrentState, c.state) << c.opcode;
  }
  EXPECT_EQ(fake::service::Reports().size(), 1u);
  EXPECT_EQ(fake::window::QuitRequests(), 0);

  // An exit code planted in the record shows that opcode 1 reports 0, not whatever the record
  // held.
  m_ServiceStatus.dwWin32ExitCode = 99;
  ServiceCtrlHandler(1);
  const auto reports = fake::service::Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].dwCurrentState, 1u);
  EXPECT_EQ(reports[1].dwWin32ExitCode, 0u);
  EXPECT_EQ(fake::window::QuitRequests(), 1);
}

// With no station configuration loaded, the banner shows the demo values.
TEST_F(ServiceHost, TheBannerIsSixLines) {
  testing::internal::CaptureStdout();
  AfficherReleaseInfos();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "------------------------------------\n"
            " vorlend.exe v 1.1.2 [demo]\n"
            " Host server [demo]\n"
            " Port server 0\n"
            " Generate log file NO\n"
            "------------------------------------\n");
}

}  // namespace
