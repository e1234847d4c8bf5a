// The chart parser: its items and their order against a plain rescan of
// every step, grammars built in code, hand-computed scores, category spans,
// rule handles, standalone copies, failed allocations, and no heap use once
// a session is warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_chart.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/store/xml.h"
#include "support/plain_chart.h"
#include "support/alloc_count.h"
#include "support/built_grammar.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using namespace zx;
using plaintest::plain_chart;
using plaintest::plain_item;
using plaintest::plain_solution;

using zxtest::built_grammar;
using zxtest::rule_spec;
using zxtest::analysed;
using zxtest::solutions;
using zxtest::word_spec;

// A grammar read from a plain container file into a new slot.
struct file_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  grammar* g = nullptr;
  file_grammar(zx_session_info_& session, const std::string& path, const char* name) : s(session) {
    const std::string text = zxtest::read_file(path);
    zx_xml_file* f = nullptr;
    EXPECT_EQ(xml_document_parse(&s, text.data(), text.size(), name, 0, &f), 0);
    EXPECT_EQ(grammar_slot_create(&s, name, &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    EXPECT_EQ(grammar_container_read(&s, *g, *f, name), 0);
    xml_file_free(&s, f);
  }
  grammar_category* cat(const std::string& name) const { return grammar_category_find(*g, name.c_str()); }
  int32_t at(const std::string& name) const { return grammar_category_index_get(*g, name.c_str()); }
};

opt_params own(int32_t levels, int32_t limit) { return opt_params{1, levels, limit, 0}; }

// The session's chart parser for the grammar and root, with its own levels
// and limit.
struct chart_parser {
  zx_session_info_& s;
  parser_object* p = nullptr;
  chart_parser(zx_session_info_& session, int32_t grammar, int32_t root, int32_t levels = 6, int32_t limit = 2800)
      : s(session) {
    EXPECT_EQ(parser_cache_get(s, PARSER_CHART, grammar, root, own(levels, limit), &p), 0);
  }
  ~chart_parser() { parser_release(&s, p); }
  int run(const analysed& w, int32_t first, int32_t last, solutions& out) {
    return parser_run(s, *p, *w.lists, first, last, out.v);
  }
  int run(const analysed& w, solutions& out) { return run(w, 0, word_categories_word_count(*w.lists) - 1, out); }
  // The same, answered from the session's kept answers where it can be.
  int run_kept(const analysed& w, int32_t first, int32_t last, solutions& out) {
    return parser_run(s, *p, *w.lists, first, last, out.v, true);
  }
  int run_kept(const analysed& w, solutions& out) {
    return run_kept(w, 0, word_categories_word_count(*w.lists) - 1, out);
  }
};

chart_state& chart_of(zx_session_info_& s) { return *chart_state_of(*parse_arena_of(s, PARSER_CHART)); }

const chart_node* top_of(const parse_solution& sol) { return static_cast<const chart_node*>(sol.tree); }

std::string rule_text(const chart_item& item) {
  std::string out = item.category->record.name;
  if (!item.rule) return out;
  out += " ->";
  for (const grammar_category* e : item.rule->elements) out += std::string(" ") + e->record.name;
  return out;
}

// The parser's chart against the plain one, item by item; "" when equal.
std::string chart_difference(const chart_state& chart, const plain_chart& plain, const solutions& out) {
  std::map<const chart_item*, std::pair<int32_t, int32_t>> where;
  for (int32_t c = 0; c <= plain.n; ++c) {
    const chart_column* col = chart_column_get(chart, c);
    if (!col) return "column " + std::to_string(c) + " missing";
    for (int32_t k = 0; k < col->items.count; ++k) where[static_cast<const chart_item*>(col->items.items[k])] = {c, k};
  }
  // The plain chart's items less those that wait in vain, and their places.
  std::vector<std::vector<int>> kept(plain.columns.size());
  std::map<int, std::pair<int32_t, int32_t>> place;
  for (int32_t c = 0; c <= plain.n; ++c)
    for (int id : plain.columns[static_cast<size_t>(c)]) {
      if (plain.waits_in_vain(id)) continue;
      place[id] = {c, static_cast<int32_t>(kept[static_cast<size_t>(c)].size())};
      kept[static_cast<size_t>(c)].push_back(id);
    }
  for (int32_t c = 0; c <= plain.n; ++c) {
    const chart_column& col = *chart_column_get(chart, c);
    const auto& want = kept[static_cast<size_t>(c)];
    const std::string at = "column " + std::to_string(c);
    if (col.items.count != static_cast<int32_t>(want.size()))
      return at + ": " + std::to_string(col.items.count) + " items, plainly " + std::to_string(want.size());
    for (int32_t k = 0; k < col.items.count; ++k) {
      const chart_item& got = *static_cast<const chart_item*>(col.items.items[k]);
      const plain_item& p = plain.items[static_cast<size_t>(want[static_cast<size_t>(k)])];
      const std::string here = at + " item " + std::to_string(k) + " (" + rule_text(got) + ")";
      if (got.category != p.category || got.rule != p.rule || got.origin != p.origin || got.end != p.end ||
          got.dot != p.dot || static_cast<bool>(got.complete) != p.complete)
        return here + " differs";
      if (!got.rule && got.entry.likelihood != p.likelihood) return here + ": likelihood";
      for (int32_t ch = 0; ch < got.dot; ++ch)
        if (where[got.children[ch]] != place[p.children[static_cast<size_t>(ch)]])
          return here + ": child " + std::to_string(ch);
    }
  }
  if (out.count() != static_cast<int32_t>(plain.solutions.size()))
    return std::to_string(out.count()) + " solutions, plainly " + std::to_string(plain.solutions.size());
  for (int32_t i = 0; i < out.count(); ++i) {
    const parse_solution& got = *out.at(i);
    const plain_solution& p = plain.solutions[static_cast<size_t>(i)];
    const std::string here = "solution " + std::to_string(i);
    if (where[top_of(got)->item] != place[p.top]) return here + ": top item";
    if (got.score != p.score) return here + ": score " + std::to_string(got.score) + ", plainly " + std::to_string(p.score);
    for (int32_t l = 0; l < SOLUTION_LEVELS_MAX; ++l)
      if (got.levels[l].priority_sum != p.levels[l].priority_sum || got.levels[l].rule_count != p.levels[l].rule_count)
        return here + ": level " + std::to_string(l);
  }
  return "";
}

TEST(ChartParser, ItemsOrderAndSolutionsAreThoseOfAPlainRescanOfEveryStep) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::mt19937 rng(20240611);
  const std::vector<std::string> nonterminals{"N0", "N1", "N2", "N3"};
  const std::vector<std::string> terminals{"T0", "T1", "T2"};
  std::vector<std::string> all = nonterminals;
  all.insert(all.end(), terminals.begin(), terminals.end());
  all.push_back("NUM");
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int abandoned = 0, solved = 0, empty_rules = 0;
  for (int round = 0; round < 500; ++round) {
    std::vector<rule_spec> rules;
    for (const std::string& lhs : nonterminals) {
      for (int r = in(1, 3); r > 0; --r) {
        rule_spec rule{lhs, 10 * in(1, 9), {}};
        const int length = in(0, 9) == 0 ? 0 : in(1, 3);
        empty_rules += length == 0;
        for (int e = 0; e < length; ++e) rule.elements.push_back(pick(in(0, 1) ? terminals : all));
        rules.push_back(rule);
      }
    }
    built_grammar gr(s, "random", std::vector<std::string>(all.begin(), all.end() - 1), rules);
    word_spec words(static_cast<size_t>(in(0, 9) ? in(1, 4) : in(0, 6)));
    for (auto& w : words)
      for (int k = in(0, 9) ? in(1, 3) : 0; k > 0; --k) w.push_back({pick(in(0, 3) ? terminals : all), 10 + 20 * in(0, 4)});
    analysed w(s, *gr.g, words);
    const int32_t n = static_cast<int32_t>(words.size());
    const int32_t limits[] = {1, 2, 5, 20, 60, 200};
    const int32_t limit = limits[in(0, 5)];
    const int32_t levels = in(0, 9) == 0 ? 12 : in(0, 7);
    int32_t first = 0, last = n - 1;
    if (in(0, 4) == 0) {
      first = in(-1, n + 1);
      last = in(-2, n + 1);
    }
    chart_parser p(s, gr.index, gr.at("N0"), levels, limit);
    solutions out;
    const int rc = p.run(w, first, last, out);
    const plain_chart plain(*w.lists, gr.cat("N0"), first, last, limit, levels);
    ASSERT_EQ(rc, plain.status) << "round " << round;
    abandoned += rc == 202;
    solved += out.count() > 0;
    if (rc == -7000) continue;
    ASSERT_EQ(chart_difference(chart_of(s), plain, out), "") << "round " << round;
  }
  // The rounds reach every path.
  EXPECT_GT(abandoned, 10);
  EXPECT_GT(solved, 20);
  EXPECT_GT(empty_rules, 10);
}

