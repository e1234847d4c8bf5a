// Locale-guess definitions: the kind part in memory, its edits, compiling
// and the kind's callbacks.
#include "engine/run/guess/guess_defn.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_pattern.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_bind.h"

namespace zx {

// The entries are matched to the members by position, so adding, removing or moving a member of
// defn_kind_callbacks means changing this list in step. The null entries are the hooks this kind
// does not supply, among them all those for a per-token part.
const defn_kind_callbacks guess_defn_callbacks = {
    guess_defn_part_init,
    guess_defn_part_read,
    guess_defn_part_write,
    guess_defn_part_copy,
    guess_defn_part_free,
    guess_defn_copy_rebase,
    guess_defn_datatype_default,
    nullptr,  // post_load_check
    nullptr,  // token_part_init
    nullptr,  // token_part_read
    nullptr,  // token_part_write
    nullptr,  // token_part_copy
    nullptr,  // token_part_free
    [](zx_session_info_&, defn_record& r) {
      // Marks the definition as needing guess_defn_compile again. A record of another kind has no
      // guess part and is left alone.
      if (guess_defn_part* p = guess_part(r)) p->compiled = 0;
    },
};

namespace {

// A name's position is its number, so reordering the list changes the meaning of stored numbers.
const char* const known_names[] = {"Very High", "High", "Medium", "Low", "Very Low", "Never"};
// The extra first entry shifts the rest by one against known_names: "High" is 1 there and 2 here,
// so numbers of the two scales must not be mixed.
const char* const pattern_names[] = {"Always", "Very High", "High", "Medium", "Low", "Very Low", "Never"};

// The comparison is exact, including case. A null or unknown name gives -1, which callers must
// test before using the result as a likelihood.
template <size_t N>
int32_t value_of(const char* const (&names)[N], const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < N; ++i)
    if (!std::strcmp(names[i], name)) return static_cast<int32_t>(i);
  return -1;
}

// The references point at the pattern's own name and index members, so the pattern must not move
// or be destroyed while they are in use.
std::vector<pattern_category_ref> named_refs(guess_pattern& p) {
  std::vector<pattern_category_ref> refs;
  // A category without a name has nothing to look up (the old form's
  // default pattern).
  if (!p.root.name.empty()) refs.push_back({&p.root.name, &p.root.index});
  if (!p.sought.name.empty()) refs.push_back({&p.sought.name, &p.sought.index});
  return refs;
}

}  // namespace

// The kind is tested before the cast because part holds a different type for each kind. A record
// of this kind whose part is not set gives null too, so callers test the result.
guess_defn_part* guess_part(const defn_record& r) {
  return r.kind == DK_GUESS ? static_cast<guess_defn_part*>(r.part) : nullptr;
}

const char* guess_container_type(const defn_record& r) {
  const guess_defn_part* p = guess_part(r);
  return (p && p->version >= GUESS_VERSION_8) ? "Guessorithm V8" : "Guessorithm";
}

// The bounds 6 here and 7 below are the lengths of the two lists and must follow them. A number
// outside gives "Medium", whereas the reverse lookups answer an unknown name with -1.
const char* guess_known_likelihood_name(uint32_t v) { return v < 6 ? known_names[v] : "Medium"; }
const char* guess_pattern_likelihood_name(uint32_t v) { return v < 7 ? pattern_names[v] : "Medium"; }
int32_t guess_known_likelihood_value(const char* name) { return value_of(known_names, name); }
int32_t guess_pattern_likelihood_value(const char* name) { return value_of(pattern_names, name); }

// Lifts an older part to version 8 and leaves a newer one as it is; guess_container_type then
// answers "Guessorithm V8".
void guess_touch(guess_defn_part& p) {
  if (p.version < GUESS_VERSION_8) p.version = GUESS_VERSION_8;
}

// ---- patterns ----

int guess_pattern_add(zx_session_info_& s, defn_record& r, const guess_pattern_args& a) {
  guess_defn_part* p = guess_part(r);
  if (!p) return E_INDEX;
  if (a.mode > GUESS_MODE_PHRASE) return E_ARG;
  guess_pattern made;
  // From here made holds a use of the grammar, and each failing path below has to give it back
  // because the local pattern does not do so itself.
  if (int rc = library_load(s, lib_kind::grammar, a.grammar ? a.grammar : "", 0, 1024, &made.grammar); rc < 0)
    return rc;
  made.root.name = a.root ? a.root : "";
  made.sought.name = a.sought ? a.sought : "";
  made.root.index = pattern_category_index(s, made.grammar, made.root.name.c_str());
  made.sought.index = pattern_category_index(s, made.grammar, made.sought.name.c_str());
  if (made.root.index < 0 || made.sought.index < 0) {
    library_use_release(s, lib_kind::grammar, made.grammar);
    return E_ARG;
  }
  made.mode = a.mode;
  made.likelihood = a.likelihood;
  made.stop = a.stop ? 1 : 0;
  opt_params_init(s, made.opt);
  // Growing the list can throw, and the use of the grammar would then be lost with the local
  // pattern. A true fault_hit() throws the same exception to reach the same handling.
  try {
    if (fault_hit()) throw std::bad_alloc();
    p->patterns.push_back(made);
  } catch (const std::bad_alloc&) {
    library_use_release(s, lib_kind::grammar, made.grammar);
    return E_NO_MEMORY;
  }
  return 0;
}

