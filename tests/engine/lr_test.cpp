// The LR automaton (minimum lengths, item sets), the LR part of parser
// objects and of the parse arena.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/lr_auto.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"
#include "support/test_support.h"

namespace {

using namespace zx;

// Elements are category names that rule_add looks up when it runs, so each name must be in the
// grammar by then. A row gives a third value only where the default priority matters, as the {"S",
// {"B"}, 70} edit does.
struct rule_spec {
  const char* category;
  std::vector<const char*> elements;
  int32_t priority = 50;
};

// A grammar in a slot of the session's knowledge base: the categories in
// order (each without rules), then the rules in order.
struct kb_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  grammar* g = nullptr;

  // The categories go in before the rules because rule_add turns names into category pointers. The
  // checks are EXPECT, since gtest's ASSERT macros return from the function and cannot be used in
  // a constructor.
  kb_grammar(zx_session_info_& session, std::vector<const char*> categories, std::vector<rule_spec> rules)
      : s(session) {
    EXPECT_EQ(grammar_slot_create(&s, "test", &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    for (const char* n : categories) EXPECT_EQ(category_add(n), 0) << n;
    for (const rule_spec& r : rules) EXPECT_EQ(rule_add(r), 0) << r.category;
  }
  // Returns the first nonzero code and skips the add when the init fails. The record is a local,
  // so callers reach the stored category through cat() or at() afterwards.
  int category_add(const char* name) {
    grammar_category c;
    if (int rc = grammar_category_init(&s, c, name, name, nullptr)) return rc;
    return grammar_category_add(&s, *g, c);
  }
  // The rule holds pointers to the categories its elements name, not the names. The code is handed
  // back unchecked because some tests expect a refusal, such as -304 for a duplicate.
  int rule_add(const rule_spec& spec) {
    grammar_rule r;
    grammar_rule_init(r, spec.priority);
    for (const char* e : spec.elements) r.elements.push_back(cat(e));
    return grammar_rule_add(*g, cat(spec.category), r);
  }
  grammar_category* cat(const char* name) { return grammar_category_find(*g, name); }
  int32_t at(const char* name) { return grammar_category_index_get(*g, name); }
  // Nothing is checked here: the category must exist, have a rule list and hold more than i rules.
  // Rules count from 0 in the order they were added.
  const grammar_rule& rule(const char* name, size_t i) { return *(*cat(name)->rules)[i]; }
};

// "X -> A . X": the item as a reader writes it.
std::string item_text(const lr_item& it) {
  std::string t = std::string(it.category->record.name) + " ->";
  // The loop goes one past the last element so that a dot at the end is still written. For X -> A
  // X, dot 1 gives "X -> A . X" and dot 2 gives "X -> A X .", while a rule without elements gives
  // "X -> .".
  for (size_t k = 0; k <= it.rule->elements.size(); ++k) {
    if (static_cast<int32_t>(k) == it.dot) t += " .";
    if (k < it.rule->elements.size()) t += std::string(" ") + it.rule->elements[k]->record.name;
  }
  return t;
}

// The parse's tables say what the states say: per state and id the moves
// with their items' fields, the completed items, the items.
void expect_parse_tables(const lr_automaton& a) {
  // A failed ASSERT here leaves only this helper, and the calling test goes on. The sizes must
  // agree because the loop below uses one index for both lists.
  ASSERT_EQ(a.parse.states.size(), a.states.size());
  for (size_t k = 0; k < a.states.size(); ++k) {
    const lr_state& st = *a.states[k];
    const lr_parse_state& ps = a.parse.states[k];
    EXPECT_EQ(ps.number, st.number);
    EXPECT_EQ(ps.kept_items, st.kept_items);
    for (size_t i = 0; i < st.items.size(); ++i) EXPECT_EQ(ps.items[i], st.items[i]);
    ASSERT_EQ(ps.done_count, static_cast<int32_t>(st.completed.size()));
    for (size_t i = 0; i < st.completed.size(); ++i) {
      EXPECT_EQ(ps.done[i].index, st.completed[i]->index);
      EXPECT_EQ(ps.done[i].remaining, st.completed[i]->remaining);
      EXPECT_EQ(ps.done[i].id, st.completed[i]->category->record.id);
    }
    // The range starts one below the smallest index and ends one past the largest, so both lookups
    // are also compared where they have to come back empty.
    for (int32_t id = -1; id <= st.index_size; ++id) {
      const lr_transition_range want = lr_transitions_on(st, id);
      const lr_move_range got = lr_moves_on(ps, id);
      // Equal counts are required before the walk, as t advances once for each move and would
      // otherwise run past the transitions.
      ASSERT_EQ(static_cast<size_t>(got.end() - got.begin()), want.count) << "state " << k << " id " << id;
      const lr_transition* const* t = want.begin();
      for (const lr_move& m : got) {
        EXPECT_EQ(got.category, (*t)->category);
        const lr_item& from = *(*t)->item;
        EXPECT_EQ(m.target, (*t)->target->number);
        EXPECT_EQ(m.from_index, from.index);
        EXPECT_EQ(m.from_remaining, from.remaining);
        // The to_ fields are compared only when the item has a successor, because there is nothing
        // to compare them with otherwise.
        ASSERT_EQ(m.moves, from.goto_item ? 1 : 0);
        if (from.goto_item) {
          EXPECT_EQ(m.to_index, from.goto_item->index);
          EXPECT_EQ(m.to_remaining, from.goto_item->remaining);
          EXPECT_EQ(m.to_completed, from.goto_item->completed() ? 1 : 0);
        }
        ++t;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Minimum lengths

TEST(LrMinLengths, EveryShapeOfRuleGetsItsLeastNumberOfWords) {
  zxtest::Session session;
  // DEEP comes first so that it waits a pass for what it uses.
  kb_grammar gr(*session.get(), {"DEEP", "T", "BASE", "LEFT", "RIGHT", "M1", "M2", "EMPTY", "USE"},
                {
                    {"DEEP", {"BASE", "LEFT"}},
                    {"BASE", {"T", "T"}},
                    {"LEFT", {"LEFT", "T"}},  // the self reference counts one word
                    {"LEFT", {"T", "T", "T"}},
                    {"RIGHT", {"T", "T", "RIGHT"}},
                    {"RIGHT", {"T", "T", "T", "T"}},
                    {"M1", {"M2"}},  // mutual recursion without a base rule
                    {"M2", {"M1"}},
                    {"EMPTY", {}},
                    {"USE", {"EMPTY", "T"}},  // a derived element adds its own length
                });
  // Stale values of an earlier build are not kept.
  gr.cat("BASE")->min_length = 9;
  // rule() hands out a const reference, so the cast is needed to plant the stale value.
  const_cast<grammar_rule&>(gr.rule("BASE", 0)).min_length = 9;
  lr_min_lengths_compute(*gr.g);
  // An element whose category has no rules counts as one word, although T itself keeps length 0.
  // So BASE is 1 + 1 = 2, LEFT is the lesser of 1 + 1 and 3, DEEP is 2 + 2 = 4, and RIGHT is the
  // lesser of 1 + 1 + 1 and 4. USE is 0 + 1 = 1, since EMPTY adds its own zero.
  const struct {
    const char* category;
    int32_t length;
    // The lengths of the single rules, in rule order. The list stays empty for T, so that rule()
    // is not called on a category without rules.
    std::vector<int32_t> rules;
  } rows[] = {
      {"T", 0, {}},         {"BASE", 2, {2}},   {"DEEP", 4, {4}},   {"LEFT", 2, {2, 3}},
      {"RIGHT", 3, {3, 4}}, {"M1", 0, {0}},     {"M2", 0, {0}},     {"EMPTY", 0, {0}},
      {"USE", 1, {1}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(gr.cat(r.category)->min_length, r.length) << r.category;
    for (size_t i = 0; i < r.rules.size(); ++i) EXPECT_EQ(gr.rule(r.category, i).min_length, r.rules[i]) << r.category;
  }
  // M1 and M2 wait for each other and neither gets a length, so the tries end at the limit and the
  // length stays 0. BASE uses only T and is settled at the first try.
  EXPECT_EQ(gr.rule("M1", 0).min_attempts, LR_MIN_LENGTH_ATTEMPTS);
  EXPECT_EQ(gr.rule("BASE", 0).min_attempts, 1);
}

// ---------------------------------------------------------------------------
// Item sets

struct LrAutomaton : ::testing::Test {
  // Members are built in this order and each needs the ones above it: s refers into the session
  // and gr fills a slot of that session.
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  //   S -> X B;  X -> A;  X -> A X
  kb_grammar gr{s, {"NUM", "A", "B", "S", "X"}, {{"S", {"X", "B"}}, {"X", {"A"}}, {"X", {"A", "X"}}}};
  lr_automaton a;
  // A destructor's body runs before the members are destroyed, so the automaton is freed while the
  // grammar and the session it was built from still exist.
  ~LrAutomaton() override { lr_automaton_free(a); }
};

TEST_F(LrAutomaton, StatesOfASmallGrammarAreOnePerRulePosition) {
  ASSERT_EQ(lr_automaton_build(s, *gr.g, gr.index, *gr.cat("S"), a), 0);
  EXPECT_EQ(a.grammar, gr.index);
  // The build adds a start category of its own above the root. Its id is -1, which is why a lookup
  // on -1 further down has to find nothing.
  EXPECT_STREQ(a.start->record.name, "|");
  EXPECT_STREQ(a.start->record.description, "LRE START");
  EXPECT_EQ(a.start->record.id, -1);
  // S -> X B needs one word for X, by X -> A, and one for B.
  EXPECT_EQ(a.start->min_length, 2);  // the root's
  // Each transition leads to a state with a single kernel item, so the two items waiting for A in
  // state 0 go to separate states, 3 and 4. States are numbered as they are first reached: state 0
  // yields 1 to 4, state 2 yields 5, and state 4 yields 6. State 4's own moves on A lead back to 3
  // and 4 instead of making new states.
  const struct {
    std::vector<std::string> items;  // kernel first, each with its remaining length
    std::vector<std::string> transitions;  // category:target state, in item order
    size_t completed;
  } expected[] = {
      {{"| -> . S [2]", "S -> . X B [2]", "X -> . A [1]", "X -> . A X [2]"}, {"S:1", "X:2", "A:3", "A:4"}, 0},
      {{"| -> S . [0]"}, {}, 1},
      {{"S -> X . B [1]"}, {"B:5"}, 0},
      {{"X -> A . [0]"}, {}, 1},
      {{"X -> A . X [1]", "X -> . A [1]", "X -> . A X [2]"}, {"X:6", "A:3", "A:4"}, 0},
      {{"S -> X B . [0]"}, {}, 1},
      {{"X -> A X . [0]"}, {}, 1},
  };
  ASSERT_EQ(a.states.size(), std::size(expected));
  for (size_t k = 0; k < a.states.size(); ++k) {
    const lr_state& st = *a.states[k];
    EXPECT_EQ(st.number, static_cast<int32_t>(k));
    std::vector<std::string> items, transitions;
    for (const lr_item* it : st.items) {
      // The number in brackets is the least number of words still needed after the dot: X -> . A X
      // has 1 + 1 = 2, and X -> A . X has 1.
      items.push_back(item_text(*it) + " [" + std::to_string(it->remaining) + "]");
      // The kernel item sits at index 0 and the items after it were added by closure.
      EXPECT_EQ(it->kernel, it->index == 0 ? 1 : 0);
      EXPECT_EQ(it->state, &st);
      EXPECT_EQ(st.items[static_cast<size_t>(it->index)], it);
    }
    for (const lr_transition& t : st.transitions) {
      transitions.push_back(std::string(t.category->record.name) + ":" + std::to_string(t.target->number));
      // The successor of an item is the target's kernel item, so following goto_item and following
      // the transition end in the same state.
      EXPECT_EQ(t.item->goto_item, t.target->items[0]);
      EXPECT_EQ(t.item->state, &st);
    }
    EXPECT_EQ(items, expected[k].items) << "state " << k;
    EXPECT_EQ(transitions, expected[k].transitions) << "state " << k;
    EXPECT_EQ(st.completed.size(), expected[k].completed) << "state " << k;
    for (const lr_item* it : st.completed) EXPECT_EQ(it->goto_item, nullptr);
  }

  // The index finds transitions by category id, in item order.
  const auto on = [&](size_t state, const char* name) {
    // Collects the target state numbers for a category, keeping the order of the range so that the
    // comparisons below also check that order.
    std::vector<int32_t> targets;
    for (const lr_transition* t : lr_transitions_on(*a.states[state], gr.cat(name)->record.id))
      targets.push_back(t->target->number);
    return targets;
  };
  EXPECT_EQ(on(0, "A"), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(on(0, "S"), (std::vector<int32_t>{1}));
  EXPECT_EQ(on(0, "B"), std::vector<int32_t>{});
  EXPECT_EQ(on(2, "B"), (std::vector<int32_t>{5}));
  // Ids outside the index, below it or far above it, give an empty range.
  EXPECT_EQ(lr_transitions_on(*a.states[0], -1).count, 0u);
  EXPECT_EQ(lr_transitions_on(*a.states[0], 1 << 20).count, 0u);

  expect_parse_tables(a);

  // Rule -> the states holding one of its items, each once.
  const auto states_of = [&](const grammar_rule* r) {
    std::vector<int32_t> numbers;
    // The lookup gives a pointer that is tested for null; a rule without an entry yields an empty
    // list here.
    if (const auto* v = lr_rule_states(a, r))
      for (const lr_state* st : *v) numbers.push_back(st->number);
    return numbers;
  };
  // The dot of S -> X B stands before X in state 0, before B in state 2 and at the end in state 5.
  EXPECT_EQ(states_of(&gr.rule("S", 0)), (std::vector<int32_t>{0, 2, 5}));
  EXPECT_EQ(states_of(&gr.rule("X", 0)), (std::vector<int32_t>{0, 3, 4}));
  // State 4 holds this rule twice, as X -> A . X and as X -> . A X, yet it is listed once.
  EXPECT_EQ(states_of(&gr.rule("X", 1)), (std::vector<int32_t>{0, 4, 6}));
  // State 0 also holds the start rule's item, with the dot before S, but the list names only state
  // 1.
  EXPECT_EQ(states_of(a.start->rules->front().get()), (std::vector<int32_t>{1}));
}

TEST_F(LrAutomaton, ARootWithoutRulesGivesStateZeroAlone) {
  // A has no rules, so the closure adds nothing. The start item still waits for A, but no
  // transition is made for it, and the last check confirms that the index has none either.
  ASSERT_EQ(lr_automaton_build(s, *gr.g, gr.index, *gr.cat("A"), a), 0);
  ASSERT_EQ(a.states.size(), 1u);
  const lr_state& st = *a.states[0];
  ASSERT_EQ(st.items.size(), 1u);
  EXPECT_EQ(item_text(*st.items[0]), "| -> . A");
  EXPECT_TRUE(st.transitions.empty());
  EXPECT_TRUE(st.completed.empty());
  EXPECT_EQ(lr_transitions_on(st, gr.cat("A")->record.id).count, 0u);
}

TEST_F(LrAutomaton, IdsRegisteredAfterTheBuildAreNotIndexed) {
  ASSERT_EQ(lr_automaton_build(s, *gr.g, gr.index, *gr.cat("S"), a), 0);
  // The index is as wide as the registry was at build time. An id registered later is at or past
  // that width, and the lookups must answer it with an empty range.
  const int32_t size = a.states[0]->index_size;
  EXPECT_EQ(size, category_registry_count(s.zem->categories));
  ASSERT_EQ(gr.category_add("LATER"), 0);
  EXPECT_GE(gr.cat("LATER")->record.id, size);
  EXPECT_EQ(lr_transitions_on(*a.states[0], gr.cat("LATER")->record.id).count, 0u);
  const lr_move_range none = lr_moves_on(a.parse.states[0], gr.cat("LATER")->record.id);
  EXPECT_EQ(none.begin(), none.end());
}

TEST(LrAutomatonIds, IdsPastTheRankRowsAreFoundByTheSearch) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  // The rules wait until the filler ids are taken, because they use HIGH, X and Y, which are added
  // after the filler.
  kb_grammar gr{s, {"NUM", "LOW"}, {}};
  // Enough categories in between that the later ones pass the rows' width
  // and share bit positions of the quick test with the early ones.
  for (int k = 0; k < LR_RANK_IDS + 40; ++k) {
    // The filler goes into the session's category registry only, not into the grammar. It uses up
    // ids without adding items or states.
    category_record rec;
    const std::string name = "FILL" + std::to_string(k);
    ASSERT_EQ(category_register(&s, rec, name.c_str(), ""), 0);
  }
  for (const char* n : {"HIGH", "S", "X", "Y"}) ASSERT_EQ(gr.category_add(n), 0) << n;
  //   S -> LOW X | X LOW | Y;  X -> HIGH | HIGH X | LOW HIGH;  Y -> HIGH LOW
  for (const rule_spec& r : std::vector<rule_spec>{{"S", {"LOW", "X"}},
                                                   {"S", {"X", "LOW"}},
                                                   {"S", {"Y"}},
                                                   {"X", {"HIGH"}},
                                                   {"X", {"HIGH", "X"}},
                                                   {"X", {"LOW", "HIGH"}},
                                                   {"Y", {"HIGH", "LOW"}}})
    ASSERT_EQ(gr.rule_add(r), 0) << r.category;
  // Guards the setup: with a lower id for HIGH the test would pass without touching the search.
  ASSERT_GE(gr.cat("HIGH")->record.id, LR_RANK_IDS);
  lr_automaton a;
  ASSERT_EQ(lr_automaton_build(s, *gr.g, gr.index, *gr.cat("S"), a), 0);
  ASSERT_FALSE(a.parse.states.empty());
  // The rows stop at LR_RANK_IDS although more ids are registered, so HIGH lies outside them while
  // LOW is looked up by the same call.
  EXPECT_EQ(a.parse.states[0].rank_width, LR_RANK_IDS);
  expect_parse_tables(a);
  // State 0 must have moves on both kinds of id: X -> . HIGH and Y -> . HIGH LOW wait for HIGH, S
  // -> . LOW X waits for LOW.
  EXPECT_NE(lr_moves_on(a.parse.states[0], gr.cat("HIGH")->record.id).begin(), nullptr);
  EXPECT_NE(lr_moves_on(a.parse.states[0], gr.cat("LOW")->record.id).begin(), nullptr);
  lr_automaton_free(a);
}

// ---------------------------------------------------------------------------
// The LR parser object

struct LrParser : ::testing::Test {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  kb_grammar gr{s, {"NUM", "A", "B", "S", "X"}, {{"S", {"X", "B"}}, {"X", {"A"}}, {"X", {"A", "X"}}}};
  const opt_params long_input{1, 6, 2800, INPUT_LONG};

  // Each call takes a hold on the parser that the caller gives back with parser_release. The same
  // key is passed every time, so repeated calls can return the same object.
  parser_object* composite() {
    parser_object* c = nullptr;
    EXPECT_EQ(parser_composite_get(s, gr.index, gr.at("S"), long_input, &c), 0);
    return c;
  }
  // An LR run over the words "A B".
  int run(parser_object& c) {
    // Builds the two words afresh for each run, every word with a single category. The solutions
    // and the words are released before the return, so only the parser's code is left to judge the
    // run by.
    word_categories* w = nullptr;
    EXPECT_EQ(word_categories_create(&s, nullptr, &w), 0);
    for (const char* name : {"A", "B"}) {
      word_cat_list* l = nullptr;
      EXPECT_EQ(word_cat_list_create(nullptr, &l), 0);
      EXPECT_EQ(word_cat_list_append(*l, 70, &gr.cat(name)->record), 0);
      EXPECT_EQ(word_categories_append(&s, *w, nullptr, l), 0);
    }
    ptr_vector out{};
    int rc = parser_run(s, c, *w, 0, 1, out);
    solution_list_release(out);
    word_categories_free(&s, w);
    return rc;
  }
};

TEST_F(LrParser, TheAutomatonIsBuiltWhenALongInputParserIsMadeAndAgainAfterAnEdit) {
  // Two holders of the same key share one LR parser.
  parser_object* first = composite();
  parser_object* second = composite();
  ASSERT_EQ(first, second);
  lr_parser& lp = *lr_parser_of(*first->parts[PARSER_LR]);
  EXPECT_EQ(lp.grammar, gr.index);
  ASSERT_NE(lp.shared, nullptr);
  const lr_built& b = *lp.shared;
  // built holds the grammar's edit count plus one, which keeps 0 free to mean that nothing is
  // built, even for a grammar with no edits.
  EXPECT_EQ(b.built.load(), uint64_t{gr.g->edits} + 1);
  ASSERT_EQ(b.automaton.states.size(), 7u);
  ASSERT_NE(b.table, nullptr);
  EXPECT_EQ(run(*first), 0);

  // A mark in the grammar's work fields shows whether a build ran since.
  gr.cat("S")->min_length = 77;
  // A build computes the minimum lengths anew and would overwrite the 77. That it survives a run
  // and a prepare shows that both used the automaton already there.
  EXPECT_EQ(run(*second), 0);
  EXPECT_EQ(lr_parser_prepare(s, *first->parts[PARSER_LR]), 0);
  EXPECT_EQ(gr.cat("S")->min_length, 77);

  // Each kind of edit makes it stale; a refused edit does not.
  const struct {
    const char* what;
    std::function<int()> edit;
    int rc;
    size_t states;  // after the next run
    int parse;      // of "A B" after it
  } edits[] = {
      {"a duplicate rule", [&] { return gr.rule_add({"X", {"A"}}); }, -304, 7, 0},
      {"a rule", [&] { return gr.rule_add({"S", {"B"}, 70}); }, 0, 8, 0},
      {"an element", [&] { return grammar_rule_element_add(*gr.g, gr.at("X"), 0, "A"); }, 0, 9, 201},
      {"a category", [&] { return gr.category_add("C"); }, 0, 9, 201},
  };
  for (const auto& e : edits) {
    gr.cat("S")->min_length = 77;
    EXPECT_EQ(e.edit(), e.rc) << e.what;
    EXPECT_EQ(run(*first), e.parse) << e.what;
    // After a refused edit the mark stays. After the others a build has put in 1, the length of S
    // -> B, which the second row added.
    EXPECT_EQ(gr.cat("S")->min_length, e.rc ? 77 : 1) << e.what;
    // b was taken before the edits and is still the one read here, because a new build replaces
    // the contents of the shared object in place.
    EXPECT_EQ(b.automaton.states.size(), e.states) << e.what;
    // Scoring reads each rule's priority from its items.
    for (const auto& st : b.automaton.states)
      for (const lr_item* it : st->items) EXPECT_EQ(it->priority, it->rule->priority) << e.what;
  }
  // Given its grammar again, it builds again.
  gr.cat("S")->min_length = 77;
  // The grammar is the same and has no new edit, so only this call can make the next prepare
  // build.
  lr_parser_grammar_set(*first->parts[PARSER_LR], gr.index);
  EXPECT_EQ(lr_parser_prepare(s, *first->parts[PARSER_LR]), 0);
  EXPECT_EQ(gr.cat("S")->min_length, 1);
  // One release for each composite() call, although both pointers are the same object.
  parser_release(&s, first);
  parser_release(&s, second);
}

TEST_F(LrParser, TheInitialFrontierHoldsStateZeroWithEveryItemLive) {
  parser_object* c = composite();
  parser_object& lr = *c->parts[PARSER_LR];
  ASSERT_EQ(lr_parser_prepare(s, lr), 0);
  const lr_built& b = *lr_parser_of(lr)->shared;
  const lr_frontier& f = *b.table->frontier;
  EXPECT_EQ(f.position, 0);
  ASSERT_EQ(f.nodes.count, 1);
  const lr_node& n = *f.nodes.at(0);
  EXPECT_EQ(n.state, &b.automaton.parse.states[0]);
  // One entry for each item of state 0: the start item, S -> . X B and the two rules of X.
  ASSERT_EQ(n.entry_count, 4);
  for (int32_t k = 0; k < n.entry_count; ++k) {
    const lr_entry& e = n.entries[k];
    EXPECT_EQ(e.item, n.state->items[static_cast<size_t>(k)]);
    // lr_entry_node finds the node an entry belongs to. It takes a non-const entry, hence the
    // cast.
    EXPECT_EQ(lr_entry_node(const_cast<lr_entry&>(e)), &n);
    EXPECT_EQ(e.live, 1);
    EXPECT_EQ(e.completed, 0);
    // Each item starts with a single derivation that covers no words: it begins and ends at 0 and
    // has neither children nor a leaf.
    ASSERT_EQ(e.derivations.count, 1);
    const lr_derivation& d = *e.derivations.at(0);
    EXPECT_EQ(d.owner, &e);
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.first_word, 0);
    EXPECT_EQ(d.end_word, 0);
    EXPECT_EQ(d.child_count, 0);
    EXPECT_EQ(d.leaf, nullptr);
  }
  parser_release(&s, c);
}

TEST_F(LrParser, AFailedBuildLeavesNothingAndTheNextPrepareBuilds) {
  parser_object* c = composite();
  parser_object& lr = *c->parts[PARSER_LR];
  // Round n makes the n-th counted step fail, so each step of the build gets its turn at failing.
  for (int n = 1;; ++n) {
    // Makes the parser stale again; without this, prepare would find the last round's automaton
    // current and build nothing.
    lr_parser_grammar_set(lr, gr.index);
    fault_arm(n);
    int rc = lr_parser_prepare(s, lr);
    // False once the build took fewer than n steps. No fault struck in that round, so every step
    // has been tried and the loop can end.
    bool more = fault_steps_seen() >= n;
    fault_disarm();
    const lr_built& b = *lr_parser_of(lr)->shared;
    // A failed build must leave the parser as if none had been tried: built at 0, no states, no
    // table. The prepare at the end runs with the fault disarmed and has to succeed from there.
    if (rc != 0) {
      EXPECT_EQ(rc, -1001) << n;
      EXPECT_EQ(b.built.load(), 0u) << n;
      EXPECT_TRUE(b.automaton.states.empty()) << n;
      EXPECT_EQ(b.table, nullptr) << n;
      EXPECT_EQ(lr_parser_prepare(s, lr), 0) << n;
    }
    // Holds on both paths, whether the armed build went through or the second prepare did the
    // work.
    EXPECT_EQ(b.automaton.states.size(), 7u) << n;
    if (!more) break;
  }
  parser_release(&s, c);
}

TEST(LrTeardown, ParsersStillCachedAtTheLastCloseGoCleanly) {
  for (bool clone : {false, true}) {
    zx_session_info_* source = nullptr;
    ASSERT_EQ(zx_init(&source, nullptr), 0);
    kb_grammar gr(*source, {"NUM", "A", "S"}, {{"S", {"A", "A"}}});
    // Without a clone, user and source are the same session, so the close at the end of the loop
    // body is the only one.
    zx_session_info_* user = source;
    if (clone) {
      ASSERT_EQ(zx_clone(source, &user), 0);
    }
    parser_object* c = nullptr;  // never released: the last close frees it
    ASSERT_EQ(parser_composite_get(*user, gr.index, gr.at("S"), opt_params{1, 6, 2800, INPUT_LONG}, &c), 0);
    // The source goes first; the clone runs on the parser it shares.
    if (clone) zx_close(source);
    // In the clone round gr.s now refers to a closed session. Only gr.cat() is used from here on,
    // and it goes through g alone.
    word_categories* w = nullptr;
    ASSERT_EQ(word_categories_create(user, nullptr, &w), 0);
    for (int k = 0; k < 2; ++k) {
      word_cat_list* l = nullptr;
      ASSERT_EQ(word_cat_list_create(nullptr, &l), 0);
      ASSERT_EQ(word_cat_list_append(*l, 70, &gr.cat("A")->record), 0);
      ASSERT_EQ(word_categories_append(user, *w, nullptr, l), 0);
    }
    // The second run works on the parser as the first one left it and must succeed as well.
    for (int k = 0; k < 2; ++k) {
      ptr_vector out{};
      EXPECT_EQ(parser_run(*user, *c, *w, 0, 1, out), 0);
      solution_list_release(out);
    }
    // For S -> A A the states are the start, the finished start rule, S -> A . A and S -> A A .
    // with its dot at the end.
    EXPECT_EQ(lr_parser_of(*c->parts[PARSER_LR])->shared->automaton.states.size(), 4u);
    word_categories_free(user, w);
    zx_close(user);
  }
}

TEST(LrArena, GetOrAllocHandsOutOneZeroedBlockPerKey) {
  arena a;
  ASSERT_EQ(arena_init(a, 4), 0);
  arena_enable(&a, 1);
  hash_table t;
  ASSERT_EQ(hash_table_init(&t, HASH_KEY_INT_PTR, 0, 0), 0);
  // created starts at -1, a value the call does not report, so the check for 1 shows that it was
  // written.
  int created = -1, status = 0;
  auto* first = static_cast<int64_t*>(lr_hash_get_or_alloc(a, t, 0x1234, 16, &created, &status));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(created, 1);
  // 16 bytes are two int64_t values, and the OR is 0 only if both are.
  EXPECT_EQ(first[0] | first[1], 0);
  first[0] = 7;
  // The same key gives back the same block, now holding the 7, and created drops to 0. A caller
  // can tell from created whether the block still has to be filled in.
  EXPECT_EQ(lr_hash_get_or_alloc(a, t, 0x1234, 16, &created, &status), first);
  EXPECT_EQ(created, 0);
  // A key only 4 higher is a different key and gets a block of its own.
  EXPECT_NE(lr_hash_get_or_alloc(a, t, 0x1238, 16, &created, &status), first);
  EXPECT_EQ(created, 1);
  arena_enable(&a, 0);
  // With the arena disabled a new key cannot get a block: the result is null, the reason is in
  // status, and created goes back to 0 from the 1 of the call before.
  EXPECT_EQ(lr_hash_get_or_alloc(a, t, 0x9999, 16, &created, &status), nullptr);
  EXPECT_EQ(status, -1004);
  EXPECT_EQ(created, 0);
  hash_table_free(&t);
  arena_free(&a);
}

}  // namespace