// ---------------------------------------------------------------------------
// Grammars built in code

TEST(ChartParser, BuiltGrammarCases) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  const std::vector<std::string> cats{"S", "X", "Y", "Z", "T", "A", "B", "C", "E"};
  // Two root rules over the same words, a three-element rule, and a chain
  // four rules deep.
  const std::vector<rule_spec> two_roots{{"S", 50, {"X", "Y"}}, {"S", 50, {"X", "Z"}}};
  const std::vector<rule_spec> three{{"S", 50, {"X", "T"}}, {"T", 50, {"A", "B", "C"}}, {"T", 50, {"A", "B"}}};
  const std::vector<rule_spec> chain{{"S", 10, {"A"}}, {"A", 20, {"B"}}, {"B", 40, {"C"}}, {"C", 80, {"X"}}};
  // Empty rules: one completes the rule that waits for it; the second of
  // two in a row is not seen, since a completion only looks at what its
  // column held when it began.
  const std::vector<rule_spec> one_empty{{"S", 50, {"A", "X"}}, {"A", 50, {"E"}}, {"E", 50, {}}};
  const std::vector<rule_spec> two_empty{{"S", 50, {"A", "X"}}, {"A", 50, {"E", "E"}}, {"E", 50, {}}};
  const word_spec xxx{{{"X", 70}}, {{"X", 70}}, {{"X", 70}}};
  const word_spec xy{{{"X", 70}}, {{"Y", 70}, {"Z", 70}}};
  const word_spec x_ab{{{"X", 70}}, {{"A", 70}}, {{"B", 70}}};
  struct row {
    const char* what;
    const std::vector<rule_spec>* rules;
    word_spec words;
    int32_t first, last, levels, limit;
    int rc;
    std::vector<int32_t> scores;  // in order
    int32_t best;
  };
  const row rows[] = {
      // both complete in the last column, in rule order; the tie goes to the first
      {"two roots", &two_roots, xy, 0, 1, 1, 2800, 0, {1400, 1400}, 0},
      {"limit 1", &two_roots, xy, 0, 1, 1, 1, 202, {}, -1},  // column 0 needs two
      // the last column holds both scanned words and both roots
      {"limit 3", &two_roots, xy, 0, 1, 1, 3, 202, {}, -1},
      {"limit 4", &two_roots, xy, 0, 1, 1, 4, 0, {1400, 1400}, 0},
      {"no words", &two_roots, {}, 0, -1, 6, 2800, 0, {}, -1},
      {"first beyond the words", &two_roots, xy, 3, 5, 6, 2800, -7000, {}, -1},
      {"first after last + 1", &two_roots, xy, 1, -1, 6, 2800, -7000, {}, -1},
      {"negative first", &two_roots, xy, -1, 1, 6, 2800, -7000, {}, -1},
      {"last cut to the words", &two_roots, xy, 0, 9, 1, 2800, 0, {1400, 1400}, 0},
      {"three elements", &three, x_ab, 0, 2, 1, 2800, 0, {2100}, 0},
      // 700 for the word; levels 3: {10, 20, 40} -> W 1100, D 3 -> 549
      {"levels 1", &chain, {{{"X", 70}}}, 0, 0, 1, 2800, 0, {700}, 0},
      {"levels 3", &chain, {{{"X", 70}}}, 0, 0, 3, 2800, 0, {1249}, 0},
      {"levels 4", &chain, {{{"X", 70}}}, 0, 0, 4, 2800, 0, {1349}, 0},
      {"levels 6", &chain, {{{"X", 70}}}, 0, 0, 6, 2800, 0, {1409}, 0},
      // the fit check counts A as a word: only the range 0..0 of three words
      // leaves it room
      {"an empty rule", &one_empty, xxx, 0, 0, 1, 2800, 0, {700}, 0},
      {"an empty rule, no room", &one_empty, {{{"X", 70}}}, 0, 0, 1, 2800, 0, {}, -1},
      {"two empty rules in a row", &two_empty, xxx, 0, 0, 1, 2800, 0, {}, -1},
  };
  for (const row& r : rows) {
    built_grammar gr(s, "built", cats, *r.rules);
    analysed w(s, *gr.g, r.words);
    chart_parser p(s, gr.index, gr.at("S"), r.levels, r.limit);
    solutions out;
    EXPECT_EQ(p.run(w, r.first, r.last, out), r.rc) << r.what;
    EXPECT_EQ(out.scores(), r.scores) << r.what;
    EXPECT_EQ(out.best(), r.best) << r.what;
    if (r.rc == -7000) {
      EXPECT_NE(session.last_error_text().find("not a range"), std::string::npos) << session.last_error_text();
    }
    if (r.rules == &two_roots && out.count() == 2) {
      EXPECT_EQ(rule_text(*top_of(*out.at(0))->item), "S -> X Y") << r.what;
      EXPECT_EQ(rule_text(*top_of(*out.at(1))->item), "S -> X Z") << r.what;
      EXPECT_EQ(out.at(0)->first_word, 0);
      EXPECT_EQ(out.at(0)->last_word, 1);
    }
    if (r.rules == &three) {
      // Column 1 (n - 2) has the two-element rule of T but never the
      // three-element one; column 0 cannot fit T at all after X.
      const chart_state& chart = chart_of(s);
      std::vector<std::string> predicted_t;
      for (int32_t c = 0; c <= 3; ++c) {
        const chart_column& col = *chart_column_get(chart, c);
        for (int32_t k = 0; k < col.items.count; ++k) {
          const auto& it = *static_cast<const chart_item*>(col.items.items[k]);
          if (it.rule && it.dot == 0 && std::strcmp(it.category->record.name, "T") == 0)
            predicted_t.push_back(std::to_string(c) + ": " + rule_text(it));
        }
      }
      EXPECT_EQ(predicted_t, std::vector<std::string>{"1: T -> A B"});
    }
  }
}

