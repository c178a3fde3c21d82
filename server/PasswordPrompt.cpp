// The password prompt on /dev/tty, with echo off while it is typed.
#include "server/PasswordPrompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace vorlend_server {

namespace {

// Writes the prompt, then turns echo off while keeping ECHONL so the closing newline still shows.
// It reads one byte at a time up to the newline, and afterwards puts back the saved settings. On
// something that is not a terminal, the line is read with the settings untouched.
bool Ask(int tty, const std::string& prompt, std::string* answer) {
  if (write(tty, prompt.data(), prompt.size()) < 0) return false;
  termios saved{};
  const bool isTerminal = tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  answer->clear();
  char c;
  bool ok = false;
  // End of input before a newline leaves ok false, so a half-typed answer is not accepted.
  while (read(tty, &c, 1) == 1) {
    if (c == '\n') {
      ok = true;
      break;
    }
    answer->push_back(c);
  }
  if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
  return ok;
}

}  // namespace

bool ReadNewPassword(std::string* password, std::string* why) {
  // A password from the environment is taken as is, with no second copy to compare. It is still
  // refused below when empty.
  if (const char* given = std::getenv("VORLEND_PASSWORD")) {
    *password = given;
  } else {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
      *why = "no terminal to ask the password on; set VORLEND_PASSWORD";
      return false;
    }
    std::string again;
    // The second prompt is only shown when the first answer was read.
    const bool read = Ask(tty, "Password: ", password) && Ask(tty, "Again: ", &again);
    close(tty);
    if (!read) {
      *why = "no password was typed";
      return false;
    }
    if (*password != again) {
      *why = "the two passwords differ";
      return false;
    }
  }
  if (password->empty()) {
    *why = "an empty password is refused";
    return false;
  }
  return true;
}

}  // namespace vorlend_server
