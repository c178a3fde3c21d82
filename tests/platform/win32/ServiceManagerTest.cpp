// Service entries through the boundary on the real service control manager: create, refuse a
// second one, open, delete; a command path with blanks is quoted; a process started by hand
// cannot connect as a service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/win32/WindowsApi.h"

using namespace platform;

namespace {

void NoServiceMain(std::uint32_t, char**) {}
void NoControl(std::uint32_t) {}

std::string RegisteredCommand(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG) : nullptr;
  std::string command;
  if (service != nullptr) {
    std::vector<char> buffer(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed))
      command = config->lpBinaryPathName;
    CloseServiceHandle(service);
  }
  if (manager != nullptr) CloseServiceHandle(manager);
  return command;
}

class Win32ServiceManager : public ::testing::Test {
protected:
  void SetUp() override {
    manager_ = OpenServiceManager(kServiceManagerAllAccess);
    if (manager_ == nullptr)
      GTEST_SKIP() << "the service control manager refuses full access (run as an administrator)";
    name_ = "VorlendTest" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    // Whatever a failed test left behind.
    if (ServiceHandle left = OpenServiceEntry(manager_, name_.c_str(), kServiceAllAccess)) {
      DeleteServiceEntry(left);
      CloseServiceEntry(left);
    }
    if (manager_ != nullptr) CloseServiceManager(manager_);
  }
  ServiceConfig Config(const char* path) const {
    return ServiceConfig{name_.c_str(),
                         "Vorlend Test Entry",
                         kServiceAllAccess,
                         kServiceWin32OwnProcess | kServiceInteractiveProcess,
                         kServiceAutoStart,
                         kServiceErrorNormal,
                         path};
  }

  ServiceManagerHandle manager_ = nullptr;
  std::string name_;
};

TEST_F(Win32ServiceManager, AnEntryIsCreatedOnceOpenedAndDeleted) {
  ServiceHandle created = CreateServiceEntry(manager_, Config("C:\\Agent\\vorlend.exe"));
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(CloseServiceEntry(created));
  EXPECT_EQ(RegisteredCommand(name_), "C:\\Agent\\vorlend.exe");

  EXPECT_EQ(CreateServiceEntry(manager_, Config("C:\\Agent\\vorlend.exe")), nullptr)
      << "it exists already";

  ServiceHandle opened = OpenServiceEntry(manager_, name_.c_str(), kServiceAllAccess);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(DeleteServiceEntry(opened));
  EXPECT_TRUE(CloseServiceEntry(opened));
  EXPECT_EQ(OpenServiceEntry(manager_, name_.c_str(), kServiceAllAccess), nullptr)
      << "removed once closed";
}

TEST_F(Win32ServiceManager, ACommandPathWithABlankIsQuoted) {
  ServiceHandle created =
      CreateServiceEntry(manager_, Config("C:\\Program Files\\Vorlend\\vorlend.exe"));
  ASSERT_NE(created, nullptr);
  CloseServiceEntry(created);
  EXPECT_EQ(RegisteredCommand(name_), "\"C:\\Program Files\\Vorlend\\vorlend.exe\"");
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The settings as the service control manager gives them back.
struct Settings {
  std::string description;
  std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
  DWORD resetPeriod = 0;
};
Settings SettingsOf(ServiceHandle service) {
  Settings settings;
  const SC_HANDLE handle = reinterpret_cast<SC_HANDLE>(service);
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  if (QueryServiceConfig2A(handle, SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &needed)) {
    const auto* info = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data());
    if (info->lpDescription != nullptr) settings.description = info->lpDescription;
  }
  if (QueryServiceConfig2A(handle, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &needed)) {
    const auto* info = reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer.data());
    settings.resetPeriod = info->dwResetPeriod;
    for (DWORD i = 0; i < info->cActions; ++i)
      settings.actions.push_back({info->lpsaActions[i].Type, info->lpsaActions[i].Delay});
  }
  return settings;
}

TEST_F(Win32ServiceManager, AnEntryKeepsItsDescriptionAndRestarts) {
  ServiceHandle created = CreateServiceEntry(manager_, Config("C:\\Agent\\vorlend.exe"));
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(SetServiceDescription(created, "Watches the workstation."));
  const std::uint32_t delays[] = {5000, 10000, 30000};
  EXPECT_TRUE(SetServiceRecovery(created, ServiceRecovery{delays, 3, 86400}));
  const Settings settings = SettingsOf(created);
  EXPECT_EQ(settings.description, "Watches the workstation.");
  const std::vector<std::pair<SC_ACTION_TYPE, DWORD>> restarts{
      {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 30000}};
  // Wine 8's service manager accepts failure actions and keeps none; Windows keeps them.
  if (!settings.actions.empty() || !UnderWine()) {
    EXPECT_EQ(settings.actions, restarts);
    EXPECT_EQ(settings.resetPeriod, 86400u);
  }
  CloseServiceEntry(created);

  EXPECT_FALSE(SetServiceDescription(nullptr, "x"));
  EXPECT_FALSE(SetServiceRecovery(nullptr, ServiceRecovery{delays, 3, 86400}));
}

