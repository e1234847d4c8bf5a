// Standardization definitions: the kind part and token part in memory, the
// kind's callbacks and the standardization part of the definition file.
#include "engine/run/stdzn/stdzn_defn.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/case/case.h"
#include "engine/store/xml.h"

namespace zx {

// Supplies the generic definition layer with the callbacks for standardization definitions and
// moves their settings between memory and the XML file. Init attaches a part to a record or token,
// read fills it, write stores it, copy duplicates it and free deletes it. A copy into another
// level needs the fixup afterwards, because the copied case definition indices still count from
// the source's level. The table is positional: an entry has to keep its place, and null marks a
// callback this kind does not supply.
const defn_kind_callbacks stdzn_defn_callbacks = {
    stdzn_defn_part_init,
    stdzn_defn_part_read,
    stdzn_defn_part_write,
    stdzn_defn_part_copy,
    stdzn_defn_part_free,
    stdzn_defn_copy_fixup,
    nullptr,  // datatype_default
    nullptr,  // post_load_check
    stdzn_defn_token_part_init,
    stdzn_defn_token_part_read,
    stdzn_defn_token_part_write,
    stdzn_defn_token_part_copy,
    stdzn_defn_token_part_free,
    nullptr,  // binding_stale
};

// The kind test guards the cast from an untyped pointer. Callers must still expect null, also for
// a record of the right kind whose part was never allocated.
stdzn_defn_part* stdzn_defn_part_of(const defn_record& r) {
  return r.kind == DK_STDZN ? static_cast<stdzn_defn_part*>(r.part) : nullptr;
}

stdzn_token_part* stdzn_token_part_of(const defn_token& t) {
  return t.kind == DK_STDZN ? static_cast<stdzn_token_part*>(t.part) : nullptr;
}

// With the definition at Upper (1), a token with own_case 0 gives 1, while one with own_case 1 and
// case_type 0 gives 0: "none" is an own choice too and does not fall back.
uint32_t stdzn_token_case(const stdzn_defn_part& p, const stdzn_token_part& tp) {
  return tp.own_case ? tp.case_type : p.output_case;
}

// An own case brings its own case definition even when that is -1; the definition's index is not
// used as a fallback then.
int32_t stdzn_token_case_defn(const stdzn_defn_part& p, const stdzn_token_part& tp) {
  return tp.own_case ? tp.case_defn : p.case_defn;
}

// Null is stored as an empty separator. The cut to 16 bytes leaves room for the terminator in the
// 17-byte array, which the + 1 copies along.
void stdzn_separator_store(stdzn_token_part& tp, const char* text) {
  std::string t = text ? text : "";
  text_cut(t, STDZN_SEPARATOR_MAX);
  std::memcpy(tp.separator, t.c_str(), t.size() + 1);
}

// ---- callbacks ----

int stdzn_defn_part_init(zx_session_info_& s, defn_record& r) {
  r.part = fault_hit() ? nullptr : new (std::nothrow) stdzn_defn_part;
  if (!r.part) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for standardization definition.");
    return E_NO_MEMORY;
  }
  return 0;
}

// Copies the values as they are, case definition index included. If either part is missing,
// nothing is copied and the call still succeeds.
int stdzn_defn_part_copy(zx_session_info_&, const defn_record& src, defn_record& dst, bool) {
  const stdzn_defn_part* from = stdzn_defn_part_of(src);
  stdzn_defn_part* to = stdzn_defn_part_of(dst);
  if (from && to) *to = *from;
  return 0;
}

int stdzn_defn_part_free(zx_session_info_&, defn_record& r, bool) {
  delete static_cast<stdzn_defn_part*>(r.part);
  // Cleared so that a second call deletes null, which does nothing.
  r.part = nullptr;
  return 0;
}

