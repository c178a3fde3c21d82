// Construction and release of the billing state of a metered process.
#include "process/SService.h"

SService::SService()
    : Id(0), SoldeInitial(0), Solde(0), Step(0), Name(nullptr), DateTimeDebut(nullptr) {}

SService::~SService() {
  delete[] Name;
  delete[] DateTimeDebut;
  // Cleared so that a dangling pointer to a released service reads as "not metered".
  Id = 0;
  SoldeInitial = 0;
  Solde = 0;
  Name = nullptr;
  DateTimeDebut = nullptr;
}
