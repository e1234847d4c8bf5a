// The language-guess part of a definition in a locale file: the scalars
// "Window Size", "Scoring Bias", "Case Sensitive", "Use Bookends" and
// "Squash Whitespace", and the tables "Known Pattern Regexlibs" and
// "Training Schemes".  Reading trains the profile; outside an edit session it
// then lets the training schemes go.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/run/lang/lang_defn.h"
#include "engine/run/lang/lang_run.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Converts the language-guess part between its locale-file form and memory. Reading fills the part
// in a fixed order: scalars, known regexlibs, training schemes, then training, because schemes
// load with flags taken from the options and the profile needs schemes, window and options
// together. The status of each step passes through defn_load_status_note, which decides whether
// reading stops; problems that do not stop it collect in one shared holder and turn the result
// into a warning. Writing emits the same keys and tables, with library names in place of the
// session's indices.
constexpr const char* TRAINING_TABLE = "Training Schemes";
constexpr const char* KNOWN_TABLE = "Known Pattern Regexlibs";
constexpr const char* TABLE_VERSION = "7.0";

struct option_key {
  const char* name;
  uint32_t bit;
};
// Both the reader and the writer walk this table, so a new option added here is read and written
// under the same key.
const option_key option_keys[] = {
    {"Case Sensitive", LANG_CASE_SENSITIVE},
    {"Use Bookends", LANG_USE_BOOKENDS},
    {"Squash Whitespace", LANG_SQUASH_WHITESPACE},
};

const char* kind_name(const defn_record& r) { return defn_type_name(r.kind); }

// Reports the key and returns the code, so a caller can report and leave in one statement.
int key_error(zx_session_info_& s, const char* key, const char* container_type, const defn_record& r) {
  ZX_REPORT(&s, E_CONTENT, MSG_LANG_KEY, key, container_type, kind_name(r), r.name.c_str());
  return E_CONTENT;
}

int value_error(zx_session_info_& s, const char* column, const defn_record& r, const char* value) {
  ZX_REPORT(&s, E_CONTENT, MSG_LANG_VALUE, column, kind_name(r), r.name.c_str(), value);
  return E_CONTENT;
}

// The message is built in a fixed buffer, so it needs no allocation of its own; a long definition
// name is cut at 511 characters.
int memory_error(zx_session_info_& s, const char* what, const defn_record& r) {
  char text[512];
  std::snprintf(text, sizeof text, "Allocating memory for %s of lang defn %s.", what, r.name.c_str());
  ZX_REPORT(&s, E_NO_MEMORY, 29, text);
  return E_NO_MEMORY;
}

// An embedded table found by the type of its container.
const zx_xml_file* table_of(const zx_xml_file& c, const char* type) {
  // The first include of the type wins and later ones are ignored. Includes without a file are
  // skipped. The result still belongs to the container.
  for (int i = 0; i < c.include_count; ++i) {
    const zx_xml_file* f = c.includes[i].file;
    if (f && std::strcmp(f->type, type) == 0) return f;
  }
  return nullptr;
}

// The window as atoi reads it: no 2..4 check, but it must size a key.
int read_scalars(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, lang_defn_part& p) {
  const char* window = xml_property_get(&s, c, "Window Size");
  if (!window || !*window) return key_error(s, "Window Size", c.type, r);
  // Trailing text is ignored, so "3x" reads as 3. Text without a leading number gives 0 and fails
  // the range test below, as does a number too large for long.
  long v = std::strtol(window, nullptr, 10);
  if (v < 1 || v > static_cast<long>(NGRAM_WINDOW_MAX)) return key_error(s, "Window Size", c.type, r);
  p.window = static_cast<int32_t>(v);
  // The name must match exactly; an unknown one gives -1, which is an error here and not a fall
  // back to Equal.
  int32_t bias = lang_bias_value(xml_property_get(&s, c, "Scoring Bias"));
  if (bias < 0) return key_error(s, "Scoring Bias", c.type, r);
  p.bias = static_cast<uint32_t>(bias);
  // Rebuilt from zero, so only the three bits of option_keys can be set after a read.
  p.options = 0;
  for (const option_key& k : option_keys) {
    int flag = 0;
    if (xml_property_bool_get(&s, c, k.name, 0, &flag, nullptr) != 0) return key_error(s, k.name, c.type, r);
    if (flag) p.options |= k.bit;
  }
  return 0;
}

