// The extraction part of a definition file: properties, known-word schemes,
// patterns with their sought categories, categorization regexlibs.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_pattern.h"
#include "engine/defn/defn_token.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/cat.h"
#include "engine/locale/locl.h"
#include "engine/run/extract/extr_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

constexpr size_t GRAMMAR_NAME_MAX = 4096;
// The reader finds its tables by these type texts and the writer creates them with the same ones.
// A type changed on one side only would make a written table look absent on reading, and an absent
// table is no error there.
constexpr const char* PATTERNS_TYPE = "Extraction Pattern";
constexpr const char* SOUGHT_TYPE = "Extraction Pattern Sought Cats";
constexpr const char* SCHEMES_TYPE = "Known Word Scheme";

const char* prop(zx_session_info_& s, const zx_xml_file& f, const char* name) {
  const char* v = xml_property_get(&s, f, name);
  return v ? v : "";
}

std::string cut(const char* text, size_t max) {
  std::string t(text ? text : "");
  text_cut(t, max);
  return t;
}

// ---- reading ----

struct reader {
  zx_session_info_& s;
  defn_record& r;
  extraction_defn_part& p;
  const datatype_record* d;
  // Carried through the note calls of one reader. extraction_defn_part_read tests it at the end,
  // so a problem that did not stop the load still turns the result from 0 into W_DEFN_PROBLEMS.
  int holder = 0;

  // A step's status noted on the record; non-zero only when critical.
  int note(int status) { return defn_load_status_note(&s, &r, status, &holder); }

  // Reports and hands back the status instead of noting it, as token_of, category_of and
  // grammar_of do too; the caller passes it to note, which decides whether the load stops.
  int bad_value(const char* column, const char* value) {
    ZX_REPORT(&s, E_CONTENT, MSG_EXTRACTION_VALUE, column, defn_type_name(r.kind), r.name.c_str(), value);
    return E_CONTENT;
  }

  // A datatype token by name, byte for byte: -1119 without a name, message
  // 87 and -320 for a name the datatype lacks.
  int token_of(const char* name, int32_t& token) {
    token = -1;
    if (!*name) return E_TOKEN_KEY;
    token = extraction_token_position(d, name);
    if (token >= 0) return 0;
    ZX_REPORT(&s, E_CONTENT, MSG_TOKEN_NOT_IN_DATATYPE, name, d ? d->name.c_str() : "", defn_type_name(r.kind),
              r.name.c_str());
    return E_CONTENT;
  }

  int category_of(const extraction_pattern& pat, const std::string& name, int32_t& id) {
    // The name is looked up inside the pattern's own grammar, so grammar_of must have run on pat
    // first. On failure id keeps the negative result as the mark of an unresolved category.
    id = pattern_category_index(s, pat.grammar, name.c_str());
    if (id >= 0) return 0;
    ZX_REPORT(&s, E_CONTENT, MSG_PATTERN_CATEGORY, name.c_str(),
              library_name(s, lib_kind::grammar, pat.grammar).c_str(), defn_type_name(r.kind), r.name.c_str());
    return E_CONTENT;
  }

  int grammar_of(const char* name, extraction_pattern& pat) {
    const std::string g = cut(name, GRAMMAR_NAME_MAX);
    if (g.empty()) return 0;
    int rc = library_load(s, lib_kind::grammar, g.c_str(), 0, GRAMMAR_NAME_MAX, &pat.grammar);
    if (rc >= 0) return 0;
    ZX_REPORT(&s, rc, MSG_PATTERN_GRAMMAR, g.c_str(), defn_type_name(r.kind), r.name.c_str());
    return rc;
  }

