// Customer notices: the notice record and the way every notice is raised (its texts copied, a
// detached thread of its own showing the box, an optional pause on the raising thread).
#pragma once

#include <cstdint>

// One notice. Built by whoever raises it; owned by its notice thread once that thread started.
struct SWParam {
  char* Message;  // text of the box, may hold "\n" line breaks
  char* Title;    // caption of the box
  int Delai;      // always -1

  // Keeps copies of both texts; the caller's strings stay the caller's.
  SWParam(const char* message, const char* title);
  ~SWParam();
  SWParam(const SWParam&) = delete;
  SWParam& operator=(const SWParam&) = delete;
};

// Id of the most recently started notice thread.
extern std::uint32_t ThreadId;

// Notice thread procedure: shows the box of the SWParam it is given, waits until it is dismissed,
// then destroys the record. Always returns 0.
std::uint32_t NoModalMessageBox(void* Param);

// Starts the notice thread of a record (which then owns it). When no thread can be started the
// notice is not shown and the record is released here. Returns whether the thread started.
bool StartNoticeThread(SWParam* pSWParam);

// Raises the notice of pSWParam (may be null: nothing is shown), then pauses the calling thread
// for delai milliseconds. Takes ownership of the record.
void FermerSessionWindows(int delai, SWParam* pSWParam);
