// Extraction definitions: the kind part in memory, its preparation, the
// datatype change and the kind's callbacks.
#include "engine/run/extract/extr_defn.h"

#include <new>
#include <utility>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/locl.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_bind.h"

namespace zx {

// The entries are matched by position, so they must stay in the member order of
// defn_kind_callbacks. The closing lambda only drops the session argument, which
// extraction_defn_stale does not need.
const defn_kind_callbacks extraction_defn_callbacks = {
    extraction_defn_part_init,
    extraction_defn_part_read,
    extraction_defn_part_write,
    extraction_defn_part_copy,
    extraction_defn_part_free,
    nullptr,  // after_copy
    nullptr,  // datatype_default
    extraction_defn_datatype_check,
    nullptr,  // token_part_init: the tokens have the common part only
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](zx_session_info_&, defn_record& r) { extraction_defn_stale(r); },
};

// The kind is checked before the cast because r.part belongs to whatever kind the record has.
// Callers must expect null, both for a record of another kind and for one whose part is not set.
extraction_defn_part* extraction_defn_part_of(const defn_record& r) {
  return r.kind == DK_EXTRACT ? static_cast<extraction_defn_part*>(r.part) : nullptr;
}

// Overwrites p without releasing its parser or its grammar use, so p must be new or already freed.
void extraction_pattern_init(zx_session_info_& s, extraction_pattern& p) {
  p = extraction_pattern{};
  opt_params_init(s, p.opt);
}

// The parser goes in either case. With keep_uses the grammar index stays in p and its use count is
// left alone.
void extraction_pattern_free(zx_session_info_& s, extraction_pattern& p, bool keep_uses) {
  parser_release(&s, p.parser);
  p.parser = nullptr;
  p.sought.clear();
  if (!keep_uses) {
    library_use_release(s, lib_kind::grammar, p.grammar);
    p.grammar = -1;
  }
}

uint32_t extraction_scheme_options(bool case_sensitive) {
  return case_sensitive ? uint32_t{SCH_ELEMENT} : uint32_t{SCH_ELEMENT | SCH_CASELESS};
}

// Only a negative result of the load is a failure. Others are folded to 0, so a caller may treat
// nonzero as an error.
int extraction_scheme_load(zx_session_info_& s, const defn_record& r, const char* name, bool case_sensitive,
                           int32_t* slot) {
  int rc = scheme_load(&s, name, extraction_scheme_options(case_sensitive), -1, 0, nullptr, 0, slot);
  if (rc < 0) ZX_REPORT(&s, rc, MSG_EXTRACTION_SCHEME, name, defn_type_name(r.kind), r.name.c_str());
  return rc < 0 ? rc : 0;
}

// Gives null, without a report of its own, when the record's locale or its datatype cannot be
// resolved. The callers here take that as no names known or nothing to check.
const datatype_record* extraction_datatype(zx_session_info_& s, const defn_record& r) {
  locale_record* l = nullptr;
  datatype_record* d = nullptr;
  if (locale_record_get_by_code(&s, r.locale_code, &l) != 0 || !l) return nullptr;
  if (datatype_resolve(s, *l, r.datatype, &d, nullptr, true) != 0) return nullptr;
  return d;
}

// The comparison is exact, and the first of several equal names wins. -1 is the reference to no
// token.
int32_t extraction_token_position(const datatype_record* d, const std::string& name) {
  if (!d) return -1;
  for (size_t i = 0; i < d->tokens.size(); ++i)
    if (d->tokens[i].value == name) return static_cast<int32_t>(i);
  return -1;
}

// The reverse of extraction_token_position. A position outside the datatype, -1 included, gives an
// empty name, which extraction_defn_datatype_set turns back into -1.
std::string extraction_token_name(const datatype_record* d, int32_t position) {
  if (!d || position < 0 || static_cast<size_t>(position) >= d->tokens.size()) return std::string();
  return d->tokens[static_cast<size_t>(position)].value;
}

void extraction_defn_stale(defn_record& r) {
  if (extraction_defn_part* p = extraction_defn_part_of(r)) p->prepared = 0;
}

