// The parse part of a definition file and the category rows of its tokens.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/locl.h"
#include "engine/run/parse/pars_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

constexpr size_t GRAMMAR_NAME_MAX = 4096;
constexpr size_t SOUGHT_READ_MAX = 1024;

// A missing property and an empty one both come back as "", so callers can build a std::string
// from the result and need only one emptiness test.
const char* prop(zx_session_info_& s, const zx_xml_file& f, const char* name) {
  const char* v = xml_property_get(&s, f, name);
  return v ? v : "";
}

// Gives null for a negative index, a failed slot lookup or a slot not in use, which is how the
// other steps learn that no grammar is loaded. The pointer is borrowed from the slot, so callers
// keep the index in the parse part and look the grammar up again in each step.
grammar* grammar_of(zx_session_info_& s, int32_t index) {
  grammar_slot* slot = nullptr;
  if (index < 0 || grammar_slot_get(&s, index, &slot) != 0 || !slot || !slot->in_use()) return nullptr;
  return slot->lib.get();
}

// A category as files hold it: cut to 128 bytes, upper-cased by the current
// locale's rules.
std::string category_text(zx_session_info_& s, const char* raw) {
  std::string t(raw ? raw : "");
  // The cut has to come before the memcpy: buf has room for CATEGORY_NAME_MAX bytes plus the
  // terminating null, and the copy takes size() + 1 bytes with no check of its own.
  text_cut(t, CATEGORY_NAME_MAX);
  char buf[CATEGORY_NAME_MAX + 1];
  std::memcpy(buf, t.c_str(), t.size() + 1);
  locale_uppercase(&s, buf, sizeof buf);
  return buf;
}

bool has_include(const zx_xml_file& c, const char* name) {
  for (int i = 0; i < c.include_count; ++i)
    if (!std::strcmp(c.includes[i].name, name)) return true;
  return false;
}

// Checks a category read for a token or a no-solution entry against the
// grammar: 0, or the record's status (reported).  Without a grammar nothing
// can be checked: the category is kept as read (so a definition whose
// grammar is missing is written back whole) and the caller reports once.
int category_check(zx_session_info_& s, grammar* g, const std::string& category, const std::string& token,
                   const defn_record& r) {
  if (!g || grammar_category_find(*g, category.c_str())) return 0;
  ZX_REPORT(&s, E_PARSE_CATEGORY, MSG_PARSE_CATEGORY_UNKNOWN, category.c_str(), token.c_str(), r.name.c_str());
  return E_PARSE_CATEGORY;
}

void no_grammar_report(zx_session_info_& s, const defn_record& r) {
  ZX_REPORT(&s, E_PARSE_NO_GRAMMAR, MSG_PARSE_CATEGORY_NO_GRAMMAR, r.name.c_str());
}

// ---- reading, step by step ----

int read_grammar(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, parse_defn_part& p) {
  std::string name = prop(s, c, "Grammar");
  text_cut(name, GRAMMAR_NAME_MAX);
  if (name.empty()) return 0;  // the sought category reports a definition without grammar
  // Stored before the load is tried, so a definition whose grammar fails to load still knows its
  // name. read_sought_category then keeps the root name as well, and parse_defn_part_write can
  // write both back.
  p.grammar_name = name;
  int32_t index = -1;
  int rc = library_load(s, lib_kind::grammar, name.c_str(), 0, GRAMMAR_NAME_MAX, &index);
  // Only a negative status counts as failure; zero or a positive one goes on to take the index.
  if (rc < 0) {
    ZX_REPORT(&s, rc, MSG_PARSE_GRAMMAR, name.c_str(), defn_type_name(r.kind), r.name.c_str());
    return rc;
  }
  p.grammar = index;
  return 0;
}

// detail is a format string with exactly one %s, filled with the definition name. snprintf
// truncates a text that is too long for the buffer.
int no_memory(zx_session_info_& s, const char* detail, const defn_record& r) {
  char text[DEFN_NAME_MAX + 128];
  std::snprintf(text, sizeof text, detail, r.name.c_str());
  ZX_REPORT(&s, E_NO_MEMORY, 29, text);
  return E_NO_MEMORY;
}

