// UTF-8 as XML wants it: writing a character, reading a sequence only where it is well formed.
#pragma once
#include <cstddef>
#include <string>

namespace text {

// What stands in for a character that cannot be written as it is.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends c, a Unicode scalar value, to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The length of the well-formed UTF-8 sequence that starts at text[at] (at < text.size()), with
// its character in c; 0 where none starts there: a byte that starts nothing, a cut sequence, an
// overlong form, a surrogate or a value beyond U+10FFFF. Taking those would let one character
// hide behind several spellings, or pass on bytes no UTF-8 reader accepts.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at, char32_t& c);

bool IsUtf8(const std::string& text);

// The characters XML 1.0 cannot carry, not even as references: controls below 0x20 but tab,
// line feed and carriage return, the surrogates, U+FFFE, U+FFFF, and values beyond U+10FFFF. A
// document holding one is not well-formed, and readers such as expat refuse it whole.
bool IsForbiddenInXml(char32_t c);

}  // namespace text
