// Reading the decimal text of the account tables, and comparing executable names against them.
#pragma once

// The integer a text starts with, read the way atoi reads it (leading white space, an optional
// sign, then digits; no digits gives 0), except that a value beyond the 32-bit range is
// saturated to INT_MIN or INT_MAX instead of being undefined.
int ReadTableInt(const char* text);

// The number a text starts with, as atof reads it (no number gives 0).
double ReadTableDouble(const char* text);

// Whether an executable name equals a table cell. Names are case-sensitive: "WINWORD.EXE" is not
// "winword.exe".
bool SameAppName(const char* name, const char* cell);
