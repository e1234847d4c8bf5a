// Parses shared by the patterns of one run.  Identification and extraction
// try many grammar patterns over the ranges of one analysis, and patterns of
// one parser (grammar, root and settings: one object of the parser cache)
// would parse each range again.  For a parser that more than one pattern of
// the run uses, the table keeps per range what a pattern's search reads:
// the parse's status, whether it had solutions, and a standalone copy of its
// best one.  A caller that needs every solution (for a result record)
// parses the range again with parser_run.
//
// Work: a kept answer is charged PARSE_KEPT_STEPS parse steps (pars.h),
// about what as much time spent parsing is charged; once the call's steps
// are spent no range is answered.  At most PARSE_SHARE_ANSWERS answers
// are kept in a run: later ranges are parsed each time.
//
// Memory: the copies live in the table's arena until the next begin or
// forget (each holds its parser: a run forgets as it ends); the table and
// the arena are kept for the next run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/pool.h"
#include "engine/library/grammar/gram_shape.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"

struct zx_session_info_;
struct parser_object;
struct parse_solution;

namespace zx {

struct word_categories;

constexpr size_t PARSE_SHARE_ANSWERS = 16384;
constexpr uint64_t PARSE_KEPT_STEPS = 4;

// What a search reads of one parse.
struct parse_answer {
  int status = 0;                        // the parse's: 0, 201, 202, W_PARSE_STEPS_SPENT
  bool had = false;                      // it had solutions
  const parse_solution* best = nullptr;  // the best; null when none scores above 0
  bool kept = false;                     // a kept answer: the solutions vector holds none
};

class parse_share {
 public:
  parse_share() = default;
  ~parse_share();
  parse_share(const parse_share&) = delete;
  parse_share& operator=(const parse_share&) = delete;

  // A run begins: nothing kept, no parser noted.
  void begin();
  // A pattern of the run parses with p: parsers noted more than once are
  // the ones whose answers are kept.
  void note(const parser_object* p);
  // A new analysis: the answers kept so far are dropped.
  void forget();

  // parser_run of words first..last into solutions, or the answer kept for
  // the parser and range.  out tells which; its best is valid until the
  // next run, begin or forget.  The parse's failure (negative), else 0.
  int run(zx_session_info_& s, parser_object& parser, const word_categories& words, int32_t first, int32_t last,
          ptr_vector& solutions, parse_answer& out) {
    // Most runs keep nothing: their parses go straight through.
    if (sorted_ && many_.empty()) {
      const int rc = parser_run(s, parser, words, first, last, solutions);
      if (rc < 0) return rc;
      out.status = rc;
      out.had = solution_list_nonempty(solutions);
      out.best = out.had ? solution_list_best(solutions) : nullptr;
      out.kept = false;
      return 0;
    }
    return run_shared(s, parser, words, first, last, solutions, out);
  }

 private:
  struct key {
    const parser_object* parser;
    int32_t first;
    int32_t last;
    bool operator==(const key& o) const { return parser == o.parser && first == o.first && last == o.last; }
  };
  struct key_hash {
    size_t operator()(const key& k) const;
  };
  struct kept {
    int status = 0;
    bool had = false;
    parse_solution* best = nullptr;  // a copy in room_
  };

  bool shared(const parser_object* p);
  int run_shared(zx_session_info_& s, parser_object& parser, const word_categories& words, int32_t first,
                 int32_t last, ptr_vector& solutions, parse_answer& out);

  std::vector<const parser_object*> noted_;  // sorted once the run's first parse asks
  std::vector<const parser_object*> many_;   // noted more than once, sorted
  bool sorted_ = true;
  std::unordered_map<key, kept, key_hash> answers_;
  arena room_{};
  bool room_ready_ = false;
};

// The shapes of the grammars a session's patterns parse with (gram_shape.h),
// by grammar serial, edit count, root and whether words stand for any
// category, made on first use: a span the shape rules out has no parse, so
// a search need not parse it.  Making one is charged as parse steps
// (SHAPE_STEP_WEIGHT each) to each call that uses it, the first or a later
// one, so that a call is charged the same whichever came first.
constexpr uint64_t SHAPE_STEP_WEIGHT = 2;
class shape_cache {
 public:
  // The shape for the parser that composite picks for an analysis of
  // word_count words; null when there is none to go by, or when the call's
  // parse steps ran out making it (reported: W_PARSE_STEPS_SPENT).
  const grammar_shape* get(zx_session_info_& s, parser_object& composite, int32_t word_count);

 private:
  struct entry {
    uint64_t serial = 0;  // 0: not made
    uint32_t edits = 0;
    const grammar_category* root = nullptr;
    bool words_anywhere = false;  // for parsers other than the chart parser
    grammar_shape shape;
    uint64_t steps = 0;    // what making it took
    uint64_t charged = 0;  // the serial of the last call charged for it
  };
  std::vector<entry> entries_;
};

// What each of words 0..count-1 can be in the shape's derivations
// (SHAPE_ANY, SHAPE_FIRST, SHAPE_LAST).
void shape_bits(const grammar_shape& shape, const word_categories& words, int32_t count, uint8_t* bits);

// Patterns that stand for one another in a run: of those that search alike
// (neither before the other), the first in the run's order stands for all,
// and once a search of theirs found nothing the others need not search.
class pattern_twins {
 public:
  // Groups patterns 0..count-1 by before, a strict weak order on their
  // indices; no group has found nothing yet.
  template <class Before>
  void group(size_t count, Before before) {
    order_.resize(count);
    for (size_t i = 0; i < count; ++i) order_[i] = static_cast<uint32_t>(i);
    std::sort(order_.begin(), order_.end(),
              [&](uint32_t a, uint32_t b) { return before(a, b) || (!before(b, a) && a < b); });
    twin_.resize(count);
    fruitless_.assign(count, 0);
    for (size_t k = 0, first = 0; k < count; ++k) {
      if (k > 0 && before(order_[k - 1], order_[k])) first = k;
      twin_[order_[k]] = order_[first];
    }
  }
  // A new analysis: every group may find something again.
  void renew() { std::fill(fruitless_.begin(), fruitless_.end(), 0); }
  // Whether pattern k's group searched and found nothing (set it so).
  uint8_t& fruitless(size_t k) { return fruitless_[twin_[k]]; }
  // The first pattern of k's group.
  uint32_t first_of(size_t k) const { return twin_[k]; }

 private:
  std::vector<uint32_t> twin_;      // per pattern, the first of its group
  std::vector<uint32_t> order_;     // the patterns sorted by before
  std::vector<uint8_t> fruitless_;  // per first of a group
};

}  // namespace zx
