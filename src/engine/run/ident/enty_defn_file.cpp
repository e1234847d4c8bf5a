// The identification part of a definition file, in its three versions.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_pattern.h"
#include "engine/run/ident/enty_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Byte limit for grammar names and, in read_known, for scheme names too; longer text is cut by
// field_text or text_cut before the library is asked for it.
constexpr size_t GRAMMAR_NAME_MAX = 4096;
// These three names are both looked up when reading and given to the tables when writing, so
// changing one makes tables stored under the old name unfindable.
constexpr const char* VALUES = "Entity Values";
constexpr const char* KNOWN = "Known Entities";
constexpr const char* PATTERNS = "Entity Categories";

// The version a container's type names; 0 for a name this kind does not write.
uint32_t version_of(const char* type) {
  static const struct {
    const char* type;
    uint32_t version;
  } names[] = {{"Vuderereriz V8", 8},       {"Vuderereriz -- Vertical", 8}, {"Vuderereriz V8 -- Vertical", 8},
               {"Vuderereriz V7", 7},       {"Vuderereriz", 5}};
  // The whole name must match, so the order of the entries does not matter: "Vuderereriz" gives 5
  // although it is also the start of the names for 7 and 8.
  for (const auto& n : names)
    if (!std::strcmp(type, n.type)) return n.version;
  return 0;
}

// The first include whose container has that type (and, when asked, records).
const zx_xml_file* include_of_type(const zx_xml_file& c, const char* type, bool with_records = false) {
  for (int i = 0; i < c.include_count; ++i) {
    const zx_xml_file* f = c.includes[i].file;
    // An include without a loaded file is passed over. With with_records set, an empty table does
    // not end the search, so a later one of the same type that has rows can still be found.
    if (f && !std::strcmp(f->type, type) && (!with_records || f->record_count > 0)) return f;
  }
  return nullptr;
}

// A row's text in a column (cut to max bytes); "" without the column.
std::string field_text(const zx_xml_record& rec, int column, size_t max) {
  // Callers pass the -1 of an absent optional column straight in and get empty text, so they need
  // no check of their own.
  if (column < 0 || !rec.fields) return std::string();
  std::string t = xml_field_text(rec.fields[column]);
  text_cut(t, max);
  return t;
}

// Gives 0 for an absent column or a row without fields, which callers cannot tell from a stored 0.
int32_t field_number(const zx_xml_record& rec, int column) {
  return (column >= 0 && rec.fields) ? xml_field_number(rec.fields[column]) : 0;
}

// Grows a list by one element, or reports the kind's memory message.
template <class T>
int grow(zx_session_info_& s, std::vector<T>& list, const char* detail, const defn_record& r) {
  // On success the new element is list.back(). Growing may move the whole list, so a reference to
  // an element taken before this call must not be used after it.
  try {
    // A hit takes the same path as a real allocation failure, so both end in the same message and
    // status.
    if (fault_hit()) throw std::bad_alloc();
    list.emplace_back();
  } catch (const std::bad_alloc&) {
    return defn_no_memory(s, r, detail);
  }
  return 0;
}

// ---- reading, step by step ----

int read_values(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, identification_defn_part& p) {
  // No table at all is accepted and leaves the list empty, whereas a table that is present but has
  // no rows is reported as a content error.
  const zx_xml_file* t = include_of_type(c, VALUES);
  if (!t) return 0;
  if (t->record_count == 0) {
    ZX_REPORT(&s, E_CONTENT, MSG_IDENT_NO_VALUES, r.name.c_str());
    return E_CONTENT;
  }
  int cols[3];
  const char* names[3] = {"Description", "Value", "Default"};
  // All three columns are looked up before any row is read, so a missing one ends the step with no
  // values added.
  for (int k = 0; k < 3; ++k)
    if ((cols[k] = xml_column_of(*t, names[k])) < 0) {
      ZX_REPORT(&s, E_CONTENT, MSG_IDENT_VALUE_COLUMN, names[k], r.name.c_str());
      return E_CONTENT;
    }
  int step = 0;
  bool has_default = false;
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    // Rows without a key are skipped, so a value's position in p.values can be lower than its row
    // number. Patterns and known identities refer to that position, not to the row.
    if (!rec.key) continue;
    if (int rc = grow(s, p.values, "Allocating memory for identity values of identification definition %s.", r))
      return rc;
    identification_value& v = p.values.back();
    v.description = field_text(rec, cols[0], IDENT_DESCRIPTION_MAX);
    v.value = field_text(rec, cols[1], IDENT_VALUE_MAX);
    const bool is_default = field_number(rec, cols[2]) != 0;
    if (is_default && has_default) {
      // One default only: the second stays an ordinary value.
      ZX_REPORT(&s, E_CONTENT, MSG_IDENT_TWO_DEFAULTS, r.name.c_str());
      // The error is kept and returned after the loop, so the remaining values are still read.
      // With rows marked 1, 0, 1 all three values are stored, the first is the default and
      // E_CONTENT comes back.
      step = E_CONTENT;
      continue;
    }
    v.is_default = is_default ? 1 : 0;
    has_default = has_default || is_default;
  }
  return step;
}

