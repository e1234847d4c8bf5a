// Both parsers' results in their exact order: status, then per solution its
// tree, score and level pairs, over random grammars (with and without empty
// rules, at small and ordinary limits), ambiguous inputs at limits around
// where they are abandoned, and the demonstration name grammar on names of
// random word categories.  The whole listing is compared by a digest taken
// from a run of the parsers as they stood, so a rework of the LR parse that
// changes a solution, its place in the list, a score or the input at which
// 202 comes shows here.  TARVEX_PARSE_LISTING=<file> writes the listing, to
// see what moved.  The inputs come from the standard library's engine and
// distributions as this toolchain's library implements them: a digest
// under another library would differ without a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_chart.h"
#include "engine/run/parse/pars_soln.h"
#include "support/built_grammar.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using namespace zx;

using zxtest::built_grammar;
using zxtest::chart_text;
using zxtest::rule_spec;
using zxtest::analysed;
using zxtest::word_spec;

std::string lr_text(const lr_derivation& d) {
  if (d.leaf) return std::string(d.leaf->category->name) + "@" + std::to_string(d.first_word) + ":" +
                     std::to_string(d.leaf->likelihood);
  std::string t = "(" + std::string(d.owner->item->category->record.name) + "#" +
                  std::to_string(d.owner->item->rule->id) + " " + std::to_string(d.first_word) + "-" +
                  std::to_string(d.end_word);
  for (int32_t k = 0; k < d.child_count; ++k) t += " " + lr_text(*d.children()[k]);
  return t + ")";
}

// The run's lines: status and count, then each solution in order.
std::string listing(zx_session_info_& s, uint32_t type, int32_t grammar, int32_t root, const analysed& w,
                    int32_t first, int32_t last, int32_t levels, int32_t limit) {
  parser_object* p = nullptr;
  EXPECT_EQ(parser_cache_get(s, type, grammar, root, opt_params{1, levels, limit, 0}, &p), 0);
  ptr_vector out{};
  call_begin(s);  // each run a call of its own, as through an export
  const int rc = parser_run(s, *p, *w.lists, first, last, out);
  std::string t = (type == PARSER_LR ? "lr " : "chart ") + std::to_string(rc) + " " +
                  std::to_string(ptr_vector_count(&out)) + "\n";
  for (int32_t i = 0; i < ptr_vector_count(&out); ++i) {
    const auto& sol = *static_cast<const parse_solution*>(ptr_vector_get(&out, i));
    t += "  " + std::to_string(sol.score) + " " + std::to_string(sol.first_word) + "-" + std::to_string(sol.last_word);
    for (int32_t l = 0; l < SOLUTION_LEVELS_MAX; ++l)
      t += " " + std::to_string(sol.levels[l].priority_sum) + "/" + std::to_string(sol.levels[l].rule_count);
    t += " " + (sol.kind == PARSER_LR ? lr_text(*static_cast<const lr_derivation*>(sol.tree))
                                      : chart_text(*static_cast<const chart_node*>(sol.tree))) +
         "\n";
  }
  const parse_solution* best = solution_list_best(out);
  t += "  best " + std::to_string(best ? best->score : -1) + "\n";
  solution_list_release(out);
  parser_release(&s, p);
  return t;
}

struct recorder {
  std::string text;
  void both(zx_session_info_& s, int32_t grammar, int32_t root, const analysed& w, int32_t first, int32_t last,
            int32_t levels, const std::vector<int32_t>& lr_limits) {
    text += listing(s, PARSER_CHART, grammar, root, w, first, last, levels, 2000);
    for (int32_t limit : lr_limits) text += "limit " + std::to_string(limit) + " " +
                                            listing(s, PARSER_LR, grammar, root, w, first, last, levels, limit);
  }
  uint64_t digest() const {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
  }
};

// Random grammars over four non-terminals and three word categories; with
// empty rules every fourth round.
void random_grammars(zx_session_info_& s, recorder& out) {
  std::mt19937 rng(85);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  zxtest::random_case random(rng);
  for (int round = 0; round < 2000; ++round) {
    built_grammar gr(s, "order", random.all, random.rules(round % 4 == 3));
    const word_spec words = random.words();
    analysed w(s, *gr.g, words);
    int32_t first = 0, last = 0;
    random.span(static_cast<int32_t>(words.size()), first, last);
    out.text += "random " + std::to_string(round) + "\n";
    out.both(s, gr.index, gr.at("N0"), w, first, last, in(0, 7), {2000, in(1, 6)});
  }
}

