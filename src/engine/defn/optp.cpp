// Parse-optimisation and fuzzy parameters: records, file forms, and the
// session-level exports with the older exports that forward to them.
#include "engine/defn/optp.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// The limit is checked by exact match, not as a range: 3000 is refused although it lies between
// two entries. OPT_LIMIT_DEFAULT (2800) has to stay in this list, or a record written with its
// default limit would be refused when read back.
constexpr int32_t limits_allowed[] = {2000, 2800, 7000, 10000, 25000, 50000};

// Folds an empty property into a missing one, so the readers below need a single null test and an
// empty value never switches an override on.
const char* prop_value(const zx_xml_file& f, const char* name) {
  const char* v = xml_property_get(nullptr, f, name);
  return (v && *v) ? v : nullptr;
}

// A file's value goes through the setter's check; a refused one is content trouble.
int as_content(int rc) { return rc < 0 ? E_CONTENT : rc; }

}  // namespace

int opt_levels_check(zx_session_info_* s, int32_t levels) {
  if (levels >= OPT_LEVELS_MIN && levels <= OPT_LEVELS_MAX) return 0;
  ZX_REPORT(s, E_ARG, MSG_OPT_LEVELS, levels, OPT_LEVELS_MIN, OPT_LEVELS_MAX);
  return E_ARG;
}

int opt_limit_check(zx_session_info_* s, int32_t limit) {
  for (int32_t v : limits_allowed)
    if (v == limit) return 0;
  ZX_REPORT(s, E_ARG, MSG_OPT_LIMIT, limit);
  return E_ARG;
}

// The readers don't need this check, because opt_input_length_from_name can only yield 0, 1 or 2.
int opt_length_check(zx_session_info_* s, int32_t length) {
  if (length >= 0 && length <= 2) return 0;
  ZX_REPORT(s, E_ARG, MSG_OPT_LENGTH, length);
  return E_ARG;
}

// Resets the overrides and their set marks along with the defaults; the effective getters below
// consult opt_defaults alone.
void opt_params_session_init(zx_session_info_& s) {
  s.opt_defaults = opt_params{0, OPT_LEVELS_SESSION_DEFAULT, OPT_LIMIT_DEFAULT, 0};
  s.opt_overrides = opt_params{0, OPT_LEVELS_SESSION_DEFAULT, OPT_LIMIT_DEFAULT, 0};
  s.opt_levels_set = s.opt_limit_set = s.opt_length_set = 0;
}

// The record's 5 levels differ from the session's 6. While the override is off the 5 is not used,
// so a fresh record in a fresh session has 6 effective levels.
void opt_params_init(zx_session_info_&, opt_params& p) { p = opt_params{0, OPT_LEVELS_RECORD_DEFAULT, OPT_LIMIT_DEFAULT, 0}; }

void opt_params_copy(zx_session_info_&, const opt_params& src, opt_params& dst) { dst = src; }

// The record's own value counts only while its override is on; otherwise the session default is
// looked up at each call, so a later change of that default takes effect at once.
int32_t opt_params_scoring_levels_effective(const zx_session_info_& s, const opt_params& p) {
  return p.override_flag ? p.levels : s.opt_defaults.levels;
}
int32_t opt_params_resource_limit_effective(const zx_session_info_& s, const opt_params& p) {
  return p.override_flag ? p.resource_limit : s.opt_defaults.resource_limit;
}
int32_t opt_params_input_length_effective(const zx_session_info_& s, const opt_params& p) {
  return p.override_flag ? p.input_length : s.opt_defaults.input_length;
}

void opt_params_effective_get(const zx_session_info_& s, const opt_params& p, int32_t* override_flag,
                              int32_t* levels, int32_t* limit, int32_t* length) {
  if (override_flag) *override_flag = p.override_flag;
  if (levels) *levels = opt_params_scoring_levels_effective(s, p);
  if (limit) *limit = opt_params_resource_limit_effective(s, p);
  if (length) *length = opt_params_input_length_effective(s, p);
}

// The override flag is copied unchanged. With it off, dst holds the session values of this moment,
// yet the effective getters still follow the session defaults for dst.
void opt_params_effective_copy(const zx_session_info_& s, const opt_params& src, opt_params& dst) {
  opt_params out;
  opt_params_effective_get(s, src, &out.override_flag, &out.levels, &out.resource_limit, &out.input_length);
  dst = out;
}

