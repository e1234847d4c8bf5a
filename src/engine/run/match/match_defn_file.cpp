// The match part of a definition file: "PreProc Schemes" in the
// definition's container; "Noise Vocabs", "Sonvex Libs" and "Sensitivities"
// in each token's.
#include <cerrno>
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
#include "engine/defn/defn_kinds.h"
#include "engine/run/match/match_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Reads and writes the match settings of a definition as embedded tables in XML containers. Scheme
// entries go through the definition's container, while library lists, sensitivity ranges and
// position windows go through each token's. Reading a token loads the library names first, then
// puts the ranges into the entries the names created, then reads the windows, which can also raise
// the code length of the definition. Problems are reported to the session, and reading goes on
// past a bad item unless its status is critical. Writing stops at the first failing call and
// produces the same tables and columns that the readers look up by name.
constexpr const char* PREPROC = "PreProc Schemes";
constexpr const char* SENSITIVITIES = "Sensitivities";
constexpr const char* SENS_95_START = "Sens 95 Start pos";
constexpr const char* SENS_95_END = "Sens 95 End pos";

// Gives null both when the column is absent (index -1) and when the record has no fields, so
// callers test the result before comparing it.
const char* field_text_at(const zx_xml_record& rec, int column) {
  return (column >= 0 && rec.fields) ? xml_field_text(rec.fields[column]) : nullptr;
}

// A number field at its full width: a text field's decimal text is read
// whole, so that no out-of-range value wraps into range.
long long field_wide(const zx_xml_field& f) {
  // An integer field already holds its number. For text, strtoll stops at the first character that
  // is not part of a number, so "85x" reads as 85 and text without digits as 0. A text level of
  // 4294967381 keeps that value and does not wrap to 85 as it would in 32 bits.
  if (f.type == ZX_XML_TYPE_INT) return f.value.number;
  return std::strtoll(xml_field_text(f), nullptr, 10);
}

// The detail text is used as a printf format and must hold exactly one %s, for the name. snprintf
// cuts a message that would not fit. The status is returned so that a caller can report and leave
// in one statement.
int no_memory(zx_session_info_& s, const char* detail, const std::string& name) {
  char text[DEFN_NAME_MAX + 128];
  std::snprintf(text, sizeof text, detail, name.c_str());
  ZX_REPORT(&s, E_NO_MEMORY, 29, text);
  return E_NO_MEMORY;
}

// Notes a step's status (last one wins); true when it ends the reading.
bool step_note(int status, int& last) {
  // A zero status leaves an earlier one in place, so a later success cannot hide a failure that
  // was already noted.
  if (status != 0) last = status;
  return status_critical(status);
}

// ---- reading the token part, step by step ----

int read_names(zx_session_info_& s, const defn_record& r, const zx_xml_file& tc, const defn_token& t,
               const match_lib_list& list, std::vector<match_lib_entry>& entries) {
  // A token without this table, or with an empty one, has no libraries of the kind: the result is
  // 0 and the entries stay as they were.
  const zx_xml_file* table = xml_include_of_type(tc, list.table);
  if (!table || table->record_count <= 0) return 0;
  try {
    // When fault_hit() is true the code takes the same path as a real allocation failure.
    if (fault_hit()) throw std::bad_alloc();
    // Creates one entry per record before anything is loaded, so entry i belongs to record i even
    // when a load fails. read_ranges depends on this match.
    entries.assign(static_cast<size_t>(table->record_count), match_lib_entry());
  } catch (const std::bad_alloc&) {
    return no_memory(s, list.list_memory, t.name);
  }
  int last = 0;
  for (int i = 0; i < table->record_count; ++i) {
    match_lib_entry& e = entries[static_cast<size_t>(i)];
    const char* value = table->records[i].value;
    e.name = value ? value : "";
    text_cut(e.name, MATCH_LIB_NAME_MAX);
    int rc = library_load(s, list.kind, e.name.c_str(), 0, MATCH_LIB_NAME_MAX, &e.index);
    // A negative result is reported with the library, the token and the definition type. If it is
    // not critical the loop moves on, so one bad library does not keep the others from loading,
    // and the entry stays in the list with its name.
    if (rc < 0) {
      ZX_REPORT(&s, rc, list.load_message, e.name.c_str(), t.name.c_str(), defn_type_name(r.kind));
      if (step_note(rc, last)) return rc;
    }
  }
  return last;
}

