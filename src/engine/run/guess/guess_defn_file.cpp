// The locale-guess part of a definition file: "Guessorithm" (the old form,
// version 0) and "Guessorithm V8".  Reading an old definition merges its
// known-word vocabularies into the parse vocabularies and gives it one
// default pattern; it stays version 0 until it is edited.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_pattern.h"
#include "engine/run/guess/guess_defn.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;
using note_fn = std::function<int(int)>;

// Limits the library names read from a file, both as the length passed to text_cut and as the
// argument given to library_load. The table constants below are compared with strcmp, so a changed
// letter makes existing files lose that table on reading.
constexpr size_t NAME_MAX_IN = 4096;
constexpr const char* GUESS_VOCAB = "Guess Vocab";
constexpr const char* GUESS_REGEXLIB = "Guess Regexlib";
constexpr const char* KNOWN_TABLE = "Known Pattern Regexlibs";
// This is the type of the pattern table, which read_patterns looks for. PATTERN_INCLUDE is the
// different name under which write_patterns includes the same table, so the two must not be
// merged.
constexpr const char* PATTERN_TABLE = "Guess Pattern";
constexpr const char* PATTERN_INCLUDE = "Patterns";

// The version a container's type names; -1 for a name this kind does not know.
int version_of(const char* type) {
  // Both layouts of a form share a version, so the "-- Vertical" names map to the same number as
  // the plain ones. The type must match in full: "Guessorithm V8" gives 8, while "Guessorithm V9"
  // falls through to -1.
  static const struct {
    const char* type;
    int version;
  } names[] = {{"Guessorithm", 0},
               {"Guessorithm V8", 8},
               {"Guessorithm -- Vertical", 8},
               {"Guessorithm V8 -- Vertical", 8}};
  for (const auto& n : names)
    if (!std::strcmp(type, n.type)) return n.version;
  return -1;
}

const char* kind_name(const defn_record& r) { return defn_type_name(r.kind); }

// Searches by the type of the included file, not by the name of the include, and skips includes
// whose file is null. The first match wins, so a second table of the same type is ignored. Null
// means the table is absent, which the readers below treat as an empty table and not as an error.
const zx_xml_file* table_of(const zx_xml_file& c, const char* type) {
  for (int i = 0; i < c.include_count; ++i) {
    const zx_xml_file* f = c.includes[i].file;
    if (f && !std::strcmp(f->type, type)) return f;
  }
  return nullptr;
}

// A negative column or a record without fields reads as empty text, so the row readers need no
// check of their own. The empty text then goes through the same value tests as any other text.
std::string field_text(const zx_xml_record& rec, int column, size_t max) {
  if (column < 0 || !rec.fields) return std::string();
  std::string t = xml_field_text(rec.fields[column]);
  text_cut(t, max);
  return t;
}

// Reports and hands back the same code, so that a caller can pass the call straight to note, which
// decides whether reading goes on.
int key_error(zx_session_info_& s, const char* key, const char* type, const defn_record& r) {
  ZX_REPORT(&s, E_CONTENT, MSG_GUESS_KEY, key, type, kind_name(r), r.name.c_str());
  return E_CONTENT;
}

int value_error(zx_session_info_& s, const char* column, const defn_record& r, const std::string& value) {
  ZX_REPORT(&s, E_CONTENT, MSG_GUESS_VALUE, column, kind_name(r), r.name.c_str(), value.c_str());
  return E_CONTENT;
}

// A "Yes"/"No" key read with default Yes.
int read_flag(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, const char* key, uint32_t& out) {
  int flag = 1;
  // On failure this returns before out is written, so the flag keeps the value it had in the part.
  if (xml_property_bool_get(&s, c, key, 1, &flag, nullptr) != 0) return key_error(s, key, c.type, r);
  out = flag ? 1 : 0;
  return 0;
}

// Resolves the name to an index as seen from the definition's own locale; guess_defn_part_write
// uses the same locale to turn the index back into a name.
int read_lang_defn(zx_session_info_& s, const zx_xml_file& c, const defn_record& r, guess_defn_part& p) {
  // Set first so that a missing, empty or unresolved name leaves -1, the value the writer takes as
  // "no language definition".
  p.lang_defn = -1;
  const char* value = xml_property_get(&s, c, "Language Guess Definition");
  if (!value || !*value) return 0;
  int32_t index = -1;
  const int rc = defn_index_get_by_name_in_locale(&s, DK_LANG, value, r.locale_code, NAME_NONSURFACED, &index);
  if (rc < 0 || index < 0) {
    // The lookup can return no error code and still give no index. That case becomes E_INDEX,
    // since returning its rc would look like success.
    const int code = rc < 0 ? rc : E_INDEX;
    ZX_REPORT(&s, code, MSG_GUESS_LANG, "Language Guess Definition", kind_name(r), r.name.c_str(), value);
    return code;
  }
  p.lang_defn = index;
  return 0;
}

