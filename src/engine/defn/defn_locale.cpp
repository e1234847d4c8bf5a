// Definitions seen from a locale: the index scheme, lookups across the parent
// chain, the inherited lists, and add / copy / rename / unload on the
// session's current locale.
#include "engine/defn/defn_locale.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/defn/defn_kinds.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"

namespace zx {

// Gives definitions and datatypes their meaning as seen from one locale: an index below the
// locale's own count is an own item, and a higher one reaches an item of a parent. Outside an edit
// session the higher part is a position in a prebuilt inherited list; inside one it packs the
// number of parent levels and a position there. Lookups by name turn text into such an index and
// defn_resolve turns the index into a record, so own items hide inherited ones of the same name.
// The inherited lists must be created, then filled from parent to child, before they are used.
// Answers by name are kept per session and dropped through a shared generation that changes to
// names advance.
void locale_defs_deleter::operator()(locale_defs* d) const noexcept { delete d; }
locale_defs* locale_defs_new() noexcept { return new (std::nothrow) locale_defs(); }

locale_defs& locale_defs_of(locale_record& l) { return *l.defs; }

// The names-changed call comes last because kept lookup answers hold raw record pointers into
// these tables; a new generation stops name_hit_find from matching them.
void locale_defs_free(zx_session_info_& s, locale_defs& d) {
  for (uint32_t k = DEFN_KIND_FIRST; k <= DEFN_KIND_LAST; ++k) defn_table_free(s, d.tables[k]);
  datatype_table_free(d.datatypes);
  d.inherited.reset();
  defn_names_changed();
}

// Empties what the record's definitions hold but leaves the defs object itself in place. A record
// without defs is accepted and nothing is done.
int locale_record_contents_free(zx_session_info_* s, locale_record& r) {
  if (!r.defs) return 0;
  if (s) {
    locale_defs_free(*s, *r.defs);
  } else {
    // The table routines need a session even when the caller has none, so a temporary one with
    // messages turned off stands in for it.
    zx_session_info_ scratch;
    scratch.messages_allowed = 0;
    locale_defs_free(scratch, *r.defs);
  }
  return 0;
}

// Replaces any earlier table, so the lists start empty. On a failed allocation the pointer is left
// null, which inherited_list and inherited_length treat as a locale that inherits nothing.
int defn_inherited_table_create(zx_session_info_&, locale_record& l) {
  if (fault_hit()) return E_NO_MEMORY;
  locale_defs_of(l).inherited.reset(new (std::nothrow) defn_inherited_table());
  defn_names_changed();
  return locale_defs_of(l).inherited ? 0 : E_NO_MEMORY;
}

namespace {

// Has to run before table_of for any kind that comes from a host, because table_of indexes the
// array without a range check.
int kind_check(zx_session_info_* s, uint32_t kind) {
  if (defn_kind_valid(kind)) return 0;
  ZX_REPORT(s, E_ARG, 171, static_cast<long long>(kind));
  return E_ARG;
}

defn_table& table_of(locale_record& l, uint32_t kind) { return locale_defs_of(l).tables[kind]; }

// List 0 holds the inherited datatypes; the other lists are numbered by definition kind. Null
// means no inherited table was created.
const std::vector<inherited_ref>* inherited_list(locale_record& l, size_t which) {
  defn_inherited_table* t = locale_defs_of(l).inherited.get();
  return t ? &t->lists[which] : nullptr;
}

size_t inherited_length(locale_record& l, size_t which) {
  const std::vector<inherited_ref>* list = inherited_list(l, which);
  return list ? list->size() : 0;
}

// The parent is stored as a slot number, and a negative one ends the chain. Loops that climb the
// chain stop on the null returned here.
locale_record* parent_of(zx_session_info_& s, const locale_record& l) {
  return l.parent < 0 ? nullptr : locale_record_at(s, l.parent);
}

// An index handed out in an edit session for the position-th own item of the
// locale hops levels up.  It must read back as that item: a position above
// 255 does not fit, and a value below the own count would name an own item.
int edit_index_encode(zx_session_info_* s, size_t own_count, int32_t hops, size_t position, int32_t code,
                      int msgno, uint32_t kind, int32_t* out) {
  int32_t index = (hops << EDIT_HOP_SHIFT) + static_cast<int32_t>(position);
  // The index is built first and then tested, since only the finished value shows whether it falls
  // below own_count and would be read back as an own item.
  if (position > static_cast<size_t>(EDIT_POS_MASK) || static_cast<size_t>(index) < own_count) {
    if (msgno == 172)
      ZX_REPORT(s, E_INDEX, 172, static_cast<long long>(position), code, static_cast<long long>(kind));
    else
      ZX_REPORT(s, E_INDEX, msgno, index);
    return E_INDEX;
  }
  *out = index;
  return 0;
}

// A definition's name, taken whole or refused (api_name_in).
int convert_name(zx_session_info_* s, const char* text, int flags, std::string& out) {
  // The extra byte is for the terminator, as DEFN_NAME_MAX counts only the name. A null text is
  // converted as an empty name, so callers that need a name must test for empty themselves.
  char buf[DEFN_NAME_MAX + 1];
  int rc = api_name_in(s, text ? text : "", buf, DEFN_NAME_MAX, flags & NAME_CONVERT, "definition name");
  // Negative values are errors; a positive one is a warning that callers carry along and return
  // once the rest has succeeded.
  if (rc < 0) return rc;
  out = buf;
  return rc;
}

bool findable(const zx_session_info_& s, const defn_record& r, int flags) {
  return (flags & NAME_NONSURFACED) || defn_surfaced_effective(s, r);
}

}  // namespace

// ---- lookups ---------------------------------------------------------------

int defn_resolve(zx_session_info_& s, locale_record& l, uint32_t kind, int32_t index, defn_record** out,
                 locale_record** owner) {
  *out = nullptr;
  if (owner) *owner = nullptr;
  // A negative index, such as the -1 used for "none", is refused without a message.
  if (index < 0) return E_INDEX;
  defn_table& own = table_of(l, kind);
  // The own table comes first in both index schemes, so this test needs no knowledge of the
  // session type.
  if (static_cast<size_t>(index) < own.count()) {
    *out = &own.records[static_cast<size_t>(index)];
    if (owner) *owner = &l;
    return 0;
  }
  if (!is_edit(s)) {
    // With 3 own items and 4 inherited ones, index 5 gives at = 2, the third list entry. Index 7
    // gives at = 4, which is past the list and falls through to message 172.
    size_t at = static_cast<size_t>(index) - own.count();
    const std::vector<inherited_ref>* list = inherited_list(l, kind);
    if (list && at < list->size()) {
      const inherited_ref& ref = (*list)[at];
      locale_record* holder = locale_record_at(s, static_cast<int32_t>(ref.slot));
      // The list stores slot and position rather than a pointer, so both are checked against the
      // holder's table as it is now before the record is taken.
      if (holder && ref.position < table_of(*holder, kind).count()) {
        *out = &table_of(*holder, kind).records[ref.position];
        if (owner) *owner = holder;
        return 0;
      }
    }
    ZX_REPORT(&s, E_INDEX, 172, index, l.code, static_cast<long long>(kind));
    return E_INDEX;
  }
  // In an edit session no inherited list is consulted. The high part says how many parents to
  // climb, the low part is the position in that locale's own table.
  int32_t hops = index >> EDIT_HOP_SHIFT;
  size_t position = static_cast<size_t>(index & EDIT_POS_MASK);
  locale_record* at = &l;
  for (int32_t h = 0; h < hops; ++h) {
    at = parent_of(s, *at);
    if (!at) return E_INDEX;
  }
  defn_table& table = table_of(*at, kind);
  // This also catches an index with zero hops that lies past the own count, since the walk then
  // stays on the starting locale.
  if (position >= table.count()) {
    ZX_REPORT(&s, E_INDEX, 172, static_cast<long long>(position), at->code, static_cast<long long>(kind));
    return E_INDEX;
  }
  *out = &table.records[position];
  if (owner) *owner = at;
  return 0;
}

int defn_count_get(zx_session_info_* s, uint32_t kind, int32_t* out) {
  if (!out) return E_ARG;
  if (!s) return E_NO_SESSION;
  // The total rests on the inherited list, which defn_inherited_build does not fill in an edit
  // session, so there is no count to give there.
  if (is_edit(*s)) return E_EDIT_FORBIDDEN;
  if (int rc = kind_check(s, kind)) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  *out = static_cast<int32_t>(table_of(*l, kind).count() + inherited_length(*l, kind));
  return 0;
}

// Counts own items only, and so works in an edit session too. For a locale with 3 own and 4
// inherited items this gives 3, while defn_count_get gives 7 when that locale is current.
int defn_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t* out) {
  if (!out) return E_ARG;
  if (!s) return E_NO_SESSION;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  if (int rc = kind_check(s, kind)) return rc;
  *out = static_cast<int32_t>(table_of(*l, kind).count());
  return 0;
}

