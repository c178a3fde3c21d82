// Admission of a process that starts: a metered service with the account's credit, or termination
// with the notice that says why, and the pause when the whole account is used up.
#include "MeteringFixture.h"

#include "billing/ServiceAdmission.h"
#include "process/CProcessManager.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the parameter table. When metered is false, srvid, credit, step and description are
// never read, because the test skips the service checks. terminated stands for process 40, the
// only pid the test starts. pauses lists the pauses the fixture should have recorded, in order.
struct AdmissionCase {
  const char* name;
  const char* exe;
  void (*prepare)();
  bool metered;
  int srvid;
  float credit;
  float step;
  const char* description;
  std::vector<std::string> notices;
  bool terminated;
  std::vector<std::uint32_t> pauses;
};

// Prints only the case name for a parameter in gtest failure output, which keeps the vectors and
// the function pointer out of each message.
void PrintTo(const AdmissionCase& c, std::ostream* os) { *os << c.name; }

void Nothing() {}
// Empties the credit cell of row 0, which the ApplicationCreditExhausted case runs against. The
// other rows keep their credit, so only that application is refused and the account still has
// credit.
void WordWithoutCredit() {
  std::snprintf(gListAppAuthorized[0][kAuthCredit], kAuthorizedCellSize, "0");
}
// Walks the table until a row has an empty executable cell. It writes "-1.5" into even rows and
// "0" into odd rows, so no row keeps a positive credit. The exhausted-account cases expect a zero
// credit and a negative credit to be treated alike.
void NoCreditAnywhere() {
  for (int row = 0; gListAppAuthorized[row][kAuthExe][0] != '\0'; ++row)
    std::snprintf(gListAppAuthorized[row][kAuthCredit], kAuthorizedCellSize, "%s",
                  row % 2 ? "0" : "-1.5");
}
// This is the same empty account, but the fake refuses to open pid 40. The case therefore expects
// no notice and no termination, yet still the 2000 pause: the pause does not depend on the kill
// succeeding.
void WordCannotBeOpened() {
  NoCreditAnywhere();
  fake::termination::DenyOpen(40);
}

// The initializers are positional and follow the field order of AdmissionCase.
// CapitalsAreAnotherName shows that the lookup compares names case-sensitively: the upper-case
// name matches no row and runs unmetered.
const AdmissionCase kAdmissionCases[] = {
    {"SubscribedGetsItsRowCredit",
     "winword.exe",
     Nothing,
     true,
     1,
     9.15f,
     0.2f,
     "Microsoft Word",
     {},
     false,
     {}},
    {"SubscribedWithAnAccentedDescription",
     "winmine.exe",
     Nothing,
     true,
     5,
     1.75f,
     0.01f,
     "D\xE9mineur",
     {},
     false,
     {}},
    {"NotSubscribedIsEndedAndNamedByItsExecutable",
     "msmsgs.exe",
     Nothing,
     false,
     0,
     0,
     0,
     nullptr,
     {NOTICE_A1("msmsgs.exe")},
     true,
     {}},
    {"InNoTableRunsUnmetered", "notepad.exe", Nothing, false, 0, 0, 0, nullptr, {}, false, {}},
    {"CapitalsAreAnotherName", "WINWORD.EXE", Nothing, false, 0, 0, 0, nullptr, {}, false, {}},
    {"ApplicationCreditExhausted",
     "winword.exe",
     WordWithoutCredit,
     false,
     0,
     0,
     0,
     nullptr,
     {NOTICE_A2("Microsoft Word")},
     true,
     {}},
    {"AccountExhaustedThenPause",
     "winword.exe",
     NoCreditAnywhere,
     false,
     0,
     0,
     0,
     nullptr,
     {NOTICE_A3("Microsoft Word")},
     true,
     {2000}},
    {"AccountExhaustedPausesEvenWhenTheProcessCannotBeOpened",
     "winword.exe",
     WordCannotBeOpened,
     false,
     0,
     0,
     0,
     nullptr,
     {},
     false,
     {2000}},
};

class ServiceAdmission : public MeteringTest,
                         public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(ServiceAdmission, StartedProcess) {
  const AdmissionCase& c = GetParam();
  // prepare must run before Started, so that admission reads the tables as the case left them.
  c.prepare();
  ProcessRecord record = Started(40, c.exe);

  SService* service = record->Service;
  ASSERT_EQ(service != nullptr, c.metered);
  if (service) {
    EXPECT_EQ(service->Id, c.srvid);
    // At admission the initial credit and the current credit both equal the row's credit, and
    // DateTimeDebut stays null, so metering has not begun yet.
    EXPECT_EQ(service->SoldeInitial, c.credit);
    EXPECT_EQ(service->Solde, c.credit);
    EXPECT_EQ(service->Step, c.step);
    EXPECT_STREQ(service->Name, c.description);
    EXPECT_EQ(service->DateTimeDebut, nullptr);
  }
  EXPECT_EQ(Notices(), c.notices);
  EXPECT_EQ(Terminated(),
            c.terminated ? std::vector<std::uint32_t>{40} : std::vector<std::uint32_t>{});
  EXPECT_EQ(Pauses(), c.pauses);
  // Every handle opened to end a process must be closed again, and that includes the path where
  // the open fails.
  EXPECT_EQ(fake::termination::OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, ServiceAdmission, ::testing::ValuesIn(kAdmissionCases),
                         [](const ::testing::TestParamInfo<AdmissionCase>& param) {
                           // gtest appends the returned name to the instance name, so each case
                           // name must be a valid identifier and unique in the table.
                           return param.param.name;
                         });

class AdmissionAtConstruction : public MeteringTest {};

TEST_F(AdmissionAtConstruction, ApplicationsRunningBeforeTheManagerAreAdmittedOrEndedAtOnce) {
  // Pid 0 has an empty user and is expected to be left out. The fake lists pids 30, 20, 10, while
  // the manager's list is expected in ascending order.
  fake::processes::Set(
      {{0, "idle", ""}, {30, "msmsgs.exe", "u"}, {20, "winword.exe", "u"}, {10, "cmd.exe", "u"}});
  CProcessManager manager(&handler);
  std::vector<std::string> metered;
  // Each entry is written as its pid, followed by the service description when one is attached. An
  // unmetered process such as pid 10 shows only its pid.
  for (const SProcess<SService>* p : *manager.mCurrentProcesses)
    metered.push_back(std::to_string(p->Id) +
                      (p->Service ? std::string(" ") + p->Service->Name : ""));
  // The ended process is still listed; it goes at the next refresh.
  EXPECT_EQ(metered, (std::vector<std::string>{"10", "20 Microsoft Word", "30"}));
  EXPECT_EQ(Notices(), (std::vector<std::string>{NOTICE_A1("msmsgs.exe")}));
  EXPECT_EQ(Terminated(), (std::vector<std::uint32_t>{30}));
}

TEST_F(AdmissionAtConstruction, MakeServiceAdmitsLikeCreateOneService) {
  Running(7, "freecell.exe");
  char name[] = "freecell.exe";
  // MakeService is given a writable buffer, and the caller owns the service it returns. Pid 7 is
  // made to run first, so the call has a live process to admit.
  std::unique_ptr<SService> service(MakeService(7, name));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->Id, 4);
  EXPECT_EQ(service->Solde, 15.0f);
  EXPECT_STREQ(service->Name, "FreeCell");
}

}  // namespace
