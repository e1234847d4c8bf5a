// The chart parser: parses per second by word count (1 to 8) on the
// demonstration grammar and on an ambiguous grammar (S -> X | S S, every
// bracketing a solution), and the time to reach 202 at limits 2800 and
// 50000.  Each is measured beside the plain parse of tests/support, which
// rescans a column for every duplicate check and completion: same items,
// same solutions.  Beside them, chart against LR on inputs of 4, 16, 64 and
// 128 words of both grammars (parses per second; long names stop with 201,
// long ambiguous inputs at the limit with 202), and LR's abandonment at the
// two limits.  Category lists are built here, not analysed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"
#include "support/plain_chart.h"
#include "tarvex82.h"

namespace {

using namespace zx;

void check(bool ok) {
  if (!ok) std::abort();
}

struct entry {
  const char* category;
  int32_t likelihood;
};

struct fixture {
  zx_session_info_* s = nullptr;
  int32_t names = -1;      // the demonstration grammar
  int32_t ambiguous = -1;  // S -> X | S S

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0);
    check(grammar_load_by_name(s, "names.gmr", &names) == 0);
    check(grammar_slot_create(s, "ambiguous", &ambiguous) == 0);
    grammar& g = gram(ambiguous);
    for (const char* n : {"NUM", "S", "X"}) {
      grammar_category c;
      check(grammar_category_init(s, c, n, n, nullptr) == 0);
      check(grammar_category_add(s, g, c) == 0);
    }
    const std::vector<std::vector<const char*>> rules{{"X"}, {"S", "S"}};
    for (const auto& elements : rules) {
      grammar_rule r;
      grammar_rule_init(r, 50);
      for (const char* e : elements) r.elements.push_back(grammar_category_find(g, e));
      check(grammar_rule_add(g, grammar_category_find(g, "S"), r) == 0);
    }
  }
  grammar& gram(int32_t index) const { return *s->zem->grammars.at(index)->lib; }
};

fixture& the() {
  static fixture f;
  return f;
}

// Heap category lists for the words.
word_categories* lists_of(grammar& g, const std::vector<std::vector<entry>>& words) {
  zx_session_info_* s = the().s;
  word_categories* lists = nullptr;
  check(word_categories_create(s, nullptr, &lists) == 0);
  for (const auto& w : words) {
    word_cat_list* l = nullptr;
    check(word_cat_list_create(nullptr, &l) == 0);
    for (const entry& e : w)
      check(word_cat_list_append(*l, e.likelihood, &grammar_category_find(g, e.category)->record) == 0);
    check(word_categories_append(s, *lists, nullptr, l) == 0);
  }
  return lists;
}

// A name of n words, each word of several categories: a prefix or a given
// name first, then given names, initials, family names and particles, and a
// family name or a suffix last.
std::vector<std::vector<entry>> name_words(int n) {
  std::vector<std::vector<entry>> words;
  for (int k = 0; k < n; ++k) {
    if (k == 0)
      words.push_back({{"PREFIX", 80}, {"GIVEN", 60}});
    else if (k == n - 1)
      words.push_back({{"FAMILY", 90}, {"SUFFIX", 40}});
    else
      words.push_back({{"GIVEN", 70}, {"INITIAL", 30}, {"FAMILY", 50}, {"PARTICLE", 20}});
  }
  return words;
}

std::vector<std::vector<entry>> x_words(int n) {
  return std::vector<std::vector<entry>>(static_cast<size_t>(n), {{"X", 50}});
}

struct input {
  int32_t grammar;
  const char* root;
  std::vector<std::vector<entry>> words;
  int32_t limit;
};

