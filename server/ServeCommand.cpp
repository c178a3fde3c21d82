// `vorlend-server serve`: the account server in the foreground. Signals only set flags; the loop
// acts on them between dispatcher passes, so a pass in progress always ends with its commit.
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <tarnwick/XmlRpcServer.h>

#include "server/AccountService.h"
#include "server/Commands.h"
#include "server/DatabaseLocation.h"
#include "server/FileWriting.h"
#include "server/ServerLog.h"
#include "server/SystemdNotify.h"
#include "server/page/OperatorPage.h"
#include "server/store/AccountStore.h"

namespace vorlend_server {

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReload = 0;

void OnStop(int) { gStop = 1; }
void OnReload(int) { gReload = 1; }

void Catch(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// How long one dispatcher run lasts before the loop looks at the flags again.
const double kPassSeconds = 0.2;

}  // namespace

int RunServe(const ParsedLine& line, const ServerFolder& folder) {
  std::string address;
  int port = 0;
  if (!ParseListen(line.value("listen", kDefaultListen), &address, &port))
    return Failed("--listen takes ADDR:PORT", kExitUsage);
  std::unique_ptr<store::AccountStore> db = OpenExistingStore(folder);

  XmlRpc::XmlRpcServer server;
  std::string why;
  if (!server.setTlsCertificate(folder.serverCertificate(), folder.serverKey(), &why))
    return Failed("cannot load the server's certificate: " + why);
  const bool grouped = !line.has("no-group-commit");
  AccountService service(server, *db, grouped);
  server.enableIntrospection(true);
  // The operator's page holds no data and has a login form of its own: its files load without a
  // login, and each of its calls carries the operator's.
  addOperatorPage(server);
  server.setPagesNeedLogin(false);

  Catch(SIGTERM, OnStop);
  Catch(SIGINT, OnStop);
  Catch(SIGHUP, OnReload);
  signal(SIGPIPE, SIG_IGN);

  if (!server.bindAndListen(address, port, 128))
    return Failed("cannot listen on " + address + ":" + std::to_string(port));
  std::printf("listening on %s:%d\n", address.c_str(), server.getPort());
  std::fflush(stdout);
  LogLine("serving " + folder.dir + " with the database " +
          LocationWithoutPassword(folder.storeLocation()) +
          (grouped ? "" : " (each call committed alone)"));

  SystemdNotify notify;
  notify.send("READY=1");
  auto nextWatchdog = std::chrono::steady_clock::now();
  while (!gStop) {
    server.work(kPassSeconds);
    if (gReload) {
      gReload = 0;
      std::string reason;
      if (server.reloadTlsCertificate(&reason)) {
        LogLine("certificate loaded again");
      } else {
        LogLine("certificate not loaded again, the old one stays: " + reason);
      }
    }
    if (notify.watchdogInterval() > 0 && std::chrono::steady_clock::now() >= nextWatchdog) {
      notify.send("WATCHDOG=1");
      nextWatchdog = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(notify.watchdogInterval() * 1000));
    }
  }
  notify.send("STOPPING=1");
  // Whatever the last pass left open is committed before the answers' connections close.
  const bool committed = service.endPass();
  server.shutdown();
  LogLine("stopped");
  return committed ? kExitOk : kExitFailure;
}

}  // namespace vorlend_server
