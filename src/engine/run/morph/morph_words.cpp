// Word-list operations.
#include "engine/run/morph/morph_words.h"

#include <algorithm>
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/pool.h"
#include "platform/uchar.h"

namespace zx {

namespace {

inline word_token* token_at(const ptr_vector& v, int32_t i) { return static_cast<word_token*>(v.items[i]); }
inline int32_t end_of(const word_token& t) { return t.offset + t.length; }

// Appends token texts to a buffer; the first piece that does not fit whole
// is cut at a character boundary and ends the text, so it never has a hole.
struct text_out {
  char* p;
  size_t room;  // bytes before the terminator
  size_t n = 0;
  bool full = false;
  text_out(char* buffer, size_t size) : p(buffer), room(size - 1) { p[0] = 0; }
  void add(const char* t) {
    if (full) return;
    const size_t len = std::strlen(t);
    const size_t k = uchar_cut_length(t, len, room - n);
    std::memcpy(p + n, t, k);
    n += k;
    p[n] = 0;
    full = k < len;
  }
};

// The words of [from, to), each after the first preceded by the separators
// between it and the word before.
void range_text(text_out& o, const word_list& l, int32_t from, int32_t to) {
  const ptr_vector& seps = l.separators;
  int32_t sep = 0;
  for (int32_t k = from; k < to; ++k) {
    const word_token& w = *token_at(l.words, k);
    if (k > from) {
      const int32_t lo = end_of(*token_at(l.words, k - 1));
      while (sep < seps.count && token_at(seps, sep)->offset < lo) ++sep;
      for (; sep < seps.count && token_at(seps, sep)->offset < w.offset; ++sep) o.add(token_at(seps, sep)->text);
    }
    o.add(w.text);
  }
}

// The token pool new copies come from: the calling session's chop work
// area's, else the source token's.
block_pool* copy_pool(zx_session_info_* s) {
  chop_workspace* ws = chop_workspace_of(s);
  return ws ? ws->tokens : nullptr;
}

// Copies the tokens of src whose offsets lie in [lo, hi) (all when hi < 0)
// onto dst, offsets moved back by base.
int tokens_copy(block_pool* pool, const ptr_vector& src, int32_t first, int32_t last, int32_t lo, int32_t hi,
                int32_t base, ptr_vector& dst) {
  for (int32_t i = first; i < last; ++i) {
    const word_token& t = *token_at(src, i);
    if (hi >= 0 && (t.offset < lo || t.offset >= hi)) continue;
    word_token* c = nullptr;
    if (int rc = word_token_copy(pool, t, &c)) return rc;
    c->offset -= base;
    if (ptr_vector_push(&dst, c)) {
      word_token_release(c);
      return E_NO_MEMORY;
    }
  }
  return 0;
}

void list_clear(word_list& l) {
  l.text[0] = 0;
  l.words = ptr_vector{};
  l.separators = ptr_vector{};
  l.suppressed = ptr_vector{};
}

int index_report(zx_session_info_* s, int32_t i, int32_t count) {
  ZX_REPORT(s, E_INDEX, MSG_WORD_INDEX, static_cast<int>(i), static_cast<int>(count));
  return E_INDEX;
}

}  // namespace

// ---- tokens ----

word_token* word_token_create(block_pool* pool, int32_t offset) {
  void* block = pool ? block_pool_alloc(pool) : nullptr;
  if (!block) return nullptr;
  auto* t = static_cast<word_token*>(block);
  word_token_init(*t, pool, block, offset);
  return t;
}

void word_token_init(word_token& t, block_pool* pool, void* block, int32_t offset) {
  t.text[0] = 0;
  t.offset = offset;
  t.length = 0;
  t.characters = 0;
  t.pool = pool;
  t.block = block;
}

int word_token_copy(block_pool* pool, const word_token& src, word_token** out) {
  *out = word_token_create(pool ? pool : src.pool, src.offset);
  if (!*out) return E_NO_MEMORY;
  const size_t n = strnlen(src.text, CHOP_TEXT_MAX);
  std::memcpy((*out)->text, src.text, n);
  (*out)->text[n] = 0;
  (*out)->length = src.length;
  (*out)->characters = src.characters;
  return 0;
}

void word_token_release(word_token* t) {
  if (t) block_pool_free(t->pool, t->block);
}

// ---- word lists ----

int word_list_word_get(zx_session_info_* s, const word_list& l, int32_t i, char* buffer) {
  if (!buffer) return E_ARG;
  buffer[0] = 0;
  if (i < 0 || i >= word_list_count(l)) return index_report(s, i, word_list_count(l));
  text_out o(buffer, CHOP_MARKS);
  o.add(token_at(l.words, i)->text);
  return 0;
}

int word_list_text_range_get(char* buffer, size_t size, const word_list& l, int32_t from, int32_t to) {
  if (!buffer || size == 0) return E_ARG;
  buffer[0] = 0;
  if (from < 0 || to < from || to > word_list_count(l)) return E_INDEX;
  text_out o(buffer, size);
  range_text(o, l, from, to);
  return 0;
}

int word_list_text_get(char* buffer, size_t size, const word_list& l) {
  if (!buffer || size == 0) return E_ARG;
  text_out o(buffer, size);
  const ptr_vector& seps = l.separators;
  const int32_t count = word_list_count(l);
  if (seps.count > 0 && token_at(seps, 0)->offset == 0) o.add(token_at(seps, 0)->text);
  range_text(o, l, 0, count);
  if (count > 0 && seps.count > 0) {
    const word_token& last = *token_at(seps, seps.count - 1);
    if (last.offset >= end_of(*token_at(l.words, count - 1))) o.add(last.text);
  }
  return 0;
}

int word_list_word_remove(zx_session_info_* s, word_list& l, int32_t i) {
  const int32_t count = word_list_count(l);
  if (i < 0 || i >= count) return index_report(s, i, count);
  word_token* gone = token_at(l.words, i);
  const int32_t at = gone->offset, len = gone->length;
  for (int32_t k = i + 1; k < count; ++k) token_at(l.words, k)->offset -= len;
  for (ptr_vector* v : {&l.separators, &l.suppressed})
    for (int32_t k = 0; k < v->count; ++k)
      if (token_at(*v, k)->offset > at) token_at(*v, k)->offset -= len;
  std::memmove(l.words.items + i, l.words.items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(void*));
  --l.words.count;
  word_token_release(gone);
  return 0;
}

int word_list_slice(zx_session_info_* s, const word_list& l, int32_t from, int32_t to, word_list& out) {
  list_clear(out);
  const int32_t count = word_list_count(l);
  if (from < 0 || to < from || to >= count) {
    ZX_REPORT(s, E_INDEX, MSG_WORD_RANGE, static_cast<int>(from), static_cast<int>(to), static_cast<int>(count));
    return E_INDEX;
  }
  const int32_t lo = token_at(l.words, from)->offset;
  const int32_t hi = end_of(*token_at(l.words, to));
  int rc = word_list_init(s, out, static_cast<size_t>(std::max(hi - lo, 0)));
  block_pool* pool = copy_pool(s);
  if (!rc) rc = tokens_copy(pool, l.words, from, to + 1, 0, -1, lo, out.words);
  if (!rc) rc = tokens_copy(pool, l.separators, 0, l.separators.count, lo, hi, lo, out.separators);
  if (!rc) rc = tokens_copy(pool, l.suppressed, 0, l.suppressed.count, lo, hi, lo, out.suppressed);
  if (rc) {
    word_list_release(out);
    return rc;
  }
  // The slice's own text: its words and separators in offset order.
  text_out o(out.text, CHOP_MARKS);
  int32_t w = 0, p = 0;
  while (w < out.words.count || p < out.separators.count) {
    const bool word_next = p >= out.separators.count ||
                           (w < out.words.count && token_at(out.words, w)->offset < token_at(out.separators, p)->offset);
    o.add(word_next ? token_at(out.words, w++)->text : token_at(out.separators, p++)->text);
  }
  return 0;
}

namespace {

int list_copy(zx_session_info_* s, block_pool* pool, const word_list& l, word_list& out) {
  list_clear(out);
  const size_t text_length = strnlen(l.text, CHOP_TEXT_MAX);
  const int32_t most = std::max({l.words.count, l.separators.count, l.suppressed.count});
  int rc = word_list_init(s, out, std::max(text_length, static_cast<size_t>(most)));
  if (!rc) rc = tokens_copy(pool, l.words, 0, l.words.count, 0, -1, 0, out.words);
  if (!rc) rc = tokens_copy(pool, l.separators, 0, l.separators.count, 0, -1, 0, out.separators);
  if (!rc) rc = tokens_copy(pool, l.suppressed, 0, l.suppressed.count, 0, -1, 0, out.suppressed);
  if (rc) {
    word_list_release(out);
    return rc;
  }
  std::memcpy(out.text, l.text, text_length);
  out.text[text_length] = 0;
  return 0;
}

}  // namespace

int word_list_copy(zx_session_info_* s, const word_list& l, word_list& out) {
  return list_copy(s, copy_pool(s), l, out);
}

int word_list_copy_to_pool(const word_list& l, block_pool* pool, word_list& out) {
  if (!pool) {
    list_clear(out);
    return E_ARG;
  }
  return list_copy(nullptr, pool, l, out);
}

}  // namespace zx
