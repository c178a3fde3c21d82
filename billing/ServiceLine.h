// The parser of a service line "id:step:description" as the account server would send it.
#pragma once

// Longest field kept from a service line; longer fields are cut there.
constexpr int kServiceLineFieldMax = 49;

// Reads "id:step:description" (the description ends at a newline or the end of the text).
// idsrv and step are the values of the first two fields (0 when a field is missing or not a
// number); the result is a new string (new[], released by the caller with delete[]) holding
// the description. Each field keeps at most kServiceLineFieldMax characters; the rest of a
// longer field is skipped and the next field still starts after its own ':'.
char* GetSrvIDAndDesc(const char* chaine, int& idsrv, float& step);
