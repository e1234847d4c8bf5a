// A round run in a fresh process: the child writes one plain record to a
// pipe and exits; the parent reads it and waits for the child.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Forks a round's process with a pipe from child to parent.  Answers -1 on
// failure, 0 in the child (its end to write in *child_fd), the child's pid in
// the parent (its end to read in *parent_fd); each side's other end is closed.
inline pid_t child_start(int* parent_fd, int* child_fd) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fd[0]);
    close(fd[1]);
    return -1;
  }
  if (child == 0) {
    close(fd[0]);
    *child_fd = fd[1];
  } else {
    close(fd[1]);
    *parent_fd = fd[0];
  }
  return child;
}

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
