// Session start and close: what a host pays to open a session.
#include <benchmark/benchmark.h>

#include "tarvex82.h"

static void BM_SessionInitClose(benchmark::State& state) {
  for (auto _ : state) {
    zx_session_info_* s = nullptr;
    zx_init(&s, "/kb");
    zx_close(s);
  }
}
BENCHMARK(BM_SessionInitClose);
