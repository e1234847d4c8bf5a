// Parse definitions: the kind part and the token part in memory, binding to
// a composite parser, the grammar change and the kind's callbacks.
#include "engine/run/parse/pars_defn.h"

#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/locl.h"
#include "engine/run/parse/pars_bind.h"
#include "engine/run/parse/pars.h"
#include "platform/uchar.h"

namespace zx {

// Entries are matched by position to the fields of defn_kind_callbacks, so their order must follow
// that struct. The last one lets the generic definition code drop a binding without knowing this
// kind's part.
const defn_kind_callbacks parse_defn_callbacks = {
    parse_defn_part_init,
    parse_defn_part_read,
    parse_defn_part_write,
    parse_defn_part_copy,
    parse_defn_part_free,
    nullptr,  // after_copy
    nullptr,  // datatype_default
    parse_defn_datatype_check,
    parse_defn_token_part_init,
    parse_defn_token_part_read,
    parse_defn_token_part_write,
    parse_defn_token_part_copy,
    parse_defn_token_part_free,
    [](zx_session_info_&, defn_record& r) { parse_defn_binding_stale(r); },
};

// Null text is stored as an empty abbreviation. Clearing the tail leaves no bytes of a longer
// earlier name behind. The cut length must not exceed the field, or the size in the memset would
// wrap round.
void token_category_entry_set(token_category_entry& e, const char* text, int32_t max_words) {
  if (!text) text = "";
  size_t n = uchar_cut_length(text, std::strlen(text), CATEGORY_NAME_MAX);
  std::memcpy(e.abbreviation, text, n);
  std::memset(e.abbreviation + n, 0, sizeof e.abbreviation - n);
  e.max_words = max_words;
}

// Null for a record of another kind, and also while the part has not been made, so callers test
// the result before using it.
parse_defn_part* parse_defn_part_of(const defn_record& r) {
  return r.kind == DK_PARSE ? static_cast<parse_defn_part*>(r.part) : nullptr;
}

parse_token_part* parse_token_part_of(const defn_token& t) {
  return t.kind == DK_PARSE ? static_cast<parse_token_part*>(t.part) : nullptr;
}

// The index of the first token whose part has its unknown mark set, or -1; tokens without a part
// are passed over.
int32_t parse_defn_unknown_token(const defn_record& r) {
  for (size_t i = 0; i < r.tokens.size(); ++i) {
    const parse_token_part* tp = parse_token_part_of(r.tokens[i]);
    if (tp && tp->unknown) return static_cast<int32_t>(i);
  }
  return -1;
}

// The part's nosol_entries switch comes first: while it is off the answer is false even if tokens
// hold such data.
bool parse_defn_nosol_present(const defn_record& r) {
  const parse_defn_part* p = parse_defn_part_of(r);
  if (!p || !p->nosol_entries) return false;
  for (const defn_token& t : r.tokens) {
    const parse_token_part* tp = parse_token_part_of(t);
    if (tp && !tp->nosol.empty()) return true;
  }
  return false;
}

// Clears only the mark. The old parser and settings stay held until the next bind, a grammar
// change or the free gives them back.
void parse_defn_binding_stale(defn_record& r) {
  if (parse_defn_part* p = parse_defn_part_of(r)) p->parser_bound = 0;
}

// Builds fresh settings, gets the composite parser and swaps both in; parser_bound is set only at
// the very end. If the block cannot be allocated, the old parser and settings stay in place but
// count as unbound. A later failure still swaps the settings in and leaves no parser.
int parse_defn_parser_bind(zx_session_info_& s, defn_record& r) {
  parse_defn_part* p = parse_defn_part_of(r);
  if (!p) return E_ARG;
  p->parser_bound = 0;
  // A new block each time: whatever pointed into the old lists goes with it.
  std::unique_ptr<morph_analyzer_defn> block(fault_hit() ? nullptr : new (std::nothrow) morph_analyzer_defn);
  if (!block) return E_NO_MEMORY;
  morph_analyzer_defn_init(&s, *block);
  int rc = morph_analyzer_defn_set(
      &s, *block, static_cast<int32_t>(r.norm_regexlibs.size()), r.norm_regexlibs.data(), p->cat_regexlibs.data(),
      static_cast<int32_t>(p->cat_regexlibs.size()), r.default_cats.get(), 1, static_cast<int32_t>(r.auto_uppercase),
      r.chopper, static_cast<int32_t>(r.vocabs.size()), r.vocabs.data(), p->fuzzy);
  parser_object* made = nullptr;
  // The new parser is got before the old is given back, so that an unchanged
  // key finds its parser still cached.
  if (rc == 0) rc = parser_composite_get(s, p->grammar, p->root_category, p->opt, &made);
  // Runs on failure too, so the definition never keeps a parser from before next to the new
  // settings. The old settings block is destroyed only after this release.
  parser_release(&s, p->parser);
  p->parser = nullptr;
  p->settings = std::move(block);
  if (rc < 0) return rc;
  p->parser = made;
  p->parser_bound = 1;
  return 0;
}

namespace {

grammar* grammar_of(zx_session_info_& s, int32_t index) {
  grammar_slot* slot = nullptr;
  // A negative index stands for no grammar and is answered before the slot lookup.
  if (index < 0 || grammar_slot_get(&s, index, &slot) != 0 || !slot || !slot->in_use()) return nullptr;
  return slot->lib.get();
}

}  // namespace

// Works in two phases: first every lookup and allocation that can fail with a status, then the
// swap. Until the old parser is released, an error return leaves the definition as it was.
int parse_defn_grammar_set(zx_session_info_& s, defn_record& r, const char* name) {
  parse_defn_part* p = parse_defn_part_of(r);
  if (!p || !name) return E_ARG;
  int32_t fresh = -1;
  if (int rc = library_load(s, lib_kind::grammar, name, 0, 4096, &fresh); rc < 0) return rc;
  grammar* now = grammar_of(s, fresh);

  // Everything that names the old grammar's categories is looked up by name
  // while the old grammar still lives.
  std::string root = p->root_name;
  // The live root category's name wins over the saved root_name, which counts only when no old
  // grammar is loaded. With neither, the root index becomes -1.
  if (grammar* old = grammar_of(s, p->grammar)) {
    const grammar_category* c = grammar_category_get(*old, p->root_category);
    root = c ? c->record.name : "";
  }
  const int32_t root_index = (now && !root.empty()) ? grammar_category_index_get(*now, root.c_str()) : -1;
  // Both lists run parallel to cat_regexlibs. Records in own belong to this call until the swap,
  // so an early return deletes them.
  std::vector<category_record*> found(p->cat_regexlibs.size(), nullptr);
  std::vector<std::unique_ptr<category_record>> own(p->cat_regexlibs.size());
  for (size_t i = 0; i < p->cat_regexlibs.size(); ++i) {
    const cat_regexlib& e = p->cat_regexlibs[i];
    // An entry made while no grammar (or another one) had its category
    // binds to the new grammar's category of that name too.
    grammar_category* c = now ? grammar_category_find(*now, e.name.c_str()) : nullptr;
    if (c) {
      found[i] = &c->record;
      continue;
    }
    // An entry that already owns its category keeps it when the new grammar has none of that name.
    // Only one that pointed into the old grammar needs a standalone replacement.
    if (!e.grammar_owned) continue;
    own[i].reset(fault_hit() ? nullptr : new (std::nothrow) category_record);
    int rc = own[i] ? category_register(&s, *own[i], e.name.c_str(), "") : E_NO_MEMORY;
    if (rc < 0) {
      library_use_release(s, lib_kind::grammar, fresh);
      return rc;
    }
  }

  // The bound parser holds the old grammar too; it goes first.
  parser_release(&s, p->parser);
  p->parser = nullptr;
  p->parser_bound = 0;
  // If the old grammar cannot be released, the use just taken on the new one is given back and the
  // old index stays, with the parser unbound.
  if (int rc = library_use_release(s, lib_kind::grammar, p->grammar); rc < 0) {
    library_use_release(s, lib_kind::grammar, fresh);
    return rc;
  }
  p->grammar = fresh;
  p->grammar_name = library_name(s, lib_kind::grammar, fresh);
  p->root_category = root_index;
  p->root_name.clear();
  for (size_t i = 0; i < p->cat_regexlibs.size(); ++i) {
    cat_regexlib& e = p->cat_regexlibs[i];
    if (found[i]) {
      // Only a standalone category is deleted here; one owned by a grammar goes with that grammar.
      if (!e.grammar_owned) delete e.category;
      e.category = found[i];
      e.grammar_owned = 1;
    } else if (e.grammar_owned) {
      // The old pointer led into the old grammar, so it is overwritten, not deleted. The entry now
      // owns the new record.
      e.category = own[i].release();
      e.grammar_owned = 0;
    }
  }
  return 0;
}

// ---- callbacks ----

int parse_defn_part_init(zx_session_info_& s, defn_record& r) {
  std::unique_ptr<parse_defn_part> p;
  if (int rc = analysing_part_new(s, "Allocating memory for parse definition.", p)) return rc;
  opt_params_init(s, p->opt);
  r.part = p.release();
  return 0;
}

// Parser and settings are not copied. With keep_uses the copy takes over the grammar index without
// adding a use, and must be freed with the same flag.
int parse_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const parse_defn_part* from = parse_defn_part_of(src);
  parse_defn_part* to = parse_defn_part_of(dst);
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->root_category = from->root_category;
    opt_params_copy(s, from->opt, to->opt);
    to->fuzzy = from->fuzzy;
    to->nosol_entries = from->nosol_entries;
    to->excluded = from->excluded;
    to->grammar_name = from->grammar_name;
    to->root_name = from->root_name;
    if (!keep_uses)
      if (int rc = library_use_add(s, lib_kind::grammar, from->grammar); rc < 0) return rc;
    // Set only once the use is counted, so freeing a half-made copy does not release a use it
    // never took.
    to->grammar = from->grammar;
    to->cat_regexlibs.reserve(from->cat_regexlibs.size());
    for (const cat_regexlib& e : from->cat_regexlibs) {
      // The entry joins the list before it is filled, so a copy that fails midway is still reached
      // by parse_defn_part_free.
      to->cat_regexlibs.emplace_back();
      if (int rc = cat_regexlib_copy(&s, e, to->cat_regexlibs.back(), keep_uses); rc < 0) return rc;
    }
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // The copy binds on first use.
  to->parser_bound = 0;
  return 0;
}

