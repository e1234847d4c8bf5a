// The word-analysis result record and its position mappings.
#include "engine/run/morph/morph_info.h"

#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/cat.h"
#include "engine/run/morph/morph_words.h"

namespace zx {

namespace {

// Gives every token of v back to its pool; the vector keeps its room.
void tokens_give_back(ptr_vector& v) {
  // Null slots are skipped. Each token names the pool it came from, so the caller needs no pool at
  // hand.
  for (int32_t i = 0; i < v.count; ++i)
    if (auto* t = static_cast<word_token*>(v.items[i])) block_pool_free(t->pool, t);
  v.count = 0;
}

// Appends to dst without emptying it. On a failure the tokens already pushed stay in dst, and the
// caller has to give them back.
int tokens_copy_into(block_pool* pool, const ptr_vector& src, ptr_vector& dst) {
  for (int32_t i = 0; i < src.count; ++i) {
    word_token* c = nullptr;
    if (int rc = word_token_copy(pool, *static_cast<const word_token*>(src.items[i]), &c)) return rc;
    if (ptr_vector_push(&dst, c)) {
      // This copy never got into dst, so the caller's cleanup would not reach it.
      word_token_release(c);
      return E_NO_MEMORY;
    }
  }
  return 0;
}

// The final lists' arena: room for the lists of a usual sentence in one block.
constexpr size_t FINAL_ROOM_KB = 16;

}  // namespace

owned_word_list::~owned_word_list() {
  clear();
  if (ready)
    for (ptr_vector* v : {&list.words, &list.separators, &list.suppressed}) ptr_vector_destroy(v);
}

int owned_word_list::copy_from(const word_list& src, block_pool*& pool) {
  clear();
  if (!pool && block_pool_create(&pool, sizeof(word_token))) return E_NO_MEMORY;
  if (!ready) {
    // The first slots inside the list; a longer list moves to the heap once
    // and keeps that room.
    int k = 0;
    for (ptr_vector* v : {&list.words, &list.separators, &list.suppressed}) {
      ptr_vector_init_borrowed(v, list.inline_slots[k++], word_list::INLINE_SLOTS, nullptr);
      ptr_vector_free_hook_set(v, nullptr);
    }
    ready = true;
  }
  // Set before the first token is copied: clear() gives tokens back only when present is true, and
  // a copy that fails halfway relies on that.
  present = true;
  int rc = tokens_copy_into(pool, src.words, list.words);
  if (!rc) rc = tokens_copy_into(pool, src.separators, list.separators);
  if (!rc) rc = tokens_copy_into(pool, src.suppressed, list.suppressed);
  if (rc) {
    clear();
    return rc;
  }
  // The length is bounded, and the closing zero is written by hand because the copy leaves it out.
  const size_t n = strnlen(src.text, CHOP_TEXT_MAX);
  std::memcpy(list.text, src.text, n);
  list.text[n] = 0;
  return 0;
}

void owned_word_list::clear() {
  if (present)
    for (ptr_vector* v : {&list.words, &list.separators, &list.suppressed}) tokens_give_back(*v);
  list.text[0] = 0;
  present = false;
}

int morph_analyzer_info_create(zx_morph_analyzer_info** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *out = new (std::nothrow) zx_morph_analyzer_info;
  return *out ? 0 : E_NO_MEMORY;
}

void morph_analyzer_info_free(zx_morph_analyzer_info* info) {
  if (!info) return;
  // The tokens go back while their pool still exists. The destructor run by delete then finds
  // present false and only has the vectors left to destroy.
  morph_analyzer_info_clear(*info);
  block_pool_destroy(info->tokens);
  arena_free(&info->final_room);
  delete info;
}

void morph_analyzer_info_clear(zx_morph_analyzer_info& info) {
  info.words.clear();
  info.normalization_count = 0;
  info.any_normalization = 0;
  info.vocab_count = 0;
  info.any_vocab = 0;
  info.fuzzy = 0;
  info.cat_regexlib_count = 0;
  info.any_cat_regexlib = 0;
  info.per_word.clear();
  // Arena lists own no category record (their copies are arena pieces too).
  info.final_lists = nullptr;
  arena_reset(&info.final_room);
}

int morph_analyzer_info_final_set(zx_session_info_* s, zx_morph_analyzer_info& info, const word_categories& lists) {
  // Stays null until the copy is complete, so a failure on the way leaves no half-made lists to
  // read.
  info.final_lists = nullptr;
  arena& a = info.final_room;
  if (a.block_size == 0) {
    if (int rc = arena_init(a, FINAL_ROOM_KB)) return rc;
    arena_enable(&a, 1);
  }
  // Rewinding drops the previous final lists and category copies, which lived in this arena.
  arena_reset(&a);
  word_categories* copy = nullptr;
  if (int rc = word_categories_copy(s, &a, lists, &copy, 0)) return rc;
  // Each category record the lists refer to, copied once into the arena.
  info.final_copies.clear();
  for (int32_t k = 0; k < copy->count; ++k) {
    word_cat_list* l = copy->lists[k];
    for (int32_t j = 0; l && j < l->count; ++j) {
      cat_like& e = l->entries[j];
      if (!e.category) continue;
      category_record* mine = nullptr;
      for (const auto& [from, to] : info.final_copies)
        if (from == e.category) mine = to;
      if (!mine) {
        int status = 0;
        void* p = arena_alloc(&a, sizeof(category_record), &status);
        if (!p) return E_NO_MEMORY;
        mine = new (p) category_record();
        category_record_copy(s, *e.category, *mine);
        info.final_copies.emplace_back(e.category, mine);
      }
      // Entries that share a category share one copy: for categories A, B, A two records are made
      // and the third entry reuses the first. The arena holds them, hence owned is false.
      e.category = mine;
      e.owned = false;
    }
  }
  info.final_lists = copy;
  return 0;
}

namespace {

// The last step must come from the last regexlib. With three regexlibs, a word whose last step has
// position 1 counts as removed, as does one with no steps or no per-word record.
bool kept(const zx_morph_analyzer_info& info, int32_t i) {
  if (info.normalization_count <= 0) return true;
  if (i < 0 || static_cast<size_t>(i) >= info.per_word.size()) return false;
  const kept_steps<morph_word_record::norm_step>& n = info.per_word[static_cast<size_t>(i)].norms;
  return !n.empty() && n.back().regexlib == info.normalization_count - 1 && !n.back().text.empty();
}

}  // namespace

int32_t morph_analyzer_info_kept_index_get(const zx_morph_analyzer_info& info, int32_t i) {
  if (i < 0 || i >= info.words.count()) return -1;
  if (info.normalization_count <= 0) return i;
  if (!kept(info, i)) return -1;
  int32_t removed = 0;
  // With four words of which word 1 is removed, word 2 gets 2 - 1 = 1 and word 3 gets 2.
  for (int32_t j = 0; j < i; ++j)
    if (!kept(info, j)) ++removed;
  return i - removed;
}

int32_t morph_analyzer_info_word_position_get(const zx_morph_analyzer_info& info, int32_t k) {
  if (k < 0 || k >= info.words.count()) return -1;
  if (info.normalization_count <= 0) return k;
  // The inverse of the kept index. The && makes seen advance on kept words only: with word 1 of
  // four removed, k = 1 gives position 2, and k = 3 runs off the end to -1.
  int32_t seen = 0;
  for (int32_t i = 0; i < info.words.count(); ++i)
    if (kept(info, i) && seen++ == k) return i;
  return -1;
}

}  // namespace zx
