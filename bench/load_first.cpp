// The first load of a locale with every definition in a fresh process: the
// figure a user waits for when an application starts.  Prints the wall and
// CPU time of the load and what it took from the heap through operator new
// (run it under a heap profiler for what malloc takes beside that).
//   load_first [kb folder] [locale code]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  const char* kb = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  const int locale = argc > 2 ? std::atoi(argv[2]) : 29840;
  zx_session_info_* s = nullptr;
  if (zx_init(&s, kb) < 0) return 1;
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = cpu_ms();
  long allocations = 0;
  int rc;
  {
    zxtest::AllocCounter counter;
    rc = zx_zem_locale_load(s, locale, ZX_LOAD_ALL);
    allocations = counter.count();
  }
  const double cpu = cpu_ms() - c0;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
  std::printf("load %d: rc %d, wall %.1f ms, cpu %.1f ms, %ld operator-new allocations\n", locale, rc, wall, cpu,
              allocations);
  zx_close(s);
  return rc < 0 ? 1 : 0;
}