  int patterns(const zx_xml_file& c) {
    const zx_xml_file* pt = xml_include_of_type(c, PATTERNS_TYPE);
    const zx_xml_file* st = xml_include_of_type(c, SOUGHT_TYPE);
    // Both tables or nothing: with either one absent no patterns are read and the step succeeds
    // without a report. write_patterns adds both even when they have no rows, so its output passes
    // this test.
    if (!pt || !st) return 0;
    int col[5], scol[3];
    const char* names[5] = {"Category", "Grammar", "Mode", "Weight", "Maximum Matches"};
    const char* snames[3] = {"Pattern Index", "Name", "Token"};
    for (int i = 0; i < 5; ++i)
      if ((col[i] = pattern_table_column(s, *pt, r, names[i])) < 0) return E_CONTENT;
    for (int i = 0; i < 3; ++i)
      if ((scol[i] = pattern_table_column(s, *st, r, snames[i])) < 0) return E_CONTENT;
    // Rows past the maximum are not read, and a sought row naming one of them counts as stray
    // below, because that test uses this same count.
    const size_t count = std::min(static_cast<size_t>(pt->record_count), EXTRACTION_PATTERNS_MAX);
    try {
      if (fault_hit()) throw std::bad_alloc();
      // For a list that starts empty, this makes the room for every emplace_back in the loop: the
      // list's own growth can fail only inside this try, and pat stays a valid reference.
      p.patterns.reserve(count);
    } catch (const std::bad_alloc&) {
      return defn_no_memory(s, r, "Allocating memory for patterns of extraction defn %s.");
    }
    for (size_t i = 0; i < count; ++i) {
      const zx_xml_field* f = pt->records[i].fields;
      if (!f) continue;
      p.patterns.emplace_back();  // room reserved
      extraction_pattern& pat = p.patterns.back();
      extraction_pattern_init(s, pat);
      if (int stop = note(grammar_of(xml_field_text(f[col[1]]), pat))) return stop;
      pat.root = cut(xml_field_text(f[col[0]]), CATEGORY_NAME_MAX);
      if (int stop = note(category_of(pat, pat.root, pat.root_id))) return stop;
      const char* mode = xml_field_text(f[col[2]]);
      if (!std::strcmp(mode, "Phrase"))
        pat.mode = EXTRACTION_PHRASE;
      else if (std::strcmp(mode, "Element") != 0)
        if (int stop = note(bad_value("Mode", mode))) return stop;
      pat.weight = xml_field_number(f[col[3]]);
      const int32_t most = xml_field_number(f[col[4]]);
      // At least one match is allowed whatever the file says: 0 and -5 both become 1, while 3
      // stays 3.
      pat.max_matches = most < 1 ? 1 : most;
      if (int stop = note(opt_params_row_read(s, *pt, static_cast<int>(i), pat.opt))) return stop;
      // The file's row number, not the position in p.patterns, because sought rows refer to
      // patterns by row. If row 1 has no fields, row 2 becomes the second pattern but keeps index
      // 2. It must be set before sought, which matches on it.
      pat.pattern_index = static_cast<uint32_t>(i);
      if (int stop = sought(*st, scol, pat)) return stop;
    }
    // A sought row that names no pattern read is ignored, but not unseen:
    // reported once for the definition with their count (a file of
    // thousands must not push every other report out of the list), and the
    // load warns; the definition stays valid.
    int stray = 0, first_row = 0;
    int32_t first_at = 0;
    for (int k = 0; k < st->record_count; ++k) {
      const zx_xml_field* f = st->records[k].fields;
      if (!f) continue;
      const int32_t at = xml_field_number(f[scol[0]]);
      // The sign is tested before the cast, since -1 as size_t would be a huge number. With count
      // 3, rows naming 0 to 2 are passed over here, and those naming 3 or -1 are stray.
      if (at >= 0 && static_cast<size_t>(at) < count) continue;
      if (stray++ == 0) {
        first_row = k;
        first_at = at;
      }
    }
    if (stray > 0) stray_sought_report(stray, first_row, first_at);
    return 0;
  }

  void stray_sought_report(int stray, int row, int32_t at) {
    char file[64] = "";
    locale_record* l = nullptr;
    if (locale_record_get_by_code(&s, r.locale_code, &l) == 0 && l)
      locale_file_name_from_iso(&s, l->iso, file, sizeof file);
    const std::string of = std::string(" of the sought categories of ") + defn_type_name(r.kind) + " definition '" +
                           r.name + "' in " + file;
    const std::string row_text = std::to_string(row + 1), pattern = std::to_string(at);
    const std::string text =
        stray == 1 ? "Row " + row_text + of + " names pattern " + pattern + ", which it does not have; the row is ignored."
                   : std::to_string(stray) + " rows" + of + " name patterns it does not have (the first, row " +
                         row_text + ", names pattern " + pattern + "); they are ignored.";
    ZX_REPORT(&s, E_CONTENT, 57, text.c_str());
    // Counted on the session rather than passed to note, so holder is untouched and stray rows
    // alone do not make the read return W_DEFN_PROBLEMS.
    ++s.load_notices;
  }

