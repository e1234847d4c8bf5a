// Binding pattern kinds: the settings block and the per-pattern parsers.
#include "engine/run/parse/pars_bind.h"

#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/run/parse/pars.h"

namespace zx {

// Works on a block that already exists and resets it before setting it, so a refill carries
// nothing over. The status of the set call is passed on as it is, positive values included.
int morph_settings_fill(zx_session_info_& s, const defn_record& r, const std::vector<cat_regexlib>& cat_regexlibs,
                        const fuzzy_params& fuzzy, morph_analyzer_defn& block) {
  morph_analyzer_defn_init(&s, block);
  return morph_analyzer_defn_set(&s, block, static_cast<int32_t>(r.norm_regexlibs.size()), r.norm_regexlibs.data(),
                                 cat_regexlibs.data(), static_cast<int32_t>(cat_regexlibs.size()),
                                 r.default_cats.get(), 1, static_cast<int32_t>(r.auto_uppercase), r.chopper,
                                 static_cast<int32_t>(r.vocabs.size()), r.vocabs.data(), fuzzy);
}

int pattern_parser_bind(zx_session_info_& s, int32_t grammar, int32_t root, const opt_params& opt,
                        parser_object*& parser) {
  parser_object* made = nullptr;
  // A negative grammar skips the cache: with -1, rc is 0 and made stays null, so the pattern ends
  // with no parser and the call still succeeds.
  int rc = grammar < 0 ? 0 : parser_composite_get(s, grammar, root, opt, &made);
  // Runs even when the get failed. A first binding needs no check, as null is ignored.
  parser_release(&s, parser);
  parser = rc < 0 ? nullptr : made;
  // A positive status is flattened to 0.
  return rc < 0 ? rc : 0;
}

int morph_settings_refill(zx_session_info_& s, const defn_record& r, const std::vector<cat_regexlib>& cat_regexlibs,
                          const fuzzy_params& fuzzy, std::unique_ptr<morph_analyzer_defn>& held) {
  std::unique_ptr<morph_analyzer_defn> block(fault_hit() ? nullptr : new (std::nothrow) morph_analyzer_defn);
  if (!block) return E_NO_MEMORY;
  const int rc = morph_settings_fill(s, r, cat_regexlibs, fuzzy, *block);
  // The swap does not look at rc, so after a failed fill held owns the new block, and callers must
  // check the status before using it.
  held = std::move(block);
  return rc;
}

}  // namespace zx
