// What the pattern kinds share: category lookups in a pattern's grammar,
// the grammar move, and the "Categorization Regexlibs" table.
#include "engine/defn/defn_pattern.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// Finds pattern categories by name in a loaded grammar, moves a pattern from one grammar to
// another, and reads and writes the embedded table of private word-analysis categories. The move
// loads the new grammar and looks up every name in it before it touches the pattern, so a refusal
// has only the new load to undo. The table reader keeps the good rows and hands each failing
// status to the definition's load notes.
constexpr const char* CAT_REGEXLIBS = "Categorization Regexlibs";
constexpr size_t GRAMMAR_NAME_MAX = 4096;

// The pointer is borrowed and counts no use of its own, so it is good only while somebody holds a
// use of the slot.
grammar* grammar_in(zx_session_info_& s, int32_t slot) {
  grammar_slot* g = nullptr;
  if (slot < 0 || grammar_slot_get(&s, slot, &g) != 0 || !g || !g->in_use()) return nullptr;
  return g->lib.get();
}

}  // namespace

int32_t pattern_category_index(zx_session_info_& s, int32_t slot, const char* name) {
  grammar* g = grammar_in(s, slot);
  return (g && name) ? grammar_category_index_get(*g, name) : -1;
}

int pattern_grammar_swap(zx_session_info_& s, const defn_record& r, int32_t& slot, const char* internal,
                         const std::vector<pattern_category_ref>& refs) {
  int32_t fresh = -1;
  if (int rc = library_load(s, lib_kind::grammar, internal, 0, GRAMMAR_NAME_MAX, &fresh); rc < 0) return rc;
  // New indices gather here and not in refs, because a later name may still be missing: with A
  // found and B not, the pattern's index for A must stay as it was.
  std::vector<int32_t> found(refs.size(), -1);
  for (size_t i = 0; i < refs.size(); ++i) {
    found[i] = pattern_category_index(s, fresh, refs[i].name->c_str());
    if (found[i] >= 0) continue;
    ZX_REPORT(&s, E_ARG, MSG_PATTERN_CATEGORY, refs[i].name->c_str(), internal, defn_type_name(r.kind),
              r.name.c_str());
    library_use_release(s, lib_kind::grammar, fresh);
    return E_ARG;
  }
  // Nothing below can fail. The new use was taken before the old one is given back, so a move to
  // the grammar already in the slot does not let go of it in between.
  library_use_release(s, lib_kind::grammar, slot);
  slot = fresh;
  for (size_t i = 0; i < refs.size(); ++i) *refs[i].index = found[i];
  return 0;
}

int defn_no_memory(zx_session_info_& s, const defn_record& r, const char* detail) {
  char text[DEFN_NAME_MAX + 128];
  std::snprintf(text, sizeof text, detail, r.name.c_str());
  ZX_REPORT(&s, E_NO_MEMORY, 29, text);
  return E_NO_MEMORY;
}

int cat_regexlibs_table_read(zx_session_info_& s, const zx_xml_file& c, defn_record& r, std::vector<cat_regexlib>& list,
                             const char* array_detail, const char* entry_detail) {
  const zx_xml_file* t = nullptr;
  for (int i = 0; i < c.include_count && !t; ++i)
    if (c.includes[i].file && !std::strcmp(c.includes[i].file->type, CAT_REGEXLIBS)) t = c.includes[i].file;
  if (!t) return 0;
  try {
    // A true fault_hit() takes the same path as a real allocation failure.
    if (fault_hit()) throw std::bad_alloc();
    list.reserve(list.size() + static_cast<size_t>(t->record_count));
  } catch (const std::bad_alloc&) {
    return defn_no_memory(s, r, array_detail);
  }
  int holder = 0;
  for (int i = 0; i < t->record_count; ++i) {
    if (!t->records[i].key) continue;
    list.emplace_back();
    cat_regexlib& e = list.back();
    int rc;
    try {
      if (fault_hit()) throw std::bad_alloc();
      rc = cat_regexlib_row_read(&s, *t, i, e, -1);
    } catch (const std::bad_alloc&) {
      rc = defn_no_memory(s, r, entry_detail);
    }
    if (rc == 0) continue;
    // The half-read entry is freed before it is popped; e dangles after the pop, so nothing may
    // use it below.
    cat_regexlib_free(&s, e, false);
    list.pop_back();
    // A nonzero stop ends the reading at once; otherwise the status waits in holder and the next
    // row is tried.
    if (int stop = defn_load_status_note(&s, &r, rc, &holder)) return stop;
  }
  return holder;
}

int cat_regexlibs_table_write(zx_session_info_& s, zx_xml_file& c, const std::vector<cat_regexlib>& list) {
  if (list.empty()) return 0;
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, CAT_REGEXLIBS, "7.0", &made)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> t(made);
  std::vector<int32_t> types;
  if (int rc = cat_regexlib_columns_add(&s, *t, 0, types, nullptr)) return rc;
  for (const cat_regexlib& e : list) {
    zx_xml_field f[3];
    std::string lib;
    if (int rc = cat_regexlib_row_fill(&s, e, f, 0, lib)) return rc;
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
  }
  // The unique_ptr owns the table on every early return; once the include is added the container
  // owns it, hence the release.
  if (int rc = xml_include_add(&s, c, CAT_REGEXLIBS, ZX_XML_INCLUDE_EMBEDDED, t.get())) return rc;
  t.release();
  return 0;
}

int pattern_table_column(zx_session_info_& s, const zx_xml_file& table, const defn_record& r, const char* column) {
  int at = -1;
  if (xml_column_index_get(&s, table, column, &at) == 0) return at;
  ZX_REPORT(&s, E_CONTENT, MSG_PATTERN_COLUMN, column, table.type, defn_type_name(r.kind), r.name.c_str());
  return -1;
}

}  // namespace zx
