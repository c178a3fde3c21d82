// The notice record: two owned copies of its texts.
#include "enforce/Notices.h"
#include "process/TextCopy.h"

SWParam::SWParam(const char* message, const char* title)
    : Message(NewTextCopy(message)), Title(NewTextCopy(title)), Delai(-1) {}

SWParam::~SWParam() {
  delete[] Message;
  delete[] Title;
  Message = nullptr;
  Title = nullptr;
  Delai = -1;
}
