// What each parser kind supplies: one row per kind (0 chart, 1 LR, 2 single
// word) that the parser objects, the parse arenas, the runs and every
// operation on a solution dispatch through, so a kind is its row plus its
// own logic.
//
// A null state hook (arena_*, parser_*, solution_init, solution_release)
// means the kind keeps nothing there.  A null run answers -1200 and a null
// solution or rule hook -1: a kind whose parser is not built in yet makes no
// solutions, and a solution of an unknown kind has nothing to answer.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"

struct zx_session_info_;
struct grammar;
struct parser_object;
struct parse_arena;
struct parse_solution;
struct zx_solution_rule;

namespace zx {

struct grammar_category;
struct grammar_rule;
struct word_categories;

// One parse of words first..last (inclusive) with the chosen parser, in the
// arena of its kind, which the caller has rewound.
struct parse_request {
  parser_object* parser = nullptr;
  parse_arena* arena = nullptr;
  ptr_vector* solutions = nullptr;  // initialised and empty
  const word_categories* words = nullptr;
  grammar* rules = nullptr;  // the parser's grammar
  const grammar_category* root = nullptr;
  int32_t first = 0;
  int32_t last = 0;
  int32_t limit = 0;   // resource limit in force
  int32_t levels = 0;  // levels to score in force
  bool reuse = false;  // the kind may answer from its kept answers
};

// Where a category was found in a solution: words first..last (inclusive).
struct solution_span {
  int32_t found = 0;
  int32_t first_word = 0;
  int32_t last_word = 0;
};

// What the rule exports read of one rule of a solution's tree.
struct solution_rule_info {
  const char* parent = nullptr;  // the category the rule produces
  int32_t priority = 0;
  const grammar_rule* rule = nullptr;  // its elements, when it is a grammar rule
  const char* single = nullptr;        // else its one element's name, or none
  int32_t child_rules = 0;             // children that are rules themselves
};

struct parser_kind {
  const char* name = nullptr;  // in messages: "The chart parser ..."
  // The kind's state in its parse arena: made with the arena, reset before
  // every run, freed with the arena.
  int (*arena_init)(zx_session_info_& s, parse_arena& a) = nullptr;
  void (*arena_reset)(parse_arena& a) = nullptr;
  void (*arena_free)(parse_arena& a) = nullptr;
  // The type part of a parser object (kind_state): set up at creation,
  // given the grammar when loaded, released when the object is unloaded
  // (clear leaves kind_state null; it may be called again on an object it
  // has cleared).
  int (*parser_init)(parser_object& p) = nullptr;
  int (*parser_load)(zx_session_info_& s, parser_object& p) = nullptr;
  void (*parser_clear)(parser_object& p) = nullptr;
  // The parse: 0, 201, 202 or a failure; solutions appended to r.solutions.
  int (*run)(zx_session_info_& s, const parse_request& r) = nullptr;
  // A new solution's kind part (the chart's top node); what a solution
  // holds is given back by solution_release.
  int (*solution_init)(zx_session_info_& s, parse_solution& sol) = nullptr;
  void (*solution_release)(parse_solution& sol) = nullptr;
  // The shallowest node of the category named abbr (byte for byte).
  int (*solution_span)(zx_session_info_& s, const parse_solution& sol, const char* abbr, solution_span& out) = nullptr;
  // The kind part of src copied into copy, whose own arena and pool are
  // ready; nothing of it may point into a session's arena afterwards, and a
  // failure leaves nothing outside them.
  int (*solution_copy)(zx_session_info_& s, const parse_solution& src, parse_solution& copy) = nullptr;
  // The node of the solution's top rule (none for a single word).
  int (*rule_top)(const parse_solution& sol, const void** node) = nullptr;
  int (*rule_info)(const zx_solution_rule& h, solution_rule_info& out) = nullptr;
  // The node of the k-th child that is a rule itself: -2001 past the end.
  int (*rule_child)(const zx_solution_rule& h, uint32_t k, const void** node) = nullptr;
  // The words the rule covers: [first, end) of the whole word list.
  int (*rule_words)(const zx_solution_rule& h, int32_t* first, int32_t* end) = nullptr;
  // What the kind keeps in the parser cache for all its parsers
  // (parser_cache_kind_state), freed with the cache after every parser.
  void (*cache_state_free)(void* state) = nullptr;
};

// Each kind's row lives in its unit.
extern const parser_kind chart_parser_kind;        // pars_chart.cpp
extern const parser_kind lr_parser_kind;           // lr_pars.cpp
extern const parser_kind single_word_parser_kind;  // pars_soln.cpp

// The row of kind 0, 1 or 2; null for any other.
const parser_kind* parser_kind_get(uint32_t kind);

}  // namespace zx