// The result points at the record inside its table, not at a copy. An index past the own count
// leads to a record that a parent locale owns.
int defn_record_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index,
                              defn_record** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  if (int rc = kind_check(s, kind)) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  return defn_resolve(*s, *l, kind, index, out, nullptr);
}

int defn_record_get(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  if (int rc = kind_check(s, kind)) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  return defn_resolve(*s, *l, kind, index, out, nullptr);
}

namespace {

// The lookup by internal name from a locale.
int index_by_name(zx_session_info_& s, locale_record& l, uint32_t kind, const std::string& name, int flags,
                  int32_t* out) {
  // A name that matches but is not surfaced ends the search with an error. The search does not go
  // on to a parent's definition of the same name, so an own definition hides the inherited one
  // even when it cannot be found itself.
  auto hit = [&](const defn_record& r, int32_t index) -> int {
    if (!findable(s, r, flags)) {
      ZX_REPORT(&s, E_INDEX, 175, name.c_str());
      return E_INDEX;
    }
    *out = index;
    return 0;
  };
  defn_table& own = table_of(l, kind);
  // Records with an empty name are passed over, here and in the parent tables, so they never
  // match.
  for (size_t i = 0; i < own.count(); ++i)
    if (!own.records[i].name.empty() && text_iequal(own.records[i].name, name))
      return hit(own.records[i], static_cast<int32_t>(i));
  if (!is_edit(s)) {
    const std::vector<inherited_ref>* list = inherited_list(l, kind);
    for (size_t k = 0; list && k < list->size(); ++k) {
      defn_record* r = nullptr;
      // The index must be formed as defn_resolve takes it apart: own count plus list position.
      // With 3 own items the first inherited entry is index 3.
      int32_t index = static_cast<int32_t>(own.count() + k);
      if (defn_resolve(s, l, kind, index, &r, nullptr) == 0 && !r->name.empty() && text_iequal(r->name, name))
        return hit(*r, index);
    }
  } else {
    int32_t hops = 0;
    // Parents are tried from the nearest upwards, so a definition of a closer level wins over one
    // further up.
    for (locale_record* p = parent_of(s, l); p; p = parent_of(s, *p)) {
      ++hops;
      defn_table& table = table_of(*p, kind);
      for (size_t i = 0; i < table.count(); ++i) {
        if (table.records[i].name.empty() || !text_iequal(table.records[i].name, name)) continue;
        int32_t index = -1;
        // When the match cannot be expressed as an index, the search fails here. Going on would
        // return a definition of the same name from a more distant level.
        if (int rc = edit_index_encode(&s, own.count(), hops, i, p->code, 172, kind, &index)) return rc;
        return hit(table.records[i], index);
      }
    }
  }
  ZX_REPORT(&s, E_NAME, 176, name.c_str());
  return E_NAME;
}

// A session, a known kind and a non-empty converted name (message 174 and
// empty_status when it is empty); returns the conversion's warning.
int named_kind(zx_session_info_* s, uint32_t kind, const char* name, int flags, int empty_status, std::string& text) {
  // The checks run in this order because kind_check and the conversion report their messages
  // through the session.
  if (!s) return E_NO_SESSION;
  if (int rc = kind_check(s, kind)) return rc;
  int warn = convert_name(s, name, flags, text);
  if (warn < 0) return warn;
  if (text.empty()) {
    ZX_REPORT(s, empty_status, 174);
    return empty_status;
  }
  return warn;
}

}  // namespace