// A name of a table without columns: the record's value (its key when it
// has none).
std::string record_name(const zx_xml_record& rec) {
  // The value wins over the key because write_name_table stores the name as the value and leaves
  // the key empty.
  if (rec.value && *rec.value) return rec.value;
  return rec.key ? rec.key : "";
}

// "Guess Vocab" / "Guess Regexlib": one library per record; a failed load is
// noted and the entry counts (-1) all the same.
int read_name_table(zx_session_info_& s, const zx_xml_file& c, defn_record& r, const char* type, lib_kind kind,
                    int msg, const char* memory_detail, std::vector<int32_t>& out, const note_fn& note) {
  const zx_xml_file* t = table_of(c, type);
  if (!t || t->record_count <= 0) return 0;
  try {
    // A fault_hit() that returns true takes the same path as a failed reserve, so both end in the
    // handler below.
    if (fault_hit()) throw std::bad_alloc();
    out.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    // When note returns 0 for the memory error, the caller sees success with an empty list and
    // reading carries on without this table.
    return note(defn_no_memory(s, r, memory_detail));
  }
  for (int i = 0; i < t->record_count; ++i) {
    // A record without a key adds no entry at all, not even a -1, so positions in out can differ
    // from record numbers.
    if (!t->records[i].key) continue;
    std::string name = record_name(t->records[i]);
    text_cut(name, NAME_MAX_IN);
    int32_t index = -1;
    const int rc = library_load(s, kind, name.c_str(), 0, NAME_MAX_IN, &index);
    // The entry is added before the error is reported, so a stop from note still leaves it in the
    // list. Three records whose second library fails give, for example, {4, -1, 7}. Users of the
    // list have to skip the negative entries, as convert_old does.
    out.push_back(rc < 0 ? -1 : index);
    if (rc < 0) {
      ZX_REPORT(&s, rc, msg, name.c_str(), r.name.c_str());
      if (int stop = note(rc)) return stop;
    }
  }
  return 0;
}

// Unlike read_name_table, a library that fails to load leaves no entry here, so every index this
// adds to p.known came from a successful load.
int read_known_v8(zx_session_info_& s, const zx_xml_file& c, defn_record& r, guess_defn_part& p,
                  const note_fn& note) {
  const zx_xml_file* t = table_of(c, KNOWN_TABLE);
  if (!t || t->record_count <= 0) return 0;
  int name_col = -1, like_col = -1;
  // Both columns must exist before any row is read. If one is missing the error is noted, and when
  // note lets reading go on the whole table is skipped.
  if (xml_column_index_get(&s, *t, "Regexlib", &name_col) != 0) return note(key_error(s, "Regexlib", t->type, r));
  if (xml_column_index_get(&s, *t, "Likelihood", &like_col) != 0)
    return note(key_error(s, "Likelihood", t->type, r));
  try {
    if (fault_hit()) throw std::bad_alloc();
    // Each record adds at most one entry, so with this capacity the push_back calls in the loop
    // don't have to grow a list that started empty.
    p.known.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return note(defn_no_memory(s, r, "Allocating memory for known regexlibs of guess defn %s."));
  }
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    const std::string name = field_text(rec, name_col, NAME_MAX_IN);
    int32_t index = -1;
    if (int rc = library_load(s, lib_kind::regexlib, name.c_str(), 0, NAME_MAX_IN, &index); rc < 0) {
      if (int stop = note(rc)) return stop;
      continue;
    }
    // The entry goes in before its likelihood is read, so the loaded library is recorded even if
    // the likelihood is bad. A row with an unknown likelihood word is noted and, if reading goes
    // on, stays in the list as medium.
    p.known.push_back(guess_known_regexlib{index, GUESS_KNOWN_MEDIUM});
    const std::string like = field_text(rec, like_col, 64);
    const int32_t value = guess_known_likelihood_value(like.c_str());
    if (value < 0) {
      if (int stop = note(value_error(s, "Likelihood", r, like))) return stop;
      continue;
    }
    p.known.back().likelihood = static_cast<uint32_t>(value);
  }
  return 0;
}

