// The chart parser (parser kind 0): parses the categorised words of one
// input top-down and breadth-first with a chart of one column per word
// boundary, and makes one solution per complete derivation of the root over
// the requested words.  It also answers every operation on its solutions
// (top node, category span, standalone copy, rule handles) through its row
// of pars_kind.h.
//
// The order of items is part of the result: solutions come out in the order
// their root items complete in the last column, and the first of equal
// scores wins (solution_list_best).  So the parse keeps exactly these steps:
// - a start item that predicts the root at the first word and is never
//   stored in a column;
// - predict: the rules of a category in grammar order, each once per column,
//   only when its elements fit in the words left (one word per element);
// - scan: one item per word category a column's word matches, once;
// - complete: over the items the origin column held when the step began, in
//   column order; items are never merged, so each way of reaching a state is
//   an item of its own;
// - after each prediction and completion, a column holding more items than
//   the resource limit ends the parse with 202 and no solutions.
// Prediction remembers, per column, the categories it has predicted, and
// completion finds the items waiting for a category through a per-column
// index in column order: both give the items and order of a plain rescan.
//
// Work: the items a column holds or dropped and the rules it predicted are
// charged to the call's parse steps as the column ends, and the nodes of
// the solutions' trees as they are made (pars.h); when the steps run out
// the parse ends with W_PARSE_STEPS_SPENT and no solutions.
//
// Grammars with empty rules: an empty rule is predicted and completes in its
// own column as above, but the fit check counts one word per element, and a
// completion only sees the items its column held when it began; so a parse
// that needs a category to derive nothing may be missed.  A node of an empty
// rule is a rule of the tree (its priority counts at its level, it is a child
// rule) although it has no children.
//
// Scores: 10 x likelihood for each scanned word at any depth; the priority of
// each rule at tree level k (the root's rule at 0) goes to level k's sum when
// k is below the levels to score (at most the ten a solution has room for);
// then the level term of pars_soln.h.
//
// Memory: items (with their children, fixed when an item is made), tree
// nodes and solutions come from the session's kind-0 parse arena and live
// until its next rewind; nothing of a run's solution lives outside the
// arena, so releasing one is free and may come after the rewind.  A scanned
// item keeps its word's category entry by value, with the grammar's own
// category record in place of the analysis' one, so nothing refers into the
// word analysis, whose arena the next analysis rewinds.  Columns, their item
// vectors (the session's 80-slot pool blocks, moved to the heap when they
// outgrow them), the rule marks and the waiting index are kept between runs
// and grow on demand: a warm session parses without touching the heap.
//
// A standalone copy (solution_detach_copy) copies the rule tree into the
// copy's arena (its own, or its holder's); an item shared by several nodes is
// copied once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/pool.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/parse/pars_kind.h"

struct zx_session_info_;
struct parser_object;
struct parse_arena;
struct parse_solution;

