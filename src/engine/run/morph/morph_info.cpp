// The word-analysis result record and its position mappings.
#include "engine/run/morph/morph_info.h"

#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/run/morph/morph_words.h"

namespace zx {

int owned_word_list::copy_from(const word_list& src, block_pool*& pool) {
  clear();
  if (!pool && block_pool_create(&pool, sizeof(word_token))) return E_NO_MEMORY;
  if (int rc = word_list_copy_to_pool(src, pool, list)) return rc;
  present = true;
  return 0;
}

void owned_word_list::clear() {
  if (present) word_list_release(list);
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
  morph_analyzer_info_clear(*info);
  block_pool_destroy(info->tokens);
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
  word_categories_free(nullptr, info.final_lists);
  info.final_lists = nullptr;
}

namespace {

bool kept(const zx_morph_analyzer_info& info, int32_t i) {
  if (info.normalization_count <= 0) return true;
  if (i < 0 || static_cast<size_t>(i) >= info.per_word.size()) return false;
  const std::vector<morph_word_record::norm_step>& n = info.per_word[static_cast<size_t>(i)].norms;
  return !n.empty() && n.back().regexlib == info.normalization_count - 1 && !n.back().text.empty();
}

}  // namespace

int32_t morph_analyzer_info_kept_index_get(const zx_morph_analyzer_info& info, int32_t i) {
  if (i < 0 || i >= info.words.count()) return -1;
  if (info.normalization_count <= 0) return i;
  if (!kept(info, i)) return -1;
  int32_t removed = 0;
  for (int32_t j = 0; j < i; ++j)
    if (!kept(info, j)) ++removed;
  return i - removed;
}

int32_t morph_analyzer_info_word_position_get(const zx_morph_analyzer_info& info, int32_t k) {
  if (k < 0 || k >= info.words.count()) return -1;
  if (info.normalization_count <= 0) return k;
  int32_t seen = 0;
  for (int32_t i = 0; i < info.words.count(); ++i)
    if (kept(info, i) && seen++ == k) return i;
  return -1;
}

}  // namespace zx
