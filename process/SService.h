// Billing state of one metered process: the service id, the credit it started with, what is left
// and the rate it is consumed at, plus the application's description for the customer's notices.
#pragma once

struct SService {
  int Id;
  float SoldeInitial;
  float Solde;
  float Step;
  char* Name;           // owned, allocated with new[]
  char* DateTimeDebut;  // owned, may be null, allocated with new[]

  SService();
  ~SService();

  SService(const SService&) = delete;
  SService& operator=(const SService&) = delete;
};