void opt_params_override_set(zx_session_info_& s, opt_params& p, int32_t flag) {
  // Only the step from off to on reloads the values; setting the flag again while it is on keeps
  // what the record holds. Switching off leaves the values in place, but the next switch on
  // overwrites them.
  if (flag && !p.override_flag) {
    p.levels = s.opt_defaults.levels;
    p.resource_limit = s.opt_defaults.resource_limit;
    p.input_length = s.opt_defaults.input_length;
  }
  p.override_flag = flag ? 1 : 0;
}

const char* opt_input_length_name(int32_t length) {
  switch (length) {
    case 0: return "Short";
    case 1: return "Long";
    default: return "Automatic";
  }
}

// The match is exact and case-sensitive, and nothing is reported: null, "long" or an unknown word
// all give 2, the value that is written as "Automatic".
int32_t opt_input_length_from_name(const char* name) {
  if (name && !std::strcmp(name, "Long")) return 1;
  if (name && !std::strcmp(name, "Short")) return 0;
  return 2;
}

int opt_params_write(zx_session_info_& s, zx_xml_file& f, const opt_params& p) {
  // Writing nothing is how "override off" is stored, since the reader infers the flag from the
  // presence of the properties.
  if (!p.override_flag) return 0;
  if (int rc = xml_property_add(&s, f, "Levels To Score", std::to_string(p.levels).c_str())) return rc;
  if (int rc = xml_property_add(&s, f, "Resource Limit", std::to_string(p.resource_limit).c_str())) return rc;
  return xml_property_add(&s, f, "Input Length", opt_input_length_name(p.input_length));
}

int opt_params_read(zx_session_info_& s, const zx_xml_file& f, opt_params& p) {
  // The flag is rebuilt from the file, but the other fields keep their earlier values wherever a
  // property is absent or refused, so p must be initialised before the call.
  p.override_flag = 0;
  int result = 0;
  if (const char* v = prop_value(f, "Levels To Score")) {
    p.override_flag = 1;
    // Text without a leading number converts to 0, which the range check then refuses; "7x" passes
    // as 7.
    int32_t n = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    int rc = as_content(opt_levels_check(&s, n));
    // A refusal doesn't stop the reading. With "Levels To Score" at 12 the override is on, levels
    // keep their old value, the remaining properties are still read and E_CONTENT is returned.
    if (rc == 0) p.levels = n; else result = rc;
  }
  if (const char* v = prop_value(f, "Resource Limit")) {
    p.override_flag = 1;
    int32_t n = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    int rc = as_content(opt_limit_check(&s, n));
    if (rc == 0) p.resource_limit = n; else result = rc;
  }
  if (const char* v = prop_value(f, "Input Length")) {
    p.override_flag = 1;
    p.input_length = opt_input_length_from_name(v);
  }
  return result;
}

int opt_params_columns_add(zx_session_info_& s, zx_xml_file& table, int first, std::vector<int32_t>& column_types,
                           int* added) {
  static const struct {
    const char* name;
    int32_t type;
  } cols[] = {{"Opt Param Override", ZX_XML_TYPE_TEXT},
              {"Levels To Score", ZX_XML_TYPE_INT},
              {"Resource Limit", ZX_XML_TYPE_INT},
              {"Input Length", ZX_XML_TYPE_TEXT}};
  if (added) *added = 0;
  if (first < 0) return E_ARG;
  // Only ever grows the vector, filling with 0: first = 3 needs at least 7 entries, and a longer
  // vector keeps its size.
  if (column_types.size() < static_cast<size_t>(first) + 4) column_types.resize(static_cast<size_t>(first) + 4, 0);
  for (int i = 0; i < 4; ++i) {
    // On failure the columns already added stay in the table while *added remains 0.
    if (int rc = xml_column_add(&s, table, cols[i].name, cols[i].type)) return rc;
    column_types[static_cast<size_t>(first + i)] = cols[i].type;
  }
  if (added) *added = 4;
  return 0;
}

