// Match codes: codes per second of demonstration names with the definition
// "Name" of the demonstration knowledge base.  One sensitivity against ten
// in one call (items are codes, so ten sensitivities count ten), without
// and with a result record, of unparsed input (the embedded parse runs
// first) and of tokens parsed already; and the parse alone, the share of an
// unparsed code that is parsing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_kb.h"
#include "tarvex82.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const names[] = {
    "Dr. Mary Ann Jones-Smith, Jr.", "mr john q. public",        "WILLIAM SMITH JR",
    "Mrs. Linda Mae van Wright",     "Bill Phillips",            "Sarah J. Taylor",
    "Rev. Thomas Paul de Garcia III", "Elizabeth Moore Esq.",    "JONES, MARY ANN",
    "Robert Smyth",
};
constexpr size_t NAME_COUNT = sizeof names / sizeof *names;
constexpr unsigned SENS[10] = {95, 90, 85, 80, 75, 70, 65, 60, 55, 50};

struct fixture {
  zx_session_info_* s = nullptr;
  zx_token_ parsed[NAME_COUNT][ZX_TOKENS_MAX];
  int counts[NAME_COUNT] = {};

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0);
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0);
    zx_session_encoding_set(s, 13);
    for (size_t i = 0; i < NAME_COUNT; ++i) check(zx_parse(s, "Name", names[i], parsed[i], &counts[i]) >= 0);
  }
};

fixture& the() {
  static fixture f;
  return f;
}

// range(0): sensitivities per call (1 or 10); range(1): 1 with a record;
// range(2): 1 for parsed input.
void BM_Match(benchmark::State& state) {
  fixture& f = the();
  const int n = static_cast<int>(state.range(0));
  const bool record = state.range(1) != 0;
  const bool parsed = state.range(2) != 0;
  static char buf[10][200];
  char* codes[10];
  for (int i = 0; i < 10; ++i) codes[i] = buf[i];
  zx_match_info_* info = nullptr;
  if (record) check(zx_aaaagk(&info) == 0);
  size_t i = 0;
  for (auto _ : state) {
    int rc;
    if (record)
      rc = parsed ? zx_aaaaoz(f.s, "Name", SENS[2], f.parsed[i], f.counts[i], buf[0], info)
                  : zx_aaaagd(f.s, "Name", SENS[2], names[i], buf[0], info);
    else if (parsed)
      rc = zx_match_multiple_sens_parsed(f.s, "Name", SENS, n, f.parsed[i], f.counts[i], codes);
    else
      rc = zx_match_multiple_sens(f.s, "Name", SENS, n, names[i], codes);
    if (rc < 0) state.SkipWithError("match failed");
    benchmark::DoNotOptimize(buf[0][0]);
    if (++i == NAME_COUNT) i = 0;
  }
  state.SetItemsProcessed(state.iterations() * (record ? 1 : n));
  zx_aaaagl(info);
}
BENCHMARK(BM_Match)
    ->ArgNames({"sens", "record", "parsed"})
    ->Args({1, 0, 0})
    ->Args({10, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 1})
    ->Args({10, 0, 1})
    ->Args({1, 1, 1});

void BM_ParseOnly(benchmark::State& state) { benchkb::parse_only(state, the().s, names, NAME_COUNT); }
BENCHMARK(BM_ParseOnly);

void BM_Exact(benchmark::State& state) {
  fixture& f = the();
  char code[200];
  size_t i = 0;
  for (auto _ : state) {
    if (zx_match_exact(f.s, names[i], 24, code) < 0) state.SkipWithError("exact failed");
    benchmark::DoNotOptimize(code[0]);
    if (++i == NAME_COUNT) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Exact);

}  // namespace