int guess_pattern_grammar_swap(zx_session_info_& s, defn_record& r, size_t i, const char* name) {
  guess_defn_part* p = guess_part(r);
  if (!p || i >= p->patterns.size()) return E_INDEX;
  guess_pattern& pattern = p->patterns[i];
  if (int rc = pattern_grammar_swap(s, r, pattern.grammar, name, named_refs(pattern)); rc < 0) return rc;
  // The parser was made from the old grammar.
  parser_release(&s, pattern.parser);
  // Nulled so that guess_patterns_clear does not release the same parser again; guess_defn_compile
  // binds one for the new grammar.
  pattern.parser = nullptr;
  return 0;
}

int guess_pattern_replace(zx_session_info_& s, defn_record& r, size_t i, const guess_pattern_args& a) {
  guess_defn_part* p = guess_part(r);
  if (!p || i >= p->patterns.size()) return E_INDEX;
  if (a.mode > GUESS_MODE_PHRASE) return E_ARG;
  guess_pattern& pattern = p->patterns[i];
  const char* grammar = a.grammar ? a.grammar : "";
  // The new categories must be in the grammar the pattern ends with; look
  // them up before anything changes.
  int32_t slot = pattern.grammar;
  bool fresh = false;
  // A grammar of the same name is kept together with its parser. The slot is tested first, so
  // library_name is not asked about a negative one.
  if (slot < 0 || library_name(s, lib_kind::grammar, slot) != grammar) {
    slot = -1;
    if (int rc = library_load(s, lib_kind::grammar, grammar, 0, 4096, &slot); rc < 0) return rc;
    fresh = true;
  }
  const int32_t root = pattern_category_index(s, slot, a.root ? a.root : "");
  const int32_t sought = pattern_category_index(s, slot, a.sought ? a.sought : "");
  if (root < 0 || sought < 0) {
    // Only a use taken in this call is returned; when the slot is the pattern's own, its use must
    // stay because the pattern remains unchanged.
    if (fresh) library_use_release(s, lib_kind::grammar, slot);
    return E_ARG;
  }
  // The old grammar is let go after both new categories were found, so a refused replacement
  // leaves the pattern as it was.
  if (fresh) {
    library_use_release(s, lib_kind::grammar, pattern.grammar);
    pattern.grammar = slot;
    parser_release(&s, pattern.parser);
    pattern.parser = nullptr;
  }
  pattern.root = {a.root ? a.root : "", root};
  pattern.sought = {a.sought ? a.sought : "", sought};
  pattern.mode = a.mode;
  pattern.likelihood = a.likelihood;
  pattern.stop = a.stop ? 1 : 0;
  return 0;
}

void guess_patterns_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses) {
  for (guess_pattern& pattern : p.patterns) {
    // Parsers are released whatever keep_uses says, since they belong to the patterns; keep_uses
    // governs just the library uses.
    parser_release(&s, pattern.parser);
    pattern.parser = nullptr;
    if (!keep_uses) library_use_release(s, lib_kind::grammar, pattern.grammar);
  }
  p.patterns.clear();
}

void guess_known_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses) {
  if (!keep_uses)
    for (const guess_known_regexlib& e : p.known) library_use_release(s, lib_kind::regexlib, e.regexlib);
  p.known.clear();
}

void guess_known_vocabs_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses) {
  if (!keep_uses)
    for (int32_t v : p.known_vocabs) library_use_release(s, lib_kind::vocabulary, v);
  p.known_vocabs.clear();
}

// ---- compiling ----

int guess_defn_compile(zx_session_info_& s, defn_record& r) {
  guess_defn_part* p = guess_part(r);
  if (!p) return E_ARG;
  // Cleared first, so a failure part way leaves the definition marked as not compiled. Parsers
  // bound before the failure stay with their patterns and are released along with them.
  p->compiled = 0;
  if (int rc = morph_settings_refill(s, r, p->cat_regexlibs, p->fuzzy, p->settings); rc < 0) return rc;
  for (guess_pattern& pattern : p->patterns)
    if (int rc = pattern_parser_bind(s, pattern.grammar, pattern.root.index, pattern.opt, pattern.parser)) return rc;
  p->compiled = 1;
  return 0;
}

// ---- callbacks ----

