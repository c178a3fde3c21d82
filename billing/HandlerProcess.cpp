// Billing's answer to the process manager's events.
#include "billing/HandlerProcess.h"

#include "billing/AccountLookups.h"
#include "billing/AccountNotice.h"
#include "billing/CreditMetering.h"
#include "billing/ServiceAdmission.h"
#include "billing/StationSession.h"
#include "enforce/Notices.h"
#include "enforce/ProcessTermination.h"

namespace {

const std::size_t kMeteringTextSize = 200;

const char kCreditUsedUp[] =
    "Votre cr\xE9"
    "dit pour l'application %s est \xE9puis\xE9!";
const char kAccountUsedUp[] =
    "Votre compte est \xE9puis\xE9 vous allez \xEAtre d\xE9"
    "connect\xE9.";

// How long the agent holds back after telling the customer the whole account is used up.
const int kAccountUsedUpPause = 2000;

}  // namespace

SService* HandlerProcess::CreatedService(int idproc, char* Name) {
  return CreateOneService(idproc, Name);
}

int HandlerProcess::TreatedOlded(SProcess<SService>*) { return 0; }

int HandlerProcess::TreatedContinued(SProcess<SService>* pNewSProcess,
                                     SProcess<SService>* pOldSProcess) {
  pNewSProcess->Service = pOldSProcess->Service;
  pOldSProcess->Service = nullptr;
  return 0;
}

int HandlerProcess::TreatedStopped(SProcess<SService>* pSProcess) {
  SService* service = pSProcess->Service;
  pSProcess->Service = nullptr;
  if (!service) return 0;
  // A service of a session that ended was booked with that session.
  float used = ConsumedCredit(service);
  if (NoteStopped(service, used)) {
    ConsignerFinSessionSrv(service->Id, service->DateTimeDebut, used);
    BookAfterStop();
  }
  delete service;
  return 0;
}

int HandlerProcess::TreatedStarted(SProcess<SService>* pSProcess) {
  pSProcess->Service = CreateOneService(pSProcess->Id, pSProcess->Name);
  return 0;
}

int HandlerProcess::ScannedProcess(SProcess<SService>* pSProcess) {
  SService* service = pSProcess->Service;
  if (!service) return 0;
  NoteMetering(service);
  RefreshCreditService(service);
  NoteMetered(service);
  if (service->Solde > 0) return 0;

  // The service stays attached: while the process cannot be ended, the check repeats each tick.
  const int state = static_cast<int>(service->Solde);
  if (state == kAccountExhausted) {
    SWParam* notice = MakeAccountNotice(kCreditUsedUp, service->Name, kMeteringTextSize);
    ReportStationEvent("terminated", pSProcess->Name, notice->Message);
    EndProcess(pSProcess->Id, notice);
    ReportStationEvent("exhausted", pSProcess->Name, kAccountUsedUp);
    FermerSessionWindows(kAccountUsedUpPause, new SWParam(kAccountUsedUp, kAccountNoticeTitle));
  } else if (state == 0) {
    SWParam* notice = MakeAccountNotice(kCreditUsedUp, service->Name, kMeteringTextSize);
    ReportStationEvent("terminated", pSProcess->Name, notice->Message);
    EndProcess(pSProcess->Id, notice);
  }
  return 0;
}