TEST(ChartParser, ColumnsGrowOnDemandAndAreKept) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "built", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "X"}}});
  const chart_state& chart = chart_of(s);
  EXPECT_EQ(ptr_vector_count(&chart.columns), 0);
  chart_parser p(s, gr.index, gr.at("S"));
  for (int32_t n : {3, 1, 9}) {
    analysed w(s, *gr.g, word_spec(static_cast<size_t>(n), {{"X", 50}}));
    solutions out;
    ASSERT_EQ(p.run(w, out), 0);
    EXPECT_EQ(out.count(), 1);
    EXPECT_EQ(chart.columns_in_use, n);
    EXPECT_EQ(ptr_vector_count(&chart.columns), std::max(n, 3) + 1);
  }
}

// ---------------------------------------------------------------------------
// Hand-computed scores

std::string fixture(const char* name) { return std::string(TARVEX_TEST_KB) + "/grammar/" + name; }

struct score_row {
  const char* what;
  word_spec words;
  int32_t levels;
  std::vector<int32_t> scores;  // in order
  int32_t best;
};

void expect_scores(zx_session_info_& s, grammar& g, int32_t grammar_index, int32_t root, const score_row& r) {
  analysed w(s, g, r.words);
  chart_parser p(s, grammar_index, root, r.levels);
  solutions out;
  EXPECT_EQ(p.run(w, out), 0) << r.what;
  EXPECT_EQ(out.scores(), r.scores) << r.what;
  EXPECT_EQ(out.best(), r.best) << r.what;
}

