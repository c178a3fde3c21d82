// The logged-on user watch: once a second, who owns the shell, and whether to hand that user over
// to admission or to close the session.
#pragma once
#include <cstdint>

#include "platform/Window.h"

// 1: a session is open (a user was admitted); 2: waiting for a user.
extern int gSessionStatus;
// Accounts never admitted: at most five names of up to 14 characters, ended by an empty row.
extern const char pSystemUsers[6][15];

void CheckOpenedSession(platform::WindowHandle hwnd, unsigned uMsg, std::uintptr_t idEvent, std::uint32_t dwTime);
bool IsSystemUser(const char* puser);
