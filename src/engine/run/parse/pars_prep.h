// What the kinds that parse with patterns (identification, extraction,
// locale guess) prepare before a run, written once: the word-analysis
// settings block made from a definition's lists, and each pattern's
// composite parser taken from the parser cache.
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

// A new settings block in out (the old one goes): the record's
// normalization regexlibs (none when with_normalization is false), the
// categorization regexlibs given, the default categories, the number check
// on, automatic uppercasing, the chopper, the vocabularies with their stop
// flags and the fuzzy parameters.  The block refers to those lists; make it
// again whenever one of them changes.  0, -1001, or the settings' -7000.
int analysis_settings_make(zx_session_info_& s, const defn_record& r, bool with_normalization,
                           const std::vector<cat_regexlib>& cat_regexlibs, const fuzzy_params& fuzzy,
                           std::unique_ptr<morph_analyzer_defn>& out);

// The composite parser for (grammar slot, root index, the effective values
// of opt) in place of held: the new one is got before the old one is given
// back, so that an unchanged key finds its parser still cached.  On failure
// held is given back and left null, and the cache's status returned.
int parser_composite_refresh(zx_session_info_& s, int32_t grammar, int32_t root, const opt_params& opt,
                             parser_object*& held);

}  // namespace zx