// A row naming an entity value the definition does not have: it stays and
// votes for nothing, so it is named in the error list.
void unknown_value_report(zx_session_info_& s, const defn_record& r, const char* what, const char* key,
                          const std::string& value) {
  const std::string text = "The " + std::string(what) + " '" + (key ? key : "") + "' of identification definition '" +
                           r.name + "' names the entity value '" + value + "', which the definition does not have.";
  ZX_REPORT(&s, E_CONTENT, 57, text.c_str());
}

// Needs p.values filled first, because each row's entity text is turned into an index into that
// list. A table without rows counts as absent here, so its columns are not checked.
int read_known(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, identification_defn_part& p) {
  const zx_xml_file* t = include_of_type(c, KNOWN, true);
  if (!t) return 0;
  const int entity = xml_column_of(*t, "Entity");
  const int scheme = xml_column_of(*t, "Scheme");
  // This column is optional: without it the text reads as empty and every scheme is loaded
  // case-sensitive.
  const int caseless = xml_column_of(*t, "Case Insensitive");
  for (const auto& [col, name] : {std::make_pair(entity, "Entity"), std::make_pair(scheme, "Scheme")})
    if (col < 0) {
      ZX_REPORT(&s, E_CONTENT, MSG_IDENT_KNOWN_COLUMN, name, r.name.c_str());
      return E_CONTENT;
    }
  int step = 0;
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    if (!rec.key) continue;
    if (int rc = grow(s, p.known, "Allocating memory for known identities of identification definition %s.", r))
      return rc;
    known_identity& k = p.known.back();
    const std::string entity_value = field_text(rec, entity, IDENT_VALUE_MAX);
    k.value = ident_value_find(p, entity_value.c_str());
    if (k.value < 0) {
      unknown_value_report(s, r, "known identity", rec.key, entity_value);
      // The row stays in the list with its negative index and its scheme is still loaded. A scheme
      // failure in this or a later row replaces this status, since only the last one set is
      // returned.
      step = -1;
    }
    // Only the exact text "Yes" sets the option. It has to be set before the scheme is loaded,
    // because the load takes it as an argument.
    k.options = field_text(rec, caseless, 16) == "Yes" ? IDENT_CASELESS : 0;
    const std::string name = field_text(rec, scheme, GRAMMAR_NAME_MAX);
    if (int rc = ident_scheme_load(s, name.c_str(), k.options, &k.scheme); rc < 0) {
      ZX_REPORT(&s, rc, MSG_IDENT_SCHEME, name.c_str(), defn_type_name(r.kind), r.name.c_str());
      // A critical status ends the reading at once; after any other failure the remaining rows are
      // still read and the status is returned at the end.
      if (status_critical(rc)) return rc;
      step = rc;
    }
  }
  return step;
}