void ambiguous_inputs(zx_session_info_& s, recorder& out) {
  built_grammar pairs(s, "order", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 60, {"S", "S"}}});
  for (size_t n = 1; n <= 10; ++n) {
    analysed w(s, *pairs.g, word_spec(n, {{"X", 50}}));
    out.text += "pairs " + std::to_string(n) + "\n";
    out.both(s, pairs.index, pairs.at("S"), w, 0, static_cast<int32_t>(n) - 1, 6, {3, 30, 300, 2000});
  }
  built_grammar mixed(s, "order", {"S", "T", "X", "Y"},
                      {{"S", 50, {"X"}}, {"S", 60, {"S", "S"}}, {"S", 40, {"T"}}, {"T", 30, {"X", "S"}}, {"T", 20, {"Y"}}});
  for (size_t n = 1; n <= 7; ++n) {
    word_spec words(n, {{"X", 50}});
    for (size_t k = 1; k < n; k += 2) words[k].push_back({"Y", 70});
    analysed w(s, *mixed.g, words);
    out.text += "mixed " + std::to_string(n) + "\n";
    out.both(s, mixed.index, mixed.at("S"), w, 0, static_cast<int32_t>(n) - 1, 6, {7, 70, 2000});
  }
}

// The demonstration grammar on names whose words carry two to four of its
// word categories.
void demonstration_names(zx_session_info_& s, recorder& out) {
  int32_t index = -1;
  const int loaded = grammar_load_by_name(&s, "names.gmr", &index);
  ASSERT_TRUE(loaded == 0 || loaded == W_GRAMMAR_LOADED) << loaded;
  grammar& g = *s.zem->grammars.at(index)->lib;
  std::vector<std::string> words_of;
  for (const auto& c : g.categories)
    if (!grammar_category_has_rules(*c) && c->record.name != std::string("NUM")) words_of.push_back(c->record.name);
  ASSERT_GE(words_of.size(), 4u);
  const int32_t root = grammar_category_index_get(g, "NAME");
  ASSERT_GE(root, 0);
  std::mt19937 rng(850);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Every other name is shaped as names are: a prefix or a given name
  // first, a family name or a suffix last.
  const std::vector<std::vector<std::string>> shaped{
      {"PREFIX", "GIVEN"}, {"GIVEN", "INITIAL", "FAMILY", "PARTICLE"}, {"FAMILY", "SUFFIX"}};
  for (int round = 0; round < 600; ++round) {
    word_spec words(static_cast<size_t>(in(1, 7)));
    for (size_t k = 0; k < words.size(); ++k) {
      std::vector<std::string> pool = words_of;
      if (round % 2) pool = shaped[k == 0 ? 0 : k + 1 == words.size() ? 2 : 1];
      std::shuffle(pool.begin(), pool.end(), rng);
      for (int j = in(1, static_cast<int>(std::min<size_t>(pool.size(), 4))); j > 0; --j)
        words[k].push_back({pool[static_cast<size_t>(j - 1)], 10 * in(1, 9)});
    }
    analysed w(s, g, words);
    out.text += "names " + std::to_string(round) + "\n";
    out.both(s, index, root, w, 0, static_cast<int32_t>(words.size()) - 1, 6, {2800, in(1, 4)});
  }
  grammar_slot_release(&s, s.zem->grammars.at(index));
}

TEST(ParseOrder, BothParsersListTheirSolutionsAsBefore) {
  zxtest::Session session(TARVEX_DEMO_KB);
  zx_session_info_& s = *session.get();
  recorder out;
  random_grammars(s, out);
  ambiguous_inputs(s, out);
  demonstration_names(s, out);
  if (const char* file = std::getenv("TARVEX_PARSE_LISTING")) std::ofstream(file) << out.text;
  EXPECT_EQ(out.digest(), 27735799220488443ull) << out.text.size() << " bytes";
}

}  // namespace
