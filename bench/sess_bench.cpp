// Session start and close: what a host pays to open a session, and what an
// open session keeps (resident memory and address space).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/core/pool.h"
#include "tarvex82.h"

static void BM_SessionInitClose(benchmark::State& state) {
  for (auto _ : state) {
    zx_session_info_* s = nullptr;
    zx_init(&s, "/kb");
    zx_close(s);
  }
}
BENCHMARK(BM_SessionInitClose);

namespace {

struct memory {
  double address_kb = 0;
  double resident_kb = 0;
};

memory memory_now() {
  memory m;
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) size = resident = 0;
    std::fclose(f);
  }
  const double page_kb = static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
  m.address_kb = static_cast<double>(size) * page_kb;
  m.resident_kb = static_cast<double>(resident) * page_kb;
  return m;
}

// 32 sessions held open at once.  The second case adds what three parse
// arenas of 24,000 KB blocks taken at creation would hold on top.
void BM_SessionsHeld(benchmark::State& state, bool arena_blocks_at_start) {
  constexpr int sessions = 32;
  for (auto _ : state) {
    const memory before = memory_now();
    std::vector<zx_session_info_*> open(sessions, nullptr);
    for (auto& s : open) zx_init(&s, "/kb");
    std::vector<zx::arena> arenas(arena_blocks_at_start ? 3 * sessions : 0);
    for (auto& a : arenas) zx::arena_init(a, 24000);
    const memory after = memory_now();
    state.counters["resident_kb_per_session"] = (after.resident_kb - before.resident_kb) / sessions;
    state.counters["address_kb_per_session"] = (after.address_kb - before.address_kb) / sessions;
    for (auto& a : arenas) zx::arena_free(&a);
    for (auto* s : open) zx_close(s);
  }
}
BENCHMARK_CAPTURE(BM_SessionsHeld, arenas_on_demand_1mb, false)->Iterations(1);
BENCHMARK_CAPTURE(BM_SessionsHeld, arenas_24000kb_at_start, true)->Iterations(1);

}  // namespace