// One "Entity Categories" row into pattern i; each sub-step's status is noted.
int read_pattern(zx_session_info_& s, const zx_xml_file& t, int row, const int (&col)[7], uint32_t version,
                 defn_record& r, identification_pattern& pattern, const std::function<int(int)>& note) {
  // This is the same part that the caller's pattern lives in. Nothing here may grow p.patterns, or
  // the pattern reference would dangle.
  identification_defn_part& p = *ident_part(r);
  const zx_xml_record& rec = t.records[row];
  opt_params_init(s, pattern.opt);
  // The order must match the names array in read_patterns, since these serve as indexes into col.
  enum { ENTITY, CATEGORY, WEIGHT, SOUGHT, SEARCH, STOP, GRAMMAR };
  // Only version 8 names a grammar per row. It is loaded before the category lookups below because
  // they search in pattern.grammar; for versions 5 and 7 read_shared_settings repeats those
  // lookups once the grammar is known.
  if (version == IDENT_VERSION_8) {
    const std::string grammar = field_text(rec, col[GRAMMAR], GRAMMAR_NAME_MAX);
    if (!grammar.empty()) {
      int rc = library_load(s, lib_kind::grammar, grammar.c_str(), 0, GRAMMAR_NAME_MAX, &pattern.grammar);
      if (rc < 0) ZX_REPORT(&s, rc, MSG_IDENT_GRAMMAR, grammar.c_str(), defn_type_name(r.kind), r.name.c_str());
      // A non-zero result from note means stop reading; zero means the problem has been noted and
      // the row goes on, here without its grammar.
      if (int stop = note(rc < 0 ? rc : 0)) return stop;
    }
  }
  pattern.root.name = field_text(rec, col[CATEGORY], IDENT_VALUE_MAX);
  pattern.root.index = pattern_category_index(s, pattern.grammar, pattern.root.name.c_str());
  if (col[SOUGHT] >= 0) {
    pattern.sought.name = field_text(rec, col[SOUGHT], IDENT_VALUE_MAX);
    pattern.sought.index = pattern_category_index(s, pattern.grammar, pattern.sought.name.c_str());
  } else {
    // Without a "Sought Category" column the pattern seeks its own root category, so name and
    // index are both copied.
    pattern.sought = pattern.root;
  }
  const std::string entity_value = field_text(rec, col[ENTITY], IDENT_VALUE_MAX);
  pattern.value = ident_value_find(p, entity_value.c_str());
  if (pattern.value < 0) unknown_value_report(s, r, "entity pattern", rec.key, entity_value);
  if (int stop = note(pattern.value < 0 ? -1 : 0)) return stop;
  pattern.options = field_text(rec, col[SEARCH], 16) == "Phrase" ? IDENT_PHRASE : 0;
  pattern.weight = field_number(rec, col[WEIGHT]);
  // Any non-zero number becomes 1; an absent column gives 0.
  pattern.stop = (col[STOP] >= 0 && field_number(rec, col[STOP]) != 0) ? 1 : 0;
  if (version == IDENT_VERSION_8)
    if (int stop = note(opt_params_row_read(s, t, row, pattern.opt))) return stop;
  return 0;
}

// Passes its statuses to note itself, so the caller must not note the result again. A non-zero
// return means stop, and 0 can also mean that problems were noted and reading may continue.
int read_patterns(zx_session_info_& s, const zx_xml_file& c, defn_record& r, identification_defn_part& p,
                  const std::function<int(int)>& note) {
  const zx_xml_file* t = include_of_type(c, PATTERNS);
  if (!t || t->record_count == 0) return 0;
  static const char* const names[7] = {"Entity", "Category", "Weight", "Sought Category",
                                       "Search Type", "Stop Flag", "Grammar"};
  int col[7];
  for (int k = 0; k < 7; ++k) {
    // The first three columns, Entity, Category and Weight, are required; the other four may be
    // absent and then keep a negative index that read_pattern copes with.
    col[k] = k < 3 ? pattern_table_column(s, *t, r, names[k]) : xml_column_of(*t, names[k]);
    if (col[k] < 0 && k < 3) return note(E_CONTENT);
  }
  for (int i = 0; i < t->record_count; ++i) {
    if (!t->records[i].key) continue;
    if (int rc = grow(s, p.patterns, "Allocating memory for identity patterns of identification definition %s.", r))
      return note(rc);
    identification_pattern& pattern = p.patterns.back();
    // The index counts stored patterns, not rows: if row 1 of rows 0 to 2 has no key, row 2 gets
    // own_index 1.
    pattern.own_index = static_cast<uint32_t>(p.patterns.size() - 1);
    if (int stop = read_pattern(s, *t, i, col, p.version, r, pattern, note)) return stop;
  }
  return 0;
}

// Versions 5 and 7: one grammar and one set of optimisation parameters for
// every pattern, stored with the definition.
int read_shared_settings(zx_session_info_& s, const zx_xml_file& c, const defn_record& r,
                         identification_defn_part& p) {
  opt_params shared;
  opt_params_init(s, shared);
  // A value that cannot be read keeps its default (the reader reports it).
  opt_params_read(s, c, shared);
  // Overwrites the parameters that read_pattern initialised for each pattern, so this must run
  // after the patterns have been read.
  for (identification_pattern& pattern : p.patterns) pattern.opt = shared;
  const char* raw = xml_property_get(&s, c, "Grammar");
  std::string name = raw ? raw : "";
  text_cut(name, GRAMMAR_NAME_MAX);
  // Without a grammar name the patterns keep the grammar and category indexes they already have;
  // the shared parameters have been applied by then.
  if (name.empty()) return 0;
  for (identification_pattern& pattern : p.patterns) {
    int32_t slot = -1;
    // The load is asked for once per pattern, so a definition without patterns loads no grammar.
    // On failure the patterns already handled keep their slot and the rest are left as they were.
    if (int rc = library_load(s, lib_kind::grammar, name.c_str(), 0, GRAMMAR_NAME_MAX, &slot); rc < 0) {
      ZX_REPORT(&s, rc, MSG_IDENT_GRAMMAR, name.c_str(), defn_type_name(r.kind), r.name.c_str());
      return rc;
    }
    pattern.grammar = slot;
    // The indexes found while reading the rows were looked up before this grammar was set, so both
    // are looked up again by name.
    pattern.root.index = pattern_category_index(s, slot, pattern.root.name.c_str());
    pattern.sought.index = pattern_category_index(s, slot, pattern.sought.name.c_str());
  }
  return 0;
}

