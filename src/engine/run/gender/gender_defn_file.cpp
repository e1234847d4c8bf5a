// The gender part of a definition file: "Gender Values" and the fuzzy
// parameters in the definition's container; "Stop Flag", "Match Regexlibs"
// and the substring categories ("Category", "Gender") in each token's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/run/gender/gender_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Reading and writing both use these names, so changing one also changes which parts of an
// existing file are found.
constexpr const char* VALUES = "Gender Values";
constexpr const char* REGEXLIBS = "Match Regexlibs";
constexpr const char* STOP_FLAG = "Stop Flag";

// A record without fields, or a negative column, reads as empty text, so callers need not test for
// either. The text is cut to max here, which keeps the limits of the gender part in one place.
std::string field_at(const zx_xml_record& rec, int column, size_t max) {
  std::string text = (rec.fields && column >= 0) ? xml_field_text(rec.fields[column]) : "";
  text_cut(text, max);
  return text;
}

// detail is itself a printf format and must hold exactly one %s, which takes name. A text too long
// for the buffer is cut by snprintf. The status is returned so that a handler can report and leave
// in one statement.
int no_memory(zx_session_info_& s, const char* detail, const std::string& name) {
  char text[DEFN_NAME_MAX + 128];
  std::snprintf(text, sizeof text, detail, name.c_str());
  ZX_REPORT(&s, E_NO_MEMORY, 29, text);
  return E_NO_MEMORY;
}

// The columns a table needs, in order; -310 with the report for the first
// one missing.
template <size_t N, class Report>
int columns_of(const zx_xml_file& t, const char* const (&names)[N], int (&at)[N], Report&& report) {
  for (size_t i = 0; i < N; ++i) {
    at[i] = xml_column_of(t, names[i]);
    // Entries of at behind the missing column stay unset, so the array must not be used after a
    // non-zero return.
    if (at[i] < 0) {
      report(names[i]);
      return E_GENDER_CONTENT;
    }
  }
  return 0;
}

// A missing table or column ends the reading before anything is added to p.values. A clash of
// first bytes, in contrast, returns the same status with the values left in place.
int read_values(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, gender_defn_part& p) {
  const zx_xml_file* table = xml_include_of_type(c, VALUES);
  if (!table) {
    ZX_REPORT(&s, E_GENDER_CONTENT, MSG_GENDER_NO_VALUES, r.name.c_str());
    return E_GENDER_CONTENT;
  }
  static const char* const names[] = {"Description", "Value", "Default"};
  int at[3];
  if (int rc = columns_of(*table, names, at,
                          [&](const char* column) { ZX_REPORT(&s, E_GENDER_CONTENT, MSG_GENDER_COLUMN, column,
                                                              r.name.c_str()); }))
    return rc;
  try {
    // When fault_hit asks for a failure, the exception a real shortage would raise is thrown, so
    // both take the handler below.
    if (fault_hit()) throw std::bad_alloc();
    // A negative count would become a huge size_t in the cast, so it is taken as 0.
    p.values.reserve(static_cast<size_t>(table->record_count > 0 ? table->record_count : 0));
    for (int i = 0; i < table->record_count; ++i) {
      const zx_xml_record& rec = table->records[i];
      gender_value v;
      v.description = field_at(rec, at[0], GENDER_DESC_MAX);
      v.value = field_at(rec, at[1], GENDER_VALUE_MAX);
      // field_at guards the two texts against a record without fields; the number needs its own
      // test and is then 0.
      v.dflt = rec.fields ? static_cast<uint32_t>(xml_field_number(rec.fields[at[2]])) : 0;
      p.values.push_back(std::move(v));
    }
  } catch (const std::bad_alloc&) {
    // push_back and the strings can throw halfway through, so the rows read so far are dropped
    // rather than kept as a partial list.
    p.values.clear();
    return no_memory(s, "Allocating memory for gender values of gender analysis definition %s.", r.name);
  }
  // Values sharing a first byte would always tie: kept, so that the file is
  // written back as it was read, but the definition does not run.
  for (size_t i = 1; i < p.values.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (!p.values[i].value.empty() && !p.values[j].value.empty() && p.values[i].value[0] == p.values[j].value[0]) {
        // Only the first pair found is reported. With the values "M", "F" and "Male", the pass
        // reaches i = 2, j = 0 and names 'M' and 'Male'. Empty values are not compared.
        const std::string text = "Gender values '" + p.values[j].value + "' and '" + p.values[i].value +
                                 "' of gender analysis definition '" + r.name + "' share their first byte.";
        ZX_REPORT(&s, E_GENDER_CONTENT, 57, text.c_str());
        return E_GENDER_CONTENT;
      }
  return 0;
}

// The categories have no table of their own: they are the records of the token's container itself.
// Its two columns are therefore required, while the regexlib table may be absent.
int read_categories(zx_session_info_& s, const zx_xml_file& tc, const defn_record& r, gender_token_part& tp) {
  static const char* const names[] = {"Category", "Gender"};
  int at[2];
  if (int rc = columns_of(tc, names, at,
                          [&](const char* column) { ZX_REPORT(&s, E_GENDER_CONTENT, MSG_GENDER_COLUMN, column,
                                                              r.name.c_str()); }))
    return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    for (int i = 0; i < tc.record_count; ++i) {
      const zx_xml_record& rec = tc.records[i];
      tp.categories.push_back({field_at(rec, at[0], GENDER_ABBREV_MAX), field_at(rec, at[1], GENDER_VALUE_MAX)});
    }
  } catch (const std::bad_alloc&) {
    tp.categories.clear();
    return no_memory(s, "Allocating memory for substring categories of gender definition %s.", r.name);
  }
  return 0;
}