// The fixture's rules: ADDR -> HOUSE STREET 80 | STREET NUM 50 | STREET 20;
// HOUSE -> NUM 90; STREET -> NAME_PART TYPE 70 | NAME_PART 30;
// NAME_PART -> WORD 60 | NUM WORD 40.  Six levels unless said: the term
// adds (W / 15) x 1.5, where W weighs level i by 6 - i and an empty level
// counts 500.
TEST(ChartScores, HandComputedOnTheFixtureGrammar) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  file_grammar gr(s, fixture("chart.gmr.xml"), "chart");
  const word_spec main_st{{{"NUM", 90}}, {{"WORD", 70}}, {{"TYPE", 90}}};
  const score_row rows[] = {
      // "10 MAIN ST": ADDR -> STREET (levels 200, 700, 400: W 9300 -> 930)
      // completes first, then ADDR -> HOUSE STREET (800, 800, 600: W 14200
      // -> 1419); words 2500.
      {"10 MAIN ST", main_st, 6, {3430, 3919}, 1},
      // levels 2: W = 2 x s0 + s1, D 1.
      {"10 MAIN ST, 2 levels", main_st, 2, {4150, 6100}, 1},
      // levels 1: words only, a tie, and the first wins.
      {"10 MAIN ST, 1 level", main_st, 1, {2500, 2500}, 0},
      // "21 JUMP ST 7": ADDR -> STREET NUM: 500, 700, 400, then 500s: W 11100
      // -> 1110; words 3400.
      {"21 JUMP ST 7", {{{"NUM", 90}}, {{"WORD", 70}}, {{"TYPE", 90}}, {{"NUM", 90}}}, 6, {4510}, 0},
      // "JUMP ST": 200, 700, 600: W 10100 -> 1009; words 1600.
      {"JUMP ST", {{{"WORD", 70}}, {{"TYPE", 90}}}, 6, {2609}, 0},
      {"no parse", {{{"TYPE", 90}}, {{"WORD", 70}}}, 6, {}, -1},
  };
  for (const score_row& r : rows) expect_scores(s, *gr.g, gr.index, gr.at("ADDR"), r);
}

// A person-name grammar (the fixture person.gmr): NAME -> GIVEN_PART
// FAMILY_PART 90 | PREFIX GIVEN_PART FAMILY_PART 80 | ... | PREFIX
// FAMILY_PART 30; GIVEN_PART -> GIVEN 90 | GIVEN INITIAL 70 | GIVEN GIVEN 60;
// FAMILY_PART -> FAMILY 90 | PARTICLE FAMILY 60 | FAMILY FAMILY 40.
TEST(ChartScores, HandComputedOnAPersonNameGrammar) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  file_grammar gr(s, fixture("person.gmr.xml"), "person");
  grammar& g = *gr.g;
  const int32_t index = gr.index;
  const int32_t root = gr.at("NAME");
  const score_row rows[] = {
      // GIVEN INITIAL (90 | 70 + 90 -> 800 | 500...: W 14400 -> 1440, words
      // 2500) completes before GIVEN GIVEN (60 + 90 -> 750: W 14150 -> 1414,
      // words 2300).
      {"given initial, given given", {{{"GIVEN", 90}}, {{"GIVEN", 50}, {"INITIAL", 70}}, {{"FAMILY", 90}}}, 6,
       {3940, 3714}, 0},
      // PREFIX FAMILY_PART 30: 300, 900: W 11300 -> 1129; words 1800.
      {"prefix family", {{{"PREFIX", 90}}, {{"FAMILY", 90}}}, 6, {2929}, 0},
      // PREFIX FAMILY_PART (30 | 40: W 8800 -> 879; words 2300) completes
      // before PREFIX GIVEN_PART FAMILY_PART (80 | 90 + 90: W 14300 -> 1429;
      // words 2700).
      {"prefix 30 against 80", {{{"PREFIX", 90}}, {{"GIVEN", 90}, {"FAMILY", 50}}, {{"FAMILY", 90}}}, 6,
       {3179, 4129}, 1},
  };
  for (const score_row& r : rows) expect_scores(s, g, index, root, r);
}

// ---------------------------------------------------------------------------
// Spans and rule handles

struct fixture_session : ::testing::Test {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  file_grammar gr{s, fixture("chart.gmr.xml"), "chart"};
  chart_parser p{s, gr.index, gr.at("ADDR")};
  const word_spec jump{{{"NUM", 90}}, {{"WORD", 70}}, {{"TYPE", 90}}, {{"NUM", 90}}};  // 21 JUMP ST 7
  const word_spec main_st{{{"NUM", 90}}, {{"WORD", 70}}, {{"TYPE", 90}}};              // 10 MAIN ST
};

// Everything the rule exports tell of a solution, depth first.
std::string rules_read(zx_session_info_& s, zx_solution_rule* h) {
  char abbr[ZX_SOLUTION_RULE_TEXT_SIZE];
  unsigned priority = 0, count = 0, children = 0;
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(&s, h, abbr), 0);
  std::string out = std::string(abbr) + "(";
  EXPECT_EQ(zx_solution_rule_priority_get(&s, h, &priority), 0);
  out += std::to_string(priority) + ":";
  EXPECT_EQ(zx_solution_rule_cat_count_get(&s, h, &count), 0);
  for (unsigned k = 0; k < count; ++k) {
    EXPECT_EQ(zx_solution_rule_cat_abbr_get(&s, h, k, abbr), 0);
    out += std::string(" ") + abbr;
  }
  EXPECT_EQ(zx_solution_rule_child_rule_count_get(&s, h, &children), 0);
  for (unsigned k = 0; k < children; ++k) {
    zx_solution_rule* child = nullptr;
    EXPECT_EQ(zx_solution_rule_child_rule_get(&s, h, k, &child), 0);
    out += " " + rules_read(s, child);
    zx_solution_rule_free(&s, child);
  }
  return out + ")";
}

std::string rules_read(zx_session_info_& s, parse_solution& sol) {
  zx_solution_rule* h = nullptr;
  EXPECT_EQ(solution_rule_get(s, sol, &h), 0);
  std::string out = rules_read(s, h);
  zx_solution_rule_free(&s, h);
  return out;
}

struct span_row {
  const char* abbr;
  int32_t found, first, last;
};

