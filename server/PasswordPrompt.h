// Reading an operator's new password: from VORLEND_PASSWORD, or typed twice on the terminal
// without echo.
#pragma once
#include <string>

namespace vorlend_server {

// False with the reason in *why (no terminal, the two differ, empty).
bool ReadNewPassword(std::string* password, std::string* why);

}  // namespace vorlend_server