int opt_params_row_fill(zx_session_info_&, const opt_params& p, zx_xml_field* fields, int first) {
  if (!fields || first < 0) return E_ARG;
  zx_xml_field* f = fields + first;
  // The row keeps pointers to these arrays, so they must outlive the call. All rows share them, so
  // a field's text must not be changed or freed through the row.
  static char yes[] = "Yes", no[] = "No", empty[] = "";
  static char names[3][10] = {"Short", "Long", "Automatic"};
  // This order must match the column order in opt_params_columns_add, as the fields are filled by
  // position.
  f[0].type = ZX_XML_TYPE_TEXT;
  f[1].type = ZX_XML_TYPE_INT;
  f[2].type = ZX_XML_TYPE_INT;
  f[3].type = ZX_XML_TYPE_TEXT;
  if (p.override_flag) {
    f[0].value.text = yes;
    f[1].value.number = p.levels;
    f[2].value.number = p.resource_limit;
    // Any length other than 0 or 1 uses entry 2, which also keeps a stray value such as 7 from
    // indexing past the array.
    f[3].value.text = names[p.input_length >= 0 && p.input_length <= 1 ? p.input_length : 2];
  } else {
    f[0].value.text = no;
    f[1].value.number = 0;
    f[2].value.number = 0;
    f[3].value.text = empty;
  }
  return 0;
}

int opt_params_row_read(zx_session_info_& s, const zx_xml_file& table, int row, opt_params& p) {
  int col[4];
  const char* names[4] = {"Opt Param Override", "Levels To Score", "Resource Limit", "Input Length"};
  // Columns are found by name, so the reader doesn't depend on their position in the table, unlike
  // opt_params_row_fill.
  for (int i = 0; i < 4; ++i)
    if (int rc = xml_column_index_get(&s, table, names[i], &col[i])) return rc;
  if (row < 0 || row >= table.record_count || !table.records[row].fields) return E_INDEX;
  const zx_xml_field* f = table.records[row].fields;
  auto text = [&](int c) -> const char* {
    return f[c].type == ZX_XML_TYPE_TEXT && f[c].value.text ? f[c].value.text : "";
  };
  // Also accepts a number held in a text column. Text that isn't a number becomes 0, which both
  // checks below refuse.
  auto number = [&](int c) -> int32_t {
    return f[c].type == ZX_XML_TYPE_INT ? f[c].value.number
                                        : static_cast<int32_t>(std::strtol(text(c), nullptr, 10));
  };
  // Case-sensitive, and a field that isn't text counts as empty, hence off. The record's other
  // values stay as they were.
  if (std::strcmp(text(col[0]), "Yes") != 0) {
    p.override_flag = 0;
    return 0;
  }
  p.override_flag = 1;
  int result = 0;
  int32_t levels = number(col[1]), limit = number(col[2]);
  // Both values are checked even if the first is refused, so each bad one gets its own message and
  // a good one is still stored.
  if (int rc = as_content(opt_levels_check(&s, levels))) result = rc; else p.levels = levels;
  if (int rc = as_content(opt_limit_check(&s, limit))) result = rc; else p.resource_limit = limit;
  p.input_length = opt_input_length_from_name(text(col[3]));
  return result;
}

void fuzzy_params_init(fuzzy_params& p) { p = fuzzy_params{}; }

void fuzzy_params_get(const fuzzy_params& p, uint32_t* enabled, int32_t* threshold) {
  if (enabled) *enabled = p.enabled;
  if (p.enabled && threshold) *threshold = p.threshold;
}

// When switching off, the threshold argument is ignored.
void fuzzy_params_set(fuzzy_params& p, uint32_t enabled, int32_t threshold) {
  p.enabled = enabled ? 1 : 0;
  if (p.enabled) p.threshold = threshold;
}

int fuzzy_params_write(zx_session_info_& s, zx_xml_file& f, const fuzzy_params& p) {
  if (!p.enabled) return 0;
  return xml_property_add(&s, f, "Fuzzy Vocab Threshold", std::to_string(p.threshold).c_str());
}

int fuzzy_params_read(zx_session_info_& s, const zx_xml_file& f, fuzzy_params& p) {
  const char* v = prop_value(f, "Fuzzy Vocab Threshold");
  if (!v) {
    p.enabled = 0;
    return 0;
  }
  const char* q = v;
  while (*q == ' ' || *q == '\t') ++q;
  char* end = nullptr;
  long n = std::strtol(q, &end, 10);
  // The test is made on the long before narrowing, so a huge number is refused rather than wrapped
  // into range. "80%" gives 80, while "-5", "101" and "abc" are refused. The record is only
  // assigned after this point.
  if (end == q || n < 0 || n > FUZZY_THRESHOLD_MAX) {
    ZX_REPORT(&s, E_CONTENT, 57, ("Fuzzy Vocab Threshold '" + std::string(v) + "' is not a number from 0 to 100.").c_str());
    return E_CONTENT;
  }
  p.enabled = 1;
  p.threshold = static_cast<int32_t>(n);
  return 0;
}

}  // namespace zx