std::string spans_read(zx_session_info_& s, const parse_solution& sol) {
  std::string out;
  for (const char* abbr : {"ADDR", "STREET", "NAME_PART", "NUM", "WORD", "TYPE", "HOUSE", "num"}) {
    solution_span span;
    EXPECT_EQ(solution_category_span_get(s, sol, abbr, span), 0);
    out += std::string(abbr) + (span.found ? " " + std::to_string(span.first_word) + ".." + std::to_string(span.last_word)
                                           : " -") + "; ";
  }
  return out;
}

TEST_F(fixture_session, TheSpanIsTheShallowestMatchBreadthFirst) {
  analysed w(s, *gr.g, jump);
  solutions out;
  ASSERT_EQ(p.run(w, out), 0);
  ASSERT_EQ(out.count(), 1);
  // ADDR -> STREET NUM: the NUM of word 3 (depth 1) before the NUM of word 0
  // (depth 3, under STREET -> NAME_PART -> NUM WORD), which comes first depth
  // first.
  EXPECT_EQ(spans_read(s, *out.at(0)),
            "ADDR 0..3; STREET 0..2; NAME_PART 0..1; NUM 3..3; WORD 1..1; TYPE 2..2; HOUSE -; num -; ");
}

TEST_F(fixture_session, RuleHandlesReadParentPriorityElementsAndChildRules) {
  analysed w(s, *gr.g, jump);
  solutions out;
  ASSERT_EQ(p.run(w, out), 0);
  ASSERT_EQ(out.count(), 1);
  EXPECT_EQ(rules_read(s, *out.at(0)), "ADDR(50: STREET NUM STREET(70: NAME_PART TYPE NAME_PART(40: NUM WORD)))");

  word_list text{};
  ASSERT_EQ(chop_text(&s, -2, "21 JUMP ST 7", text), 0);
  ASSERT_EQ(word_list_count(text), 4);
  char buffer[CHOP_MARKS];
  zx_solution_rule* top = nullptr;
  ASSERT_EQ(solution_rule_get(s, *out.at(0), &top), 0);
  EXPECT_EQ(solution_rule_string_get(s, *top, text, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "21 JUMP ST 7");
  zx_solution_rule* street = nullptr;
  ASSERT_EQ(zx_solution_rule_child_rule_get(&s, top, 0, &street), 0);
  EXPECT_EQ(solution_rule_string_get(s, *street, text, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "21 JUMP ST");
  zx_solution_rule* name = nullptr;
  ASSERT_EQ(zx_solution_rule_child_rule_get(&s, street, 0, &name), 0);
  EXPECT_EQ(solution_rule_string_get(s, *name, text, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "21 JUMP");

  // Past the end: -2001 and no handle.
  char abbr[ZX_SOLUTION_RULE_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_cat_abbr_get(&s, top, 2, abbr), -2001);
  zx_solution_rule* none = reinterpret_cast<zx_solution_rule*>(&s);
  EXPECT_EQ(zx_solution_rule_child_rule_get(&s, top, 1, &none), -2001);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(session.last_error_text().find("Index 1 is out of range: the rule has 1 child rules"), std::string::npos)
      << session.last_error_text();
  // A rule whose children are all words has no child rule 0.
  EXPECT_EQ(zx_solution_rule_child_rule_get(&s, name, 0, &none), -2001);
  EXPECT_EQ(none, nullptr);
  for (zx_solution_rule* h : {top, street, name}) zx_solution_rule_free(&s, h);
  word_list_release(text);
}

// ---------------------------------------------------------------------------
// Standalone copies

// The distinct items and the nodes of a solution's tree.
std::pair<size_t, size_t> tree_size(const parse_solution& sol) {
  std::set<const chart_item*> items;
  size_t nodes = 0;
  std::vector<const chart_node*> todo{top_of(sol)};
  while (!todo.empty()) {
    const chart_node* n = todo.back();
    todo.pop_back();
    ++nodes;
    items.insert(n->item);
    for (int32_t k = 0; k < n->child_count; ++k) todo.push_back(n->children[k]);
  }
  return {items.size(), nodes};
}

TEST_F(fixture_session, ACopyReadsTheSameAfterTheNextRunAndOwnsAllItHolds) {
  analysed a(s, *gr.g, main_st);
  analysed b(s, *gr.g, jump);
  std::vector<parse_solution*> copies;
  std::vector<std::string> rules, spans;
  {
    solutions out;
    ASSERT_EQ(p.run(a, out), 0);
    ASSERT_EQ(out.count(), 2);
    for (int32_t i = 0; i < out.count(); ++i) {
      parse_solution* copy = nullptr;
      ASSERT_EQ(solution_detach_copy(s, *out.at(i), &copy), 0);
      copies.push_back(copy);
      rules.push_back(rules_read(s, *out.at(i)));
      spans.push_back(spans_read(s, *out.at(i)));
      EXPECT_EQ(tree_size(*copy), tree_size(*out.at(i)));
      EXPECT_EQ(copy->score, out.at(i)->score);
      // Nothing of the copy lies in the session's arena.
      const arena& run_arena = parse_arena_of(s, PARSER_CHART)->block;
      std::vector<const chart_node*> todo{top_of(*copy)};
      while (!todo.empty()) {
        const chart_node* n = todo.back();
        todo.pop_back();
        for (const void* q : {static_cast<const void*>(n), static_cast<const void*>(n->item)})
          for (const char* block : run_arena.blocks)
            EXPECT_FALSE(q >= block && q < block + run_arena.block_size);
        for (int32_t k = 0; k < n->child_count; ++k) todo.push_back(n->children[k]);
      }
    }
    EXPECT_EQ(rules[1], "ADDR(80: HOUSE STREET HOUSE(90: NUM) STREET(70: NAME_PART TYPE NAME_PART(60: WORD)))");
  }
  // Another run rewinds the arena over the first run's solutions.
  solutions again;
  ASSERT_EQ(p.run(b, again), 0);
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(rules_read(s, *copies[i]), rules[i]);
    EXPECT_EQ(spans_read(s, *copies[i]), spans[i]);
    solution_copy_free(copies[i]);
  }
}

TEST_F(fixture_session, AnItemSharedByTwoNodesIsCopiedOnce) {
  analysed w(s, *gr.g, jump);
  solutions out;
  ASSERT_EQ(p.run(w, out), 0);
  // Two nodes standing for one item, below a top node of its own.
  parse_solution& sol = *out.at(0);
  const chart_node& top = *top_of(sol);
  int status = 0;
  auto* twin = static_cast<chart_node*>(solution_memory(sol, sizeof(chart_node), &status));
  ASSERT_NE(twin, nullptr);
  *twin = *top.children[1];  // the trailing NUM's word
  const_cast<chart_node&>(top).children[0] = twin;
  // The breadth-first chain follows the tree as the parser makes it.
  std::vector<chart_node*> order{const_cast<chart_node*>(&top)};
  for (size_t k = 0; k < order.size(); ++k)
    for (int32_t c = 0; c < order[k]->child_count; ++c) order.push_back(order[k]->children[c]);
  for (size_t k = 0; k < order.size(); ++k) order[k]->bfs_next = k + 1 < order.size() ? order[k + 1] : nullptr;
  const std::pair<size_t, size_t> shared = tree_size(sol);
  parse_solution* copy = nullptr;
  ASSERT_EQ(solution_detach_copy(s, sol, &copy), 0);
  EXPECT_EQ(tree_size(*copy), shared);
  const chart_node& copied = *top_of(*copy);
  EXPECT_EQ(copied.children[0]->item, copied.children[1]->item);
  EXPECT_NE(copied.children[0], copied.children[1]);
  solution_copy_free(copy);
}

TEST_F(fixture_session, SolutionsAndCopiesAreReleasedCleanlyAfterARewind) {
  analysed a(s, *gr.g, main_st);
  analysed b(s, *gr.g, jump);
  parse_solution* copy = nullptr;
  solutions first;
  ASSERT_EQ(p.run(a, first), 0);
  ASSERT_EQ(solution_detach_copy(s, *first.at(0), &copy), 0);
  solutions second;
  ASSERT_EQ(p.run(b, second), 0);
  // What the rewound arena handed out again may lie over first's solutions.
  for (int32_t i = 0; i < first.count(); ++i)
    std::memset(static_cast<void*>(first.at(i)), 0xA5, sizeof(parse_solution));
  solution_list_release(first.v);  // and again at scope end: a no-op
  solution_copy_free(copy);
  EXPECT_EQ(second.count(), 1);
}

// ---------------------------------------------------------------------------
// Failures

TEST(ChartFailures, EveryFailedAllocationOfAColdParseLeavesASessionThatParsesRight) {
  for (int n = 1;; ++n) {
    zxtest::Session session;
    zx_session_info_& s = *session.get();
    file_grammar gr(s, fixture("chart.gmr.xml"), "chart");
    chart_parser p(s, gr.index, gr.at("ADDR"));
    analysed w(s, *gr.g, {{{"NUM", 90}}, {{"WORD", 70}}, {{"TYPE", 90}}});
    int rc = 0;
    bool more = false;
    {
      solutions out;
      fault_arm(n);
      rc = p.run(w, out);
      more = fault_steps_seen() >= n;
      fault_disarm();
      if (rc) {
        EXPECT_EQ(rc, -1001) << n;
        EXPECT_EQ(out.count(), 0) << n;
      }
    }
    solutions out;
    ASSERT_EQ(p.run(w, out), 0) << n;
    EXPECT_EQ(out.scores(), (std::vector<int32_t>{3430, 3919})) << n;
    if (!more) break;
  }
}

TEST(ChartFailures, AFailureWhileCollectingLeavesNoSolutions) {
  // 1430 solutions: their vector outgrows its pool block.
  for (int n = 1;; ++n) {
    zxtest::Session session;
    zx_session_info_& s = *session.get();
    built_grammar gr(s, "ambiguous", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "S"}}});
    chart_parser p(s, gr.index, gr.at("S"), 6, 50000);
    analysed w(s, *gr.g, word_spec(9, {{"X", 50}}));
    solutions out;
    fault_arm(n);
    const int rc = p.run(w, out);
    const bool more = fault_steps_seen() >= n;
    fault_disarm();
    EXPECT_EQ(out.count(), rc ? 0 : 1430) << n;
    if (!more) break;
  }
}