// ---- lookups by name kept ---------------------------------------------------

namespace {

// A host names its definitions on every run; the answer of the search is kept
// per kind (a few names each), keyed by the name as the host passed it with
// what its conversion depends on, until a definition name may have changed.
constexpr size_t NAME_HITS = 4;

// An entry answers only when generation, locale, flags, encoding, options and name all agree. The
// record pointer is not part of the key; it confirms afterwards that the index still leads to the
// same record.
struct name_hit {
  uint64_t generation = 0;  // 0: empty
  int32_t locale = 0;
  int flags = 0;
  int32_t encoding = 0;
  uint32_t options = 0;
  int32_t index = -1;
  const defn_record* record = nullptr;
  char name[DEFN_NAME_MAX + 1] = {0};  // as the host passed it
};

struct defn_name_cache {
  name_hit hits[DEFN_KIND_LAST + 1][NAME_HITS];
  // Counts the answers stored per kind; its remainder by NAME_HITS picks the entry to overwrite.
  // The fifth stored name therefore replaces the first, whichever was used last.
  uint32_t next[DEFN_KIND_LAST + 1] = {};
};

// The host's name in bytes up to its terminator; false where that is not the
// whole name (an encoding of wider units) or it is too long to keep.
bool host_name_keyable(const zx_session_info_& s, const char* name, size_t* len) {
  int unit = 0;
  // The name is read byte by byte up to a zero byte, which marks its end only where the smallest
  // character unit is one byte. Reading one byte past the limit tells a name of exactly
  // DEFN_NAME_MAX bytes from a longer one.
  if (!name || encoding_char_size_min(s, s.encoding, &unit) < 0 || unit != 1) return false;
  *len = strnlen(name, DEFN_NAME_MAX + 1);
  return *len <= DEFN_NAME_MAX;
}

defn_name_cache* name_cache_of(zx_session_info_& s, uint32_t kind) {
  // Edit sessions get no cache, so their names are searched afresh on each call. The kind is
  // tested here because the cached path runs before kind_check and the kind indexes the arrays.
  if (is_edit(s) || !defn_kind_valid(kind)) return nullptr;
  return static_cast<defn_name_cache*>(session_part_use(s, SP_DEFN_NAMES));
}

// The kept index of name, when the record it named is still the one there.
bool name_hit_find(zx_session_info_& s, uint32_t kind, const char* name, int32_t code, int flags, int32_t* out) {
  size_t len = 0;
  defn_name_cache* c = name_cache_of(s, kind);
  if (!c || !host_name_keyable(s, name, &len)) return false;
  const uint64_t generation = defn_names_generation();
  for (const name_hit& h : c->hits[kind]) {
    // Comparing len + 1 bytes takes in the terminator, so a kept "abc" does not answer for "ab".
    // The length is at most DEFN_NAME_MAX, which keeps the comparison inside the stored array.
    if (h.generation != generation || h.locale != code || h.flags != flags || h.encoding != s.encoding ||
        h.options != s.options || std::memcmp(h.name, name, len + 1) != 0)
      continue;
    locale_record* l = nullptr;
    defn_record* r = nullptr;
    // The kept index is resolved again and surfacing is tested again rather than remembered. Any
    // doubt returns false, and the full search then gives the answer and its message.
    if (locale_record_get_by_code(&s, code, &l) != 0 || defn_resolve(s, *l, kind, h.index, &r, nullptr) != 0 ||
        r != h.record || !findable(s, *r, flags))
      return false;
    *out = h.index;
    return true;
  }
  return false;
}

// The generation is passed in, not read here, because it has to be the one from before the search
// that produced the index.
void name_hit_keep(zx_session_info_& s, uint32_t kind, const char* name, int32_t code, int flags, int32_t index,
                   uint64_t generation) {
  size_t len = 0;
  defn_name_cache* c = name_cache_of(s, kind);
  if (!c || !host_name_keyable(s, name, &len)) return;
  locale_record* l = nullptr;
  defn_record* r = nullptr;
  // The index is resolved once more to obtain the record pointer that name_hit_find will compare.
  // If that fails, no entry is overwritten.
  if (locale_record_get_by_code(&s, code, &l) != 0 || defn_resolve(s, *l, kind, index, &r, nullptr) != 0) return;
  name_hit& h = c->hits[kind][c->next[kind]++ % NAME_HITS];
  h.generation = generation;
  h.locale = code;
  h.flags = flags;
  h.encoding = s.encoding;
  h.options = s.options;
  h.index = index;
  h.record = r;
  std::memcpy(h.name, name, len + 1);
}

}  // namespace

