// The one-line form of a customer notice on Linux: "Title: text" in UTF-8.
#pragma once

#include <string>

namespace platform {

// Converts title and text from code page 1252 to UTF-8 and joins them as "Title: text" plus a
// newline. So that one notice is always exactly one line, a line break inside a text is shown as
// the two characters \n, and other control characters and the backslash itself are escaped too
// (\r, \t, \\, \xHH); bytes that code page 1252 leaves undefined become U+FFFD.
std::string RenderNoticeLine(const char* title, const char* text);

}  // namespace platform