// A token without the table is valid and gets no regexlibs. A regexlib that fails to load does not
// end the pass unless its status is critical; the last such status is returned after the remaining
// rows are read.
int read_regexlibs(zx_session_info_& s, const zx_xml_file& tc, const defn_record& r, const defn_token& t,
                   gender_token_part& tp) {
  const zx_xml_file* table = xml_include_of_type(tc, REGEXLIBS);
  if (!table) return 0;
  static const char* const names[] = {"Regexlib", "Gender"};
  int at[2];
  if (int rc = columns_of(*table, names, at, [&](const char* column) {
        ZX_REPORT(&s, E_GENDER_CONTENT, MSG_GENDER_REGEXLIB_COLUMN, column, r.name.c_str(), t.name.c_str());
      }))
    return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    tp.regexlibs.reserve(static_cast<size_t>(table->record_count > 0 ? table->record_count : 0));
  } catch (const std::bad_alloc&) {
    return no_memory(s, "Allocating memory for regexlib list of gender definition token %s.", t.name);
  }
  int last = 0;
  for (int i = 0; i < table->record_count; ++i) {
    const zx_xml_record& rec = table->records[i];
    gender_match_regexlib e;
    e.name = field_at(rec, at[0], GENDER_REGEXLIB_NAME_MAX);
    e.value = field_at(rec, at[1], GENDER_VALUE_MAX);
    const int rc = gender_regexlib_load(s, e.name, &e.index);
    // The entry is stored before rc is looked at, so a row whose regexlib did not load is still
    // there when the definition is written.
    tp.regexlibs.push_back(std::move(e));  // room reserved
    if (rc < 0) {
      ZX_REPORT(&s, rc, MSG_GENDER_REGEXLIB_LOAD, r.name.c_str(), t.name.c_str());
      if (status_critical(rc)) return rc;
      last = rc;
    }
  }
  return last;
}

// A row naming a gender no value of the definition has would vote for
// nothing, unseen: each is reported, the rows are kept for writing back.
int unknown_values(zx_session_info_& s, const defn_record& r, const defn_token& t, const gender_token_part& tp) {
  const gender_defn_part* p = gender_defn_part_of(r);
  if (!p || p->values.empty()) return 0;  // already reported with the values
  int rc = 0;
  auto check = [&](const char* column, const std::string& value) {
    if (gender_value_clash(*p, value)) return;
    const std::string text = "Column \"" + std::string(column) + "\" of gender analysis definition '" + r.name +
                             "', token '" + t.name + "' names gender '" + value + "', which is no value of it.";
    ZX_REPORT(&s, E_GENDER_CONTENT, 57, text.c_str());
    rc = E_GENDER_CONTENT;
  };
  // Both tables have a column "Gender", so the label for the regexlib rows carries the table's
  // name to tell the reports apart.
  for (const gender_substring_category& k : tp.categories) check("Gender", k.value);
  for (const gender_match_regexlib& e : tp.regexlibs) check("Match Regexlibs: Gender", e.value);
  return rc;
}

// Ownership moves to the container only on success. If the adding fails, table still owns the file
// and frees it in the caller; releasing earlier would leak it, and not releasing after success
// would free it twice.
int add_embedded(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

int new_table(zx_session_info_& s, const char* type, xml_ptr& out) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, "7.0", &made)) return rc;
  out.reset(made);
  return 0;
}

}  // namespace