int defn_name_cache_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  // The slot is already null at this point, so a failure leaves nothing to free.
  if (fault_hit()) return E_NO_MEMORY;
  *slot = new (std::nothrow) defn_name_cache();
  return *slot ? 0 : E_NO_MEMORY;
}

void defn_name_cache_free(zx_session_info_&, void* slot) { delete static_cast<defn_name_cache*>(slot); }

int defn_index_get_by_name_in_locale(zx_session_info_* s, uint32_t kind, const char* name, int32_t code, int flags,
                                     int32_t* out) {
  if (!out) return E_ARG;
  *out = -1;
  // A kept answer skips conversion and search. Returning plain 0 is right because only names
  // converted without a warning are kept.
  if (s && name_hit_find(*s, kind, name, code, flags, out)) return 0;
  // Taken before the search: should a name change while the search runs, the answer is stored
  // under the older generation and will not match later.
  const uint64_t generation = defn_names_generation();
  std::string text;
  int warn = named_kind(s, kind, name, flags, E_NAME, text);
  if (warn < 0) return warn;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  if (int rc = index_by_name(*s, *l, kind, text, flags, out)) return rc;
  // A conversion warning is reported anew each time: only clean names are kept.
  if (warn == 0) name_hit_keep(*s, kind, name, code, flags, *out, generation);
  return warn;
}

// Takes a name that is already in stored form, so no conversion takes place and no warning can
// arise. It returns the record and its owner along with the index, which saves the caller a second
// resolve.
bool defn_find_stored_name_in_locale(zx_session_info_& s, uint32_t kind, const std::string& name, int32_t code,
                                     int flags, int32_t* index, defn_record** out, locale_record** owner) {
  *index = -1;
  *out = nullptr;
  *owner = nullptr;
  // Edit sessions are refused because the walk below relies on the inherited list. The caller has
  // to fall back to another lookup when this returns false.
  if (name.empty() || name.size() > DEFN_NAME_MAX || is_edit(s) || kind_check(&s, kind) != 0) return false;
  locale_record* l = nullptr;
  if (locale_record_get_by_code(&s, code, &l) != 0) return false;
  // The order of index_by_name: the locale's own table, then what it inherits.
  defn_table& own = table_of(*l, kind);
  const std::vector<inherited_ref>* list = inherited_list(*l, kind);
  const size_t n = own.count() + (list ? list->size() : 0);
  for (size_t i = 0; i < n; ++i) {
    defn_record* r = nullptr;
    locale_record* holder = l;
    if (i < own.count()) {
      r = &own.records[i];
    } else {
      const inherited_ref& ref = (*list)[i - own.count()];
      holder = locale_record_at(s, static_cast<int32_t>(ref.slot));
      // An entry that no longer leads to a record ends the whole search with false, unlike
      // index_by_name, which goes on to the next entry.
      if (!holder || ref.position >= table_of(*holder, kind).count()) return false;
      r = &table_of(*holder, kind).records[ref.position];
    }
    // The plain comparison comes first so that an exactly matching name is accepted without the
    // comparison that ignores case.
    if (r->name.empty() || (r->name != name && !text_iequal(r->name, name))) continue;
    if (!findable(s, *r, flags)) return false;
    *index = static_cast<int32_t>(i);
    *out = r;
    *owner = holder;
    return true;
  }
  return false;
}

