// Heap copies of C strings, for the texts the agent hands from one owner to the next (a user name
// posted to the window, a notice's texts, a catalogue description).
#pragma once

// A new copy of text allocated with new[] (its owner releases it with delete[]); null for null.
char* NewTextCopy(const char* text);
