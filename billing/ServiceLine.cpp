// Splitting a service line into its id, its rate and its description.
#include "billing/ServiceLine.h"

#include <cstring>

#include "billing/TableText.h"
#include "process/TextCopy.h"

namespace {

// Copies the field that starts at *cursor and ends before the first of `stops` (or the end of
// the text) into a work buffer, at most kServiceLineFieldMax characters, and moves the cursor
// past the field's terminating ':' when it has one.
void TakeField(const char*& cursor, const char* stops, char (&field)[kServiceLineFieldMax + 1]) {
  const std::size_t length = std::strcspn(cursor, stops);
  const std::size_t kept = length < kServiceLineFieldMax ? length : kServiceLineFieldMax;
  std::memcpy(field, cursor, kept);
  field[kept] = '\0';
  cursor += length;
  if (*cursor == ':') ++cursor;
}

}  // namespace

char* GetSrvIDAndDesc(const char* chaine, int& idsrv, float& step) {
  const char* cursor = chaine != nullptr ? chaine : "";
  char field[kServiceLineFieldMax + 1];

  TakeField(cursor, ":", field);
  idsrv = ReadTableInt(field);
  TakeField(cursor, ":", field);
  step = static_cast<float>(ReadTableDouble(field));
  TakeField(cursor, "\n", field);

  return NewTextCopy(field);
}