int defn_index_get_by_name(zx_session_info_* s, uint32_t kind, const char* name, int flags, int32_t* out) {
  if (!out) return E_ARG;
  *out = -1;
  if (!s) return E_NO_SESSION;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  // Going through the locale's code gives this call the same kept answers as a lookup that names
  // the locale explicitly.
  return defn_index_get_by_name_in_locale(s, kind, name, l->code, flags, out);
}

int defn_record_get_by_name(zx_session_info_* s, uint32_t kind, const char* name, int flags, defn_record** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  int32_t index = -1;
  int rc = defn_index_get_by_name(s, kind, name, flags, &index);
  if (rc < 0) return rc;
  if (int r2 = defn_record_get(s, kind, index, out)) return r2;
  // A conversion warning from the name lookup is passed on even though the record was found.
  return rc;
}

int defn_name_get_by_index(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* out) {
  if (!out) return E_ARG;
  // Set before anything can fail, so on an error from the lookup or the surfacing test the caller
  // has an empty string.
  out[0] = 0;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  if (!findable(*s, *r, flags)) {
    ZX_REPORT(s, E_DEFN_NOT_SURFACED, 173, index);
    return E_DEFN_NOT_SURFACED;
  }
  return api_text_out(s, r->name.c_str(), out, DEFN_NAME_MAX, flags & NAME_CONVERT);
}

// The output is written only on success; on an error the caller's value stays as it was.
int defn_surfaced_get(zx_session_info_* s, uint32_t kind, int32_t index, uint32_t* out) {
  if (!out) return E_ARG;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  *out = defn_surfaced_effective(*s, *r) ? 1 : 0;
  return 0;
}

// ---- management --------------------------------------------------------------

int defn_record_alloc(zx_session_info_& s, uint32_t kind, locale_record& l, defn_record** out) {
  *out = nullptr;
  if (int rc = kind_check(&s, kind)) return rc;
  return defn_table_alloc(s, kind, table_of(l, kind), l.code, out);
}

int defn_add(zx_session_info_* s, uint32_t kind, const char* name, int flags, defn_record** out_record,
             int32_t* out_index) {
  if (out_index) *out_index = -1;
  if (out_record) *out_record = nullptr;
  std::string text;
  // An empty name gives E_ARG here, whereas the lookups by name give E_NAME for it.
  int warn = named_kind(s, kind, name, flags, E_ARG, text);
  if (warn < 0) return warn;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  defn_table& table = table_of(*l, kind);
  defn_record* r = nullptr;
  int rc = defn_record_alloc(*s, kind, *l, &r);
  // The record is appended first and named second, so a refused name has to be undone by dropping
  // the last record. Nothing else may append to this table between the two steps.
  if (rc >= 0) rc = defn_name_apply(*s, table, *r, text.c_str());
  if (rc < 0) {
    if (r) defn_table_drop_last(*s, table);  // only a record this call appended
    return rc;
  }
  r->editable = 1;
  // The new record's own position: a lookup by name could meet an older
  // definition whose name differs only in letter case.
  if (out_index) *out_index = static_cast<int32_t>(table.count() - 1);
  if (out_record) *out_record = r;
  return warn;
}

namespace {

// Outside an edit session an index past the own count is a position in the
// inherited list, not hops and a position, so the arithmetic of
// defn_index_rebase would name other items: a copy of an inherited
// definition takes its datatype and parse definition again by name, as seen
// from the locale of the copy (-1 when that locale does not see them).
void rebase_by_name(zx_session_info_& s, locale_record& from, locale_record& to, defn_record& copy) {
  datatype_record* d = nullptr;
  int32_t datatype = -1;
  if (copy.datatype >= 0 && datatype_resolve(s, from, copy.datatype, &d, nullptr, true) == 0 && !d->name.empty()) {
    const datatype_table& own = locale_defs_of(to).datatypes;
    for (size_t i = 0; i < own.count() && datatype < 0; ++i)
      if (text_iequal(own.records[i].name, d->name)) datatype = static_cast<int32_t>(i);
    const std::vector<inherited_ref>* list = inherited_list(to, 0);
    for (size_t k = 0; list && k < list->size() && datatype < 0; ++k) {
      datatype_record* seen = nullptr;
      int32_t index = static_cast<int32_t>(own.count() + k);
      if (datatype_resolve(s, to, index, &seen, nullptr, true) == 0 && text_iequal(seen->name, d->name))
        datatype = index;
    }
  }
  copy.datatype = datatype;
  defn_record* parse = nullptr;
  int32_t parse_index = -1;
  // Parse definitions are resolved as kind 5. The result stays -1 when the reference is absent,
  // does not resolve or has no name, and is put back to -1 when the target locale has no such
  // name. Unsurfaced ones are accepted, as this is an internal reference.
  if (copy.parse_defn >= 0 && defn_resolve(s, from, 5, copy.parse_defn, &parse, nullptr) == 0 &&
      !parse->name.empty() && index_by_name(s, to, 5, parse->name, NAME_NONSURFACED, &parse_index) != 0)
    parse_index = -1;
  copy.parse_defn = parse_index;
}

// A copy of a definition a parent level owns, made outside an edit session,
// while its kind's after-copy step runs: the indices it names are moved by
// name from the owner's view to the copy's.
struct copy_origin {
  locale_record& from;
  locale_record& to;
};
// Hands the two locales to defn_copy_ref_rebase, whose parameters have no room for them. It points
// at a local of defn_copy, so it may be set only while the after-copy step runs.
thread_local const copy_origin* copying = nullptr;

}  // namespace

