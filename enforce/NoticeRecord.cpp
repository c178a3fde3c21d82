// The notice record: two owned copies of its texts.
#include <cstring>

#include "enforce/Notices.h"

namespace {

char* CopyOf(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

SWParam::SWParam(const char* message, const char* title)
    : Message(CopyOf(message)), Title(CopyOf(title)), Delai(-1) {}

SWParam::~SWParam() {
  delete[] Message;
  delete[] Title;
  Message = nullptr;
  Title = nullptr;
  Delai = -1;
}