  int sought(const zx_xml_file& st, const int* col, extraction_pattern& pat) {
    // The whole table is scanned for each pattern, so the rows of one pattern need not stand
    // together; they are kept in file order. The cost is patterns times sought rows.
    for (int k = 0; k < st.record_count; ++k) {
      const zx_xml_field* f = st.records[k].fields;
      if (!f || xml_field_number(f[col[0]]) != static_cast<int32_t>(pat.pattern_index)) continue;
      // Rows beyond the limit are dropped without a report, for this pattern only.
      if (pat.sought.size() >= EXTRACTION_SOUGHT_MAX) break;
      extraction_sought_cat c;
      c.abbreviation = cut(xml_field_text(f[col[1]]), CATEGORY_NAME_MAX);
      // Kept even when it does not resolve: the definition is then invalid,
      // and writing it back keeps what the file said.
      if (int stop = note(category_of(pat, c.abbreviation, c.category))) return stop;
      if (int stop = note(token_of(xml_field_text(f[col[2]]), c.token))) return stop;
      pat.sought.push_back(std::move(c));
    }
    return 0;
  }

  int schemes(const zx_xml_file& c) {
    const zx_xml_file* t = xml_include_of_type(c, SCHEMES_TYPE);
    if (!t) return 0;
    int col[3];
    const char* names[3] = {"Scheme", "Case Insensitive", "Token Name"};
    for (int i = 0; i < 3; ++i)
      if ((col[i] = pattern_table_column(s, *t, r, names[i])) < 0) return E_CONTENT;
    try {
      if (fault_hit()) throw std::bad_alloc();
      p.schemes.reserve(static_cast<size_t>(t->record_count));
    } catch (const std::bad_alloc&) {
      return defn_no_memory(s, r, "Allocating memory for schemes of extraction defn %s.");
    }
    for (int i = 0; i < t->record_count; ++i) {
      const zx_xml_field* f = t->records[i].fields;
      if (!f) continue;
      p.schemes.emplace_back();  // {-1, -1}; room reserved
      extraction_scheme_entry& e = p.schemes.back();
      const char* caseless = xml_field_text(f[col[1]]);
      // Only this flag is used from here on, so an invalid value is reported and then, if the load
      // goes on, treated like "No": the scheme is loaded with !yes as its flag.
      const bool yes = !std::strcmp(caseless, "Yes");
      if (!yes && std::strcmp(caseless, "No") != 0)
        if (int stop = note(bad_value("Case Insensitive", caseless))) return stop;
      const char* name = xml_field_text(f[col[0]]);
      // An entry without a scheme name is noted but not reported. If the load goes on, it stays in
      // the list with scheme -1 and its token is still read.
      if (!*name) {
        if (int stop = note(E_CONTENT)) return stop;
      } else if (int stop = note(extraction_scheme_load(s, r, name, !yes, &e.scheme))) {
        return stop;
      }
      if (int stop = note(token_of(xml_field_text(f[col[2]]), e.token))) return stop;
    }
    return 0;
  }
};

// ---- writing ----

int add_embedded(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  // The container takes the table over only when the add succeeds. Until then the xml_ptr owns it,
  // so a failure frees it once, and release after success keeps it from being freed twice.
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

int table_create(zx_session_info_& s, const char* type, xml_ptr& t,
                 std::initializer_list<std::pair<const char*, int>> columns) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, "7.0", &made)) return rc;
  t.reset(made);
  for (const auto& [name, kind] : columns)
    if (int rc = xml_column_add(&s, *t, name, kind)) return rc;
  return 0;
}

int write_schemes(zx_session_info_& s, zx_xml_file& c, const extraction_defn_part& p, const datatype_record* d) {
  xml_ptr t;
  if (int rc = table_create(s, SCHEMES_TYPE, t,
                            {{"Scheme", ZX_XML_TYPE_TEXT},
                             {"Case Insensitive", ZX_XML_TYPE_TEXT},
                             {"Token Name", ZX_XML_TYPE_TEXT}}))
    return rc;
  for (const extraction_scheme_entry& e : p.schemes) {
    scheme* sch = nullptr;
    // Case handling is taken from the loaded scheme's flags, not from the entry. A scheme that did
    // not resolve or cannot be fetched is written as "No"; the order of the tests keeps sch from
    // being read while null.
    const bool caseless = e.scheme >= 0 && scheme_get_by_index(&s, e.scheme, &sch) == 0 && (sch->flags & SCH_CASELESS);
    const std::string name = library_name(s, lib_kind::scheme, e.scheme);
    const std::string yes_no = caseless ? "Yes" : "No";
    const std::string token = extraction_token_name(d, e.token);
    zx_xml_field f[3] = {xml_text_field(name), xml_text_field(yes_no), xml_text_field(token)};
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
  }
  return add_embedded(s, c, "Known Word Schemes", t);
}

