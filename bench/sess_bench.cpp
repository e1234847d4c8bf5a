// Sessions: what a host pays to open and close one, what an open session
// keeps (resident memory and address space), and what failing calls cost a
// host that never clears the error list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/core/pool.h"
#include "tarvex82.h"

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

// 200 sessions opened at once (first of this program's benchmarks, before
// any has freed memory for them to reuse): the bytes each keeps resident.
void BM_IdleSessionResident(benchmark::State& state) {
  std::vector<zx_session_info_*> sessions(static_cast<size_t>(state.range(0)));
  double per_session = 0;
  for (auto _ : state) {
    const memory before = memory_now();
    for (auto& s : sessions) zx_init(&s, "/kb");
    per_session = (memory_now().resident_kb - before.resident_kb) * 1024.0 / static_cast<double>(sessions.size());
    state.PauseTiming();
    for (auto* s : sessions) zx_close(s);
    state.ResumeTiming();
  }
  state.counters["bytes_per_session"] = per_session;
}
BENCHMARK(BM_IdleSessionResident)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// zx_init + zx_close; items per second = sessions per second.
void BM_SessionInitClose(benchmark::State& state) {
  for (auto _ : state) {
    zx_session_info_* s = nullptr;
    zx_init(&s, "/kb");
    zx_close(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionInitClose);

// The same with 200 other sessions held open, as a host with many
// connections has them.
void BM_SessionInitCloseBesideHeld(benchmark::State& state) {
  std::vector<zx_session_info_*> held(static_cast<size_t>(state.range(0)), nullptr);
  for (auto& s : held) zx_init(&s, "/kb");
  for (auto _ : state) {
    zx_session_info_* s = nullptr;
    zx_init(&s, "/kb");
    zx_close(s);
  }
  for (auto* s : held) zx_close(s);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionInitCloseBesideHeld)->Arg(200)->Unit(benchmark::kMicrosecond);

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

// 50,000 failing calls on one session whose error list is never cleared:
// the time per call and what the list holds resident afterwards.
void BM_FailingCallsWithoutClearing(benchmark::State& state) {
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);
  const memory before = memory_now();
  int code = 1000000;
  for (auto _ : state) benchmark::DoNotOptimize(zx_locale_set(s, ++code));
  state.counters["list_kb"] = memory_now().resident_kb - before.resident_kb;
  int entries = 0;
  zx_error_count_get(s, &entries);
  state.counters["entries"] = entries;
  zx_close(s);
}
BENCHMARK(BM_FailingCallsWithoutClearing)->Iterations(50000);

}  // namespace