// Case definition indices were valid from the source's level; the copy's
// level sees the same definitions further along.
int stdzn_defn_copy_fixup(zx_session_info_& s, defn_record& copy, int32_t source_index) {
  if (stdzn_defn_part* p = stdzn_defn_part_of(copy))
    p->case_defn = defn_copy_ref_rebase(s, DK_CASE, source_index, p->case_defn);
  for (defn_token& t : copy.tokens)
    if (stdzn_token_part* tp = stdzn_token_part_of(t))
      tp->case_defn = defn_copy_ref_rebase(s, DK_CASE, source_index, tp->case_defn);
  return 0;
}

// Reports nothing itself, unlike the definition's init; the caller learns of the failure from the
// return code alone.
int stdzn_defn_token_part_init(zx_session_info_&, defn_token& t) {
  t.part = fault_hit() ? nullptr : new (std::nothrow) stdzn_token_part;
  return t.part ? 0 : E_NO_MEMORY;
}

int stdzn_defn_token_part_copy(zx_session_info_&, defn_token& dst, const defn_token& src, bool) {
  const stdzn_token_part* from = stdzn_token_part_of(src);
  stdzn_token_part* to = stdzn_token_part_of(dst);
  if (from && to) *to = *from;
  return 0;
}

int stdzn_defn_token_part_free(zx_session_info_&, defn_token& t, bool) {
  delete static_cast<stdzn_token_part*>(t.part);
  t.part = nullptr;
  return 0;
}

// ---- the file part ----

namespace {

constexpr const char* CASE = "Case";
constexpr const char* CASE_DEFN = "Vevivevazi";
constexpr const char* SEPARATOR = "Separator";
constexpr const char* USE_SEPARATOR = "Use Separator";
constexpr size_t CASE_DEFN_NAME_MAX = 320;

const char* property(zx_session_info_& s, const zx_xml_file& c, const char* name) {
  return xml_property_get(&s, c, name);
}

bool empty(const char* t) { return !t || !*t; }

// A case definition of the current locale by its internal name, hidden ones included.
int case_defn_find(zx_session_info_& s, const char* name, int32_t* index) {
  // Cut on a copy because text_cut changes its string and the name belongs to the XML property.
  std::string n = name;
  text_cut(n, CASE_DEFN_NAME_MAX);
  return defn_index_get_by_name(&s, DK_CASE, n.c_str(), NAME_NONSURFACED, index);
}

int case_defn_name(zx_session_info_& s, int32_t index, char* out) {
  return defn_name_get_by_index(&s, DK_CASE, index, NAME_NONSURFACED, out);
}

const char* token_case_name(uint32_t c) {
  switch (c) {
    case CASE_UPPER: return "Upper";
    case CASE_LOWER: return "Lower";
    case CASE_PROPER: return "Proper";
    default: return "None";
  }
}

}  // namespace

// An unknown case or case definition name is reported and noted, and reading goes on with the
// default unless the note returns a stop code. Problems that did not stop the load come back as
// W_DEFN_PROBLEMS through holder.
int stdzn_defn_part_read(zx_session_info_& s, zx_xml_file& c, defn_record& r) {
  stdzn_defn_part* p = stdzn_defn_part_of(r);
  if (!p) return E_ARG;
  // Defaults come first: a file without these properties gives Upper and no case definition.
  p->output_case = CASE_UPPER;
  p->case_defn = -1;
  int holder = 0;
  const char* name = property(s, c, CASE);
  if (!empty(name)) {
    int32_t id = -1;
    if (case_type_id_get_by_name(name, &id) == 0 && case_type_id_is_valid(id)) {
      p->output_case = static_cast<uint32_t>(id);
    } else {
      ZX_REPORT(&s, E_STDZN_CONTENT, MSG_STDZN_CASE, name, defn_type_name(r.kind), r.name.c_str());
      if (int stop = defn_load_status_note(&s, &r, E_STDZN_CONTENT, &holder)) return stop;
    }
  }
  const char* cd = property(s, c, CASE_DEFN);
  if (!empty(cd)) {
    int32_t index = -1;
    if (case_defn_find(s, cd, &index) == 0) {
      p->case_defn = index;
    } else {
      ZX_REPORT(&s, E_STDZN_CONTENT, MSG_STDZN_CASE_DEFN, cd, defn_type_name(r.kind), r.name.c_str());
      if (int stop = defn_load_status_note(&s, &r, E_STDZN_CONTENT, &holder)) return stop;
    }
  }
  return holder ? W_DEFN_PROBLEMS : 0;
}