TEST_F(fixture_session, AFailedCopyLeavesNoCopyAndNoReference) {
  analysed w(s, *gr.g, jump);
  solutions out;
  ASSERT_EQ(p.run(w, out), 0);
  const int32_t refs = p.p->refs;
  for (int n = 1;; ++n) {
    fault_arm(n);
    parse_solution* copy = nullptr;
    int rc = solution_detach_copy(s, *out.at(0), &copy);
    bool more = fault_steps_seen() >= n;
    fault_disarm();
    if (rc == 0) {
      EXPECT_EQ(rules_read(s, *copy), rules_read(s, *out.at(0)));
      solution_copy_free(copy);
    } else {
      EXPECT_EQ(rc, -1001) << n;
      EXPECT_EQ(copy, nullptr);
    }
    EXPECT_EQ(p.p->refs, refs) << n;
    if (!more) break;
  }
}

// ---------------------------------------------------------------------------
// No heap once warm

struct heap_marks {
  size_t arena_blocks, pool_320, pool_4096;
  std::vector<int32_t> capacities;
  bool operator==(const heap_marks& o) const {
    return arena_blocks == o.arena_blocks && pool_320 == o.pool_320 && pool_4096 == o.pool_4096 &&
           capacities == o.capacities;
  }
};

heap_marks marks_of(zx_session_info_& s) {
  heap_marks m{parse_arena_of(s, PARSER_CHART)->block.blocks.size(), block_pool_chunk_count(s.pool_320),
               block_pool_chunk_count(s.pool_4096), {}};
  const chart_state& chart = chart_of(s);
  m.capacities.push_back(chart.columns.capacity);
  m.capacities.push_back(static_cast<int32_t>(chart.wait_capacity));
  m.capacities.push_back(static_cast<int32_t>(chart.rule_flag_size));
  for (int32_t c = 0; c < chart.columns.count; ++c) m.capacities.push_back(chart_column_get(chart, c)->items.capacity);
  return m;
}