// Each regexlib that fails to load is noted on the record and left out;
// reading goes on unless the failure is critical.
int read_known(zx_session_info_& s, const zx_xml_file& c, defn_record& r, lang_defn_part& p, int& holder) {
  const zx_xml_file* t = table_of(c, KNOWN_TABLE);
  // A missing or empty table is valid and means no known regexlibs.
  if (!t || t->record_count <= 0) return 0;
  int name_col = -1, like_col = -1;
  if (xml_column_index_get(&s, *t, "Regexlib", &name_col) != 0) return key_error(s, "Regexlib", t->type, r);
  if (xml_column_index_get(&s, *t, "Likelihood", &like_col) != 0) return key_error(s, "Likelihood", t->type, r);
  try {
    if (fault_hit()) throw std::bad_alloc();
    // Room for every record is taken before any library is loaded, so with a list that starts
    // empty the push_back below never has to grow it while a fresh use is not yet stored.
    p.known.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return memory_error(s, "known regexlibs", r);
  }
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    // A record without fields is skipped here, whereas in the training table it is an error.
    if (!rec.fields) continue;
    const char* name = xml_field_text(rec.fields[name_col]);
    int32_t index = -1;
    int rc = library_load(s, lib_kind::regexlib, name, 0, LANG_LIBRARY_NAME_OUT_MAX, &index);
    if (rc < 0) {
      // A nonzero result ends the read; otherwise the problem stays noted and the next record is
      // tried.
      if (int stop = defn_load_status_note(&s, &r, rc, &holder)) return stop;
      continue;
    }
    // Stored before the likelihood is checked, so the part already holds the library's use if the
    // next step returns an error, and freeing the part can give it back.
    p.known.push_back(lang_known_regexlib{index, LANG_LIKELIHOOD_MEDIUM});
    const char* like = xml_field_text(rec.fields[like_col]);
    int32_t value = lang_likelihood_value(like);
    // Unlike a regexlib that fails to load, an unknown likelihood name ends the step; entries
    // stored so far stay in the part.
    if (value < 0) return value_error(s, "Likelihood", r, like);
    p.known.back().likelihood = static_cast<uint32_t>(value);
  }
  return 0;
}

// Loaded with the flags of the Case Sensitive bit just read; the first
// scheme that fails to load ends the step.
int read_training(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, lang_defn_part& p) {
  const zx_xml_file* t = table_of(c, TRAINING_TABLE);
  if (!t || t->record_count <= 0) return 0;
  int col = -1;
  if (xml_column_index_get(&s, *t, "Scheme", &col) != 0) return key_error(s, "Scheme", t->type, r);
  try {
    // An injected fault takes the same path as a real allocation failure.
    if (fault_hit()) throw std::bad_alloc();
    p.training_schemes.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return memory_error(s, "training schemes", r);
  }
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    // A record without fields and one with an empty name both end up as the empty string, reported
    // as "<null>".
    const char* name = rec.fields ? xml_field_text(rec.fields[col]) : "";
    if (!*name) return value_error(s, "Scheme", r, "<null>");
    int32_t index = -1;
    // p.options must already be read, since the scheme's flags come from it.
    if (int rc = lang_training_scheme_load(s, p, name, &index)) {
      ZX_REPORT(&s, rc, MSG_LANG_SCHEME, name, kind_name(r), r.name.c_str());
      return rc;
    }
    p.training_schemes.push_back(index);
  }
  return 0;
}

