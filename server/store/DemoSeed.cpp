// The demonstration data, as the shipped agent has it compiled in.
#include "server/store/DemoSeed.h"

namespace store {
namespace {

constexpr int kDemoPlan = 3;
const char kDemoAccount[] = "1000000025";

}  // namespace

void seedDemo(AccountStore& store) {
  CallScope call(store);
  // The catalogue. Messenger is managed but in no plan, so the agent refuses it as not
  // subscribed; it gets service 2, the one the subscribed services leave free.
  store.putApplication({"winword.exe", "Microsoft Word", 1});
  store.putApplication({"msmsgs.exe", "Windows Messenger Live!", 2});
  store.putApplication({"firefox.exe", "Navigateur Firefox", 3});
  store.putApplication({"freecell.exe", "FreeCell", 4});
  store.putApplication({"winmine.exe", "D\xE9mineur", 5});

  // Plan 3: the services of the demo account with their steps (credit per second).
  store.putPlan({kDemoPlan, {{1, 200}, {3, 200}, {4, 100}, {5, 10}}});

  // The demo account and its credits: 9.15 + 10 + 15 + 1.75 = 35.9.
  store.addAccount(kDemoAccount, kDemoPlan);
  const std::pair<int, Thousandths> credits[] = {{1, 9150}, {3, 10000}, {4, 15000}, {5, 1750}};
  for (const auto& [service, credit] : credits) {
    store.topUp(kDemoAccount, service, credit,
                std::string("seed:") + kDemoAccount + ":" + std::to_string(service), "seed");
  }

  // The reserved accounts, each in the state its number stands for; none holds credit.
  store.addAccount("999999000", kDemoPlan);
  AccountChanges unavailable;
  unavailable.setServicesUnavailable = true;
  unavailable.servicesUnavailable = true;
  store.setAccount("999999000", unavailable);
  store.addAccount("999999900", kDemoPlan);  // exhausted: its total credit is 0
  store.addAccount("999999998", kDemoPlan, AccountState::Suspended);
  store.addAccount("999999999", kDemoPlan, AccountState::NotActivated);
  call.release();
}

}  // namespace store