TEST_F(fixture_session, AWarmSessionParsesWithoutTheHeap) {
  built_grammar ambiguous(s, "ambiguous", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "S"}}});
  chart_parser wide(s, ambiguous.index, ambiguous.at("S"), 6, 300);
  analysed a(s, *gr.g, main_st);
  analysed b(s, *gr.g, jump);
  analysed c(s, *ambiguous.g, word_spec(5, {{"X", 50}}));   // 14 solutions, many items
  analysed d(s, *ambiguous.g, word_spec(12, {{"X", 50}}));  // abandoned
  auto pass = [&] {
    int32_t found = 0;
    for (int k = 0; k < 3; ++k) {
      for (const analysed* w : {&a, &b}) {
        solutions out;
        EXPECT_EQ(p.run(*w, out), 0);
        solution_span span;
        EXPECT_EQ(solution_category_span_get(s, *solution_list_best(out.v), "WORD", span), 0);
        found += span.found;
      }
      solutions many;
      EXPECT_EQ(wide.run(c, many), 0);
      EXPECT_EQ(many.count(), 14);
      solutions none;
      EXPECT_EQ(wide.run(d, none), 202);
    }
    return found;
  };
  pass();
  const heap_marks before = marks_of(s);
  long allocated = 0;
  int32_t found = 0;
  {
    zxtest::AllocCounter counter;
    found = pass();
    allocated = counter.count();
  }
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(found, 6);
  EXPECT_TRUE(marks_of(s) == before);
}

// ---------------------------------------------------------------------------
// Kept answers

// A run's status and every solution: range, score and rule tree.
std::string answer_of(zx_session_info_& s, int rc, const solutions& out) {
  std::string text = std::to_string(rc) + ":";
  for (int32_t i = 0; i < out.count(); ++i)
    text += " [" + std::to_string(out.at(i)->first_word) + "-" + std::to_string(out.at(i)->last_word) + " " +
            std::to_string(out.at(i)->score) + " " + rules_read(s, *out.at(i)) + "]";
  return text + " best " + std::to_string(out.best());
}

std::string plain_answer(chart_parser& p, const analysed& w) {
  solutions out;
  const int rc = p.run(w, out);
  return answer_of(p.s, rc, out);
}

// Kept runs: the first two parse (the chart is used; the first notes the
// inputs, the second keeps the answer), the third is answered (the chart
// stays empty); all give what a plain parse gives.
TEST_F(fixture_session, AKeptAnswerIsWhatTheParseGave) {
  built_grammar ambiguous(s, "ambiguous", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "S"}}});
  chart_parser wide(s, ambiguous.index, ambiguous.at("S"), 6, 300);
  chart_parser two_levels(s, gr.index, gr.at("ADDR"), 2);
  analysed a(s, *gr.g, main_st);
  analysed b(s, *gr.g, jump);
  analysed none(s, *gr.g, {{{"TYPE", 90}}, {{"WORD", 70}}});
  analysed c(s, *ambiguous.g, word_spec(5, {{"X", 50}}));
  analysed d(s, *ambiguous.g, word_spec(12, {{"X", 50}}));
  const struct {
    const char* what;
    chart_parser* parser;
    const analysed* words;
  } rows[] = {{"10 MAIN ST", &p, &a},       {"21 JUMP ST 7", &p, &b}, {"no parse", &p, &none},
              {"2 levels", &two_levels, &a}, {"14 solutions", &wide, &c}, {"abandoned", &wide, &d}};
  for (const auto& r : rows) {
    const std::string want = plain_answer(*r.parser, *r.words);
    for (int pass = 0; pass < 3; ++pass) {
      solutions out;
      const int rc = r.parser->run_kept(*r.words, out);
      EXPECT_EQ(answer_of(s, rc, out), want) << r.what << " pass " << pass;
      EXPECT_EQ(chart_of(s).columns_in_use, pass == 2 ? -1 : word_categories_word_count(*r.words->lists))
          << r.what << " pass " << pass;
    }
  }
  EXPECT_EQ(chart_memo_count(chart_of(s)), 6u);
}