// A row that fails is dropped and reading goes on with the next, unless its status is critical.
// The result is 0, or the status of the last dropped row, so rows read well stay in the list even
// when the step reports a problem.
int read_cat_regexlibs(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, parse_defn_part& p) {
  const zx_xml_file* t = xml_include_of_type(c, "Cat Rlib List");
  if (!t) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    // record_count is an upper bound, since rows without a key are skipped. Reserving it here,
    // inside the try, means the emplace_back in the loop, which stands outside any try, never has
    // to grow the vector.
    p.cat_regexlibs.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return no_memory(s, "Allocating memory for cat regexlibs of parse defn %s.", r);
  }
  int step = 0;
  for (int i = 0; i < t->record_count; ++i) {
    if (!t->records[i].key) continue;
    // The entry is appended first and filled in place; every failure path must take it off again
    // so that no half-read row remains.
    p.cat_regexlibs.emplace_back();
    cat_regexlib& e = p.cat_regexlibs.back();
    int rc;
    try {
      if (fault_hit()) throw std::bad_alloc();
      rc = cat_regexlib_row_read(&s, *t, i, e, p.grammar);
    } catch (const std::bad_alloc&) {
      rc = no_memory(s, "Alloc'ing memory for cat regexlib of parse defn %s.", r);
    }
    if (rc < 0) {
      // The free works on the entry while it is still in the vector, so it must come before
      // pop_back, which ends the life of e.
      cat_regexlib_free(&s, e, false);
      p.cat_regexlibs.pop_back();
      if (status_critical(rc)) return rc;
      step = rc;
    } else if (!e.category) {
      // Kept to be written back, but it would categorize nothing: said, as
      // a token category missing from the grammar is.
      const std::string text = "Column \"Category\" of the cat regexlibs of parse definition '" + r.name +
                               "' names category '" + e.name + "', which its grammar lacks.";
      ZX_REPORT(&s, E_PARSE_CATEGORY, 57, text.c_str());
    }
  }
  return step;
}

// Turns the category name into an index of the loaded grammar, so read_grammar must have run. The
// outcome is either root_category, or root_name with an error status when a grammar is named but
// not loaded.
int read_sought_category(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, parse_defn_part& p) {
  std::string raw = prop(s, c, "Sought Category");
  text_cut(raw, SOUGHT_READ_MAX);
  const std::string name = category_text(s, raw.c_str());
  grammar* g = grammar_of(s, p.grammar);
  if (!g) {
    // Kept for writing back a definition whose grammar could not be loaded.
    if (!p.grammar_name.empty()) p.root_name = name;
    // Also reached when the definition names no grammar at all; root_name then stays as it was and
    // only the report is made.
    ZX_REPORT(&s, E_PARSE_NO_GRAMMAR, MSG_PARSE_SOUGHT_NO_GRAMMAR, r.name.c_str());
    return E_PARSE_NO_GRAMMAR;
  }
  const int32_t index = grammar_category_index_get(*g, name.c_str());
  if (index < 0) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_SOUGHT_UNKNOWN, name.c_str(), r.name.c_str());
    return E_PARSE_DEFN;
  }
  p.root_category = index;
  return 0;
}

// The datatype token of that name, byte for byte; -1 when none.
int32_t datatype_key_of(const datatype_record& d, const char* name) {
  // The result is the token's key, not its position in the list. The first token with an equal
  // value wins.
  for (const datatype_token& t : d.tokens)
    if (t.value == name) return t.key;
  return -1;
}