// Does the whole work on each call. The prepared mark is cleared first and set only after the
// settings are filled and every pattern has its parser, so a failure halfway leaves the part
// unprepared.
int extraction_defn_prepare(zx_session_info_& s, defn_record& r) {
  extraction_defn_part* p = extraction_defn_part_of(r);
  if (!p) return E_ARG;
  p->prepared = 0;
  if (!p->settings) {
    // When fault_hit() is true the allocation counts as failed. The settings object is made once
    // and refilled by later calls.
    p->settings.reset(fault_hit() ? nullptr : new (std::nothrow) morph_analyzer_defn);
    if (!p->settings) return E_NO_MEMORY;
  }
  if (int rc = morph_settings_fill(s, r, p->cat_regexlibs, p->fuzzy, *p->settings)) return rc;
  for (extraction_pattern& pat : p->patterns)
    if (int rc = pattern_parser_bind(s, pat.grammar, pat.root_id, pat.opt, pat.parser)) return rc;
  p->prepared = 1;
  return 0;
}

namespace {

// Every token reference of the part, for rewriting them all the same way.
template <class F>
void each_token_ref(extraction_defn_part& p, F&& f) {
  // Schemes come first, then each pattern's sought categories. extraction_defn_datatype_set pairs
  // two walks by this order, so it must be the same each time.
  for (extraction_scheme_entry& e : p.schemes) f(e.token);
  for (extraction_pattern& pat : p.patterns)
    for (extraction_sought_cat& c : pat.sought) f(c.token);
}

}  // namespace

// Gives the record the tokens of another datatype and carries the part's references over by name.
// A reference to position 2 named "City" becomes 0 if the new datatype has "City" first, and -1 if
// it lacks that name.
int extraction_defn_datatype_set(zx_session_info_& s, defn_record& r, int32_t datatype) {
  extraction_defn_part* p = extraction_defn_part_of(r);
  if (!p) return E_ARG;
  locale_record* l = nullptr;
  datatype_record* fresh = nullptr;
  if (int rc = locale_record_get_by_code(&s, r.locale_code, &l)) return rc;
  // A datatype the locale does not see is out of range, also one through a
  // parent it does not have.
  if (datatype_resolve(s, *l, datatype, &fresh, nullptr, true) != 0) {
    ZX_REPORT(&s, E_INDEX, 167, datatype);
    return E_INDEX;
  }
  if (fresh->tokens.size() > EXTRACTION_TOKENS_MAX) return E_EXTRACTION_FULL;

  // The names the part's references stand for, before the datatype changes.
  const datatype_record* old = extraction_datatype(s, r);
  std::vector<std::string> names;
  // One name is stored per reference, an empty one included, so that the names stay in step with
  // the second walk below.
  each_token_ref(*p, [&](int32_t& token) { names.push_back(extraction_token_name(old, token)); });

  std::vector<defn_token> made;
  made.reserve(fresh->tokens.size());
  const int32_t kept = r.datatype;
  // r already carries the new datatype while its tokens are named, because defn_token_name_apply
  // is handed r. The old number is kept for the failure path.
  r.datatype = datatype;
  for (const datatype_token& dt : fresh->tokens) {
    made.emplace_back();
    int rc = defn_token_init(s, made.back(), r.kind);
    if (rc >= 0) rc = defn_token_name_apply(s, r, made.back(), dt.value.c_str());
    if (rc < 0) {
      // The token that failed is already in made, so this loop frees it with the others. r.tokens
      // has not been touched yet.
      for (defn_token& t : made) defn_token_free(s, t, false);
      r.datatype = kept;
      return rc;
    }
  }
  // The old tokens are given up only once the new set is complete.
  for (defn_token& t : r.tokens) defn_token_free(s, t, false);
  r.tokens = std::move(made);
  size_t at = 0;
  each_token_ref(*p, [&](int32_t& token) {
    const std::string& name = names[at++];
    token = name.empty() ? -1 : extraction_token_position(fresh, name);
  });
  return 0;
}

// ---- callbacks ----

