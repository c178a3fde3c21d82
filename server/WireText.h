// Texts on the wire are UTF-8, as XML wants them. The catalogue's descriptions are kept in code
// page 1252 (the bytes the agent shows its customers), and a station may send bytes that are not
// UTF-8: every text an answer carries goes through WireText, so an answer is always well-formed
// XML whatever the store holds.
#pragma once
#include <cstddef>
#include <string>

#include "text/Utf8.h"

namespace vorlend_server {

using text::IsUtf8;

// UTF-8 text as it is; anything else read as code page 1252 (the five bytes it leaves undefined
// become U+FFFD). Characters XML cannot carry (controls below 0x20 but tab, line feed and
// carriage return; U+FFFE and U+FFFF) become U+FFFD.
std::string WireText(const std::string& text);

// At most most bytes of text, never cutting a UTF-8 sequence in two.
std::string CutText(const std::string& text, std::size_t most);

}  // namespace vorlend_server