// Meant for the indices a kind keeps in its own data. A negative reference means none and is
// returned unchanged; a reference the copy's locale cannot see by name becomes -1.
int32_t defn_copy_ref_rebase(zx_session_info_& s, uint32_t kind, int32_t source_index, int32_t ref) {
  if (ref < 0) return ref;
  if (!copying) return defn_index_rebase(source_index, ref);
  defn_record* r = nullptr;
  int32_t index = -1;
  if (defn_resolve(s, copying->from, kind, ref, &r, nullptr) == 0 && r && !r->name.empty() &&
      index_by_name(s, copying->to, kind, r->name, NAME_NONSURFACED, &index) == 0)
    return index;
  return -1;
}

int defn_copy(zx_session_info_* s, uint32_t kind, const char* source, const char* dest, int flags,
              int32_t* out_index) {
  if (out_index) *out_index = -1;
  if (!s) return E_NO_SESSION;
  if (int rc = kind_check(s, kind)) return rc;
  std::string src_name, dst_name;
  int warn = convert_name(s, source, flags, src_name);
  if (warn < 0) return warn;
  if (int rc = warning_keep(convert_name(s, dest, flags, dst_name), warn)) return rc;
  if (src_name.empty() || dst_name.empty()) {
    ZX_REPORT(s, E_ARG, 180);
    return E_ARG;
  }
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  int32_t src_index = -1;
  // The caller's flags do not apply here, so an unsurfaced source can be copied too.
  if (int rc = index_by_name(*s, *l, kind, src_name, NAME_NONSURFACED, &src_index)) return rc;
  defn_table& table = table_of(*l, kind);
  // The source is fetched before the new record is appended: outside an edit
  // session the append moves every inherited index up by one, so src_index
  // would then name the next definition, or the new record itself.  Records
  // never move (defn_table), so the source stays where it is.
  defn_record* src = nullptr;
  locale_record* src_owner = nullptr;
  if (int rc = defn_resolve(*s, *l, kind, src_index, &src, &src_owner)) return rc;
  defn_record* copy = nullptr;
  int rc = defn_record_alloc(*s, kind, *l, &copy);
  if (rc >= 0) rc = defn_record_copy(*s, *src, *copy, false);
  if (rc >= 0) {
    // The source may belong to a parent, but the copy always lives in the current locale's table
    // and must carry that locale's code.
    copy->locale_code = l->code;
    // The copied name is not yet a definition of this locale: a parent's
    // definition may be copied under its own name to hide it here.
    copy->name.clear();
    rc = defn_name_apply(*s, table, *copy, dst_name.c_str());
  }
  if (rc >= 0) {
    copy->editable = 1;
    // The arithmetic form is used in an edit session or when the source is an own item. Only an
    // inherited source outside an edit session needs the search by name.
    const bool by_name = !is_edit(*s) && src_owner != l;
    if (!by_name) {
      copy->datatype = defn_index_rebase(src_index, copy->datatype);
      copy->parse_defn = defn_index_rebase(src_index, copy->parse_defn);
    } else {
      rebase_by_name(*s, *src_owner, *l, *copy);
    }
    const copy_origin origin{*src_owner, *l};
    copying = by_name ? &origin : nullptr;
    rc = defn_after_copy_by_type(*s, *copy, src_index);
    // Cleared before the result is looked at, so a failed step does not leave the pointer aimed at
    // a local that is about to end.
    copying = nullptr;
  }
  if (rc < 0) {
    if (copy) defn_table_drop_last(*s, table);  // only a record this call appended
    return rc;
  }
  if (out_index) *out_index = static_cast<int32_t>(table.count() - 1);
  return warn;
}

// The index may lead to an inherited definition. The record is then renamed in the parent that
// owns it, and every locale that inherits it sees the new name.
int defn_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  if (!s) return E_NO_SESSION;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  if (int rc = kind_check(s, kind)) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  defn_record* r = nullptr;
  locale_record* owner = nullptr;
  if (int rc = defn_resolve(*s, *l, kind, index, &r, &owner)) return rc;
  std::string text;
  int warn = convert_name(s, name, flags, text);
  if (warn < 0) return warn;
  // The name must be unique where the record lives.
  if (int rc = defn_name_apply(*s, table_of(*owner, kind), *r, text.c_str())) return rc;
  return warn;
}

// An inherited index frees the record in its owner's table, not just this locale's view of it. The
// value -1 is refused up front without a message.
int defn_unload(zx_session_info_* s, uint32_t kind, int32_t index) {
  if (!s) return E_NO_SESSION;
  if (index == -1) return E_ARG;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  return defn_record_free(*s, *r, false);
}

// ---- inherited lists ------------------------------------------------------------

