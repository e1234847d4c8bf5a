// Binding the kinds whose patterns each run through a parser of their own
// (extraction now; identification and locale guess have the same shape): the
// definition's word-analysis settings block, and one composite parser per
// pattern from the parser cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

}  // namespace zx
