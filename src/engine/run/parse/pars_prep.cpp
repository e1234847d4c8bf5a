// Preparation shared by the pattern kinds: settings block and parsers.
#include "engine/run/parse/pars_prep.h"

#include <new>

#include "engine/core/fault.h"
#include "engine/core/status.h"
#include "engine/run/parse/pars.h"

namespace zx {

// Replaces what a pattern run depends on when its definition changes: the settings block and the
// parser. Both functions build the new object before they drop the one held, but they fail
// differently. When the block cannot be allocated, the old one stays in out; when filling it
// fails, the new block is installed all the same and the status returned, so the caller must check
// the result before using out.
int analysis_settings_make(zx_session_info_& s, const defn_record& r, bool with_normalization,
                           const std::vector<cat_regexlib>& cat_regexlibs, const fuzzy_params& fuzzy,
                           std::unique_ptr<morph_analyzer_defn>& out) {
  std::unique_ptr<morph_analyzer_defn> block(fault_hit() ? nullptr : new (std::nothrow) morph_analyzer_defn);
  if (!block) return E_NO_MEMORY;
  morph_analyzer_defn_init(&s, *block);
  // A count of 0 goes with a null list below, which is how normalization is turned off.
  const int32_t norm_count = with_normalization ? static_cast<int32_t>(r.norm_regexlibs.size()) : 0;
  int rc = morph_analyzer_defn_set(&s, *block, norm_count, norm_count ? r.norm_regexlibs.data() : nullptr,
                                   cat_regexlibs.data(), static_cast<int32_t>(cat_regexlibs.size()),
                                   r.default_cats.get(), 1, static_cast<int32_t>(r.auto_uppercase), r.chopper,
                                   static_cast<int32_t>(r.vocabs.size()), r.vocabs.data(), fuzzy);
  // The old block goes either way: it may point into lists that moved.
  out = std::move(block);
  return rc;
}

int parser_composite_refresh(zx_session_info_& s, int32_t grammar, int32_t root, const opt_params& opt,
                             parser_object*& held) {
  parser_object* made = nullptr;
  const int rc = parser_composite_get(s, grammar, root, opt, &made);
  parser_release(&s, held);
  held = rc < 0 ? nullptr : made;
  return rc < 0 ? rc : 0;
}

}  // namespace zx
