// Standardization: standard forms per second of the demonstration names
// (definition "Name": the embedded parse, then casing through the case
// definition "Proper Name") and addresses (definition "Address": one token
// through two element schemes), without and with a result record; and the
// parse alone, the share of a name's standardization that is parsing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_kb.h"
#include "tarvex82.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const names[] = {
    "Dr. Mary Ann Jones-Smith, Jr.", "mr  john smith jr",        "WILLIAM SMITH JR",
    "Mrs. Linda Mae van Wright",     "henry mcdonald iii",       "Sarah J. Taylor",
    "Rev. Thomas Paul de Garcia III", "Elizabeth Moore Esq.",    "JONES, MARY ANN",
    "Robert Smyth",
};
const char* const addresses[] = {
    "1600 north main street", "350 Fifth Avenue",        "12 south west boulevard", "4 Elm Street Apt 5",
    "77 Sunset Blvd",         "9 northeast park drive",  "100 West Lake Road",      "2 old mill lane",
    "18 Court Square",        "600 east river parkway",
};
constexpr size_t SAMPLES = 10;
static_assert(sizeof names / sizeof *names == SAMPLES && sizeof addresses / sizeof *addresses == SAMPLES);

struct fixture {
  zx_session_info_* s = nullptr;
  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0);
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0);
  }
};

fixture& the() {
  static fixture f;
  return f;
}

// range(0): 0 names, 1 addresses; range(1): 1 with a record.
void BM_Standardize(benchmark::State& state) {
  fixture& f = the();
  const bool address = state.range(0) != 0;
  const bool record = state.range(1) != 0;
  const char* defn = address ? "Address" : "Name";
  const char* const* inputs = address ? addresses : names;
  char standard[ZX_TOKEN_VALUE_SIZE];
  zx_stand_info_* info = nullptr;
  if (record) check(zx_aaaanm(&info) == 0);
  size_t i = 0;
  for (auto _ : state) {
    const int rc = record ? zx_aaaano(f.s, defn, inputs[i], standard, info)
                          : zx_standardize(f.s, defn, inputs[i], standard);
    if (rc < 0) state.SkipWithError("standardize failed");
    benchmark::DoNotOptimize(standard[0]);
    if (++i == SAMPLES) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  zx_aaaann(info);
}
BENCHMARK(BM_Standardize)->ArgNames({"address", "record"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_ParseOnly(benchmark::State& state) { benchkb::parse_only(state, the().s, names, SAMPLES); }
BENCHMARK(BM_ParseOnly);

}  // namespace
