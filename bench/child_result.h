// A round run in a fresh process: the child writes one plain record to a
// pipe and exits; the parent reads it and waits for the child.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

// Reads the child's record from fd (closing it) and reaps the child; false
// unless the whole record came and the child exited with 0.
template <class R>
bool child_result_take(int fd, pid_t child, R* out) {
  const bool got = read(fd, out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
  close(fd);
  int status = 0;
  waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
