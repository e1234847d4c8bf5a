// Activating and releasing ENUSA of the demonstration knowledge base through
// the object model (the deep locale with EN and L1, their datatypes and
// tokens, the one lock, the child lists), beside the engine's own work under
// it: an edit load of ENUSA under a lock and its release.  Each iteration
// ends with nothing loaded or locked, so every activation reads and
// deciphers the files anew.
#include <benchmark/benchmark.h>

#include <string>

#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

constexpr int ENUSA = 29840;

// The object model: activating ENUSA (timed), then releasing every locale
// object by setting the same root again (not timed: it also lists the
// root's locales anew, which BM_ReleaseByPath and BM_PathOnly show).
void BM_ActivateEnusa(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  zem->Path(TARVEX_DEMO_KB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zem->ActivateLocale("ENUSA"));
    state.PauseTiming();
    zem->Path(TARVEX_DEMO_KB);
    state.ResumeTiming();
  }
  ReleaseZem();
}
BENCHMARK(BM_ActivateEnusa)->Unit(benchmark::kMillisecond);

// Releasing ENUSA, EN and L1 (objects, engine copies, the lock) through a
// new Path, timed; the activation before it is not.
void BM_ReleaseByPath(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  zem->Path(TARVEX_DEMO_KB);
  for (auto _ : state) {
    state.PauseTiming();
    zem->ActivateLocale("ENUSA");
    state.ResumeTiming();
    zem->Path(TARVEX_DEMO_KB);
  }
  ReleaseZem();
}
BENCHMARK(BM_ReleaseByPath)->Unit(benchmark::kMillisecond);

// A new Path with nothing active: the part of the release above that only
// lists the root's locales.
void BM_PathOnly(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  for (auto _ : state) zem->Path(TARVEX_DEMO_KB);
  ReleaseZem();
}
BENCHMARK(BM_PathOnly)->Unit(benchmark::kMillisecond);

// The engine alone: ENUSA with its parents loaded for editing under a new
// lock, then unloaded and the lock freed.
void BM_EngineEditLoadAndUnloadEnusa(benchmark::State& state) {
  zx_session_info_* session = nullptr;
  zx_aaaavg(&session, TARVEX_DEMO_KB);
  zx_session_encoding_set(session, 13);
  for (auto _ : state) {
    zx_lock* lock = nullptr;
    zx_lock_init(session, &lock);
    if (zx_zem_locale_load_edit(session, ENUSA, -1, lock) < 0) state.SkipWithError("load failed");
    zx_zem_locale_unload(session, ENUSA);
    zx_lock_free(session, lock);
  }
  zx_close(session);
}
BENCHMARK(BM_EngineEditLoadAndUnloadEnusa)->Unit(benchmark::kMillisecond);

}  // namespace