// The grammar use goes last, after the entries and the parser that depend on it. A missing part is
// no error, so a second call does nothing.
int parse_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  parse_defn_part* p = static_cast<parse_defn_part*>(r.part);
  if (!p) return 0;
  for (cat_regexlib& e : p->cat_regexlibs) cat_regexlib_free(&s, e, keep_uses);
  p->settings.reset();
  parser_release(&s, p->parser);
  if (!keep_uses) library_use_release(s, lib_kind::grammar, p->grammar);
  delete p;
  r.part = nullptr;
  return 0;
}

int parse_defn_datatype_check(zx_session_info_& s, defn_record& r) {
  // The tokens are read: no-solution data left over belongs to none of them.
  if (parse_defn_part* p = parse_defn_part_of(r)) {
    p->pending.clear();
    p->pending.shrink_to_fit();
    p->pending_unknown_key = -1;
  }
  locale_record* l = nullptr;
  datatype_record* d = nullptr;
  // An unknown locale or datatype passes the check; only a differing token count is an error, such
  // as 5 tokens against a datatype of 4.
  if (locale_record_get_by_code(&s, r.locale_code, &l) || !l) return 0;
  if (datatype_resolve(s, *l, r.datatype, &d, nullptr, true) || !d) return 0;
  if (r.tokens.size() == d->tokens.size()) return 0;
  ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_TOKEN_COUNT, r.name.c_str(), d->name.c_str());
  return E_PARSE_DEFN;
}

int parse_defn_token_part_init(zx_session_info_&, defn_token& t) {
  t.part = fault_hit() ? nullptr : new (std::nothrow) parse_token_part;
  return t.part ? 0 : E_NO_MEMORY;
}

// Needs both parts made beforehand; if either is missing, nothing is copied and the result is
// still 0.
int parse_defn_token_part_copy(zx_session_info_&, defn_token& dst, const defn_token& src, bool) {
  const parse_token_part* from = parse_token_part_of(src);
  parse_token_part* to = parse_token_part_of(dst);
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    *to = *from;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  return 0;
}

int parse_defn_token_part_free(zx_session_info_&, defn_token& t, bool) {
  delete static_cast<parse_token_part*>(t.part);
  t.part = nullptr;
  return 0;
}

}  // namespace zx