// The grammar of a pattern row: a loaded one whose name matches up to the
// first dot, else loaded by name.
int pattern_grammar(zx_session_info_& s, const defn_record& r, const std::string& name, int32_t& slot) {
  // The slot is the grammar field of the pattern that read_patterns has just appended, so that
  // pattern is itself in the list searched below. Setting -1 first makes the loop pass over it.
  slot = -1;
  // A pattern may have no grammar. That is no error; the slot stays -1 and pattern_category then
  // skips its lookup.
  if (name.empty()) return 0;
  // Without a dot, find gives npos and substr keeps the whole name. So "toy.a" and "toy" both have
  // the stem "toy" and share one grammar.
  const std::string stem = name.substr(0, name.find('.'));
  for (const guess_pattern& other : guess_part(r)->patterns)
    if (other.grammar >= 0) {
      const std::string loaded = library_name(s, lib_kind::grammar, other.grammar);
      if (loaded.substr(0, loaded.find('.')) == stem) {
        // Each pattern holds its own use of the grammar, even when the index is shared. The slot
        // is set after the use is added, so a failure leaves -1 and no use to give back.
        if (int rc = library_use_add(s, lib_kind::grammar, other.grammar); rc < 0) return rc;
        slot = other.grammar;
        return 0;
      }
    }
  const int rc = library_load(s, lib_kind::grammar, name.c_str(), 0, NAME_MAX_IN, &slot);
  if (rc < 0) {
    ZX_REPORT(&s, rc, MSG_PATTERN_GRAMMAR, name.c_str(), kind_name(r), r.name.c_str());
    return rc;
  }
  return 0;
}

// Depends on pattern.grammar, so the grammar of a row must be read before its categories. The name
// is stored whether or not it can be found, which lets write_patterns write it out again; index
// tells whether it was resolved.
int pattern_category(zx_session_info_& s, const defn_record& r, const guess_pattern& pattern, const std::string& name,
                     guess_category& out) {
  out.name = name;
  text_cut(out.name, GUESS_CATEGORY_MAX);
  out.index = -1;
  // With no grammar there is nothing to look the name up in, so index stays -1 without an error.
  if (pattern.grammar < 0) return 0;
  out.index = pattern_category_index(s, pattern.grammar, out.name.c_str());
  if (out.index >= 0) return 0;
  const std::string grammar = library_name(s, lib_kind::grammar, pattern.grammar);
  ZX_REPORT(&s, E_CONTENT, MSG_PATTERN_CATEGORY, out.name.c_str(), grammar.c_str(), kind_name(r), r.name.c_str());
  return E_CONTENT;
}

int read_patterns(zx_session_info_& s, const zx_xml_file& c, defn_record& r, guess_defn_part& p,
                  const note_fn& note) {
  const zx_xml_file* t = table_of(c, PATTERN_TABLE);
  if (!t || t->record_count <= 0) return 0;
  // The order must match the names array below and the fixed fields in write_patterns. COLUMNS
  // comes last so that it equals the number of columns.
  enum { CATEGORY, SOUGHT, GRAMMAR, MODE, LIKELIHOOD, STOP, COLUMNS };
  static const char* const names[COLUMNS] = {"Category", "Sought Category", "Grammar",
                                              "Mode",     "Likelihood",      "Stop Flag"};
  int col[COLUMNS];
  // All six columns are required. The first one missing ends the table before any pattern is made.
  for (int k = 0; k < COLUMNS; ++k)
    if ((col[k] = pattern_table_column(s, *t, r, names[k])) < 0) return note(E_CONTENT);
  try {
    if (fault_hit()) throw std::bad_alloc();
    p.patterns.reserve(static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return note(defn_no_memory(s, r, "Allocating memory for patterns of guess defn %s."));
  }
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    // The pattern is appended before its fields are read, so a bad field leaves a partly filled
    // pattern in the list when reading goes on. The reference taken next stays valid through the
    // row because nothing else is appended during it.
    p.patterns.emplace_back();
    guess_pattern& pattern = p.patterns.back();
    // The options get their starting values here, before opt_params_row_read handles the row's own
    // option columns at the end of the loop body.
    opt_params_init(s, pattern.opt);
    // The grammar is read ahead of the two category columns because pattern_category looks their
    // names up in it.
    if (int stop = note(pattern_grammar(s, r, field_text(rec, col[GRAMMAR], NAME_MAX_IN), pattern.grammar)))
      return stop;
    if (int stop = note(pattern_category(s, r, pattern, field_text(rec, col[CATEGORY], 1024), pattern.root)))
      return stop;
    if (int stop = note(pattern_category(s, r, pattern, field_text(rec, col[SOUGHT], 1024), pattern.sought)))
      return stop;
    const std::string mode = field_text(rec, col[MODE], 64);
    // The words are matched exactly, including case. For another word, value_error runs inside the
    // else branch, and if note returns 0 the mode keeps its initial value. Likelihood and stop
    // flag follow the same scheme.
    if (mode == "Phrase" || mode == "Element") {
      pattern.mode = mode == "Phrase" ? GUESS_MODE_PHRASE : GUESS_MODE_ELEMENT;
    } else if (int stop = note(value_error(s, "Mode", r, mode))) {
      return stop;
    }
    const std::string like = field_text(rec, col[LIKELIHOOD], 64);
    const int32_t value = guess_pattern_likelihood_value(like.c_str());
    if (value >= 0) {
      pattern.likelihood = static_cast<uint32_t>(value);
    } else if (int stop = note(value_error(s, "Likelihood", r, like))) {
      return stop;
    }
    const std::string stop_flag = field_text(rec, col[STOP], 64);
    if (stop_flag == "Yes" || stop_flag == "No") {
      pattern.stop = stop_flag == "Yes" ? 1 : 0;
    } else if (int stop = note(value_error(s, "Stop Flag", r, stop_flag))) {
      return stop;
    }
    if (int stop = note(opt_params_row_read(s, *t, i, pattern.opt))) return stop;
  }
  return 0;
}