// Whatever a parse depends on keys its answer: an edit of the grammar, other
// levels or limit, other likelihoods or categories each parse anew.
TEST(ChartKept, EditsSettingsAndWordsAreNotAnsweredFromAnotherRun) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "edited", {"S", "X", "Y"}, {{"S", 50, {"X", "X"}}});
  chart_parser p(s, gr.index, gr.at("S"), 6, 2800);
  analysed xx(s, *gr.g, {{{"X", 50}, {"Y", 40}}, {{"X", 50}}});
  // One kept run; a run seen before would be answered from what was kept.
  auto kept = [&](chart_parser& parser, const analysed& w) {
    solutions out;
    const int rc = parser.run_kept(w, out);
    return answer_of(s, rc, out);
  };
  kept(p, xx);
  kept(p, xx);
  const std::string before = kept(p, xx);
  EXPECT_EQ(chart_of(s).columns_in_use, -1);  // answered
  EXPECT_EQ(before, plain_answer(p, xx));
  // A second rule over the same words: the kept answer has one solution.
  grammar_rule rule;
  grammar_rule_init(rule, 90);
  rule.elements = {gr.cat("Y"), gr.cat("X")};
  ASSERT_EQ(grammar_rule_add(*gr.g, gr.cat("S"), rule), 0);
  const std::string after = kept(p, xx);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, plain_answer(p, xx));
  kept(p, xx);  // kept now: what follows would be answered from it if not keyed apart
  // The same grammar and words under other settings.
  chart_parser two_levels(s, gr.index, gr.at("S"), 2, 2800);
  EXPECT_EQ(kept(two_levels, xx), plain_answer(two_levels, xx));
  chart_parser tight(s, gr.index, gr.at("S"), 6, 1);
  EXPECT_EQ(kept(tight, xx), plain_answer(tight, xx));
  // Other likelihoods, another order of the same entries, a category less.
  for (const word_spec& w : {word_spec{{{"X", 60}, {"Y", 40}}, {{"X", 50}}},
                             word_spec{{{"Y", 40}, {"X", 50}}, {{"X", 50}}}, word_spec{{{"X", 50}}, {{"X", 50}}}}) {
    analysed other(s, *gr.g, w);
    EXPECT_EQ(kept(p, other), plain_answer(p, other));
  }
}

// A range reads its words and the one after it: words outside may differ
// and the answer is kept; a change inside parses anew.
TEST(ChartKept, ARangeIsKeyedByTheWordsItReads) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "ranged", {"S", "X", "Y"}, {{"S", 50, {"X"}}, {"S", 60, {"X", "Y"}}});
  chart_parser p(s, gr.index, gr.at("S"));
  const std::vector<zxtest::entry> x{{"X", 50}}, y{{"Y", 70}}, xy{{"X", 40}, {"Y", 30}};
  {
    // Words 1..2 the range, word 3 read past it; kept.
    analysed w(s, *gr.g, {y, x, y, y, x});
    for (int k = 0; k < 2; ++k) {
      solutions out;
      ASSERT_EQ(p.run_kept(w, 1, 2, out), 0);
    }
  }
  const struct {
    word_spec words;
    bool answered;
  } rows[] = {
      {{x, x, y, y, y}, true},    // only words outside 1..3 differ
      {{y, x, y, x, x}, false},   // word 3 differs
      {{y, x, xy, y, x}, false},  // word 2 differs
  };
  for (const auto& r : rows) {
    analysed w(s, *gr.g, r.words);
    solutions plain;
    const int want_rc = p.run(w, 1, 2, plain);
    const std::string want = answer_of(s, want_rc, plain);
    solutions out;
    const int rc = p.run_kept(w, 1, 2, out);
    EXPECT_EQ(answer_of(s, rc, out), want);
    EXPECT_EQ(chart_of(s).columns_in_use == -1, r.answered) << want;
  }
}

// The kept answers stay within their bound, and a run after they were
// dropped still gives the parse's answer.
TEST(ChartKept, TheKeptAnswersAreBounded) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "many", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "X"}}});
  chart_parser p(s, gr.index, gr.at("S"));
  size_t most = 0, last = 0;
  bool dropped = false;
  for (int32_t k = 0; k < static_cast<int32_t>(CHART_MEMO_ENTRIES) + 50; ++k) {
    analysed w(s, *gr.g, word_spec(3, {{"X", k}}));
    solutions out;
    ASSERT_EQ(p.run_kept(w, out), 0);
    const size_t now = chart_memo_count(chart_of(s));
    dropped = dropped || now < last;
    most = std::max(most, now);
    last = now;
  }
  EXPECT_LE(most, CHART_MEMO_ENTRIES);
  EXPECT_TRUE(dropped);
  analysed w(s, *gr.g, word_spec(3, {{"X", 7}}));
  solutions out;
  const int rc = p.run_kept(w, out);
  EXPECT_EQ(answer_of(s, rc, out), plain_answer(p, w));
}

// Answered runs, and copies into a holder's arena (as a result record
// keeps them), take no heap once warm; the copies read as the solutions.
TEST_F(fixture_session, KeptRunsAndCopiesIntoAHoldersArenaTakeNoHeapOnceWarm) {
  analysed a(s, *gr.g, main_st);
  analysed b(s, *gr.g, jump);
  arena holder;
  ASSERT_EQ(arena_init(holder, 20), 0);
  arena_enable(&holder, 1);
  // Reading the trees builds strings: only when asked to check.
  auto pass = [&](bool check) {
    int32_t copied = 0;
    for (const analysed* w : {&a, &b}) {
      solutions out;
      EXPECT_EQ(p.run_kept(*w, out), 0);
      parse_solution* copies[4] = {};
      for (int32_t i = 0; i < out.count() && i < 4; ++i, ++copied)
        EXPECT_EQ(solution_detach_copy(s, *out.at(i), holder, &copies[i]), 0);
      for (int32_t i = 0; i < out.count() && i < 4 && check; ++i)
        EXPECT_EQ(rules_read(s, *copies[i]), rules_read(s, *out.at(i)));
      for (parse_solution* copy : copies) solution_copy_free(copy);
      arena_reset(&holder);
    }
    return copied;
  };
  EXPECT_EQ(pass(true), 3);
  EXPECT_EQ(pass(true), 3);  // the answers kept now
  long allocated = 0;
  {
    zxtest::AllocCounter counter;
    pass(false);
    allocated = counter.count();
  }
  EXPECT_EQ(allocated, 0);
  arena_free(&holder);
}

}  // namespace
