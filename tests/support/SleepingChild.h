// A child process of the test that sleeps for a minute: something real to terminate or to leave
// alone. The caller kills and reaps it.
#pragma once
#include <sys/types.h>
#include <unistd.h>

inline pid_t SleepingChild() {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}
