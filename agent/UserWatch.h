// The logged-on user watch: once a second, who owns the shell, and whether to hand that user over
// to admission or to close the session.
#pragma once
#include <cstdint>

#include "platform/Window.h"

// The session state: kSessionOpen once a user was admitted, kSessionWaiting for a user
// (initially).
constexpr int kSessionOpen = 1;
constexpr int kSessionWaiting = 2;
extern int gSessionStatus;
// Accounts never admitted: at most five names of up to 14 characters, ended by an empty row.
extern const char pSystemUsers[6][15];

void CheckOpenedSession(platform::WindowHandle hwnd, unsigned uMsg, std::uintptr_t idEvent,
                        std::uint32_t dwTime);
bool IsSystemUser(const char* puser);