int guess_defn_part_init(zx_session_info_& s, defn_record& r) {
  // The pointer owns the part until r.part takes it over, so a failed allocation leaves the
  // record's part untouched. guess_defn_part_free deletes it later.
  std::unique_ptr<guess_defn_part> p;
  if (int rc = analysing_part_new(s, "Allocating memory for locale-guess definition.", p)) return rc;
  r.part = p.release();
  return 0;
}

int guess_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const guess_defn_part* from = guess_part(src);
  guess_defn_part* to = guess_part(dst);
  // Nothing is copied and 0 is returned when either record lacks a guess part.
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->version = from->version;
    to->word_analysis = from->word_analysis;
    to->force_choice = from->force_choice;
    to->lang_defn = from->lang_defn;
    to->fuzzy = from->fuzzy;
    // With the room reserved up front, the push_back of a number below cannot fail, so a use once
    // added is also in the list that later gives it back.
    to->known_vocabs.reserve(from->known_vocabs.size());
    for (int32_t v : from->known_vocabs) {
      if (!keep_uses && v >= 0)
        if (int rc = library_use_add(s, lib_kind::vocabulary, v); rc < 0) return rc;
      to->known_vocabs.push_back(v);
    }
    to->known.reserve(from->known.size());
    for (const guess_known_regexlib& e : from->known) {
      if (!keep_uses && e.regexlib >= 0)
        if (int rc = library_use_add(s, lib_kind::regexlib, e.regexlib); rc < 0) return rc;
      to->known.push_back(e);
    }
    to->cat_regexlibs.reserve(from->cat_regexlibs.size());
    for (const cat_regexlib& e : from->cat_regexlibs) {
      // The empty entry is put in the list before it is filled, so whatever a failed copy leaves
      // in it is reached when the destination is freed.
      to->cat_regexlibs.emplace_back();
      if (int rc = cat_regexlib_copy(&s, e, to->cat_regexlibs.back(), keep_uses); rc < 0) return rc;
    }
    to->patterns.reserve(from->patterns.size());
    for (const guess_pattern& pattern : from->patterns) {
      if (!keep_uses && pattern.grammar >= 0)
        if (int rc = library_use_add(s, lib_kind::grammar, pattern.grammar); rc < 0) return rc;
      to->patterns.push_back(pattern);
      // The parser belongs to the source pattern; sharing it would release it twice.
      to->patterns.back().parser = nullptr;
    }
  } catch (const std::bad_alloc&) {
    // What the copy holds so far goes with it (the destination is emptied).
    return E_NO_MEMORY;
  }
  // The copy has neither settings nor parsers yet, whatever state the source was in.
  to->compiled = 0;
  return 0;
}

int guess_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  guess_defn_part* p = static_cast<guess_defn_part*>(r.part);
  if (!p) return 0;
  // The settings go before cat_regexlibs, from which guess_defn_compile fills them.
  p->settings.reset();
  for (cat_regexlib& e : p->cat_regexlibs) cat_regexlib_free(&s, e, keep_uses);
  p->cat_regexlibs.clear();
  guess_patterns_clear(s, *p, keep_uses);
  guess_known_clear(s, *p, keep_uses);
  guess_known_vocabs_clear(s, *p, keep_uses);
  delete p;
  r.part = nullptr;
  return 0;
}

int guess_defn_copy_rebase(zx_session_info_& s, defn_record& copy, int32_t source_index) {
  guess_defn_part* p = guess_part(copy);
  // A value of -1 means no language definition is referred to and must stay -1; other indexes are
  // rebased for the copy's place.
  if (p && p->lang_defn != -1) p->lang_defn = defn_copy_ref_rebase(s, DK_LANG, source_index, p->lang_defn);
  return 0;
}

int guess_defn_datatype_default(zx_session_info_&, const char* defn_name, char* name) {
  // Maps a definition name to its default data type by exact match: "City" gives the combined
  // city, state and postal code type, "Country" gives "Text". A null or unlisted name leaves the
  // result empty and still returns 0.
  static const struct {
    const char* defn;
    const char* datatype;
  } defaults[] = {
      {"Name", "Name"},
      {"Address", "Address"},
      {"City", "City - State/Province - Postal Code"},
      {"State/Province", "City - State/Province - Postal Code"},
      {"Postal Code", "City - State/Province - Postal Code"},
      {"City - State/Province - Postal Code", "City - State/Province - Postal Code"},
      {"Phone", "Phone"},
      {"Organization", "Organization"},
      {"Country", "Text"},
      {"Locale Code", "Text"},
      {"Text", "Text"},
      {"E-mail", "E-mail"},
  };
  name[0] = '\0';
  if (!defn_name) return 0;
  for (const auto& d : defaults)
    if (!std::strcmp(defn_name, d.defn)) {
      // No size is passed in, so the caller's buffer must hold the longest data type, 35
      // characters and a terminator.
      std::strcpy(name, d.datatype);
      break;
    }
  return 0;
}

}  // namespace zx