namespace zx {

struct grammar_category;
struct grammar_rule;
struct word_categories;

// A chart item: a rule with its dot, from column origin to column end, or
// a scanned word (no rule) from origin to origin + 1.
struct chart_item {
  uint32_t complete = 0;  // a scanned word, or the dot at the rule's end
  int32_t origin = 0;
  int32_t end = 0;
  int32_t dot = 0;  // elements matched, the number of children
  const grammar_category* category = nullptr;  // what the item produces
  const grammar_rule* rule = nullptr;          // none for a scanned word
  cat_like entry{};                            // a scanned word's category entry
  chart_item** children = nullptr;             // dot items, in element order
  // Working link: the next item of the column that waits for the same
  // category, or for a scanned word the column's previous scanned word.
  chart_item* next = nullptr;
};

// A node of a solution's rule tree; nodes of scanned words have no children.
struct chart_node {
  const chart_item* item = nullptr;
  chart_node** children = nullptr;
  int32_t child_count = 0;
  int32_t level = 0;  // depth below the top node
  chart_node* bfs_next = nullptr;  // the next node breadth first, as the tree was made
};

// The items ending at one word boundary, in the order they were made.
struct chart_column {
  ptr_vector items{};
  chart_item* scanned = nullptr;  // its scanned words, newest first
  // Items not kept since they wait for a word category their word lacks;
  // they still count towards the column's limit.
  int32_t dropped = 0;
};

// Where the items of one column waiting for one category are chained.
struct chart_wait {
  uint64_t run = 0;  // valid for this run only
  chart_item* head = nullptr;
  chart_item* tail = nullptr;
};

// Kept answers of earlier runs (pars_chart.cpp).
struct chart_memo;

// The kind part of the session's kind-0 parse arena.
struct chart_state {
  parse_arena* arena = nullptr;  // whose block arena items come from
  block_pool* pool = nullptr;    // the session's, for the item vectors
  ptr_vector columns{};        // chart_column*, made on demand and kept
  int32_t clean = 1;           // no column holds items of a past run
  // Columns columns_from..columns_in_use of the last run hold items (-1:
  // any column may).
  int32_t columns_in_use = -1;
  int32_t columns_from = 0;
  // Per rule id: the mark (run << 8 | column) of the last prediction of the
  // rule's category, kept on its first rule.
  uint64_t* rule_flags = nullptr;
  size_t rule_flag_size = 0;
  uint64_t run = 0;  // runs so far
  // Waiting items by column and category: slot column x wait_stride +
  // the category's index in the grammar; slots of past runs are stale.
  chart_wait* waits = nullptr;
  size_t wait_capacity = 0;  // slots made
  size_t wait_stride = 0;    // categories of this run's grammar
  chart_memo* memo = nullptr;  // made at the first kept run
  // The call (its serial) whose runs needed at most call_table_bytes of the
  // rule marks and the waiting index together.
  uint64_t call = 0;
  size_t call_table_bytes = 0;
};

// Parse-arena hooks: made with the arena (0 or -1001), reset before every
// run (columns emptied, kept), freed with the arena.
int chart_state_init(zx_session_info_& s, parse_arena& a);
void chart_state_reset(parse_arena& a);
void chart_state_free(parse_arena& a);
chart_state* chart_state_of(parse_arena& a);

// Parses words first..last (inclusive; last is cut to the last word) of the
// analysed words with the parser's grammar and root, in the chart state's
// arena, which the caller has rewound (parser_run does).  Appends one
// solution per derivation.  0 (also with no solution), 202 when a column
// outgrew the limit (no solutions then), -7000 (recorded) when first is
// negative or beyond the last word + 1, -1200 for a parser without grammar
// or root, -1001 or the arena's status.
int chart_parse(zx_session_info_& s, parser_object& parser, chart_state& chart, ptr_vector& solutions,
                const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels);

// chart_parse with the session's kept answers: a run whose inputs equal an
// earlier run's (the grammar's identity and edit count, the root, the word
// count, the range, the category ids and likelihoods in order of the words
// the run reads (the range's and the one after it), the limit and the levels)
// gives that run's solutions again without parsing.  Inputs seen for the
// first time are only noted; their answer is kept when they come again.
// Solutions given this way share their rule tree with the kept answer, which
// lives until the session's next run of this kind at least.  At most
// CHART_MEMO_ENTRIES inputs are noted or kept, answers of runs of at most
// CHART_MEMO_WORDS words and CHART_MEMO_SOLUTIONS solutions, in at most
// CHART_MEMO_BLOCKS blocks of CHART_MEMO_BLOCK_KB KB (plus the slot table
// and one oversized answer); when full, all are dropped at once.  A failure
// to note or keep does not fail the run.  The chart's columns are left empty
// by a run answered this way.
constexpr size_t CHART_MEMO_ENTRIES = 2048;
constexpr int32_t CHART_MEMO_WORDS = 16;
constexpr int32_t CHART_MEMO_SOLUTIONS = 16;
constexpr size_t CHART_MEMO_BLOCKS = 8;
constexpr size_t CHART_MEMO_BLOCK_KB = 64;
int chart_parse_kept(zx_session_info_& s, parser_object& parser, chart_state& chart, ptr_vector& solutions,
                     const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels);
// Answers kept now (for the tests).
size_t chart_memo_count(const chart_state& chart);

// The column of the last run, or null beyond the columns made.
const chart_column* chart_column_get(const chart_state& chart, int32_t c);

}  // namespace zx
