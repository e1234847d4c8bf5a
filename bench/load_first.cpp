// The first load of a locale with every definition in a fresh process: the
// figure a user waits for when an application starts.  Prints the wall and
// CPU time of the load and what it took from the heap through operator new
// (run it under a heap profiler for what malloc takes beside that).  With
// ROUNDS, each round loads in a process of its own (forked before anything
// is set up) and the median and spread are printed.
//   load_first [kb folder] [locale code] [rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "child_result.h"
#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct load_result {
  int rc;
  double wall, cpu;
  long allocations;
};

load_result load_once(const char* kb, int locale) {
  load_result r{-1, 0.0, 0.0, 0};
  zx_session_info_* s = nullptr;
  if (zx_init(&s, kb) < 0) return r;
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = cpu_ms();
  {
    zxtest::AllocCounter counter;
    r.rc = zx_zem_locale_load(s, locale, ZX_LOAD_ALL);
    r.allocations = counter.count();
  }
  r.cpu = cpu_ms() - c0;
  r.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
  zx_close(s);
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  const char* kb = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  const int locale = argc > 2 ? std::atoi(argv[2]) : 29840;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 0;
  if (rounds < 1) {
    const load_result r = load_once(kb, locale);
    std::printf("load %d: rc %d, wall %.1f ms, cpu %.1f ms, %ld operator-new allocations\n", locale, r.rc, r.wall,
                r.cpu, r.allocations);
    return r.rc < 0 ? 1 : 0;
  }
  std::vector<double> wall, cpu;
  long allocations = 0;
  for (int round = 0; round < rounds; ++round) {
    int from_child = -1, to_parent = -1;
    const pid_t child = child_start(&from_child, &to_parent);
    if (child < 0) return 1;
    if (child == 0) {
      const load_result r = load_once(kb, locale);
      const bool sent = write(to_parent, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
      _exit(sent && r.rc >= 0 ? 0 : 1);
    }
    load_result r{};
    if (!child_result_take(from_child, child, &r)) {
      std::fprintf(stderr, "load_first: round %d failed\n", round);
      return 1;
    }
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
    allocations = r.allocations;
  }
  auto line = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-5s median %6.1f ms  (%.1f-%.1f)\n", what, v[v.size() / 2], v.front(), v.back());
  };
  std::printf("load %d, %d rounds of a fresh process, %ld operator-new allocations:\n", locale, rounds,
              allocations);
  line("wall", wall);
  line("cpu", cpu);
  return 0;
}
