// The similar-word search written plainly from its description, apart from
// the engine's indexed search: halve on first code points, then scan down
// and up from the first equal word, comparing each with text_similarity.
// The tests check the engine against it; the benchmark measures both.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/strutil.h"
#include "engine/library/vocabulary/vocb.h"

namespace zxtest {

struct similar_answer {
  int found = 0;
  const char* word = nullptr;  // the word found, null when none
  double similarity = 0.0;     // the best similarity met, found or not
};

inline int32_t oracle_first_codepoint(const char* text) {
  int32_t cp = 0;
  zx::codepoint_next(&text, &cp);
  return cp;
}

inline similar_answer similar_oracle(zx_session_info_* s, const vocabulary& v, const char* word, int threshold) {
  similar_answer r;
  const int64_t n = static_cast<int64_t>(v.words.size());
  if (n == 0) return r;
  auto text = [&](int64_t i) {
    const char* t = zx::vocab_word_text(v, v.words[static_cast<size_t>(i)]);
    return t ? t : "";
  };
  const int32_t first = oracle_first_codepoint(word);
  int64_t lo = 0, hi = n - 1, at = -1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int32_t c = oracle_first_codepoint(text(mid));
    if (c == first) {
      at = mid;
      break;
    }
    if (first < c)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (at < 0) return r;
  double best = 0.0;
  int64_t best_at = at;
  auto consider = [&](int64_t i) {
    const double sim = zx::text_similarity(s, 0, word, text(i));
    if (sim > best) {
      best = sim;
      best_at = i;
    }
  };
  for (int64_t i = at; i >= 0 && oracle_first_codepoint(text(i)) == first; --i) consider(i);
  for (int64_t i = at; i < n && oracle_first_codepoint(text(i)) == first; ++i) consider(i);
  r.similarity = best;
  if (static_cast<int>(best * 100.0) < threshold) return r;
  r.found = 1;
  r.word = text(best_at);
  return r;
}

}  // namespace zxtest
