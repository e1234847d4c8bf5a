// Identification definitions: the kind part in memory, its edits, compiling
// and the kind's callbacks.
#include "engine/run/ident/enty_defn.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/parse/pars.h"
#include "engine/defn/defn_pattern.h"
#include "engine/run/parse/pars_bind.h"

namespace zx {

// Manages the kind-specific part of an identification definition: edits of its lists, compiling,
// and the callbacks through which the generic definition layer creates, copies, reads, writes and
// frees it. A touching edit runs between ident_touch_begin and ident_touch_end, which carry an
// older definition to version 8 and undo that when the edit fails. Success clears the compiled
// flag, and identification_defn_compile then rebuilds the settings and parsers. Patterns and known
// identities hold counted uses of library slots, so replacing or removing one gives the old use
// back unless keep_uses is set.
const defn_kind_callbacks identification_defn_callbacks = {
    identification_defn_part_init,
    identification_defn_part_read,
    identification_defn_part_write,
    identification_defn_part_copy,
    identification_defn_part_free,
    nullptr,  // after_copy
    nullptr,  // datatype_default
    nullptr,  // post_load_check
    nullptr,  // token_part_init
    nullptr,  // token_part_read
    nullptr,  // token_part_write
    nullptr,  // token_part_copy
    nullptr,  // token_part_free
    [](zx_session_info_&, defn_record& r) { ident_clear(r); },
};

identification_defn_part* ident_part(const defn_record& r) {
  return r.kind == DK_IDENT ? static_cast<identification_defn_part*>(r.part) : nullptr;
}

const char* ident_container_type(const defn_record& r) {
  const identification_defn_part* p = ident_part(r);
  const uint32_t version = p ? p->version : 0;
  if (version == IDENT_VERSION_8) return "Vuderereriz V8";
  if (version == IDENT_VERSION_7) return "Vuderereriz V7";
  return "Vuderereriz";
}

// ---- edits ----

void ident_clear(defn_record& r) {
  if (identification_defn_part* p = ident_part(r)) p->compiled = 0;
}

void ident_touch_begin(defn_record& r, ident_touch_memo& m) noexcept {
  identification_defn_part* p = ident_part(r);
  if (!p) return;
  m.version = p->version;
  m.moved = 0;
  if (!ident_legacy_lists(p->version)) return;
  // In the older form the normalization list holds the preprocessing
  // regexlibs; the newer form keeps them where their name says.
  try {
    if (fault_hit()) throw std::bad_alloc();
    // This insert is the one step that can run out of memory. The swap, the clear and the
    // assignments after it cannot throw, so lists and version change together or not at all.
    r.norm_regexlibs.insert(r.norm_regexlibs.end(), r.preproc_regexlibs.begin(), r.preproc_regexlibs.end());
  } catch (const std::bad_alloc&) {
    // Without room the definition stays in the older form: the edit is
    // made on it as it is and the version is not raised.
    m.failed = true;
    return;
  }
  // With normalization {4, 9} and preprocessing {2}, the joined list is {4, 9, 2} and moved is 3 -
  // 1 = 2. The swap makes that the preprocessing list, and the clear drops the {2} left in
  // normalization.
  m.moved = r.norm_regexlibs.size() - r.preproc_regexlibs.size();
  r.preproc_regexlibs.swap(r.norm_regexlibs);
  r.norm_regexlibs.clear();
  p->version = IDENT_VERSION_8;
}

void ident_touch_end(defn_record& r, int rc, const ident_touch_memo& m) noexcept {
  identification_defn_part* p = ident_part(r);
  if (!p) return;
  if (rc >= 0 && m.failed) {
    // The lists were not moved, so raising the version now would turn the preprocessing regexlibs
    // into normalization ones; the edit just makes the compiled state stale.
    p->compiled = 0;
    return;
  }
  if (rc >= 0) {
    // ident_touch_begin leaves a version-7 definition alone, so this is where it becomes 8.
    p->version = IDENT_VERSION_8;
    p->compiled = 0;
    return;
  }
  // A failed edit changed none of the lists: the moved ones go back.
  if (m.moved && r.norm_regexlibs.empty() && r.preproc_regexlibs.size() >= m.moved) {
    // The moved ones lead the list: whatever follows them goes back after.
    try {
      if (fault_hit()) throw std::bad_alloc();
      // With {4, 9, 2} and moved 2, rest takes {2}, the resize leaves {4, 9}, and the two swaps
      // put {4, 9} back in normalization and {2} in preprocessing. Building rest allocates, so it
      // comes before either list changes.
      std::vector<int32_t> rest(r.preproc_regexlibs.begin() + static_cast<long>(m.moved), r.preproc_regexlibs.end());
      r.preproc_regexlibs.resize(m.moved);
      r.norm_regexlibs.swap(r.preproc_regexlibs);
      r.preproc_regexlibs.swap(rest);
    } catch (const std::bad_alloc&) {
      return;  // the same definition in the newer form: it stays version 8
    }
  }
  // An older definition with an empty normalization list moved nothing and was still raised to 8;
  // the version test covers that case.
  if (m.moved || p->version != m.version) p->version = m.version;
}

int32_t ident_value_find(const identification_defn_part& p, const char* text) {
  if (!text) return -1;
  for (size_t i = 0; i < p.values.size(); ++i)
    if (p.values[i].value == text) return static_cast<int32_t>(i);
  return -1;
}

int ident_scheme_load(zx_session_info_& s, const char* name, uint32_t options, int32_t* slot) {
  // The host's (or the file's) option word chooses only what a token's may.
  const int rc = scheme_load(&s, name, options & SCHEME_OPTION_BITS, -1, 0, nullptr, 0, slot);
  return rc < 0 ? rc : 0;
}

void ident_pattern_free(zx_session_info_& s, identification_pattern& p, bool keep_uses) {
  // The parser reference is given back even with keep_uses, which concerns the library use alone.
  parser_release(&s, p.parser);
  p.parser = nullptr;
  if (!keep_uses) library_use_release(s, lib_kind::grammar, p.grammar);
  p.grammar = -1;
}

void ident_patterns_clear(zx_session_info_& s, identification_defn_part& p, bool keep_uses) {
  // The entries hold a slot number and a raw parser pointer that no destructor gives back, so each
  // is freed before the list is cleared.
  for (identification_pattern& pattern : p.patterns) ident_pattern_free(s, pattern, keep_uses);
  p.patterns.clear();
}

void ident_known_clear(zx_session_info_& s, identification_defn_part& p, bool keep_uses) {
  if (!keep_uses)
    for (const known_identity& k : p.known) library_use_release(s, lib_kind::scheme, k.scheme);
  p.known.clear();
}

int ident_pattern_set(zx_session_info_& s, defn_record& r, int32_t i, const ident_pattern_args& a) {
  identification_defn_part* p = ident_part(r);
  if (!p) return E_INDEX;
  const bool append = i < 0;
  if (!append && static_cast<size_t>(i) >= p->patterns.size()) return E_INDEX;
  if (!a.grammar || !*a.grammar) return E_GRAMMAR_NOT_LOADED;

  // The grammar first: the pattern's own when the name is unchanged, else a
  // new use, given back again when anything below fails.
  identification_pattern* old = append ? nullptr : &p->patterns[static_cast<size_t>(i)];
  int32_t grammar = -1;
  bool fresh = true;
  if (old && old->grammar >= 0 && library_name(s, lib_kind::grammar, old->grammar) == a.grammar) {
    // Keeping the slot takes no second use, so fresh = false stops both give_back and the release
    // further down from giving one away.
    grammar = old->grammar;
    fresh = false;
  } else if (int rc = library_load(s, lib_kind::grammar, a.grammar, 0, 4096, &grammar); rc < 0) {
    return rc;
  }
  auto give_back = [&](int rc) {
    if (fresh) library_use_release(s, lib_kind::grammar, grammar);
    return rc;
  };
  identification_pattern made;
  made.root.name = a.root ? a.root : "";
  made.sought.name = a.sought ? a.sought : "";
  // Category indices belong to one grammar, so both names are looked up again even when they have
  // not changed.
  made.root.index = pattern_category_index(s, grammar, made.root.name.c_str());
  made.sought.index = pattern_category_index(s, grammar, made.sought.name.c_str());
  if (made.root.index < 0 || made.sought.index < 0) return give_back(E_ARG);
  made.grammar = grammar;
  made.options = a.options;
  made.weight = a.weight;
  made.stop = a.stop ? 1 : 0;
  made.value = ident_value_find(*p, a.value);
  if (append) {
    // The size before the push is the new pattern's position: the third pattern gets 2, and a
    // later replacement keeps that number.
    made.own_index = static_cast<uint32_t>(p->patterns.size());
    opt_params_init(s, made.opt);
    try {
      if (fault_hit()) throw std::bad_alloc();
      p->patterns.push_back(made);
    } catch (const std::bad_alloc&) {
      return give_back(E_NO_MEMORY);
    }
    return 0;
  }
  made.own_index = old->own_index;
  made.opt = old->opt;
  // A kept grammar keeps its use. The old parser goes in either case, since it was bound to the
  // old root category, and made.parser is null until the next compile.
  if (fresh) library_use_release(s, lib_kind::grammar, old->grammar);
  parser_release(&s, old->parser);
  *old = made;
  return 0;
}

int ident_pattern_grammar_swap(zx_session_info_& s, defn_record& r, size_t i, const char* name) {
  identification_defn_part* p = ident_part(r);
  if (!p || i >= p->patterns.size()) return E_INDEX;
  identification_pattern& pattern = p->patterns[i];
  int rc = pattern_grammar_swap(s, r, pattern.grammar, name,
                                {{&pattern.root.name, &pattern.root.index}, {&pattern.sought.name, &pattern.sought.index}});
  if (rc < 0) return rc;
  // The parser was made from the old grammar.
  parser_release(&s, pattern.parser);
  // The next compile binds a new parser; clearing the compiled flag is left to the caller's touch.
  pattern.parser = nullptr;
  return 0;
}

// ---- compiling ----

int identification_defn_compile(zx_session_info_& s, defn_record& r) {
  identification_defn_part* p = ident_part(r);
  if (!p) return E_ARG;
  // Cleared first, so a return from a failing step below leaves the definition marked as not
  // compiled.
  p->compiled = 0;
  const int rc = morph_settings_refill(s, r, p->cat_regexlibs, p->fuzzy, p->settings);
  // Versions below 7 hold no normalization regexlibs of their own (below 6
  // that list holds the preprocessing regexlibs).
  if (p->settings && p->version < IDENT_VERSION_7) {
    p->settings->normalization_count = 0;
    p->settings->normalization = nullptr;
  }
  if (rc < 0) return rc;
  for (identification_pattern& pattern : p->patterns)
    if (int bound = pattern_parser_bind(s, pattern.grammar, pattern.root.index, pattern.opt, pattern.parser)) return bound;
  p->compiled = 1;
  return 0;
}

// ---- callbacks ----

int identification_defn_part_init(zx_session_info_& s, defn_record& r) {
  std::unique_ptr<identification_defn_part> p;
  if (int rc = analysing_part_new(s, "Allocating memory for identification definition.", p)) return rc;
  r.part = p.release();
  return 0;
}

int identification_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const identification_defn_part* from = ident_part(src);
  identification_defn_part* to = ident_part(dst);
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->version = from->version;
    to->fuzzy = from->fuzzy;
    to->values = from->values;
    // With the room reserved, push_back cannot fail between taking a scheme's use and storing the
    // entry that will give it back.
    to->known.reserve(from->known.size());
    for (const known_identity& k : from->known) {
      if (!keep_uses)
        if (int rc = library_use_add(s, lib_kind::scheme, k.scheme); rc < 0) return rc;
      to->known.push_back(k);
    }
    to->cat_regexlibs.reserve(from->cat_regexlibs.size());
    for (const cat_regexlib& e : from->cat_regexlibs) {
      // The entry joins the list empty and is filled in place, so a half-copied one is already
      // there to be freed when the destination is emptied.
      to->cat_regexlibs.emplace_back();
      if (int rc = cat_regexlib_copy(&s, e, to->cat_regexlibs.back(), keep_uses); rc < 0) return rc;
    }
    to->patterns.reserve(from->patterns.size());
    for (const identification_pattern& pattern : from->patterns) {
      if (!keep_uses)
        if (int rc = library_use_add(s, lib_kind::grammar, pattern.grammar); rc < 0) return rc;
      to->patterns.push_back(pattern);
      // The pointer came along without a reference of its own; kept, it would make the copy
      // release a parser it does not hold.
      to->patterns.back().parser = nullptr;
    }
  } catch (const std::bad_alloc&) {
    // What the copy holds so far goes with it (the destination is emptied).
    return E_NO_MEMORY;
  }
  to->compiled = 0;
  return 0;
}

int identification_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  identification_defn_part* p = static_cast<identification_defn_part*>(r.part);
  if (!p) return 0;
  p->settings.reset();
  for (cat_regexlib& e : p->cat_regexlibs) cat_regexlib_free(&s, e, keep_uses);
  p->cat_regexlibs.clear();
  p->values.clear();
  ident_known_clear(s, *p, keep_uses);
  ident_patterns_clear(s, *p, keep_uses);
  delete p;
  r.part = nullptr;
  return 0;
}

}  // namespace zx