int extraction_defn_part_init(zx_session_info_& s, defn_record& r) {
  std::unique_ptr<extraction_defn_part> p;
  if (int rc = analysing_part_new(s, "Allocating memory for extraction definition.", p)) return rc;
  // The record now owns the part through a plain pointer, and extraction_defn_part_free deletes
  // it.
  r.part = p.release();
  return 0;
}

// Appends to the lists of dst, so its part should be fresh. Without keep_uses each copied grammar
// and scheme gets a use of its own. Parsers and settings are not copied, so the copy starts
// unprepared. On failure, the entries already added stay in dst.
int extraction_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const extraction_defn_part* from = extraction_defn_part_of(src);
  extraction_defn_part* to = extraction_defn_part_of(dst);
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->fuzzy = from->fuzzy;
    // Reserving first means that no allocation can fail between taking a grammar's use and storing
    // the pattern that holds it.
    to->patterns.reserve(from->patterns.size());
    for (const extraction_pattern& f : from->patterns) {
      extraction_pattern p;
      extraction_pattern_init(s, p);
      p.root = f.root;
      p.root_id = f.root_id;
      p.sought = f.sought;
      p.mode = f.mode;
      p.weight = f.weight;
      p.max_matches = f.max_matches;
      p.pattern_index = f.pattern_index;
      opt_params_copy(s, f.opt, p.opt);
      if (!keep_uses)
        if (int rc = library_use_add(s, lib_kind::grammar, f.grammar); rc < 0) return rc;
      p.grammar = f.grammar;
      to->patterns.push_back(std::move(p));  // room reserved: cannot throw
    }
    to->schemes.reserve(from->schemes.size());
    for (const extraction_scheme_entry& e : from->schemes) {
      if (!keep_uses)
        if (int rc = library_use_add(s, lib_kind::scheme, e.scheme); rc < 0) return rc;
      // Stored only after its use was taken, so the list holds no scheme whose use was refused.
      to->schemes.push_back(e);
    }
    to->cat_regexlibs.reserve(from->cat_regexlibs.size());
    for (const cat_regexlib& e : from->cat_regexlibs) {
      to->cat_regexlibs.emplace_back();
      if (int rc = cat_regexlib_copy(&s, e, to->cat_regexlibs.back(), keep_uses); rc < 0) return rc;
    }
    to->use_parser = from->use_parser;
    to->separator = from->separator;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  to->prepared = 0;
  return 0;
}

// The pointer is cleared at the end, so a second call finds nothing to do.
int extraction_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  extraction_defn_part* p = static_cast<extraction_defn_part*>(r.part);
  if (!p) return 0;
  for (cat_regexlib& e : p->cat_regexlibs) cat_regexlib_free(&s, e, keep_uses);
  for (extraction_pattern& pat : p->patterns) extraction_pattern_free(s, pat, keep_uses);
  if (!keep_uses)
    for (const extraction_scheme_entry& e : p->schemes) library_use_release(s, lib_kind::scheme, e.scheme);
  delete p;
  r.part = nullptr;
  return 0;
}

// Compares the counts only, not the names: a record with 3 tokens fails against a datatype with 4.
// A datatype that cannot be resolved passes.
int extraction_defn_datatype_check(zx_session_info_& s, defn_record& r) {
  const datatype_record* d = extraction_datatype(s, r);
  if (!d || r.tokens.size() == d->tokens.size()) return 0;
  ZX_REPORT(&s, E_EXTRACTION_TOKEN_COUNT, MSG_EXTRACTION_TOKEN_COUNT, defn_type_name(r.kind), r.name.c_str(),
            d->name.c_str());
  return E_EXTRACTION_TOKEN_COUNT;
}

// Keeps references in line with the shortened token list. When position 2 is removed, references
// 1, 2 and 3 become 1, -1 and 2, and a reference that was already -1 stays so.
void extraction_defn_datatype_token_removed(zx_session_info_&, defn_record& r, int32_t position) {
  extraction_defn_part* p = extraction_defn_part_of(r);
  if (!p) return;
  each_token_ref(*p, [&](int32_t& token) {
    if (token == position)
      token = -1;
    else if (token > position)
      --token;
  });
}

}  // namespace zx
