// What a grammar can derive from one category, for skipping inputs that no
// parse can cover: the terminal categories (registry ids) that occur in its
// derivations, those that can begin and those that can end one, and the
// least and the most words a derivation covers.
//
// Every figure holds for each derivation a parser can find (each word is
// matched by one terminal), so an input outside them has no parse.  The
// sets may hold more than the derivations use (rules that derive nothing
// are not taken out): they only ever let more inputs through.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/library/grammar/gram.h"

namespace zx {

constexpr int32_t GRAMMAR_SHAPE_UNBOUNDED = INT32_MAX;

struct grammar_shape {
  std::vector<int32_t> any;    // sorted, distinct
  std::vector<int32_t> first;  // sorted, distinct
  std::vector<int32_t> last;   // sorted, distinct
  int32_t min_words = 0;       // UNBOUNDED: the category derives no text
  int32_t max_words = 0;       // UNBOUNDED: no limit
  // The bits of grammar_shape_bits by id - id_base, for ids from the least
  // to the greatest of any (empty when that span is too wide).
  int32_t id_base = 0;
  std::vector<uint8_t> bits_by_id;
};

// The shape of category c's derivations (a terminal: itself, one word).
// words_anywhere: a word may also stand for a category that has rules (as
// one word of it), as parsers that shift a word on any of its categories
// let it.  Takes from the heap; throws std::bad_alloc.
void grammar_shape_make(const grammar_category& c, bool words_anywhere, grammar_shape& out);
// The same, its work counted in *steps (each category, rule and element
// read, each round over the rules): false, out unusable, once they pass
// limit.  A grammar's rounds grow with its size, and a knowledge base may
// hold one of any size.
bool grammar_shape_make(const grammar_category& c, bool words_anywhere, grammar_shape& out, uint64_t limit,
                        uint64_t* steps);

// What a word of category id can be in the derivations: a terminal of them,
// the first word of one, the last word of one (bits; 0 for none).
enum : uint8_t { SHAPE_ANY = 1, SHAPE_FIRST = 2, SHAPE_LAST = 4 };
uint8_t grammar_shape_bits_search(const grammar_shape& shape, int32_t id);
inline uint8_t grammar_shape_bits(const grammar_shape& shape, int32_t id) {
  if (shape.bits_by_id.empty()) return grammar_shape_bits_search(shape, id);
  const uint32_t at = static_cast<uint32_t>(id) - static_cast<uint32_t>(shape.id_base);
  return at < shape.bits_by_id.size() ? shape.bits_by_id[at] : 0;
}

}  // namespace zx
