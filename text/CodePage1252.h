// Code page 1252, the bytes customer texts are kept in, and its characters as UTF-8.
#pragma once
#include <string>

namespace text {

// The character a byte stands for; 0 for the five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D).
char32_t CodePage1252Char(unsigned char byte);

// The byte that stands for c; false when the code page has no such character.
bool CodePage1252Byte(char32_t c, char& byte);

// The text as UTF-8, with `undefined` for each byte the code page leaves undefined.
std::string CodePage1252ToUtf8(const std::string& text, char32_t undefined);

// UTF-8 in code page 1252, with `missing` for each character the code page lacks and for each
// byte that is not part of well-formed UTF-8.
std::string Utf8ToCodePage1252(const std::string& utf8, char missing);

}  // namespace text