// One "NoSol Token" container into the pending entry of its token.
int read_nosol_token(zx_session_info_& s, const zx_xml_file& f, const defn_record& r, const datatype_record& d,
                     parse_defn_part& p, bool& filled) {
  // Becomes true once an entry has been marked, even if the table is then refused for having too
  // many rows. read_nosol counts these to know when to stop.
  filled = false;
  const char* name = prop(s, f, "Name");
  if (!*name) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_NOSOL_NO_NAME, r.name.c_str());
    return E_PARSE_DEFN;
  }
  const int32_t key = datatype_key_of(d, name);
  // pending has one entry for each datatype token and is indexed by key. With 3 tokens, keys 0 to
  // 2 are accepted and a key of 3 is reported like an unknown name.
  if (key < 0 || static_cast<size_t>(key) >= p.pending.size()) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_NOSOL_NAME, name, r.name.c_str());
    return E_PARSE_DEFN;
  }
  parse_nosol_pending& entry = p.pending[static_cast<size_t>(key)];
  entry.marked = 1;
  // A second table for the same token replaces the categories of the first instead of adding to
  // them.
  entry.categories.clear();
  filled = true;
  // Counts all records, including those without a key, and is tested before any is read. A refused
  // table leaves its entry marked with no categories.
  if (f.record_count > static_cast<int32_t>(TOKEN_CATEGORIES_MAX)) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_NOSOL_CATEGORIES, name, r.name.c_str());
    return E_PARSE_DEFN;
  }
  int max_col = -1;
  // The column is optional: without it, or for a record without fields, the word limit becomes 0.
  if (xml_column_index_get(nullptr, f, "MaxWords", &max_col) != 0) max_col = -1;
  grammar* g = grammar_of(s, p.grammar);
  // Said once for each table that has rows, since category_check stays silent without a grammar.
  if (!g && f.record_count > 0) no_grammar_report(s, r);
  for (int i = 0; i < f.record_count; ++i) {
    const zx_xml_record& rec = f.records[i];
    if (!rec.key) continue;
    const std::string category = category_text(s, rec.value);
    // A category the grammar lacks is reported and left out, while the rest of the table is still
    // read and the function still returns 0.
    if (category_check(s, g, category, name, r)) continue;
    token_category_entry e;
    token_category_entry_set(e, category.c_str(), (max_col >= 0 && rec.fields) ? xml_field_number(rec.fields[max_col]) : 0);
    entry.categories.push_back(e);
  }
  return 0;
}

// Tokens are not read yet at this point, so the entries are parked in p.pending under the datatype
// key, and parse_defn_token_part_read later moves each one to its token. Without a "NoSol Token"
// table nothing is resolved and the unknown token property is not looked at.
int read_nosol(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, parse_defn_part& p) {
  std::vector<const zx_xml_file*> tables;
  for (int i = 0; i < c.include_count; ++i)
    if (c.includes[i].file && !std::strcmp(c.includes[i].name, "NoSol Token"))
      tables.push_back(c.includes[i].file);
  p.nosol_entries = 0;
  p.pending_unknown_key = -1;
  if (tables.empty()) return 0;
  locale_record* l = nullptr;
  datatype_record* d = nullptr;
  int rc = locale_record_get_by_code(&s, r.locale_code, &l);
  if (rc == 0) rc = datatype_resolve(s, *l, r.datatype, &d, nullptr, true);
  if (rc != 0 || !d) {
    // A success status without a datatype must not pass as success, so it is turned into an error
    // before the report.
    if (rc == 0) rc = E_INDEX;
    ZX_REPORT(&s, rc, MSG_PARSE_NOSOL_DATATYPE, r.name.c_str());
    return rc;
  }
  // Sized before the tables are read, because read_nosol_token checks keys against this size.
  p.pending.assign(d->tokens.size(), parse_nosol_pending());
  p.nosol_entries = 1;
  int step = 0;
  size_t filled = 0;
  for (const zx_xml_file* f : tables) {
    // Stops once as many tables were taken as the datatype has tokens: with 5 tokens, a sixth
    // table is not read after five were taken.
    if (filled >= d->tokens.size()) break;
    bool took = false;
    // A bad table does not end the loop; the last failing status is kept and returned after the
    // unknown token has been handled.
    if (int trc = read_nosol_token(s, *f, r, *d, p, took)) step = trc;
    if (took) ++filled;
  }
  const char* unknown = prop(s, c, "NoSol Unknown Token");
  // Once there is a "NoSol Token" table, the unknown token is required: an absent or empty
  // property gives -1, just like a name the datatype lacks, and E_PARSE_DEFN then takes the place
  // of any earlier status.
  const int32_t key = *unknown ? datatype_key_of(*d, unknown) : -1;
  if (key < 0) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_NOSOL_UNKNOWN, unknown, r.name.c_str());
    return E_PARSE_DEFN;
  }
  p.pending_unknown_key = key;
  return step;
}

// The include must be found by name and then by type before rows are read. Categories are
// normalized by category_text but not checked against the grammar, and their word limit is 0.
int read_excluded(zx_session_info_& s, const zx_xml_file& c, parse_defn_part& p) {
  if (!has_include(c, "NoSol X Cats")) return 0;
  const zx_xml_file* t = xml_include_of_type(c, "NoSol X Cats");
  if (!t) return 0;
  for (int i = 0; i < t->record_count; ++i) {
    if (!t->records[i].key) continue;
    token_category_entry e;
    token_category_entry_set(e, category_text(s, t->records[i].value).c_str(), 0);
    p.excluded.push_back(e);
  }
  return 0;
}