namespace {

// Compares exactly, while the lookups ignore case. An inherited "DATE" therefore stays in the list
// beside an own "date" and keeps an index, yet a search by name meets the own one first.
bool own_name_taken(const std::string& name, const std::string* own, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (own[i] == name) return true;
  return false;
}

// Appends parent items whose names no own item has: the parent's own items,
// then the parent's inherited list.  name_at gives an item's name by slot and
// position, or null when it does not exist.
template <class NameAt>
int inherited_fill(zx_session_info_& s, locale_record& l, size_t which, const std::vector<std::string>& own,
                   NameAt name_at, size_t parent_own_count) {
  // If the parent owns A and B and inherits C, a locale that owns B gets the list A, C, and its
  // indices are B = 0, A = 1, C = 2. Entries are appended without clearing, so a second fill of
  // the same list would double them.
  locale_record* parent = parent_of(s, l);
  defn_inherited_table* table = locale_defs_of(l).inherited.get();
  if (!parent || !table) return 0;
  std::vector<inherited_ref>& list = table->lists[which];
  try {
    for (size_t p = 0; p < parent_own_count; ++p) {
      const std::string* name = name_at(l.parent, p);
      if (name && !own_name_taken(*name, own.data(), own.size()))
        list.push_back({static_cast<uint32_t>(l.parent), static_cast<uint32_t>(p)});
    }
    // The parent's list is copied as it stands, so it must be complete before this locale is
    // built. Each entry keeps the slot of the real owner, which lets a lookup reach the record in
    // one step however deep the chain is.
    if (const std::vector<inherited_ref>* up = inherited_list(*parent, which)) {
      for (const inherited_ref& ref : *up) {
        const std::string* name = name_at(static_cast<int32_t>(ref.slot), ref.position);
        if (name && !own_name_taken(*name, own.data(), own.size())) list.push_back(ref);
      }
    }
    if (fault_hit()) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    // Entries added before the failure stay in the list; the caller has to treat the list as
    // incomplete.
    return E_NO_MEMORY;
  }
  return 0;
}

std::string name_cut(const std::string& n) { return n.size() > DEFN_NAME_MAX ? n.substr(0, DEFN_NAME_MAX) : n; }

}  // namespace

int defn_inherited_build(zx_session_info_& s, locale_record& l, uint32_t kind) {
  if (is_edit(s) || !defn_kind_valid(kind)) return 0;
  // New inherited entries change which definition a name leads to, so answers kept until now must
  // no longer match.
  defn_names_changed();
  locale_record* parent = parent_of(s, l);
  if (!parent) return 0;
  std::vector<std::string> own;
  // Position matters little here: own names are only gathered so that inherited_fill can leave out
  // the parent items they hide.
  for (const defn_record& r : table_of(l, kind).records) own.push_back(name_cut(r.name));
  auto name_at = [&](int32_t slot, size_t position) -> const std::string* {
    locale_record* holder = locale_record_at(s, slot);
    if (!holder || position >= table_of(*holder, kind).count()) return nullptr;
    return &table_of(*holder, kind).records[position].name;
  };
  return inherited_fill(s, l, kind, own, name_at, table_of(*parent, kind).count());
}

// ---- datatypes seen from a locale ---------------------------------------------

namespace {
datatype_table& datatypes_of(locale_record& l) { return locale_defs_of(l).datatypes; }
}  // namespace

// Follows the index scheme of defn_resolve, with list 0 as the inherited list. Passing quiet
// suppresses the messages, for callers that probe an index and treat failure as an ordinary
// outcome.
int datatype_resolve(zx_session_info_& s, locale_record& l, int32_t index, datatype_record** out,
                     locale_record** owner, bool quiet) {
  *out = nullptr;
  if (owner) *owner = nullptr;
  if (index < 0) return E_INDEX;
  datatype_table& own = datatypes_of(l);
  if (static_cast<size_t>(index) < own.count()) {
    *out = &own.records[static_cast<size_t>(index)];
    if (owner) *owner = &l;
    return 0;
  }
  if (!is_edit(s)) {
    size_t at = static_cast<size_t>(index) - own.count();
    const std::vector<inherited_ref>* list = inherited_list(l, 0);
    if (list && at < list->size()) {
      const inherited_ref& ref = (*list)[at];
      locale_record* holder = locale_record_at(s, static_cast<int32_t>(ref.slot));
      if (holder && ref.position < datatypes_of(*holder).count()) {
        *out = &datatypes_of(*holder).records[ref.position];
        if (owner) *owner = holder;
        return 0;
      }
    }
    if (!quiet) ZX_REPORT(&s, E_INDEX, 167, index);
    return E_INDEX;
  }
  int32_t hops = index >> EDIT_HOP_SHIFT;
  size_t position = static_cast<size_t>(index & EDIT_POS_MASK);
  locale_record* at = &l;
  for (int32_t h = 0; h < hops; ++h) {
    at = parent_of(s, *at);
    // Running out of parents has its own status here, whereas defn_resolve answers E_INDEX in the
    // same case.
    if (!at) {
      if (!quiet) ZX_REPORT(&s, E_LOCALE_NOT_LOADED, 166);
      return E_LOCALE_NOT_LOADED;
    }
  }
  if (position >= datatypes_of(*at).count()) {
    if (!quiet) ZX_REPORT(&s, E_INDEX, 167, index);
    return E_INDEX;
  }
  *out = &datatypes_of(*at).records[position];
  if (owner) *owner = at;
  return 0;
}