// ---- writing ----

int add_embedded(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  // Ownership passes to the container only when the include was added; on failure the table stays
  // with the caller's pointer and is freed there.
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

// The pointer in out is replaced only on success.
int table_create(zx_session_info_& s, const char* type, xml_ptr& out) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, "7.0", &made)) return rc;
  out.reset(made);
  return 0;
}

// Columns are added in list order, and the callers fill their field arrays by position, so a
// column list and its array must change together.
int columns_add(zx_session_info_& s, zx_xml_file& t, std::initializer_list<std::pair<const char*, int>> cols) {
  for (const auto& [name, type] : cols)
    if (int rc = xml_column_add(&s, t, name, type)) return rc;
  return 0;
}

// An index outside the list, such as the negative one kept for an unknown entity, is written as
// empty text.
std::string value_text(const identification_defn_part& p, int32_t i) {
  return (i >= 0 && static_cast<size_t>(i) < p.values.size()) ? p.values[static_cast<size_t>(i)].value : "";
}

// The older versions hold one grammar and one parameter set per definition, so the first pattern
// that has a grammar supplies the name and the first with override_flag set supplies the
// parameters. They may be different patterns; if none qualifies, that setting is not written.
int write_shared_settings(zx_session_info_& s, zx_xml_file& c, const identification_defn_part& p) {
  for (const identification_pattern& pattern : p.patterns)
    if (pattern.grammar >= 0) {
      const std::string name = library_name(s, lib_kind::grammar, pattern.grammar);
      if (int rc = xml_property_add(&s, c, "Grammar", name.c_str())) return rc;
      break;
    }
  for (const identification_pattern& pattern : p.patterns)
    if (pattern.opt.override_flag) return opt_params_write(s, c, pattern.opt);
  return 0;
}

// The table is built completely before it is attached, so a failure on the way leaves no
// half-filled table in the container.
int write_values(zx_session_info_& s, zx_xml_file& c, const identification_defn_part& p) {
  xml_ptr t;
  if (int rc = table_create(s, VALUES, t)) return rc;
  if (int rc = columns_add(s, *t, {{"Description", ZX_XML_TYPE_TEXT}, {"Value", ZX_XML_TYPE_TEXT},
                                   {"Default", ZX_XML_TYPE_INT}}))
    return rc;
  for (const identification_value& v : p.values) {
    zx_xml_field f[3] = {xml_text_field(v.description), xml_text_field(v.value),
                         xml_int_field(static_cast<int32_t>(v.is_default))};
    if (int rc = xml_record_add(&s, *t, "", nullptr, f)) return rc;
  }
  return add_embedded(s, c, VALUES, t);
}

// Stores the entity by its text instead of its index, which lets the reader find it again even if
// skipped rows shift the positions.
int write_known(zx_session_info_& s, zx_xml_file& c, const identification_defn_part& p) {
  xml_ptr t;
  if (int rc = table_create(s, KNOWN, t)) return rc;
  if (int rc = columns_add(s, *t, {{"Scheme", ZX_XML_TYPE_TEXT}, {"Case Insensitive", ZX_XML_TYPE_TEXT},
                                   {"Entity", ZX_XML_TYPE_TEXT}}))
    return rc;
  static const std::string yes = "Yes", no = "No";
  for (const known_identity& k : p.known) {
    // The texts are held in named variables so that they live until the row has been added.
    const std::string scheme = library_name(s, lib_kind::scheme, k.scheme);
    const std::string value = value_text(p, k.value);
    zx_xml_field f[3] = {xml_text_field(scheme), xml_text_field((k.options & IDENT_CASELESS) ? yes : no), xml_text_field(value)};
    if (int rc = xml_record_add(&s, *t, "", nullptr, f)) return rc;
  }
  return add_embedded(s, c, KNOWN, t);
}

