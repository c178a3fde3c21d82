// Who is logged on at the workstation: the owner of the shell, read from a process snapshot.
// The user watch and the forced logoff both ask it, so it lives below both of them.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for an account name and its terminator, as the lookups below fill it.
constexpr std::size_t kUserNameCapacity = 31;

// pusername: at least kUserNameCapacity characters; left empty when nobody is found.
bool GetLoggedOnUser(char* pusername);
// szName: at least kUserNameCapacity characters.
bool GetUserProcess(std::uint32_t dwIDProc, char* szName);
