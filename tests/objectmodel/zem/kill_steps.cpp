// The file steps of a kill test program (kill_steps.h).
#include "kill_steps.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>

namespace killsteps {

bool armed = false;
int killAt = 0;
int stepsSeen = 0;

}  // namespace killsteps

namespace {

using killsteps::armed;
using killsteps::killAt;
using killsteps::stepsSeen;

void Step() {
  if (armed && ++stepsSeen == killAt) raise(SIGKILL);
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Every file step of the engine and the object model passes here first (the
// program exports these, so that the shared engine's calls reach them).
#define VISIBLE __attribute__((visibility("default")))
extern "C" {
VISIBLE int rename(const char* from, const char* to) noexcept {
  Step();
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}
VISIBLE int link(const char* from, const char* to) noexcept {
  Step();
  static auto next = Next<int (*)(const char*, const char*)>("link");
  return next(from, to);
}
VISIBLE int unlink(const char* path) noexcept {
  Step();
  static auto next = Next<int (*)(const char*)>("unlink");
  return next(path);
}
VISIBLE int fsync(int fd) {
  Step();
  static auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}
VISIBLE ssize_t write(int fd, const void* data, size_t size) {
  Step();
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, data, size);
}
}
