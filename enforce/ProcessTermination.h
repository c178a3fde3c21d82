// Terminating a customer's process, with the notice that tells them why.
#pragma once

struct SWParam;

// Terminates process idproc, then raises the notice of pSWParam (may be null). A process that
// cannot be opened (gone, or access denied) is left alone and nothing is shown. Takes ownership
// of the record in every case.
void EndProcess(int idproc, SWParam* pSWParam);
