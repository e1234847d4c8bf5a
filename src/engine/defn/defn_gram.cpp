// Pattern categories held by name and index, and the grammar swap by names.
#include "engine/defn/defn_gram.h"

#include "engine/core/errs.h"
#include "engine/defn/defn_hooks.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"

namespace zx {

namespace {

// Category names are turned here into indexes within one loaded grammar, since an index has
// meaning only in the grammar it was taken from. Lookups go through grammar_at, which maps a
// session slot to a grammar or null, so a bad or free slot reads as an unknown category. The swap
// runs in two phases: loading and every lookup happen aside, and only then do slot and refs change
// together.
constexpr size_t GRAMMAR_NAME_MAX = 4096;

grammar* grammar_at(zx_session_info_& s, int32_t index) {
  grammar_slot* sl = nullptr;
  if (index < 0 || grammar_slot_get(&s, index, &sl) != 0 || !sl || !sl->in_use()) return nullptr;
  return sl->lib.get();
}

}  // namespace

int32_t grammar_category_index_in(zx_session_info_& s, int32_t grammar_slot_index, const char* name) {
  grammar* g = grammar_at(s, grammar_slot_index);
  return (g && name && *name) ? grammar_category_index_get(*g, name) : -1;
}

std::string grammar_category_name_in(zx_session_info_& s, int32_t grammar_slot_index, int32_t index) {
  grammar* g = grammar_at(s, grammar_slot_index);
  const grammar_category* c = g ? grammar_category_get(*g, index) : nullptr;
  return c ? c->record.name : "";
}

void grammar_category_refs_resolve(zx_session_info_& s, int32_t grammar_slot_index,
                                   const std::vector<grammar_category_ref*>& refs) {
  for (grammar_category_ref* ref : refs) ref->index = grammar_category_index_in(s, grammar_slot_index, ref->name.c_str());
}

int grammar_swap_by_names(zx_session_info_& s, int32_t& slot, const char* name,
                          const std::vector<grammar_category_ref*>& refs, const char* kind_name,
                          const char* defn_name) {
  int32_t fresh = -1;
  if (int rc = library_load(s, lib_kind::grammar, name, 0, GRAMMAR_NAME_MAX, &fresh); rc < 0) return rc;
  // Indexes wait here, so a miss on the third name leaves the first two refs holding their old
  // ones.
  std::vector<int32_t> found(refs.size(), -1);
  for (size_t i = 0; i < refs.size(); ++i) {
    if (refs[i]->name.empty()) continue;
    found[i] = grammar_category_index_in(s, fresh, refs[i]->name.c_str());
    if (found[i] < 0) {
      ZX_REPORT(&s, E_ARG, MSG_GRAMMAR_CATEGORY_MISSING, refs[i]->name.c_str(), name, kind_name, defn_name);
      library_use_release(s, lib_kind::grammar, fresh);
      return E_ARG;
    }
  }
  // The old use goes back after the new one is held, so swapping a grammar for itself cannot drop
  // its last use.
  library_use_release(s, lib_kind::grammar, slot);
  slot = fresh;
  for (size_t i = 0; i < refs.size(); ++i) refs[i]->index = found[i];
  return 0;
}

}  // namespace zx