// The old form after reading: known-word vocabularies join the parse
// vocabularies, one default pattern, both flags on.
int convert_old(zx_session_info_& s, defn_record& r, guess_defn_part& p) {
  // Entries of -1 stand for vocabularies that failed to load and are passed over. The list itself
  // is left as it is, because the old form is written from it.
  for (int32_t v : p.known_vocabs) {
    if (v < 0) continue;
    // The search covers entries added earlier in this loop too, so repeats inside the known list
    // are dropped. With parse vocabularies {3} and known ones {3, 5, -1, 5}, the result is {3, 5}.
    bool present = false;
    for (const vocab_ref& ref : r.vocabs) present = present || ref.index == v;
    if (present) continue;
    // The vocabulary is now listed in two places, so the new entry takes its own use. If the push
    // below fails, that use is released again, otherwise nothing would hold it.
    if (int rc = library_use_add(s, lib_kind::vocabulary, v); rc < 0) return rc;
    try {
      if (fault_hit()) throw std::bad_alloc();
      r.vocabs.push_back(vocab_ref{v, 0});
    } catch (const std::bad_alloc&) {
      library_use_release(s, lib_kind::vocabulary, v);
      return E_NO_MEMORY;
    }
  }
  try {
    if (fault_hit()) throw std::bad_alloc();
    p.patterns.emplace_back();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  opt_params_init(s, p.patterns.back().opt);
  // These replace whatever guess_defn_part_read took from the two flag keys: a "No" in an old file
  // ends up as 1 here.
  p.word_analysis = 1;
  p.force_choice = 1;
  return 0;
}

// ---- writing ----

int add_table(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  // The container takes the table over only when the include succeeds. Until then the unique_ptr
  // owns it, so the early return frees it. Releasing before the call would leak the table on
  // failure.
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

int new_table(zx_session_info_& s, const char* type, std::initializer_list<const char*> columns, xml_ptr& out) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, type, "7.0", &made)) return rc;
  // Ownership passes to out before the columns are added, so a failing column doesn't leak the new
  // file.
  out.reset(made);
  for (const char* col : columns)
    if (int rc = xml_column_add(&s, *out, col, ZX_XML_TYPE_TEXT)) return rc;
  return 0;
}

// A table of names without columns: each record's value is the name.
int write_name_table(zx_session_info_& s, zx_xml_file& c, const char* type, lib_kind kind,
                     const std::vector<int32_t>& list) {
  // The type doubles as the include name. Each early return drops the unfinished table through
  // this pointer, so the container gets either the whole table or nothing.
  xml_ptr t;
  if (int rc = new_table(s, type, {}, t)) return rc;
  for (int32_t index : list) {
    const std::string name = library_name(s, kind, index);
    if (int rc = xml_record_add(&s, *t, "", name.c_str(), nullptr)) return rc;
  }
  return add_table(s, c, type, t);
}

