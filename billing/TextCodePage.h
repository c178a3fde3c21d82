// Customer texts are code page 1252; the account server speaks UTF-8.
#pragma once
#include <string>

// Characters code page 1252 lacks become '?', as do bytes that are not UTF-8.
std::string Utf8ToCodePage1252(const std::string& utf8);
std::string CodePage1252ToUtf8(const std::string& text);
// The text with every byte that is not part of valid UTF-8, every control character but tab and
// line breaks, U+FFFE and U+FFFF replaced by '?': what an XML document can carry.
std::string ValidUtf8(const std::string& text);