// The output is written before any check, so unlike the definition getters this one requires a
// non-null pointer.
int datatype_record_get_by_locale(zx_session_info_* s, int32_t code, int32_t index, datatype_record** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  return datatype_resolve(*s, *l, index, out, nullptr);
}

int datatype_record_get(zx_session_info_* s, int32_t index, datatype_record** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  return datatype_resolve(*s, *l, index, out, nullptr);
}

int datatype_index_get_by_name(zx_session_info_* s, const char* name, int32_t* out) {
  *out = -1;
  if (!s) return E_NO_SESSION;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  // A null name becomes an empty one. Since unnamed datatypes are skipped, it matches nothing and
  // ends in message 170.
  std::string wanted(name ? name : "");
  datatype_table& own = datatypes_of(*l);
  for (size_t i = 0; i < own.count(); ++i)
    if (!own.records[i].name.empty() && text_iequal(own.records[i].name, wanted)) {
      *out = static_cast<int32_t>(i);
      return 0;
    }
  if (is_edit(*s)) {
    int32_t hops = 0;
    for (locale_record* p = parent_of(*s, *l); p; p = parent_of(*s, *p)) {
      ++hops;
      datatype_table& table = datatypes_of(*p);
      for (size_t i = 0; i < table.count(); ++i)
        if (!table.records[i].name.empty() && text_iequal(table.records[i].name, wanted))
          return edit_index_encode(s, own.count(), hops, i, p->code, 167, 0, out);
    }
  } else if (const std::vector<inherited_ref>* list = inherited_list(*l, 0)) {
    for (size_t k = 0; k < list->size(); ++k) {
      datatype_record* d = nullptr;
      int32_t index = static_cast<int32_t>(own.count() + k);
      if (datatype_resolve(*s, *l, index, &d, nullptr, true) == 0 && !d->name.empty() &&
          text_iequal(d->name, wanted)) {
        *out = index;
        return 0;
      }
    }
  }
  ZX_REPORT(s, E_NAME, 170, wanted.c_str());
  return E_NAME;
}

// The datatype counterpart of defn_inherited_build: it fills list 0 and has the same need for a
// finished parent list.
int datatype_inherited_build(zx_session_info_& s, locale_record& l) {
  if (is_edit(s)) return 0;
  locale_record* parent = parent_of(s, l);
  if (!parent) return 0;
  std::vector<std::string> own;
  for (const datatype_record& d : datatypes_of(l).records) own.push_back(name_cut(d.name));
  auto name_at = [&](int32_t slot, size_t position) -> const std::string* {
    locale_record* holder = locale_record_at(s, slot);
    if (!holder || position >= datatypes_of(*holder).count()) return nullptr;
    return &datatypes_of(*holder).records[position].name;
  };
  return inherited_fill(s, l, 0, own, name_at, datatypes_of(*parent).count());
}

// Brings the token keys of every definition based on d back in line with d's tokens. All locales
// are walked, because a definition in a child locale can use a datatype that a parent owns.
void datatype_token_keys_refresh(zx_session_info_& s, const datatype_record& d, int32_t removed) {
  for (int32_t slot = 0; slot < locale_record_count(s); ++slot) {
    locale_record* l = locale_record_at(s, slot);
    if (!l || l->code == -1) continue;
    for (uint32_t kind = DEFN_KIND_FIRST; kind <= DEFN_KIND_LAST; ++kind) {
      for (defn_record& r : table_of(*l, kind).records) {
        if (r.kind == 0 || r.datatype < 0) continue;
        datatype_record* dt = nullptr;
        // The same datatype has different indices in different locales, so each index is resolved
        // from the definition's own locale and the resulting record is compared by address.
        if (datatype_resolve(s, *l, r.datatype, &dt, nullptr, true) != 0 || dt != &d) continue;
        const defn_kind_info* info = defn_kind_info_get(kind);
        // The kind's handler runs before the keys are reassigned, so it still sees the old keys. A
        // negative removed means no token was taken away.
        if (removed >= 0 && info && info->datatype_token_removed) info->datatype_token_removed(s, r, removed);
        // A lone token named after the datatype itself keeps key 0 (as naming it gave).
        bool lone = kind != 5 && kind != 8 && r.parse_defn == -1 && r.tokens.size() == 1 &&
                    r.tokens[0].name == d.name;
        for (defn_token& t : r.tokens) {
          if (lone) {
            t.key = 0;
            continue;
          }
          // Starting from -1 marks tokens that d does not have. If d holds A with key 1 and B with
          // key 2, a definition with the tokens B, X, A gets the keys 2, -1, 1.
          t.key = -1;
          for (const datatype_token& dt_token : d.tokens)
            if (dt_token.value == t.name) {
              t.key = dt_token.key;
              break;
            }
        }
      }
    }
  }
}

}  // namespace zx
