// Admission of one process of a managed application.
#include "billing/ServiceAdmission.h"

#include "billing/AccountLookups.h"
#include "billing/AccountNotice.h"
#include "billing/StationSession.h"
#include "enforce/Notices.h"
#include "enforce/ProcessTermination.h"

namespace {

const std::size_t kAdmissionTextSize = 400;

const char kNoticeNotSubscribed[] =
    "Vous ne pouvez pas utiliser l'application %s, car vous n'\xEAtes pas abonn\xE9 \xE0 celui-ci.\n";
const char kNoticeApplicationExhausted[] =
    "Vous ne pouvez pas utiliser l'application %s, car votre cr\xE9"
    "dit pour celui-ci est \xE9puis\xE9.\n";
const char kNoticeAccountExhausted[] =
    "Vous ne pouvez pas utiliser l'application %s, car votre compte est \xE9puis\xE9.\n";

// How long the agent holds back after refusing an application because the account is empty.
const int kAccountExhaustedPause = 2000;

void Refuse(const char* format, int procid, const char* appdesc, const char* procname) {
  // The catalogue may carry no description; the customer then reads the executable's name.
  const char* shown = appdesc[0] != '\0' ? appdesc : procname;
  SWParam* notice = MakeAccountNotice(format, shown, kAdmissionTextSize);
  ReportStationEvent("refused", procname, notice->Message);
  EndProcess(procid, notice);
}

}  // namespace

SService* CreateOneService(int procid, char* procname) {
  int srvid = 0;
  float step = 0;
  char* appdesc = GetInformation(procname, srvid, step);
  SService* service = nullptr;

  if (srvid == kSrvNotSubscribed) {
    Refuse(kNoticeNotSubscribed, procid, appdesc, procname);
  } else if (srvid != 0)  // 0: not managed, the process runs unmetered
  {
    const float credit = GetInitialCredit(srvid);
    if (credit > 0) {
      service = new SService;
      service->Id = srvid;
      service->SoldeInitial = credit;
      service->Solde = credit;
      service->Step = step;
      service->Name = appdesc;
      appdesc = nullptr;
      service->DateTimeDebut = GetTime();
      NoteAdmitted(service);
    } else if (credit == 0)  // this application's credit is used up, the account's is not
    {
      Refuse(kNoticeApplicationExhausted, procid, appdesc, procname);
    } else if (credit == kAccountExhausted) {
      Refuse(kNoticeAccountExhausted, procid, appdesc, procname);
      FermerSessionWindows(kAccountExhaustedPause, nullptr);
    }
  }

  delete[] appdesc;
  return service;
}

SService* MakeService(int procid, char* procname) { return CreateOneService(procid, procname); }
