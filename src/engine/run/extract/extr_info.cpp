// The extraction result record: creation, emptying, and the steps of the
// run that fill it.
#include "engine/run/extract/extr_info.h"

#include <cstdint>
#include <new>

#include "engine/core/fault.h"
#include "engine/core/status.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

namespace {

void solutions_free(extract_cluster& c) {
  for (extract_pattern_result& r : c.results) {
    for (parse_solution* sol : r.solutions) solution_copy_free(sol);
    r.solutions.clear();
  }
}

// A cluster emptied for the next run; its lists keep their room.
void cluster_empty(extract_cluster& c) {
  solutions_free(c);
  morph_analyzer_info_clear(*c.morph);
  c.words.clear();
  c.parent = -1;
  c.start = c.end = 0;
  c.text.clear();
  for (extract_pattern_result& r : c.results) {
    r.winner = 0;
    r.range_start = r.range_stop = 0;
    r.type = EXTRACT_FOUND_NOTHING;
    r.best = -1;
    r.matched.clear();
  }
}

}  // namespace

extract_cluster::~extract_cluster() {
  solutions_free(*this);
  morph_analyzer_info_free(morph);
}

int extract_info_create(zx_extract_info** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *out = new (std::nothrow) zx_extract_info;
  return *out ? 0 : E_NO_MEMORY;
}

void extract_info_free(zx_extract_info* info) {
  if (!info) return;
  extract_info_clear(*info);
  arena_free(&info->solution_arena);
  block_pool_destroy(info->tokens);
  delete info;
}

void extract_info_clear(zx_extract_info& info) {
  info.preproc.clear();
  info.any_matched = 0;
  info.chopped.clear();
  info.hits.clear();
  // The copies go before the arena they live in is rewound.  Spares are
  // taken from the back: pushed last to first, the next run's cluster k gets
  // the record that held cluster k, whose room is already grown for it.
  for (auto it = info.clusters.rbegin(); it != info.clusters.rend(); ++it) {
    std::unique_ptr<extract_cluster>& c = *it;
    cluster_empty(*c);
    try {
      info.spare.push_back(std::move(c));
    } catch (const std::bad_alloc&) {
      c.reset();  // not kept
    }
  }
  info.clusters.clear();
  arena_reset(&info.solution_arena);
}

int extract_info_preproc_add(zx_extract_info& info, const char* text, int matched) {
  if (fault_hit()) return E_NO_MEMORY;
  info.preproc.push_back({text, matched ? 1u : 0u});
  if (matched) info.any_matched = 1;
  return 0;
}

int extract_info_chopped_set(zx_extract_info& info, const word_list& words) {
  return info.chopped.copy_from(words, info.tokens);
}

int extract_info_cluster_add(zx_extract_info& info, int32_t start, int32_t end, const char* text, size_t patterns,
                             extract_cluster** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<extract_cluster> c;
  if (!info.spare.empty()) {
    c = std::move(info.spare.back());
    info.spare.pop_back();
  } else {
    c = std::make_unique<extract_cluster>();
    if (int rc = morph_analyzer_info_create(&c->morph)) return rc;
  }
  c->start = static_cast<uint32_t>(start);
  c->end = static_cast<uint32_t>(end);
  c->text = text;
  c->results.resize(patterns);
  for (size_t k = 0; k < patterns; ++k) c->results[k].pattern = static_cast<uint32_t>(k);
  // Clusters come in run order: the latest of the tightest enclosing ones
  // is the parent.
  int64_t tightest = INT64_MAX;
  for (size_t k = 0; k < info.clusters.size(); ++k) {
    const extract_cluster& e = *info.clusters[k];
    if (e.start > c->start || e.end < c->end) continue;
    const int64_t width = int64_t{e.end} - int64_t{e.start};
    if (width > tightest) continue;
    tightest = width;
    c->parent = static_cast<int32_t>(k);
  }
  info.clusters.push_back(std::move(c));
  *out = info.clusters.back().get();
  return 0;
}

int extract_info_solutions_set(zx_session_info_& s, zx_extract_info& info, extract_pattern_result& r,
                               const ptr_vector& solutions, const parse_solution* best) {
  const int32_t n = ptr_vector_count(&solutions);
  if (n > 0 && info.solution_arena.blocks.empty()) {
    if (int rc = arena_init(info.solution_arena, EXTRACT_INFO_ARENA_KB)) return rc;
  }
  arena_enable(&info.solution_arena, 1);
  r.solutions.reserve(r.solutions.size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const auto* sol = static_cast<const parse_solution*>(ptr_vector_get(&solutions, i));
    if (!sol) continue;
    parse_solution* copy = nullptr;
    if (int rc = solution_detach_copy(s, *sol, info.solution_arena, &copy)) return rc;
    if (sol == best) r.best = static_cast<int32_t>(r.solutions.size());
    r.solutions.push_back(copy);
  }
  return 0;
}

}  // namespace zx