int stdzn_defn_part_write(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  const stdzn_defn_part* p = stdzn_defn_part_of(r);
  if (!p) return E_ARG;
  char name[16] = {0};
  // A case id without a name is written as "None", so the property is always given a readable
  // value.
  if (case_type_name_get_by_id(static_cast<int32_t>(p->output_case), name) != 0) std::strcpy(name, "None");
  if (int rc = xml_property_add(&s, c, CASE, name)) return rc;
  // No property stands for -1, and the reader turns a missing property back into -1.
  if (p->case_defn == -1) return 0;
  char cd[DEFN_NAME_MAX + 1] = {0};
  if (int rc = case_defn_name(s, p->case_defn, cd)) return rc;
  return xml_property_add(&s, c, CASE_DEFN, cd);
}

int stdzn_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& c, defn_token& t) {
  stdzn_token_part* tp = stdzn_token_part_of(t);
  if (!tp) return 0;
  const char* use = property(s, c, USE_SEPARATOR);
  const char* sep = property(s, c, SEPARATOR);
  // When the file states the use flag, only the exact text "Yes" turns the separator on, and an
  // empty separator is kept. "No" with "-" gives 0 and "-".
  if (!empty(use)) {
    tp->use_separator = std::strcmp(use, "Yes") == 0 ? 1 : 0;
    stdzn_separator_store(*tp, sep ? sep : "");
  } else {
    // Without the flag the separator is on and a missing or empty text becomes one space.
    tp->use_separator = 1;
    stdzn_separator_store(*tp, empty(sep) ? " " : sep);
  }
  tp->own_case = 0;
  tp->case_defn = -1;
  if (const char* cs = property(s, c, CASE)) {
    static const char* const names[] = {"None", "Upper", "Lower", "Proper"};
    // The position in names is the case code: "Lower" matches at i = 2 and stores 2. A name
    // outside the list leaves own_case 0, so the token follows the definition's case.
    for (uint32_t i = 0; i < 4; ++i)
      if (!std::strcmp(cs, names[i])) {
        tp->own_case = 1;
        tp->case_type = i;
      }
  }
  int last = 0;
  const char* cd = property(s, c, CASE_DEFN);
  if (!empty(cd)) {
    int32_t index = -1;
    if (case_defn_find(s, cd, &index) == 0) {
      tp->case_defn = index;
    } else {
      ZX_REPORT(&s, E_STDZN_CONTENT, MSG_STDZN_TOKEN_CASE_DEFN, cd, t.name.c_str(), defn_type_name(r.kind));
      // The error is kept for the end; the other settings are already stored and case_defn stays
      // -1.
      last = E_STDZN_CONTENT;
    }
  }
  return last;
}

int stdzn_defn_token_part_write(zx_session_info_& s, zx_xml_file& c, const defn_token& t) {
  const stdzn_token_part* tp = stdzn_token_part_of(t);
  if (!tp) return 0;
  // Written even when the separator is off, so its text survives writing and reading back.
  if (int rc = xml_property_add(&s, c, SEPARATOR, tp->separator)) return rc;
  if (int rc = xml_property_add(&s, c, USE_SEPARATOR, tp->use_separator ? "Yes" : "No")) return rc;
  // A token that follows the definition writes no case property; finding none, the reader leaves
  // own_case 0.
  if (!tp->own_case) return 0;
  if (int rc = xml_property_add(&s, c, CASE, token_case_name(tp->case_type))) return rc;
  if (tp->case_defn == -1) return 0;
  char cd[DEFN_NAME_MAX + 1] = {0};
  if (int rc = case_defn_name(s, tp->case_defn, cd)) return rc;
  return xml_property_add(&s, c, CASE_DEFN, cd);
}

}  // namespace zx
