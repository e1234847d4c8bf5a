// Sessions: what a host pays to open and close one, what an idle session
// keeps resident, and what failing calls cost a host that never clears the
// error list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tarvex82.h"

namespace {

// Resident bytes of this process.
double resident_bytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Opens N sessions at once (once, before any other benchmark of this program
// has freed memory for them to reuse) and reports what each keeps resident.
void BM_IdleSessionResident(benchmark::State& state) {
  std::vector<zx_session_info_*> sessions(static_cast<size_t>(state.range(0)));
  double per_session = 0;
  for (auto _ : state) {
    const double before = resident_bytes();
    for (auto& s : sessions) zx_init(&s, "/kb");
    per_session = (resident_bytes() - before) / static_cast<double>(sessions.size());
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

// 50,000 failing calls on one session whose error list is never cleared:
// the time per call and what the list holds resident afterwards.
void BM_FailingCallsWithoutClearing(benchmark::State& state) {
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);
  const double before = resident_bytes();
  int code = 1000000;
  for (auto _ : state) benchmark::DoNotOptimize(zx_locale_set(s, ++code));
  state.counters["list_bytes"] = resident_bytes() - before;
  int entries = 0;
  zx_error_count_get(s, &entries);
  state.counters["entries"] = entries;
  zx_close(s);
}
BENCHMARK(BM_FailingCallsWithoutClearing)->Iterations(50000);

}  // namespace
