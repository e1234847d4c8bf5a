// The LR automaton: build time (minimum lengths, item sets and the initial
// frontier, as the making of an LR parser builds them) and the heap the result
// keeps, for the demonstration grammar and for a generated grammar of 500
// rules over 100 categories.  Counters: states, items, transitions, kept
// bytes beside what the build's meter counted against its bound, and the
// bytes of the sparse transition index beside those an index with one
// entry per registered category id in every state would take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/locale/zem.h"
#include "engine/run/parse/lr_auto.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/store/xml.h"
#include "tarvex82.h"

namespace {

// Heap bytes in use (single-threaded: the main arena and mapped blocks).
long long heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

}  // namespace

namespace {

using namespace zx;

constexpr int GENERATED_RULES = 500;
constexpr int GENERATED_CATEGORIES = 100;
constexpr int GENERATED_TERMINALS = 20;

struct fixture {
  zx_session_info_* s = nullptr;
  grammar demo;
  grammar generated;

  fixture() {
    if (zx_init(&s, nullptr) != 0) std::abort();
    demo_read();
    generate();
  }
  ~fixture() { zx_close(s); }

  void demo_read() {
    std::string path = __FILE__;
    path = path.substr(0, path.rfind('/')) + "/../kb/grammar/names.gmr.xml";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string plain = text.str();
    zx_xml_file* f = nullptr;
    if (xml_document_parse(s, plain.data(), plain.size(), "names.gmr", 0, &f) != 0) std::abort();
    std::unique_ptr<zx_xml_file, xml_file_deleter> kept(f);
    if (grammar_container_read(s, demo, *f, "names.gmr") != 0) std::abort();
  }

  // 20 terminals and 80 categories with rules of one to four elements
  // drawn from all 100 (so left, right and mutual recursion all occur);
  // every derived category has at least one rule.
  void generate() {
    for (int k = 0; k < GENERATED_CATEGORIES; ++k) {
      const std::string name = (k < GENERATED_TERMINALS ? "T" : "N") + std::to_string(k);
      grammar_category c;
      if (grammar_category_init(s, c, name.c_str(), name.c_str(), nullptr) ||
          grammar_category_add(s, generated, c))
        std::abort();
    }
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> length(1, 4), element(0, GENERATED_CATEGORIES - 1);
    const int derived = GENERATED_CATEGORIES - GENERATED_TERMINALS;
    for (int added = 0; added < GENERATED_RULES;) {
      grammar_rule r;
      grammar_rule_init(r, 50);
      for (int k = length(rng); k > 0; --k) r.elements.push_back(generated.categories[element(rng)].get());
      if (grammar_rule_add(generated, generated.categories[GENERATED_TERMINALS + added % derived].get(), r) == 0)
        ++added;
    }
  }
};

fixture& shared() {
  static fixture f;
  return f;
}

// The root: the demonstration grammar's "NAME", the generated grammar's first
// derived category.
void build(benchmark::State& state, grammar& g, const grammar_category& root) {
  zx_session_info_& s = *shared().s;
  lr_automaton a;
  lr_parse_table* table = nullptr;
  for (auto _ : state) {
    if (lr_automaton_build(s, g, 0, root, a) != 0 || lr_parse_table_build(a, &table) != 0) std::abort();
    benchmark::DoNotOptimize(table);
  }
  lr_parse_table_free(table);
  table = nullptr;
  lr_automaton_free(a);

  const long long before = heap_in_use();
  lr_automaton kept;
  uint64_t estimate = 0;
  if (lr_automaton_build(s, g, 0, root, kept, LR_AUTOMATON_BYTES_MAX, &estimate) != 0 ||
      lr_parse_table_build(kept, &table) != 0)
    std::abort();
  const long long bytes = heap_in_use() - before;
  size_t items = 0, transitions = 0, sparse = 0, groups = 0;
  for (const auto& st : kept.states) {
    items += st->items.size();
    transitions += st->transitions.size();
    sparse += st->index_keys.capacity() * sizeof(lr_state::index_key) +
              st->index_transitions.capacity() * sizeof(void*);
    groups += st->index_keys.size();
  }
  const double registry = category_registry_count(s.zem->categories);
  state.counters["states"] = static_cast<double>(kept.states.size());
  state.counters["items"] = static_cast<double>(items);
  state.counters["transitions"] = static_cast<double>(transitions);
  state.counters["kept_bytes"] = static_cast<double>(bytes);
  // What the build's meter counted, at most what it may take.
  state.counters["metered_bytes"] = static_cast<double>(estimate);
  state.counters["sparse_index_bytes"] = static_cast<double>(sparse);
  // Per state an array over every id, and per id present a pointer vector
  // of its transitions.
  state.counters["dense_index_bytes"] = static_cast<double>(kept.states.size()) * registry * sizeof(void*) +
                                        static_cast<double>(groups * sizeof(ptr_vector) + transitions * sizeof(void*));
  state.counters["registry_ids"] = registry;
  lr_parse_table_free(table);
  lr_automaton_free(kept);
}

void BM_LrAutomatonDemoGrammar(benchmark::State& state) {
  grammar& g = shared().demo;
  build(state, g, *grammar_category_find(g, "NAME"));
}
BENCHMARK(BM_LrAutomatonDemoGrammar);

void BM_LrAutomatonGenerated500Rules(benchmark::State& state) {
  grammar& g = shared().generated;
  build(state, g, *g.categories[GENERATED_TERMINALS]);
}
BENCHMARK(BM_LrAutomatonGenerated500Rules)->Unit(benchmark::kMicrosecond);

}  // namespace
