#pragma once
// Runs the real first_start program (scripts/run.sh's first step) on a program folder; its exit
// code, or 128 + the signal that ended it. startIn: the folder it is started from (this one's when
// empty), where a relative program folder lies.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/build_paths.h"

inline int runFirstStart(const std::string& programFolder, const std::string& startIn = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!startIn.empty() && ::chdir(startIn.c_str()) != 0) ::_exit(126);
    ::execl(FIRST_START_EXE, FIRST_START_EXE, programFolder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
