// The kinds that analyse words (parse, extraction, identification, locale
// guess): the kind part with its word-analysis settings block, the block's
// filling, and for the kinds whose patterns each run through a parser of
// their own, one composite parser per pattern from the parser cache.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/optp.h"
#include "engine/run/morph/morph.h"

struct parser_object;

namespace zx {

// Fills block from the record's normalization regexlibs, vocabularies,
// automatic uppercasing, chopper and default categories, the kind's
// categorization regexlibs and fuzzy parameters, number check on.  The block
// points into those lists: refill it after any of them changes.
int morph_settings_fill(zx_session_info_& s, const defn_record& r, const std::vector<cat_regexlib>& cat_regexlibs,
                        const fuzzy_params& fuzzy, morph_analyzer_defn& block);

// A pattern's parser: the composite for (grammar, root, the effective values
// of opt) is taken from the cache before the one held is given back, so an
// unchanged key finds its parser still cached.  A pattern without a grammar
// holds none.  On failure parser is left null and the status returned.
int pattern_parser_bind(zx_session_info_& s, int32_t grammar, int32_t root, const opt_params& opt,
                        parser_object*& parser);

// A new block filled as morph_settings_fill fills it, put in place of held:
// the old block goes either way, since it may point into lists that moved.
// The fill's status, or -1001 with held unchanged when no block was made.
int morph_settings_refill(zx_session_info_& s, const defn_record& r, const std::vector<cat_regexlib>& cat_regexlibs,
                          const fuzzy_params& fuzzy, std::unique_ptr<morph_analyzer_defn>& held);

// A new kind part of a definition that analyses words: its word-analysis
// settings block made and emptied, its fuzzy parameters at their defaults.
// 0, or -1001 recorded with message 29 and detail (nothing made).
template <class Part>
int analysing_part_new(zx_session_info_& s, const char* detail, std::unique_ptr<Part>& out) {
  std::unique_ptr<Part> p(fault_hit() ? nullptr : new (std::nothrow) Part);
  if (p) p->settings.reset(fault_hit() ? nullptr : new (std::nothrow) morph_analyzer_defn);
  if (!p || !p->settings) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, detail);
    return E_NO_MEMORY;
  }
  morph_analyzer_defn_init(&s, *p->settings);
  fuzzy_params_init(p->fuzzy);
  out = std::move(p);
  return 0;
}

}  // namespace zx