// ---- writing ----

int add_embedded(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  // The table changes owner only when the add succeeds. On failure the release is not reached, so
  // the caller's xml_ptr still deletes it.
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

// An empty list adds no container, which read_cat_regexlibs takes as nothing to read. Reading
// finds the table by its type "Cat Rlib List", not by the include name given at the end.
int write_cat_regexlibs(zx_session_info_& s, zx_xml_file& c, const parse_defn_part& p) {
  if (p.cat_regexlibs.empty()) return 0;
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "Cat Rlib List", "7.0", &made)) return rc;
  xml_ptr t(made);
  std::vector<int32_t> types;
  if (int rc = cat_regexlib_columns_add(&s, *t, 0, types, nullptr)) return rc;
  for (const cat_regexlib& e : p.cat_regexlibs) {
    zx_xml_field f[3];
    std::string lib;
    if (int rc = cat_regexlib_row_fill(&s, e, f, 0, lib)) return rc;
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
  }
  return add_embedded(s, c, "Categorization Regexlibs", t);
}

// Mirrors read_nosol_token: the token goes into the "Name" property, each category into a record
// value and its word limit into "MaxWords". Changing one side means changing the other.
int write_nosol_token(zx_session_info_& s, zx_xml_file& c, const defn_token& t, const parse_token_part& tp) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "NoSol Token", "7.0", &made)) return rc;
  xml_ptr f(made);
  if (int rc = xml_property_add(&s, *f, "Name", t.name.c_str())) return rc;
  if (int rc = xml_column_add(&s, *f, "MaxWords", ZX_XML_TYPE_INT)) return rc;
  for (const token_category_entry& e : tp.nosol) {
    zx_xml_field field[1];
    field[0].type = ZX_XML_TYPE_INT;
    // A negative limit is written as 0, the same value the reader assumes when the column is
    // absent.
    field[0].value.number = e.max_words < 0 ? 0 : e.max_words;
    if (int rc = xml_record_add(&s, *f, "", e.abbreviation, field)) return rc;
  }
  return add_embedded(s, c, "NoSol Token", f);
}

int write_excluded(zx_session_info_& s, zx_xml_file& c, const parse_defn_part& p) {
  if (p.excluded.empty()) return 0;
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "NoSol X Cats", "7.0", &made)) return rc;
  xml_ptr t(made);
  if (int rc = xml_property_add(&s, *t, "NoSol X Cats", "Exclude Category")) return rc;
  for (const token_category_entry& e : p.excluded)
    if (int rc = xml_record_add(&s, *t, "", e.abbreviation, nullptr)) return rc;
  return add_embedded(s, c, "NoSol X Cats", t);
}

}  // namespace

// The grammar comes first because the steps for cat regexlibs, sought category and no-solution
// entries use p->grammar; the parser is bound last, after all settings are read. Token rows are
// read separately by parse_defn_token_part_read, which relies on the pending entries left here.
int parse_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  parse_defn_part* p = parse_defn_part_of(r);
  if (!p) return E_ARG;
  int holder = 0;
  // Each step's status goes through here. A nonzero result ends the read at once; otherwise the
  // next step runs, and a nonzero holder at the end makes the whole read return W_DEFN_PROBLEMS.
  auto note = [&](int status) { return defn_load_status_note(&s, &r, status, &holder); };
  if (int stop = note(read_grammar(s, c, r, *p))) return stop;
  if (int stop = note(read_cat_regexlibs(s, c, r, *p))) return stop;
  if (int stop = note(opt_params_read(s, c, p->opt))) return stop;
  if (int stop = note(fuzzy_params_read(s, c, p->fuzzy))) return stop;
  if (int stop = note(read_sought_category(s, c, r, *p))) return stop;
  if (int stop = note(read_nosol(s, c, r, *p))) return stop;
  if (int stop = note(read_excluded(s, c, *p))) return stop;
  if (int stop = note(parse_defn_parser_bind(s, r))) return stop;
  return holder ? W_DEFN_PROBLEMS : 0;
}

