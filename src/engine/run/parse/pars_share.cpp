// Parses shared by the patterns of one run.
#include "engine/run/parse/pars_share.h"

#include <algorithm>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/run/morph/morph_cats.h"

namespace zx {

namespace {
constexpr size_t SHARE_ARENA_KB = 64;
}  // namespace

// Casting the indices to 32 bits keeps a negative one from filling the upper half with sign bits.
// The final shift folds high bits into the low ones, since multiplying carries changes only
// upward.
size_t parse_share::key_hash::operator()(const key& k) const {
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.parser));
  h = (h ^ static_cast<uint32_t>(k.first)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ static_cast<uint32_t>(k.last)) * 0xFF51AFD7ED558CCDull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// The result points into entries_, so it holds only until a later get adds an entry or remakes
// this one.
const grammar_shape* shape_cache::get(zx_session_info_& s, parser_object& composite, int32_t word_count) {
  parser_object* chosen = &composite;
  if (!composite.loaded) return nullptr;  // the parse reports it
  if (composite.type == PARSER_COMPOSITE)
    if (parser_composite_choose(s, composite, word_count, &chosen) || !chosen) return nullptr;
  const bool anywhere = chosen->type != PARSER_CHART;
  const grammar* g = parser_grammar(*chosen);
  const grammar_category* root = chosen->root_category;
  if (!g || !root) return nullptr;
  entry* e = nullptr;
  // (One left unmade by a call whose steps ran out is made again.)
  for (entry& x : entries_)
    if ((x.serial == g->serial || x.serial == 0) && x.root == root && x.words_anywhere == anywhere) e = &x;
  // A changed edit count falls through to the making below, which refills the same entry instead
  // of adding a second.
  if (e && e->serial == g->serial && e->edits == g->edits) {
    // Several patterns of one call may ask for the same shape; the call serial makes it pay once.
    // A shape that took 300 steps costs each call 600.
    if (e->charged == s.call.serial) return &e->shape;
    e->charged = s.call.serial;
    if (parse_charge(s, SHAPE_STEP_WEIGHT * e->steps)) return &e->shape;
    parse_steps_spent(s, *chosen);
    return nullptr;
  }
  if (!e) {
    entries_.emplace_back();
    e = &entries_.back();
    e->root = root;
    e->words_anywhere = anywhere;
  }
  // Serial 0 stays if the making fails below, so the half-made shape is never returned and the
  // next get for this root reuses the entry.
  e->serial = 0;  // unusable until made
  e->edits = g->edits;
  uint64_t steps = 0;
  const bool made = grammar_shape_make(*root, anywhere, e->shape, s.call.parse_steps / SHAPE_STEP_WEIGHT, &steps);
  // The charge comes first in the condition, so steps taken by a failed making are charged too.
  if (!parse_charge(s, SHAPE_STEP_WEIGHT * steps) || !made) {
    parse_steps_spent(s, *chosen);
    return nullptr;
  }
  e->serial = g->serial;
  e->steps = steps;
  e->charged = s.call.serial;
  return &e->shape;
}

// A word gets the union of the bits of its categories; one without a list, or with only null
// categories, gets 0.
void shape_bits(const grammar_shape& shape, const word_categories& words, int32_t count, uint8_t* bits) {
  for (int32_t w = 0; w < count; ++w) {
    bits[w] = 0;
    const word_cat_list* l = words.lists[w];
    for (int32_t j = 0; l && j < l->count; ++j)
      if (const category_record* c = l->entries[j].category) bits[w] |= grammar_shape_bits(shape, c->id);
  }
}

// The copies go before their arena: freeing one reads its record there and gives back its hold on
// the parser.
parse_share::~parse_share() {
  forget();
  if (room_ready_) arena_free(&room_);
}

void parse_share::begin() {
  forget();
  noted_.clear();
  many_.clear();
  sorted_ = true;
}

// Clearing sorted_ sends the next run through run_shared, where the parsers used more than once
// are worked out.
void parse_share::note(const parser_object* p) {
  noted_.push_back(p);
  sorted_ = false;
}

void parse_share::forget() {
  if (answers_.empty()) return;
  for (auto& [k, v] : answers_) solution_copy_free(v.best);
  answers_.clear();
  if (room_ready_) arena_reset(&room_);
}

// Sorting puts equal parsers side by side: A, B, A, A becomes A, A, A, B, and the check against
// many_.back() enters A once.
bool parse_share::shared(const parser_object* p) {
  if (!sorted_) {
    std::sort(noted_.begin(), noted_.end());
    many_.clear();
    for (size_t i = 1; i < noted_.size(); ++i)
      if (noted_[i] == noted_[i - 1] && (many_.empty() || many_.back() != noted_[i])) many_.push_back(noted_[i]);
    sorted_ = true;
  }
  return !many_.empty() && std::binary_search(many_.begin(), many_.end(), p);
}

int parse_share::run_shared(zx_session_info_& s, parser_object& parser, const word_categories& words,
                            int32_t first, int32_t last, ptr_vector& solutions, parse_answer& out) {
  out = parse_answer{};
  const bool share = shared(&parser);
  if (share) {
    const auto at = answers_.find(key{&parser, first, last});
    if (at != answers_.end()) {
      // The vector is the caller's to release, as after a parse.
      if (int rc = ptr_vector_init(s.pool_4096, &solutions)) return rc;
      ptr_vector_free_hook_set(&solutions, nullptr);
      // With the steps spent, the kept answer is withheld: out carries only the status, without a
      // best solution.
      if (!parse_charge(s, PARSE_KEPT_STEPS)) {
        out.status = parse_steps_spent(s, parser);
        return 0;
      }
      out = parse_answer{at->second.status, at->second.had, at->second.best, true};
      return 0;
    }
  }
  const int rc = parser_run(s, parser, words, first, last, solutions);
  if (rc < 0) return rc;
  out.status = rc;
  out.had = solution_list_nonempty(solutions);
  out.best = out.had ? solution_list_best(solutions) : nullptr;
  // A parse cut short by the step limit is not kept, because its result depends on what this call
  // had left.
  if (!share || rc == W_PARSE_STEPS_SPENT || answers_.size() >= PARSE_SHARE_ANSWERS) return 0;
  kept k{rc, out.had, nullptr};
  if (out.best) {
    if (!room_ready_) {
      if (arena_init(room_, SHARE_ARENA_KB)) return 0;  // nothing kept: the next pattern parses again
      arena_enable(&room_, 1);
      room_ready_ = true;
    }
    // A failed copy is no failure of the run: out already holds the parse's own answer.
    if (solution_detach_copy(s, *out.best, room_, &k.best)) return 0;
  }
  try {
    answers_.emplace(key{&parser, first, last}, k);
  } catch (...) {
    // The table never took the copy, so its hold on the parser must be given back here before the
    // exception goes on.
    solution_copy_free(k.best);
    throw;
  }
  return 0;
}

}  // namespace zx
