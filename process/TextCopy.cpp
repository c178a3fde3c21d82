// Heap copies of C strings.
#include "process/TextCopy.h"

#include <cstring>

char* NewTextCopy(const char* text) {
  if (text == nullptr) return nullptr;
  // The size counts the terminator, so one memcpy copies both the text and its end.
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}
