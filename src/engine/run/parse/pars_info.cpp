// The parse result record: creation, emptying, and the steps of the run
// that fill it.
#include "engine/run/parse/pars_info.h"

#include <cstring>
#include <new>

#include "engine/core/fault.h"
#include "engine/core/status.h"
#include "engine/defn/defn.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/parse/pars_run.h"
#include "platform/uchar.h"

namespace zx {

// On failure *out stays null and nothing is left allocated for the caller. On success the caller
// owns the record and gives it back with parse_info_free.
int parse_info_create(zx_parse_info** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* info = new (std::nothrow) zx_parse_info;
  if (!info) return E_NO_MEMORY;
  if (int rc = morph_analyzer_info_create(&info->morph)) {
    delete info;
    return rc;
  }
  *out = info;
  return 0;
}

// Clearing comes first because the solution copies live with the arena and the word lists are
// copied using the token pool; both must still exist while their users are emptied. A null record
// is accepted.
void parse_info_free(zx_parse_info* info) {
  if (!info) return;
  parse_info_clear(*info);
  arena_free(&info->solution_arena);
  block_pool_destroy(info->tokens);
  morph_analyzer_info_free(info->morph);
  delete info;
}

void parse_info_clear(zx_parse_info& info) {
  info.abandoned = 0;
  info.text[0] = 0;
  info.preproc.clear();
  info.any_matched = 0;
  info.analysed.clear();
  info.chopped.clear();
  word_categories_free(nullptr, info.analysis);
  info.analysis = nullptr;
  // The copies are freed before arena_reset, since solution_detach_copy made them with that arena.
  // best points at one of them, so it is dropped here too.
  for (parse_solution* sol : info.solutions) solution_copy_free(sol);
  info.solutions.clear();
  info.best = nullptr;
  arena_reset(&info.solution_arena);
  info.token_names.clear();
  if (info.morph) morph_analyzer_info_clear(*info.morph);
}

// any_matched is raised only after the entry is stored, and a later unmatched entry does not lower
// it; parse_info_clear does.
int parse_info_preproc_add(zx_parse_info& info, const char* text, int matched) {
  if (fault_hit()) return E_NO_MEMORY;
  try {
    info.preproc.push_back({text, matched ? 1u : 0u});
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  if (matched) info.any_matched = 1;
  return 0;
}

int parse_info_chopped_set(zx_parse_info& info, const word_list& words) {
  return info.chopped.copy_from(words, info.tokens);
}

namespace {

// Appends to the solutions and token names and overwrites the analysis pointer, so the record must
// have been emptied by parse_info_clear before. A failure midway leaves the parts already copied
// in the record for the next clear to release.
int results_set(zx_session_info_& s, zx_parse_info& info, const defn_record& d, const word_list& words,
                const word_categories& analysis, const ptr_vector& solutions, const parse_solution* best, int parsed) {
  info.abandoned = parsed == W_PARSE_ABANDONED ? 1 : 0;
  if (int rc = info.analysed.copy_from(words, info.tokens)) return rc;
  if (int rc = word_categories_copy(&s, nullptr, analysis, &info.analysis, 1)) return rc;
  const int32_t n = ptr_vector_count(&solutions);
  // The arena is set up on first need only; a run without solutions does not create it.
  if (n > 0 && info.solution_arena.blocks.empty()) {
    if (int rc = arena_init(info.solution_arena, PARSE_INFO_ARENA_KB)) return rc;
  }
  arena_enable(&info.solution_arena, 1);
  // With the space reserved, the push_back below cannot throw and lose a copy that was just made.
  info.solutions.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const auto* sol = static_cast<const parse_solution*>(ptr_vector_get(&solutions, i));
    if (!sol) continue;
    parse_solution* copy = nullptr;
    if (int rc = solution_detach_copy(s, *sol, info.solution_arena, &copy)) return rc;
    info.solutions.push_back(copy);
    // best is matched by address and translated to its copy. If it is null or not in the list,
    // info.best is not set.
    if (sol == best) info.best = copy;
  }
  info.token_names.reserve(d.tokens.size());
  for (const defn_token& t : d.tokens) {
    // Names are cut to TOKEN_VALUE_MAX bytes at most; shorter ones are kept whole.
    const size_t n_bytes = uchar_cut_length(t.name.c_str(), t.name.size(), TOKEN_VALUE_MAX);
    info.token_names.emplace_back(t.name, 0, n_bytes);
  }
  return 0;
}

}  // namespace

int parse_info_results_set(zx_session_info_& s, zx_parse_info& info, const defn_record& d, const word_list& words,
                           const word_categories& analysis, const ptr_vector& solutions, const parse_solution* best,
                           int parsed) {
  // Exceptions stop here: results_set lets bad_alloc through from its reserves and strings, and
  // callers see only a status.
  if (fault_hit()) return E_NO_MEMORY;
  try {
    return results_set(s, info, d, words, analysis, solutions, best, parsed);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

}  // namespace zx
