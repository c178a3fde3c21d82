// Texts on the wire are UTF-8, as XML wants them. The catalogue's descriptions are kept in code
// page 1252 (the bytes the agent shows its customers), and a station may send bytes that are not
// UTF-8: every text an answer carries goes through WireText, so an answer is always well-formed
// XML whatever the store holds.
#pragma once
#include <cstddef>
#include <string>

namespace vorlend_server {

bool IsUtf8(const std::string& text);

// Code page 1252 bytes as UTF-8 (the five bytes 1252 leaves undefined become U+FFFD).
std::string Cp1252ToUtf8(const std::string& text);

// UTF-8 text as it is; anything else read as code page 1252. Control characters XML cannot
// carry (all below 0x20 but tab, line feed and carriage return) become U+FFFD.
std::string WireText(const std::string& text);

// At most most bytes of text, never cutting a UTF-8 sequence in two.
std::string CutText(const std::string& text, std::size_t most);

}  // namespace vorlend_server