// Ranges live in the entries, so they need no list of their own: {0, 100}
// unless both range columns are there.
void read_ranges(const zx_xml_file& tc, std::vector<match_lib_entry>& entries, const match_lib_list& list) {
  // Looks up the same table that read_names used, so position i means the same library in both.
  // The loop stops at the shorter of the two lists, and an empty entry list leaves nothing to do.
  const zx_xml_file* table = xml_include_of_type(tc, list.table);
  if (!table) return;
  const int high = xml_column_of(*table, "Sens Range High"), low = xml_column_of(*table, "Sens Range Low");
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(table->record_count); ++i) {
    const zx_xml_record& rec = table->records[i];
    entries[i].range = sens_range{0, 100};
    // Both columns are needed: a table with just a high column keeps {0, 100} for every entry, and
    // so does a single record that has no fields.
    if (high < 0 || low < 0 || !rec.fields) continue;
    entries[i].range.high = static_cast<uint32_t>(xml_field_number(rec.fields[high]));
    entries[i].range.low = static_cast<uint32_t>(xml_field_number(rec.fields[low]));
  }
}

// The result is a position in match_level_values and also the index into a token's windows. The
// comparison is made at long long width, and -1 means that the level is not listed.
int level_index_of(long long level) {
  for (size_t i = 0; i < MATCH_LEVELS; ++i)
    if (level == static_cast<long long>(match_level_values[i])) return static_cast<int>(i);
  return -1;
}

// Both ends are inclusive, so a window with start equal to end passes, as does one ending exactly
// at MATCH_WINDOW_MAX. Callers check here before they narrow the values to int32_t.
bool window_ok(long long start, long long end) { return 0 <= start && start <= end && end <= MATCH_WINDOW_MAX; }

// A decimal property at full width; false when it is not one.
bool decimal_of(const char* text, long long& out) {
  if (!text || !*text) return false;
  // strtoll sets errno on overflow but does not reset it on success, so an old value has to be
  // cleared first. The whole text must be used up: "12" passes, "12x" does not. A sign is accepted
  // here, and window_ok then turns negative values down.
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end && *end == '\0';
}

int read_windows(zx_session_info_& s, const defn_record& r, const zx_xml_file& tc, const defn_token& t,
                 match_token_part& tp) {
  const zx_xml_file* table = xml_include_of_type(tc, SENSITIVITIES);
  const int count = table ? table->record_count : 0;
  // The table holds one record for each level except the one at index 0, whose window comes from
  // the two table properties. A missing table counts as 0 records. Any other count ends the
  // reading before a window is changed.
  if (!table || count != static_cast<int>(MATCH_LEVELS) - 1) {
    ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_SENS_COUNT, t.name.c_str(), r.name.c_str(),
              static_cast<int>(MATCH_LEVELS), count);
    return E_MATCH_CONTENT;
  }
  int columns[3];
  const char* names[3] = {"Sensitivity", "Start pos", "End pos"};
  for (int c = 0; c < 3; ++c) {
    // Columns are found by name, so their order in the file does not matter. The order of names
    // does matter, because v[0], v[1] and v[2] below are level, start and end.
    columns[c] = xml_column_of(*table, names[c]);
    if (columns[c] < 0) {
      ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_SENS_COLUMN, names[c]);
      return E_MATCH_CONTENT;
    }
  }
  int record_error = 0;
  for (int i = 0; i < count; ++i) {
    const zx_xml_record& rec = table->records[i];
    // A record without fields keeps these -1 values, and window_ok would refuse them even if the
    // level lookup did not.
    long long v[3] = {-1, -1, -1};
    if (rec.fields)
      for (int c = 0; c < 3; ++c) v[c] = field_wide(rec.fields[columns[c]]);
    const int level = level_index_of(v[0]);
    // A bad record is reported and skipped, so the remaining records are still read and their
    // problems reported in the same pass. The window of a skipped record keeps its former value.
    if (level < 0) {
      ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_LEVEL, t.name.c_str(), v[0]);
      record_error = E_MATCH_CONTENT;
      continue;
    }
    if (!window_ok(v[1], v[2])) {
      ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_WINDOW, t.name.c_str(), v[1], v[2]);
      record_error = E_MATCH_CONTENT;
      continue;
    }
    tp.windows[level] = match_window{static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
  }
  int level95_error = 0;
  const char* start_text = xml_property_get(&s, *table, SENS_95_START);
  const char* end_text = xml_property_get(&s, *table, SENS_95_END);
  // Both properties must be present and not empty. If either is missing, window 0 takes a copy of
  // window 1 without an error, which is why this step comes after the record loop. If both are
  // present but unusable, an error is reported and window 0 is left alone.
  if (start_text && *start_text && end_text && *end_text) {
    long long start = 0, end = 0;
    if (decimal_of(start_text, start) && decimal_of(end_text, end) && window_ok(start, end)) {
      tp.windows[0] = match_window{static_cast<int32_t>(start), static_cast<int32_t>(end)};
    } else {
      ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_WINDOW, t.name.c_str(), start_text, end_text);
      level95_error = E_MATCH_CONTENT;
    }
  } else {
    tp.windows[0] = tp.windows[1];
  }
  // Raises the definition's code length to the largest window end and does not lower it: with a
  // length of 15 and ends of 12, 20 and 18 it becomes 20. The record is passed as const, yet its
  // match part is changed here.
  if (match_defn_part* p = match_defn_part_of(r))
    for (const match_window& w : tp.windows)
      if (static_cast<uint32_t>(w.end) > p->code_length) p->code_length = static_cast<uint32_t>(w.end);
  return level95_error ? level95_error : record_error;
}