int write_patterns(zx_session_info_& s, zx_xml_file& c, const extraction_defn_part& p, const datatype_record* d) {
  xml_ptr t;
  if (int rc = table_create(s, PATTERNS_TYPE, t,
                            {{"Category", ZX_XML_TYPE_TEXT},
                             {"Grammar", ZX_XML_TYPE_TEXT},
                             {"Mode", ZX_XML_TYPE_TEXT},
                             {"Weight", ZX_XML_TYPE_INT},
                             {"Maximum Matches", ZX_XML_TYPE_INT}}))
    return rc;
  std::vector<int32_t> types;
  // The option columns start at index 5, right after the five fixed ones; opt_params_row_fill
  // below is given the same 5, and f has four places left for it. A new fixed column means
  // changing the number in both calls and the size of f.
  if (int rc = opt_params_columns_add(s, *t, 5, types, nullptr)) return rc;
  xml_ptr st;
  if (int rc = table_create(s, SOUGHT_TYPE, st,
                            {{"Pattern Index", ZX_XML_TYPE_INT}, {"Name", ZX_XML_TYPE_TEXT}, {"Token", ZX_XML_TYPE_TEXT}}))
    return rc;
  for (size_t i = 0; i < p.patterns.size(); ++i) {
    const extraction_pattern& pat = p.patterns[i];
    const std::string grammar = library_name(s, lib_kind::grammar, pat.grammar);
    const std::string mode = pat.mode == EXTRACTION_PHRASE ? "Phrase" : "Element";
    // The category is written from its kept text, not from root_id, so a name that did not resolve
    // goes back to the file as it was read.
    zx_xml_field f[9] = {xml_text_field(pat.root), xml_text_field(grammar), xml_text_field(mode), xml_int_field(pat.weight),
                         xml_int_field(pat.max_matches)};
    if (int rc = opt_params_row_fill(s, pat.opt, f, 5)) return rc;
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
    for (const extraction_sought_cat& cat : pat.sought) {
      const std::string token = extraction_token_name(d, cat.token);
      // The pattern number is the position i in the list, not pat.pattern_index, because the
      // pattern rows written above are numbered that way. Patterns read from rows 0 and 2 are
      // written as 0 and 1, and their sought rows follow.
      zx_xml_field sf[3] = {xml_int_field(static_cast<int32_t>(i)), xml_text_field(cat.abbreviation), xml_text_field(token)};
      if (int rc = xml_record_add(&s, *st, nullptr, nullptr, sf)) return rc;
    }
  }
  if (int rc = add_embedded(s, c, "Patterns", t)) return rc;
  return add_embedded(s, c, "Pattern Sought Categories", st);
}

}  // namespace

int extraction_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  extraction_defn_part* p = extraction_defn_part_of(r);
  if (!p) return E_ARG;
  reader rd{s, r, *p, extraction_datatype(s, r)};
  p->use_parser = std::strcmp(prop(s, c, "Use Parser"), "Yes") == 0 ? 1 : 0;
  p->separator = cut(prop(s, c, "Separator"), EXTRACTION_SEPARATOR_MAX);
  if (int stop = rd.note(fuzzy_params_read(s, c, p->fuzzy))) return stop;
  if (int stop = rd.note(cat_regexlibs_table_read(s, c, r, p->cat_regexlibs,
                                                   "Allocating memory for cat regexlibs of xtrac defn %s.",
                                                   "Alloc'ing memory for cat regexlib of xtrac defn %s.")))
    return stop;
  if (int stop = rd.note(rd.patterns(c))) return stop;
  if (int stop = rd.note(rd.schemes(c))) return stop;
  // Runs last so that it is handed the record with its patterns and schemes in place; a critical
  // status in any step above returns before it.
  if (int stop = rd.note(extraction_defn_prepare(s, r))) return stop;
  return rd.holder ? W_DEFN_PROBLEMS : 0;
}

int extraction_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const extraction_defn_part* p = extraction_defn_part_of(r);
  if (!p) return E_ARG;
  const datatype_record* d = extraction_datatype(s, r);
  if (int rc = fuzzy_params_write(s, c, p->fuzzy)) return rc;
  if (int rc = cat_regexlibs_table_write(s, c, p->cat_regexlibs)) return rc;
  if (int rc = write_schemes(s, c, *p, d)) return rc;
  if (int rc = write_patterns(s, c, *p, d)) return rc;
  if (int rc = xml_property_add(&s, c, "Use Parser", p->use_parser ? "Yes" : "No")) return rc;
  return xml_property_add(&s, c, "Separator", p->separator.c_str());
}

}  // namespace zx
