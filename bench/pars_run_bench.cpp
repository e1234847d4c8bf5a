// The parse run: time per parse of demonstration names of 3 to 6 words
// through zx_parse with the definition "Name" of the demonstration knowledge
// base, fuzzy vocabulary lookup off and on (median of the repetitions; items
// per second are parses per second), and the same parses split by stage:
// chop, word analysis, parse, tokens (mean ns per parse in the counters).
// Parse4Words: one 4-word name parsed over and over the way a batch calls
// zx_parse (name look-up, conversion in and out, the run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_defn.h"
#include "engine/run/parse/pars_run.h"
#include "engine/run/parse/pars_soln.h"
#include "tarvex82.h"

namespace {

using namespace zx;

void check(bool ok) {
  if (!ok) std::abort();
}

// 3 to 6 words each: titles, given and middle names, initials, particles,
// family names known and unknown, suffixes; one without a parse.
const char* const names[] = {
    "Dr. Mary Ann Jones-Smith, Jr.",
    "mr john q. public",
    "WILLIAM SMITH JR",
    "Mrs. Linda Mae van Wright",
    "Prof. David Lee Johnson PhD",
    "Sarah J. Taylor",
    "Rev. Thomas Paul de Garcia III",
    "Elizabeth Moore Esq.",
    "Ms. Karen O'Hara Lopez",
    "James T. Kirkpatrick Sr.",
    "JONES, MARY ANN",
    "Joseph Michael Brown MD",
};
constexpr size_t NAME_COUNT = sizeof names / sizeof *names;

struct fixture {
  zx_session_info_* s = nullptr;
  defn_record* name = nullptr;

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0);
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0);
    check(defn_record_get_by_name(s, DK_PARSE, "Name", 0, &name) == 0);
  }
  void fuzzy(bool on) {
    parse_defn_part* p = parse_defn_part_of(*name);
    p->fuzzy.enabled = on ? 1 : 0;
    parse_defn_binding_stale(*name);
  }
};

fixture& the() {
  static fixture f;
  return f;
}

void BM_Parse(benchmark::State& state) {
  fixture& f = the();
  f.fuzzy(state.range(0) != 0);
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  size_t i = 0;
  for (auto _ : state) {
    const int rc = zx_parse(f.s, "Name", names[i], tokens, &count);
    if (rc < 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tokens[0].value[0]);
    if (++i == NAME_COUNT) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  f.fuzzy(false);
}

void BM_Parse4Words(benchmark::State& state) {
  fixture& f = the();
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  for (auto _ : state) {
    if (zx_parse(f.s, "Name", "Dr. Mary Ann Jones", tokens, &count) < 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tokens[0].value[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

// The run's steps one by one, as parse_run takes them (the definition has no
// preprocessing regexlibs), each timed apart.
void BM_Stages(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  fixture& f = the();
  f.fuzzy(state.range(0) != 0);
  zx_session_info_& s = *f.s;
  defn_record& d = *f.name;
  parse_defn_part& p = *parse_defn_part_of(d);
  zx_token_ out[ZX_TOKENS_MAX];
  int32_t count = 0;
  check(parse_run(s, d, names[0], out, &count, nullptr) >= 0);  // binds
  double chop = 0, analysis = 0, parse = 0, tokens = 0;
  size_t i = 0;
  for (auto _ : state) {
    call_begin(s);  // as the export would
    const auto t0 = clock::now();
    word_list words{};
    check(chop_run(&s, d.chopper, names[i], words, nullptr) >= 0);
    const auto t1 = clock::now();
    word_categories* cats = nullptr;
    check(morph_analyze_word_list(&s, *p.settings, words, 0, &cats, nullptr) >= 0);
    const auto t2 = clock::now();
    ptr_vector solutions{};
    check(parser_run(s, *p.parser, *cats, 0, cats->count - 1, solutions) >= 0);
    const auto t3 = clock::now();
    if (const parse_solution* best = solution_list_best(solutions))
      parse_solution_to_tokens(s, d, *best, words, out);
    else
      parse_nosol_assign(s, d, words, *cats, *parse_workspace_of(s), out);
    solution_list_release(solutions);
    word_categories_free(&s, cats);
    word_list_release(words);
    const auto t4 = clock::now();
    chop += std::chrono::duration<double, std::nano>(t1 - t0).count();
    analysis += std::chrono::duration<double, std::nano>(t2 - t1).count();
    parse += std::chrono::duration<double, std::nano>(t3 - t2).count();
    tokens += std::chrono::duration<double, std::nano>(t4 - t3).count();
    if (++i == NAME_COUNT) i = 0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["chop_ns"] = chop / n;
  state.counters["analysis_ns"] = analysis / n;
  state.counters["parse_ns"] = parse / n;
  state.counters["tokens_ns"] = tokens / n;
  state.SetItemsProcessed(state.iterations());
  f.fuzzy(false);
}

BENCHMARK(BM_Parse)->ArgName("fuzzy")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Parse4Words)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Stages)->ArgName("fuzzy")->Arg(0)->Arg(1);

}  // namespace