// Trouble with the values does not keep the fuzzy parameters from being read, unless
// defn_load_status_note returns non-zero. What it leaves in holder is answered with the general
// W_DEFN_PROBLEMS, not with the single status.
int gender_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  gender_defn_part* p = gender_defn_part_of(r);
  if (!p) return E_GENDER_DEFN_INVALID;
  int holder = 0;
  if (int stop = defn_load_status_note(&s, &r, read_values(s, c, r, *p), &holder)) return stop;
  if (int stop = defn_load_status_note(&s, &r, fuzzy_params_read(s, c, p->fuzzy), &holder)) return stop;
  return holder ? W_DEFN_PROBLEMS : 0;
}

// Column names must match those read_values asks for. The first failure is returned at once, and a
// table not yet handed over is freed by its xml_ptr.
int gender_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const gender_defn_part* p = gender_defn_part_of(r);
  if (!p) return E_GENDER_DEFN_INVALID;
  xml_ptr table;
  if (int rc = new_table(s, VALUES, table)) return rc;
  if (int rc = xml_column_add(&s, *table, "Description", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *table, "Value", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *table, "Default", ZX_XML_TYPE_INT)) return rc;
  for (const gender_value& v : p->values) {
    // dflt is held unsigned but the column is an integer field, hence the cast to a signed number.
    const zx_xml_field fields[3] = {xml_text_field(v.description), xml_text_field(v.value),
                                    xml_int_field(static_cast<int32_t>(v.dflt))};
    if (int rc = xml_record_add(&s, *table, "", nullptr, fields)) return rc;
  }
  if (int rc = add_embedded(s, c, VALUES, table)) return rc;
  return fuzzy_params_write(s, c, p->fuzzy);
}

// Each step's status is kept (the last one met is returned); only a
// critical one ends the reading.
int gender_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& tc, defn_token& t) {
  gender_token_part* tp = gender_token_part_of(t);
  // A token with no gender part is no error, unlike a definition without one.
  if (!tp) return 0;
  int last = 0;
  // Returns whether to stop, and remembers a non-zero status. If the categories give a
  // non-critical error and the regexlibs give 0, last still holds the error of the categories.
  auto step = [&](int rc) {
    if (rc != 0) last = rc;
    return status_critical(rc);
  };
  const char* stop = xml_property_get(&s, tc, STOP_FLAG);
  // An absent or empty property leaves tp->stop as it was, and text without leading digits gives
  // 0. The writer knows just "1" and "0", so a flag read as 5 is written back as 1.
  if (stop && *stop) tp->stop = static_cast<uint32_t>(std::strtol(stop, nullptr, 10));
  if (step(read_categories(s, tc, r, *tp))) return last;
  if (step(read_regexlibs(s, tc, r, t, *tp))) return last;
  // This check needs both lists filled, so it comes last. Its answer is not tested because nothing
  // follows, but the status still reaches last.
  step(unknown_values(s, r, t, *tp));
  return last;
}

int gender_defn_token_part_write(zx_session_info_& s, zx_xml_file& c, const defn_token& t) {
  const gender_token_part* tp = gender_token_part_of(t);
  if (!tp) return 0;
  if (int rc = xml_property_add(&s, c, STOP_FLAG, tp->stop ? "1" : "0")) return rc;
  xml_ptr table;
  if (int rc = new_table(s, REGEXLIBS, table)) return rc;
  if (int rc = xml_column_add(&s, *table, "Regexlib", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *table, "Gender", ZX_XML_TYPE_TEXT)) return rc;
  // The index of an entry is not written: reading gets it again by loading the regexlib by name.
  // The table is written even when the token has no entries.
  for (const gender_match_regexlib& e : tp->regexlibs) {
    const zx_xml_field fields[2] = {xml_text_field(e.name), xml_text_field(e.value)};
    if (int rc = xml_record_add(&s, *table, "", nullptr, fields)) return rc;
  }
  if (int rc = add_embedded(s, c, REGEXLIBS, table)) return rc;
  // These columns go into the token's container, not into a table, because read_categories looks
  // for them there.
  if (int rc = xml_column_add(&s, c, "Category", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, c, "Gender", ZX_XML_TYPE_TEXT)) return rc;
  for (const gender_substring_category& k : tp->categories) {
    const zx_xml_field fields[2] = {xml_text_field(k.abbreviation), xml_text_field(k.value)};
    if (int rc = xml_record_add(&s, c, "", nullptr, fields)) return rc;
  }
  return 0;
}

}  // namespace zx
