// Heap copies of C strings: the copy is the owner's own, byte for byte.
#include "process/TextCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(TextCopy, CopiesEveryByteIntoStorageOfItsOwn) {
  for (const char* text : {"", "winword.exe", "Votre compte est \xE9puis\xE9!"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<char[]> copy(NewTextCopy(text));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), text);
    EXPECT_STREQ(copy.get(), text);
  }
}

TEST(TextCopy, CopiesNothingOfNull) { EXPECT_EQ(NewTextCopy(nullptr), nullptr); }

}  // namespace