void run_parser(benchmark::State& state, const input& in, uint32_t type) {
  fixture& f = the();
  grammar& g = f.gram(in.grammar);
  word_categories* lists = lists_of(g, in.words);
  parser_object* p = nullptr;
  check(parser_cache_get(*f.s, type, in.grammar, grammar_category_index_get(g, in.root),
                         opt_params{1, 6, in.limit, 0}, &p) == 0);
  int rc = 0;
  int32_t found = 0;
  for (auto _ : state) {
    zx::call_begin(*f.s);  // as an export begins a call
    ptr_vector out{};
    rc = parser_run(*f.s, *p, *lists, 0, lists->count - 1, out);
    found = ptr_vector_count(&out);
    benchmark::DoNotOptimize(solution_list_best(out));
    solution_list_release(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["solutions"] = found;
  state.counters["status"] = rc;
  parser_release(f.s, p);
  word_categories_free(f.s, lists);
}

void run_plain(benchmark::State& state, const input& in) {
  fixture& f = the();
  grammar& g = f.gram(in.grammar);
  word_categories* lists = lists_of(g, in.words);
  const grammar_category* root = grammar_category_find(g, in.root);
  int rc = 0;
  size_t found = 0;
  for (auto _ : state) {
    const plaintest::plain_chart plain(*lists, root, 0, lists->count - 1, in.limit, 6);
    rc = plain.status;
    found = plain.solutions.size();
    benchmark::DoNotOptimize(plain.items.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["solutions"] = static_cast<double>(found);
  state.counters["status"] = rc;
  word_categories_free(f.s, lists);
}

input names_input(benchmark::State& state) {
  return {the().names, "NAME", name_words(static_cast<int>(state.range(0))), 2800};
}
input ambiguous_input(benchmark::State& state) {
  return {the().ambiguous, "S", x_words(static_cast<int>(state.range(0))), 2800};
}
// Enough words that every limit is reached; the time is that of the
// abandonment.
input abandoned_input(benchmark::State& state) {
  return {the().ambiguous, "S", x_words(40), static_cast<int32_t>(state.range(0))};
}

void run_chart(benchmark::State& state, const input& in) { run_parser(state, in, PARSER_CHART); }

void BM_ChartNames(benchmark::State& state) { run_chart(state, names_input(state)); }
void BM_PlainNames(benchmark::State& state) { run_plain(state, names_input(state)); }
void BM_ChartAmbiguous(benchmark::State& state) { run_chart(state, ambiguous_input(state)); }
void BM_PlainAmbiguous(benchmark::State& state) { run_plain(state, ambiguous_input(state)); }
void BM_ChartAbandoned(benchmark::State& state) { run_chart(state, abandoned_input(state)); }
void BM_PlainAbandoned(benchmark::State& state) { run_plain(state, abandoned_input(state)); }

// Chart against LR on long inputs, each with its resource-limit case.
void BM_LongNames_Chart(benchmark::State& state) { run_parser(state, names_input(state), PARSER_CHART); }
void BM_LongNames_LR(benchmark::State& state) { run_parser(state, names_input(state), PARSER_LR); }
void BM_LongAmbiguous_Chart(benchmark::State& state) { run_parser(state, ambiguous_input(state), PARSER_CHART); }
void BM_LongAmbiguous_LR(benchmark::State& state) { run_parser(state, ambiguous_input(state), PARSER_LR); }
void BM_Abandoned_LR(benchmark::State& state) { run_parser(state, abandoned_input(state), PARSER_LR); }

BENCHMARK(BM_LongNames_Chart)->Arg(4)->Arg(16)->Arg(64)->Arg(128)->ArgName("words")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNames_LR)->Arg(4)->Arg(16)->Arg(64)->Arg(128)->ArgName("words")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongAmbiguous_Chart)->Arg(4)->Arg(16)->Arg(64)->Arg(128)->ArgName("words")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongAmbiguous_LR)->Arg(4)->Arg(16)->Arg(64)->Arg(128)->ArgName("words")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Abandoned_LR)->Arg(2800)->Arg(50000)->ArgName("limit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartNames)->DenseRange(1, 8)->ArgName("words");
BENCHMARK(BM_PlainNames)->DenseRange(1, 8)->ArgName("words");
BENCHMARK(BM_ChartAmbiguous)->DenseRange(1, 8)->ArgName("words");
BENCHMARK(BM_PlainAmbiguous)->DenseRange(1, 8)->ArgName("words");
BENCHMARK(BM_ChartAbandoned)->Arg(2800)->Arg(50000)->ArgName("limit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAbandoned)->Arg(2800)->Arg(50000)->ArgName("limit")->Unit(benchmark::kMicrosecond);

}  // namespace