// ---- writing ----

int add_embedded(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  // The smart pointer gives up the table only after the include was added. On failure it still
  // owns the table and frees it.
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

// The new table goes straight into a smart pointer, so an early return in a writer frees a
// half-built table.
int new_table(zx_session_info_& s, const char* type, xml_ptr& out) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, "7.0", &made)) return rc;
  out.reset(made);
  return 0;
}

int write_list(zx_session_info_& s, zx_xml_file& c, const match_lib_list& list, const match_token_part& tp) {
  xml_ptr table;
  if (int rc = new_table(s, list.table, table)) return rc;
  // The columns are added in the order high, low, and the fields array of each record must follow
  // that order. An empty list still gives a table, which read_names accepts as having no
  // libraries.
  if (int rc = xml_column_add(&s, *table, "Sens Range High", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(&s, *table, "Sens Range Low", ZX_XML_TYPE_INT)) return rc;
  for (const match_lib_entry& e : tp.*list.entries) {
    const zx_xml_field fields[2] = {xml_int_field(static_cast<int32_t>(e.range.high)),
                                    xml_int_field(static_cast<int32_t>(e.range.low))};
    if (int rc = xml_record_add(&s, *table, "", e.name.c_str(), fields)) return rc;
  }
  return add_embedded(s, c, list.table, table);
}

int write_windows(zx_session_info_& s, zx_xml_file& c, const match_token_part& tp) {
  xml_ptr table;
  if (int rc = new_table(s, SENSITIVITIES, table)) return rc;
  for (const char* column : {"Sensitivity", "Start pos", "End pos"})
    if (int rc = xml_column_add(&s, *table, column, ZX_XML_TYPE_INT)) return rc;
  // Starts at 1 because window 0 goes into the properties below. This gives MATCH_LEVELS - 1
  // records, the exact count that read_windows demands.
  for (size_t level = 1; level < MATCH_LEVELS; ++level) {
    const zx_xml_field fields[3] = {xml_int_field(static_cast<int32_t>(match_level_values[level])),
                                    xml_int_field(tp.windows[level].start), xml_int_field(tp.windows[level].end)};
    if (int rc = xml_record_add(&s, *table, "", nullptr, fields)) return rc;
  }
  // Written as plain decimal text, the form that decimal_of accepts when the table is read back.
  const std::string start = std::to_string(tp.windows[0].start), end = std::to_string(tp.windows[0].end);
  if (int rc = xml_property_add(&s, *table, SENS_95_START, start.c_str())) return rc;
  if (int rc = xml_property_add(&s, *table, SENS_95_END, end.c_str())) return rc;
  return add_embedded(s, c, SENSITIVITIES, table);
}

}  // namespace