int write_patterns(zx_session_info_& s, zx_xml_file& c, const guess_defn_part& p) {
  xml_ptr t;
  if (int rc = new_table(s, PATTERN_TABLE,
                         {"Category", "Sought Category", "Grammar", "Mode", "Likelihood", "Stop Flag"}, t))
    return rc;
  // Index of the first option column, equal to the number of fixed columns above. Adding a fixed
  // column means changing this, the list above and the field array together.
  constexpr int OPT_FIRST = 6;
  std::vector<int32_t> types;
  if (int rc = opt_params_columns_add(s, *t, OPT_FIRST, types, nullptr)) return rc;
  // These strings are static, so they outlive every field made from them. The strings for grammar
  // and likelihood are locals of the loop body and last until the record has been added.
  static const std::string phrase = "Phrase", element = "Element", yes = "Yes", no = "No";
  for (const guess_pattern& pattern : p.patterns) {
    const std::string grammar = library_name(s, lib_kind::grammar, pattern.grammar);
    const std::string like = guess_pattern_likelihood_name(pattern.likelihood);
    // Holds the six fixed fields in column order plus four more, which start out value-initialized
    // and are there for opt_params_row_fill to fill from OPT_FIRST on.
    zx_xml_field f[OPT_FIRST + 4] = {xml_text_field(pattern.root.name),
                                     xml_text_field(pattern.sought.name),
                                     xml_text_field(grammar),
                                     xml_text_field(pattern.mode == GUESS_MODE_PHRASE ? phrase : element),
                                     xml_text_field(like),
                                     xml_text_field(pattern.stop ? yes : no)};
    if (int rc = opt_params_row_fill(s, pattern.opt, f, OPT_FIRST)) return rc;
    if (int rc = xml_record_add(&s, *t, "", nullptr, f)) return rc;
  }
  return add_table(s, c, PATTERN_INCLUDE, t);
}

}  // namespace

// Fills the part in a fixed order: version, properties, tables, conversion of the old form, then
// compilation. Each step passes its status to note; a nonzero answer ends the read with that code,
// and 0 lets it continue with what has been read so far.
int guess_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  guess_defn_part* p = guess_part(r);
  if (!p) return E_ARG;
  int holder = 0;
  // The lambda captures holder by reference, so it must not be kept after this call. What the
  // notes leave in holder decides the result at the end.
  const note_fn note = [&](int status) { return defn_load_status_note(&s, &r, status, &holder); };
  const int version = version_of(c.type);
  if (version < 0) {
    if (int stop = note(E_CONTENT)) return stop;
  }
  // If note lets an unknown type pass, the container is read as version 8.
  p->version = version < 0 ? GUESS_VERSION_8 : static_cast<uint32_t>(version);
  if (int stop = note(read_flag(s, c, r, "Enable Word Analysis", p->word_analysis))) return stop;
  if (int stop = note(read_flag(s, c, r, "Force Guess Choice", p->force_choice))) return stop;
  if (int stop = note(read_lang_defn(s, c, r, *p))) return stop;
  if (int stop = note(fuzzy_params_read(s, c, p->fuzzy))) return stop;
  // An old file's single regexlib is taken only if the record has none yet, so a list filled
  // earlier is neither replaced nor extended.
  if (p->version == GUESS_VERSION_OLD && r.norm_regexlibs.empty()) {
    const char* norm = xml_property_get(&s, c, "Normalization Regexlib");
    if (norm && *norm) {
      int32_t index = -1;
      const int rc = library_load(s, lib_kind::regexlib, norm, 0, NAME_MAX_IN, &index);
      if (rc >= 0) r.norm_regexlibs.push_back(index);
      // The index is stored before the status is noted, so a stop doesn't lose the loaded library.
      // Results above 0 are passed on as 0 because they are no failure.
      if (int stop = note(rc < 0 ? rc : 0)) return stop;
    }
  }
  if (int stop = read_name_table(s, c, r, GUESS_VOCAB, lib_kind::vocabulary, MSG_GUESS_VOCAB,
                                 "Allocating memory for known vocabs of guess defn %s.", p->known_vocabs, note))
    return stop;
  if (p->version == GUESS_VERSION_OLD) {
    std::vector<int32_t> regexlibs;
    // The stop code is kept, not returned at once: the libraries loaded up to then must first move
    // into p->known, or the record would have no trace of them. The old table has no likelihood,
    // so each gets medium, and failed loads (-1) are left out.
    const int stop = read_name_table(s, c, r, GUESS_REGEXLIB, lib_kind::regexlib, MSG_GUESS_REGEXLIB,
                                     "Allocating memory for known regexlibs of guess defn %s.", regexlibs, note);
    for (int32_t index : regexlibs)
      if (index >= 0) p->known.push_back(guess_known_regexlib{index, GUESS_KNOWN_MEDIUM});
    if (stop) return stop;
  } else {
    if (int stop = read_known_v8(s, c, r, *p, note)) return stop;
    if (int stop = note(cat_regexlibs_table_read(s, c, r, p->cat_regexlibs,
                                                 "Allocating memory for cat regexlibs of guess defn %s.",
                                                 "Alloc'ing memory for cat regexlib of guess defn %s.")))
      return stop;
    if (int stop = read_patterns(s, c, r, *p, note)) return stop;
  }
  // Runs after the known vocabularies are read, since it merges them, and before compiling, so
  // that guess_defn_compile sees the default pattern and the merged list.
  if (p->version == GUESS_VERSION_OLD)
    if (int stop = note(convert_old(s, r, *p))) return stop;
  if (int stop = note(guess_defn_compile(s, r))) return stop;
  // Reaching this point means no step asked to stop. A nonzero holder turns the result into a
  // warning, so callers can't treat every nonzero result as a failed read.
  return holder ? W_DEFN_PROBLEMS : 0;
}