// Writes the same columns for every version, including a grammar and parameters per row, although
// read_pattern uses those only for version 8.
int write_patterns(zx_session_info_& s, zx_xml_file& c, const identification_defn_part& p) {
  xml_ptr t;
  if (int rc = table_create(s, PATTERNS, t)) return rc;
  if (int rc = columns_add(s, *t, {{"Category", ZX_XML_TYPE_TEXT}, {"Sought Category", ZX_XML_TYPE_TEXT},
                                   {"Entity", ZX_XML_TYPE_TEXT}, {"Weight", ZX_XML_TYPE_INT},
                                   {"Search Type", ZX_XML_TYPE_TEXT}, {"Stop Flag", ZX_XML_TYPE_INT},
                                   {"Grammar", ZX_XML_TYPE_TEXT}}))
    return rc;
  // Equals the number of columns added just above, and the parameter columns start there. Adding a
  // column of the pattern's own means raising it, or the parameters would land in the wrong
  // fields.
  constexpr int OPT_FIRST = 7;
  std::vector<int32_t> types;
  if (int rc = opt_params_columns_add(s, *t, OPT_FIRST, types, nullptr)) return rc;
  static const std::string phrase = "Phrase", element = "Element";
  for (const identification_pattern& pattern : p.patterns) {
    const std::string value = value_text(p, pattern.value);
    const std::string grammar = library_name(s, lib_kind::grammar, pattern.grammar);
    // Seven fields of the pattern's own plus four for the parameters, 11 in all. The last four, at
    // positions 7 to 10, are filled by opt_params_row_fill.
    zx_xml_field f[OPT_FIRST + 4] = {xml_text_field(pattern.root.name),
                                     xml_text_field(pattern.sought.name),
                                     xml_text_field(value),
                                     xml_int_field(pattern.weight),
                                     xml_text_field((pattern.options & IDENT_PHRASE) ? phrase : element),
                                     xml_int_field(static_cast<int32_t>(pattern.stop)),
                                     xml_text_field(grammar)};
    if (int rc = opt_params_row_fill(s, pattern.opt, f, OPT_FIRST)) return rc;
    if (int rc = xml_record_add(&s, *t, "", nullptr, f)) return rc;
  }
  return add_embedded(s, c, PATTERNS, t);
}

}  // namespace

// The order of steps matters: values come before the known identities and patterns that look them
// up, patterns before the shared settings applied to them, and compiling comes last, when
// everything is in place.
int identification_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  identification_defn_part* p = ident_part(r);
  if (!p) return E_ARG;
  int holder = 0;
  // Every status goes through this one function, which decides whether to stop and records
  // problems in holder. That lets reading carry on past lesser errors and still tell the caller
  // about them.
  const std::function<int(int)> note = [&](int status) { return defn_load_status_note(&s, &r, status, &holder); };
  p->version = version_of(c.type);
  // An unknown type name gives version 0, which is noted as a content error. If reading goes on
  // regardless, neither the per-row nor the shared grammar settings are read.
  if (int stop = note(p->version ? 0 : E_CONTENT)) return stop;
  if (int stop = note(read_values(s, c, r, *p))) return stop;
  if (int stop = note(read_known(s, c, r, *p))) return stop;
  if (int stop = read_patterns(s, c, r, *p, note)) return stop;
  if (int stop = note(fuzzy_params_read(s, c, p->fuzzy))) return stop;
  if (int stop = note(cat_regexlibs_table_read(s, c, r, p->cat_regexlibs,
                                               "Allocating memory for cat regexlibs of ident defn %s.",
                                               "Alloc'ing memory for cat regexlib of ident defn %s.")))
    return stop;
  if (p->version == IDENT_VERSION_5 || p->version == IDENT_VERSION_7)
    if (int stop = note(read_shared_settings(s, c, r, *p))) return stop;
  if (int stop = note(identification_defn_compile(s, r))) return stop;
  // Reached only when no step asked to stop: a definition read with noted problems gives the
  // warning, one without gives 0.
  return holder ? W_DEFN_PROBLEMS : 0;
}

// Stops at the first failure and returns its status; whatever was added to the container before
// that stays in it.
int identification_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const identification_defn_part* p = ident_part(r);
  if (!p) return E_ARG;
  // Version 8 keeps grammar and parameters in the pattern rows, so only lower versions get the
  // definition-wide settings.
  if (p->version < IDENT_VERSION_8)
    if (int rc = write_shared_settings(s, c, *p)) return rc;
  if (int rc = fuzzy_params_write(s, c, p->fuzzy)) return rc;
  if (int rc = cat_regexlibs_table_write(s, c, p->cat_regexlibs)) return rc;
  if (int rc = write_values(s, c, *p)) return rc;
  if (int rc = write_known(s, c, *p)) return rc;
  return write_patterns(s, c, *p);
}

}  // namespace zx