TEST_F(Win32ServiceManager, MissingPiecesAreRefused) {
  EXPECT_EQ(CreateServiceEntry(nullptr, Config("C:\\x.exe")), nullptr);
  EXPECT_EQ(CreateServiceEntry(manager_, Config("")), nullptr);
  EXPECT_EQ(OpenServiceEntry(manager_, "VorlendNoSuchService", kServiceAllAccess), nullptr);
  EXPECT_EQ(OpenServiceEntry(nullptr, name_.c_str(), kServiceAllAccess), nullptr);
  EXPECT_FALSE(DeleteServiceEntry(nullptr));
  EXPECT_FALSE(CloseServiceEntry(nullptr));
  EXPECT_FALSE(CloseServiceManager(nullptr));
}

TEST(Win32ServiceConnection, AProcessStartedByHandCannotConnectAsTheService) {
  const ServiceTableEntry table[] = {{"Vorlend", NoServiceMain}, {nullptr, nullptr}};
  EXPECT_FALSE(ConnectAsService(table));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
  const ServiceTableEntry empty[] = {{nullptr, nullptr}};
  EXPECT_FALSE(ConnectAsService(empty));
  EXPECT_FALSE(ConnectAsService(nullptr));
  EXPECT_EQ(RegisterServiceControl(nullptr, NoControl), nullptr);
  EXPECT_FALSE(ReportServiceStatus(nullptr, ServiceStatus{}));
}

// The boundary's own names keep the Windows values the service manager expects.
static_assert(kServiceWin32OwnProcess == static_cast<std::uint32_t>(SERVICE_WIN32_OWN_PROCESS),
              "SERVICE_WIN32_OWN_PROCESS");
static_assert(kServiceWin32 == static_cast<std::uint32_t>(SERVICE_WIN32), "SERVICE_WIN32");
static_assert(kServiceInteractiveProcess == static_cast<std::uint32_t>(SERVICE_INTERACTIVE_PROCESS),
              "SERVICE_INTERACTIVE_PROCESS");
static_assert(kServiceStopped == static_cast<std::uint32_t>(SERVICE_STOPPED), "SERVICE_STOPPED");
static_assert(kServiceStartPending == static_cast<std::uint32_t>(SERVICE_START_PENDING),
              "SERVICE_START_PENDING");
static_assert(kServiceRunning == static_cast<std::uint32_t>(SERVICE_RUNNING), "SERVICE_RUNNING");
static_assert(kServicePaused == static_cast<std::uint32_t>(SERVICE_PAUSED), "SERVICE_PAUSED");
static_assert(kServiceAcceptStop == static_cast<std::uint32_t>(SERVICE_ACCEPT_STOP),
              "SERVICE_ACCEPT_STOP");
static_assert(kServiceAcceptSessionChange ==
                  static_cast<std::uint32_t>(SERVICE_ACCEPT_SESSIONCHANGE),
              "SERVICE_ACCEPT_SESSIONCHANGE");
static_assert(kServiceControlSessionChange ==
                  static_cast<std::uint32_t>(SERVICE_CONTROL_SESSIONCHANGE),
              "SERVICE_CONTROL_SESSIONCHANGE");
static_assert(kServiceControlStop == static_cast<std::uint32_t>(SERVICE_CONTROL_STOP),
              "SERVICE_CONTROL_STOP");
static_assert(kServiceControlPause == static_cast<std::uint32_t>(SERVICE_CONTROL_PAUSE),
              "SERVICE_CONTROL_PAUSE");
static_assert(kServiceControlContinue == static_cast<std::uint32_t>(SERVICE_CONTROL_CONTINUE),
              "SERVICE_CONTROL_CONTINUE");
static_assert(kServiceAutoStart == static_cast<std::uint32_t>(SERVICE_AUTO_START),
              "SERVICE_AUTO_START");
static_assert(kServiceErrorNormal == static_cast<std::uint32_t>(SERVICE_ERROR_NORMAL),
              "SERVICE_ERROR_NORMAL");
static_assert(kServiceManagerAllAccess == static_cast<std::uint32_t>(SC_MANAGER_ALL_ACCESS),
              "SC_MANAGER_ALL_ACCESS");
static_assert(kServiceAllAccess == static_cast<std::uint32_t>(SERVICE_ALL_ACCESS),
              "SERVICE_ALL_ACCESS");

}  // namespace