int match_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  match_defn_part* p = match_defn_part_of(r);
  if (!p) return E_ARG;
  const zx_xml_file* table = xml_include_of_type(c, PREPROC);
  // No table or no records means no schemes, which is a valid definition and returns 0.
  if (!table || table->record_count <= 0) return 0;
  int holder = 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    p->preproc.reserve(static_cast<size_t>(table->record_count));
  } catch (const std::bad_alloc&) {
    return defn_load_status_note(&s, &r, no_memory(s, "Allocating memory for scheme indices of match definition %s.",
                                                   r.name),
                                 &holder);
  }
  const int type_col = xml_column_of(*table, "Scheme Type");
  const int caseless_col = xml_column_of(*table, "Case Insensitive");
  // Without this column a scheme cannot be told to be phrase or element, so no scheme is read. The
  // case column, by contrast, may be missing.
  if (type_col < 0) {
    ZX_REPORT(&s, E_MATCH_CONTENT, MSG_MATCH_COLUMN_PREPROC, "Scheme Type", r.name.c_str());
    if (int stop = defn_load_status_note(&s, &r, E_MATCH_CONTENT, &holder)) return stop;
    return W_DEFN_PROBLEMS;
  }
  for (int i = 0; i < table->record_count; ++i) {
    const zx_xml_record& rec = table->records[i];
    match_scheme_entry e;
    e.name = rec.value ? rec.value : "";
    text_cut(e.name, MATCH_SCHEME_NAME_MAX);
    const char* caseless = field_text_at(rec, caseless_col);
    const char* type = field_text_at(rec, type_col);
    // If the whole column is absent, every scheme is caseless. If it exists, just the exact text
    // "Yes" sets the flag, so "No", "yes" or a missing field leaves it off.
    if (caseless_col < 0 || (caseless && !std::strcmp(caseless, "Yes"))) e.flags |= MATCH_PREPROC_CASELESS;
    // Any text other than "Phrase" selects element matching, while a missing field counts as
    // phrase.
    if (type && std::strcmp(type, "Phrase") != 0) e.flags |= MATCH_PREPROC_ELEMENT;
    int rc = match_preproc_load(s, e.name.c_str(), e.flags, &e.index);
    // A scheme that fails to load is still added to the list, so its name is kept. The failure
    // goes to defn_load_status_note, whose nonzero result ends the reading; otherwise holder
    // records it for the final status.
    if (rc < 0) ZX_REPORT(&s, rc, MSG_MATCH_PREPROC_SCHEME, e.name.c_str(), r.name.c_str());
    p->preproc.push_back(std::move(e));  // room reserved
    if (int stop = defn_load_status_note(&s, &r, rc < 0 ? rc : 0, &holder)) return stop;
  }
  return holder ? W_DEFN_PROBLEMS : 0;
}

int match_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const match_defn_part* p = match_defn_part_of(r);
  if (!p) return E_ARG;
  xml_ptr table;
  if (int rc = new_table(s, PREPROC, table)) return rc;
  if (int rc = xml_column_add(&s, *table, "Scheme Type", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *table, "Case Insensitive", ZX_XML_TYPE_TEXT)) return rc;
  for (const match_scheme_entry& e : p->preproc) {
    // The flags written are those match_preproc_flags gives for the entry, not e.flags read
    // directly. "Element", "Phrase" and "Yes" are the spellings that the reader tests for.
    const uint32_t flags = match_preproc_flags(s, e);
    const zx_xml_field fields[2] = {xml_text_field((flags & MATCH_PREPROC_ELEMENT) ? "Element" : "Phrase"),
                                    xml_text_field((flags & MATCH_PREPROC_CASELESS) ? "Yes" : "No")};
    if (int rc = xml_record_add(&s, *table, "", e.name.c_str(), fields)) return rc;
  }
  return add_embedded(s, c, PREPROC, table);
}

int match_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& tc, defn_token& t) {
  match_token_part* tp = match_token_part_of(t);
  // A token without a match part is not an error here, unlike a definition without one in
  // match_defn_part_read.
  if (!tp) return 0;
  int last = 0;
  // Failures that are not critical are kept in last and both lists are still read. The ranges
  // follow in a second loop because they need the entries made here.
  for (const match_lib_list* list : {&match_noise_list, &match_phonetics_list})
    if (step_note(read_names(s, r, tc, t, *list, (*tp).*list->entries), last)) return last;
  for (const match_lib_list* list : {&match_noise_list, &match_phonetics_list})
    read_ranges(tc, (*tp).*list->entries, *list);
  // The result of step_note is not needed, since no step follows. A window error replaces an
  // earlier library error as the returned status.
  step_note(read_windows(s, r, tc, t, *tp), last);
  return last;
}

int match_defn_token_part_write(zx_session_info_& s, zx_xml_file& c, const defn_token& t) {
  const match_token_part* tp = match_token_part_of(t);
  if (!tp) return 0;
  for (const match_lib_list* list : {&match_noise_list, &match_phonetics_list})
    if (int rc = write_list(s, c, *list, *tp)) return rc;
  return write_windows(s, c, *tp);
}

}  // namespace zx