int parse_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const parse_defn_part* p = parse_defn_part_of(r);
  if (!p) return E_ARG;
  std::string grammar_name = p->grammar_name;
  std::string root = p->root_name;
  // A loaded grammar is the authority for both names. The stored strings serve only when no
  // grammar is available, so such a definition can be written back with the names it was read
  // with.
  if (grammar* g = grammar_of(s, p->grammar)) {
    grammar_name = library_name(s, lib_kind::grammar, p->grammar);
    const grammar_category* cat = grammar_category_get(*g, p->root_category);
    root = cat ? cat->record.name : "";
  }
  // Tested before anything is added to c, so a definition lacking either name fails without
  // leaving a partly written container.
  if (grammar_name.empty() || root.empty()) return E_PARSE_WRITE;
  if (int rc = xml_property_add(&s, c, "Sought Category", root.c_str())) return rc;
  if (int rc = xml_property_add(&s, c, "Grammar", grammar_name.c_str())) return rc;
  if (int rc = write_cat_regexlibs(s, c, *p)) return rc;
  if (int rc = opt_params_write(s, c, p->opt)) return rc;
  if (int rc = fuzzy_params_write(s, c, p->fuzzy)) return rc;
  // This is an index into r.tokens, negative when no token is the unknown one, in which case the
  // property is left out.
  const int32_t unknown = parse_defn_unknown_token(r);
  if (unknown >= 0)
    if (int rc = xml_property_add(&s, c, "NoSol Unknown Token", r.tokens[static_cast<size_t>(unknown)].name.c_str()))
      return rc;
  if (p->nosol_entries)
    for (const defn_token& t : r.tokens) {
      const parse_token_part* tp = parse_token_part_of(t);
      if (tp && !tp->nosol.empty())
        if (int rc = write_nosol_token(s, c, t, *tp)) return rc;
    }
  return write_excluded(s, c, *p);
}

int parse_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& tc, defn_token& t) {
  parse_token_part* tp = parse_token_part_of(t);
  if (!tp) return 0;
  parse_defn_part* p = parse_defn_part_of(r);
  // The no-solution entry read for this token's key joins the token.
  if (p && t.key >= 0 && static_cast<size_t>(t.key) < p->pending.size()) {
    parse_nosol_pending& entry = p->pending[static_cast<size_t>(t.key)];
    tp->nosol_marked = entry.marked;
    // The swap hands the categories over without copying them. Clearing the mark afterwards keeps
    // a second token with the same key from being marked too.
    tp->nosol.swap(entry.categories);
    entry.marked = 0;
  }
  // The test for t.key >= 0 matters because -1 stands for no pending key; without it a token with
  // key -1 would match. The reset makes the first matching token the only unknown one.
  if (p && t.key >= 0 && t.key == p->pending_unknown_key) {
    tp->unknown = 1;
    p->pending_unknown_key = -1;
  }
  // Bounds the loop below: at most one category is stored per record, so tp->count cannot pass
  // TOKEN_CATEGORIES_MAX. The no-solution entry has already been moved to the token when this
  // fails.
  if (tc.record_count > static_cast<int32_t>(TOKEN_CATEGORIES_MAX)) {
    ZX_REPORT(&s, E_PARSE_DEFN, MSG_PARSE_TOKEN_CATEGORIES, defn_type_name(r.kind), r.name.c_str());
    return E_PARSE_DEFN;
  }
  grammar* g = p ? grammar_of(s, p->grammar) : nullptr;
  if (!g && tc.record_count > 0) no_grammar_report(s, r);
  tp->count = 0;
  for (int i = 0; i < tc.record_count; ++i) {
    const zx_xml_record& rec = tc.records[i];
    if (!rec.key) continue;
    const std::string category = category_text(s, rec.value);
    if (category_check(s, g, category, t.name, r)) continue;
    // count grows only for accepted rows, so skipped records leave no gaps in categories.
    token_category_entry_set(tp->categories[tp->count++], category.c_str(), 0);
  }
  return 0;
}

// Writes one record per stored category without fields, matching the reader, which sets the word
// limit of these rows to 0. A token without a parse part writes nothing and counts as success.
int parse_defn_token_part_write(zx_session_info_& s, zx_xml_file& container, const defn_token& t) {
  const parse_token_part* tp = parse_token_part_of(t);
  if (!tp) return 0;
  for (uint32_t i = 0; i < tp->count; ++i)
    if (int rc = xml_record_add(&s, container, "", tp->categories[i].abbreviation, nullptr)) return rc;
  return 0;
}

}  // namespace zx
