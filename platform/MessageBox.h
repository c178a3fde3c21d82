// Message boxes shown to the customer by an agent that runs as a service (no window of its own).
#pragma once

namespace platform {

enum class MessageBoxIcon { None, Information };

// Shows a box with an OK button on the interactive user's desktop, without an owner window, and
// returns once it has been dismissed. Texts are code page 1252 and may hold "\n" line breaks.
// On Linux the box is the notice sink: one line "Title: text" on standard output.
void ShowServiceMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

}  // namespace platform