// Returns at the first error, leaving in the container whatever had been added by then, so a
// container from a failed call is incomplete.
int guess_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const guess_defn_part* p = guess_part(r);
  if (!p) return E_ARG;
  if (int rc = xml_property_add(&s, c, "Enable Word Analysis", p->word_analysis ? "Yes" : "No")) return rc;
  if (int rc = xml_property_add(&s, c, "Force Guess Choice", p->force_choice ? "Yes" : "No")) return rc;
  if (p->lang_defn != -1) {
    // The index is seen from the definition's own locale.
    defn_record* lang = nullptr;
    if (int rc = defn_record_get_by_locale(&s, DK_LANG, r.locale_code, p->lang_defn, &lang); rc < 0) return rc;
    // A lookup without an error can still give no record, which has to be caught before the name
    // is read.
    if (!lang) return E_INDEX;
    if (int rc = xml_property_add(&s, c, "Language Guess Definition", lang->name.c_str())) return rc;
  }
  if (int rc = fuzzy_params_write(s, c, p->fuzzy)) return rc;
  if (p->version < GUESS_VERSION_8) {
    if (!r.norm_regexlibs.empty()) {
      // The old form has one key for this, so the first regexlib alone is written, matching what
      // the reader takes back.
      const std::string norm = library_name(s, lib_kind::regexlib, r.norm_regexlibs[0]);
      if (int rc = xml_property_add(&s, c, "Normalization Regexlib", norm.c_str())) return rc;
    }
    if (int rc = write_name_table(s, c, GUESS_VOCAB, lib_kind::vocabulary, p->known_vocabs)) return rc;
    std::vector<int32_t> regexlibs;
    // The old table holds names and no likelihoods. Reading it again gives every entry medium,
    // whatever e.likelihood was.
    for (const guess_known_regexlib& e : p->known) regexlibs.push_back(e.regexlib);
    if (int rc = write_name_table(s, c, GUESS_REGEXLIB, lib_kind::regexlib, regexlibs)) return rc;
  } else {
    xml_ptr t;
    if (int rc = new_table(s, KNOWN_TABLE, {"Regexlib", "Likelihood"}, t)) return rc;
    for (const guess_known_regexlib& e : p->known) {
      const std::string name = library_name(s, lib_kind::regexlib, e.regexlib);
      const std::string like = guess_known_likelihood_name(e.likelihood);
      zx_xml_field f[2] = {xml_text_field(name), xml_text_field(like)};
      if (int rc = xml_record_add(&s, *t, "", nullptr, f)) return rc;
    }
    if (int rc = add_table(s, c, KNOWN_TABLE, t)) return rc;
  }
  // This and the pattern table are written for both forms. The reader takes them for version 8;
  // for the old form it builds its default pattern in convert_old.
  if (int rc = cat_regexlibs_table_write(s, c, p->cat_regexlibs)) return rc;
  return write_patterns(s, c, *p);
}

}  // namespace zx