// Embeds the table and gives up ownership only on success; after a failure the caller's pointer
// still frees it.
int add_table(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

int new_table(zx_session_info_& s, const char* type, std::initializer_list<const char*> columns, xml_ptr& out) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, TABLE_VERSION, &made)) return rc;
  // Owned before the columns are added, so a failed column leaves nothing to clean up by hand.
  out.reset(made);
  for (const char* col : columns)
    if (int rc = xml_column_add(&s, *out, col, ZX_XML_TYPE_TEXT)) return rc;
  return 0;
}

// One record of text fields.
int add_text_record(zx_session_info_& s, zx_xml_file& t, std::initializer_list<std::string> texts) {
  // Holds at most two texts, the widest table here. They must come in the order in which the
  // columns were added.
  zx_xml_field fields[2];
  std::string copies[2];
  size_t n = 0;
  for (const std::string& text : texts) {
    copies[n] = text;
    fields[n].type = ZX_XML_TYPE_TEXT;
    // The field takes a writable pointer and the list's strings are const, hence the copies. They
    // sit in a fixed array, so the pointers stay good until xml_record_add returns.
    fields[n].value.text = &copies[n][0];
    ++n;
  }
  return xml_record_add(&s, t, nullptr, nullptr, fields);
}

}  // namespace

// Fills the part from the container and trains it. Returns 0, W_DEFN_PROBLEMS when something was
// noted but reading could go on, or the status that stopped it.
int lang_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  lang_defn_part* p = lang_part(r);
  if (!p) return E_ARG;
  int holder = 0;
  auto note = [&](int status) { return defn_load_status_note(&s, &r, status, &holder); };
  if (int stop = note(read_scalars(s, container, r, *p))) return stop;
  if (int stop = note(read_known(s, container, r, *p, holder))) return stop;
  if (int stop = note(read_training(s, container, r, *p))) return stop;
  if (int stop = note(lang_defn_profile_train(s, r))) return stop;
  // Must follow the training, which reads the schemes' entries. An edit session keeps them because
  // they can still be changed, trained again or written.
  if (!is_edit(s)) lang_training_schemes_release(s, *p);
  // Runs after the release, so outside an edit session the schemes are already gone and only the
  // profile is left to work from.
  lang_defn_prepare(s, r);
  return holder ? W_DEFN_PROBLEMS : 0;
}

// Writes the scalars first and then both tables, which are added even when they have no records.
// The first failure ends the write, and what was already added stays in the container.
int lang_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const lang_defn_part* p = lang_part(r);
  if (!p) return E_ARG;
  char window[16];
  std::snprintf(window, sizeof window, "%d", static_cast<int>(p->window));
  if (int rc = xml_property_add(&s, c, "Window Size", window)) return rc;
  if (int rc = xml_property_add(&s, c, "Scoring Bias", lang_bias_name(p->bias))) return rc;
  for (const option_key& k : option_keys)
    if (int rc = xml_property_add(&s, c, k.name, (p->options & k.bit) ? "Yes" : "No")) return rc;

  xml_ptr training;
  if (int rc = new_table(s, TRAINING_TABLE, {"Scheme"}, training)) return rc;
  // Names are looked up from the uses the part still holds, so schemes released after a read
  // outside an edit session would not appear in the table.
  for (int32_t index : p->training_schemes)
    if (int rc = add_text_record(s, *training, {library_name(s, lib_kind::scheme, index)})) return rc;
  if (int rc = add_table(s, c, TRAINING_TABLE, training)) return rc;

  xml_ptr known;
  if (int rc = new_table(s, KNOWN_TABLE, {"Regexlib", "Likelihood"}, known)) return rc;
  for (const lang_known_regexlib& e : p->known)
    if (int rc = add_text_record(s, *known,
                                 {library_name(s, lib_kind::regexlib, e.regexlib), lang_likelihood_name(e.likelihood)}))
      return rc;
  return add_table(s, c, KNOWN_TABLE, known);
}

}  // namespace zx
