// Definition common fields: generic accessors and library lists.
#include "engine/defn/defn_common.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// The limits for library names. The name getters take no buffer size from the caller, so the
// buffer must have room for the limit the getter passes on, plus a terminator: LIB_NAME_WIDE in
// defn_vocab_single_get, LIB_NAME_MAX in the others.
constexpr size_t LIB_NAME_MAX = 4096;
constexpr size_t LIB_NAME_WIDE = 16384;

// The plain lookup, which passes the error codes through as they are. defn_record_get_marked is
// the variant that folds them into E_INDEX.
int record_of(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** r) {
  return defn_record_get(s, kind, index, r);
}

// The getters' preamble: a null out is E_ARG; otherwise it is set to empty
// before the lookup, so a failed lookup leaves it cleared.
template <class T>
int cleared_record(zx_session_info_* s, uint32_t kind, int32_t index, T* out, std::common_type_t<T> empty,
                   defn_record** r) {
  // T is deduced from out alone, because common_type_t keeps the empty value out of the deduction;
  // that is what lets block_get pass nullptr. For a name buffer T is char, so only the first byte
  // is set, which makes it an empty string.
  if (!out) return E_ARG;
  *out = empty;
  return record_of(s, kind, index, r);
}

// The preamble with nothing to clear first: a null pointer argument is E_ARG,
// else the lookup.
int given_record(zx_session_info_* s, uint32_t kind, int32_t index, const void* in, defn_record** r) {
  if (!in) return E_ARG;
  return record_of(s, kind, index, r);
}

// Returns the record's own list, so a change made through the reference changes the definition.
// Any value other than preproc selects the norm list.
std::vector<int32_t>& list_of(defn_record& r, regexlib_list which) {
  return which == regexlib_list::preproc ? r.preproc_regexlibs : r.norm_regexlibs;
}

int name_out(zx_session_info_* s, lib_kind kind, int32_t index, char* out, size_t limit, int flags) {
  std::string n = library_name(*s, kind, index);
  return api_text_out(s, n.c_str(), out, limit, flags & NAME_CONVERT);
}

// Each element stands for one use, so a library listed twice is released twice.
void release_list(zx_session_info_& s, lib_kind kind, std::vector<int32_t>& list) {
  for (int32_t lib : list) library_use_release(s, kind, lib);
  list.clear();
}

// Emptying the norm list also puts auto_uppercase back to 1, whatever defn_auto_uppercase_set
// stored before. Emptying the preproc list leaves the flag alone.
void clear_regexlibs(zx_session_info_& s, defn_record& r, regexlib_list which) {
  release_list(s, lib_kind::regexlib, list_of(r, which));
  if (which == regexlib_list::norm) r.auto_uppercase = 1;
}

// Drops the stop flags along with the uses, since both live in the vocab_ref.
void clear_vocabs(zx_session_info_& s, defn_record& r) {
  for (const vocab_ref& v : r.vocabs) library_use_release(s, lib_kind::vocabulary, v.index);
  r.vocabs.clear();
}

// Reports a failure itself, naming the vocabulary and the definition kind, so its callers just
// return the code. On success the caller holds one use and must store or release it.
int vocab_load(zx_session_info_& s, const defn_record& r, const char* internal, int32_t* index) {
  int rc = library_load(s, lib_kind::vocabulary, internal, 0, LIB_NAME_MAX, index);
  if (rc < 0) ZX_REPORT(&s, rc, MSG_DEFN_VOCABULARY, internal, defn_type_name(r.kind), "definition");
  return rc;
}

// Loads first and appends second. If the list can't grow, the use just taken is released, so a
// failure leaves both the list and the uses as they were.
int append_lib(zx_session_info_& s, std::vector<int32_t>& list, const char* internal) {
  int32_t index = -1;
  int rc = library_load(s, lib_kind::regexlib, internal, 0, LIB_NAME_MAX, &index);
  if (rc < 0) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    list.push_back(index);
  } catch (const std::bad_alloc&) {
    library_use_release(s, lib_kind::regexlib, index);
    return E_NO_MEMORY;
  }
  return 0;
}

// A setter's successful result after changing what a binding uses.
int changed(zx_session_info_& s, defn_record& r, int rc) {
  // Conversion codes above 0 count as success too, so they mark the binding stale and are still
  // returned to the caller.
  if (rc >= 0) defn_binding_stale(s, r);
  return rc;
}

// The counterpart of append_lib for vocabularies, with the same undo when the list can't grow. The
// stop value is stored as given, without a range test.
int append_vocab(zx_session_info_& s, defn_record& r, const char* internal, uint32_t stop) {
  int32_t index = -1;
  if (int rc = vocab_load(s, r, internal, &index); rc < 0) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    r.vocabs.push_back(vocab_ref{index, stop});
  } catch (const std::bad_alloc&) {
    library_use_release(s, lib_kind::vocabulary, index);
    return E_NO_MEMORY;
  }
  return 0;
}

}  // namespace

// Converts into a zero-filled buffer of limit + 1 bytes, then copies up to the first terminator,
// which drops the padding: "abc" with limit 4096 gives a string of 3 characters, not 4097. The
// output is set even when the conversion fails, so test the result before using it.
int defn_text_in(zx_session_info_* s, const char* name, std::string& out, size_t limit, int flags) {
  std::string buf(limit + 1, '\0');
  int rc = api_text_in(s, name, &buf[0], limit, flags & NAME_CONVERT);
  out = buf.c_str();
  return rc;
}

int defn_library_name_in(zx_session_info_* s, const char* name, std::string& out, size_t limit, int flags) {
  return api_name_in(s, name, limit, flags & NAME_CONVERT, "library name", out);
}

// The new library is loaded before the old one is released. A failed load therefore leaves the
// slot with a library it still holds, and replacing a library by itself never leaves it without
// this slot's use in between.
int defn_library_replace(zx_session_info_& s, lib_kind kind, int32_t& slot, const char* internal, size_t limit) {
  int32_t index = -1;
  int rc = library_load(s, kind, internal, 0, limit, &index);
  if (rc < 0) return rc;
  library_use_release(s, kind, slot);
  slot = index;
  return 0;
}

// Turns every lookup error except E_NO_SESSION into E_INDEX. The auto-uppercase and parsed-input
// accessors use it, so their callers see other codes than those of the accessors built on
// record_of.
int defn_record_get_marked(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** r) {
  int rc = defn_record_get(s, kind, index, r);
  return (rc < 0 && rc != E_NO_SESSION) ? E_INDEX : rc;
}

// Notes a problem met while loading. Status 0 changes nothing. Any other status goes into the
// holder and makes the definition invalid, but only a critical one is returned; for the rest the
// caller gets 0 and can carry on.
int defn_load_status_note(zx_session_info_*, defn_record* r, int status, int* holder) {
  if (!r || !holder) return E_ARG;
  if (status == 0) return 0;
  *holder = status;
  // Sets the lowest bit and keeps the others, so a word of 4 becomes 5.
  r->valid_info |= 1u;
  r->valid = 0;
  return status_critical(status) ? status : 0;
}

// ---- flags and references ----

#define ZX_FLAG_GET(fn, field, lookup)                                             \
  int fn(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag) {       \
    if (!flag) return E_ARG;                                                       \
    defn_record* r = nullptr;                                                      \
    if (int rc = lookup(s, kind, index, &r)) return rc;                            \
    *flag = static_cast<int32_t>(r->field);                                        \
    return 0;                                                                      \
  }
// The lookup argument decides which error codes the setter gives. The value is cast to the field's
// type without a range test, and no setter made from this macro marks the binding stale.
#define ZX_FLAG_SET(fn, field, lookup, type)                                       \
  int fn(zx_session_info_* s, uint32_t kind, int32_t index, type value) {          \
    defn_record* r = nullptr;                                                      \
    if (int rc = lookup(s, kind, index, &r)) return rc;                            \
    r->field = static_cast<decltype(r->field)>(value);                             \
    return 0;                                                                      \
  }

// Unlike the getters built on cleared_record, the ones generated here leave *flag as it was when
// the lookup fails, so the caller must test the result first.
ZX_FLAG_GET(defn_valid_get, valid, record_of)
ZX_FLAG_SET(defn_valid_set, valid, record_of, int32_t)
ZX_FLAG_GET(defn_editable_get, editable, record_of)
ZX_FLAG_GET(defn_parse_defn_index_get, parse_defn, record_of)
ZX_FLAG_SET(defn_parse_defn_index_set, parse_defn, record_of, int32_t)
ZX_FLAG_GET(defn_parsed_input_flag_get, allow_parsed_input, defn_record_get_marked)
ZX_FLAG_SET(defn_parsed_input_flag_set, allow_parsed_input, defn_record_get_marked, int32_t)
ZX_FLAG_SET(defn_valid_info_set, valid_info, record_of, uint32_t)

#undef ZX_FLAG_GET
#undef ZX_FLAG_SET

// Only a datatype the definition's locale sees is stored: anything else
// would fail every run and lookup after it.
int defn_datatype_index_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t datatype) {
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  locale_record* l = nullptr;
  datatype_record* d = nullptr;
  // Resolved in the locale the definition belongs to, which need not be the current one. A missing
  // locale and an unknown datatype give the same message and code, and the old datatype stays in
  // place.
  if (locale_record_get_by_code(s, r->locale_code, &l) != 0 || !l ||
      datatype_resolve(*s, *l, datatype, &d, nullptr, true) != 0) {
    ZX_REPORT(s, E_INDEX, 167, datatype);
    return E_INDEX;
  }
  r->datatype = datatype;
  return 0;
}

// Uses given_record, so *word is not cleared first and keeps its old value when the lookup fails.
int defn_valid_info_get(zx_session_info_* s, uint32_t kind, int32_t index, uint32_t* word) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, word, &r)) return rc;
  *word = r->valid_info;
  return 0;
}

// The binding is marked stale even if the flag already had this value.
int defn_auto_uppercase_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag) {
  defn_record* r = nullptr;
  if (int rc = defn_record_get_marked(s, kind, index, &r)) return rc;
  r->auto_uppercase = static_cast<uint32_t>(flag);
  return changed(*s, *r, 0);
}

// The flag reads 1 after a failed lookup, the same value that clearing the norm list gives it.
int defn_auto_uppercase_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag) {
  if (!flag) return E_ARG;
  *flag = 1;
  defn_record* r = nullptr;
  if (int rc = defn_record_get_marked(s, kind, index, &r)) return rc;
  *flag = static_cast<int32_t>(r->auto_uppercase);
  return 0;
}

// The stored number is not returned directly. It is resolved to a record in the definition's own
// locale, and that record's name is then looked up to get the index, so the result can differ from
// the number stored. If a step before that last lookup fails, *datatype stays -1.
int defn_datatype_index_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* datatype) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, datatype, -1, &r)) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, r->locale_code, &l)) return rc;
  datatype_record* d = nullptr;
  if (int rc = datatype_resolve(*s, *l, r->datatype, &d, nullptr)) return rc;
  return datatype_index_get_by_name(s, d->name.c_str(), datatype);
}

// parse_defn is an index among the DK_PARSE definitions of the definition's own locale, hence the
// lookup by locale code. If there is none at that index, the result is E_PARSE_DEFN_NAME and the
// name stays empty.
int defn_parse_defn_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, name, '\0', &r)) return rc;
  defn_record* p = nullptr;
  if (defn_record_get_by_locale(s, DK_PARSE, r->locale_code, r->parse_defn, &p) != 0 || !p) return E_PARSE_DEFN_NAME;
  return api_text_out(s, p->name.c_str(), name, DEFN_NAME_MAX, flags & NAME_CONVERT);
}

// ---- regexlib lists ----

int defn_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t* count) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, count, 0, &r)) return rc;
  *count = static_cast<int32_t>(list_of(*r, which).size());
  return 0;
}

int defn_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, const char* name,
                      int flags) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  // Only for the norm list does an empty name mean "remove all". For the preproc list it goes on
  // to append_lib like any other name.
  if (which == regexlib_list::norm && internal.empty()) {
    clear_regexlibs(*s, *r, which);
    return changed(*s, *r, conv);
  }
  if (int rc = append_lib(*s, list_of(*r, which), internal.c_str())) return rc;
  return changed(*s, *r, conv);
}

// For the norm list this also resets auto_uppercase, through clear_regexlibs. The binding is
// marked stale even if the list was already empty.
int defn_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which) {
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  clear_regexlibs(*s, *r, which);
  return changed(*s, *r, 0);
}

// Positions count from 0. One outside the list gives E_INDEX, with the name already emptied.
int defn_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t position,
                           int flags, char* name) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, name, '\0', &r)) return rc;
  const std::vector<int32_t>& list = list_of(*r, which);
  if (position < 0 || static_cast<size_t>(position) >= list.size()) return E_INDEX;
  return name_out(s, lib_kind::regexlib, list[static_cast<size_t>(position)], name, LIB_NAME_MAX, flags);
}

int defn_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t position,
                           int flags, const char* name) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::vector<int32_t>& list = list_of(*r, which);
  if (position < 0 || static_cast<size_t>(position) >= list.size()) return E_INDEX;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  // An empty name at position 0 drops the whole list, not just its first entry: with two libraries
  // listed, both are released. At a later position an empty name has no such meaning and is loaded
  // like any other.
  if (position == 0 && internal.empty()) {
    clear_regexlibs(*s, *r, which);
    return changed(*s, *r, conv);
  }
  int32_t& slot = list[static_cast<size_t>(position)];
  // Setting the name the entry already has returns early, so the library is not loaded again and
  // the binding is not marked stale.
  if (library_name(*s, lib_kind::regexlib, slot) == internal) return conv;
  if (int rc = defn_library_replace(*s, lib_kind::regexlib, slot, internal.c_str(), LIB_NAME_WIDE)) return rc;
  return changed(*s, *r, conv);
}

// Shows just the first library, even if the list has more. An empty list is a success with an
// empty name, not an E_INDEX.
int defn_preproc_regexlib_single_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, name, '\0', &r)) return rc;
  if (r->preproc_regexlibs.empty()) return 0;
  return name_out(s, lib_kind::regexlib, r->preproc_regexlibs[0], name, LIB_NAME_MAX, flags);
}

// Treats the list as a single value. An empty name clears it, a list of one has its entry replaced
// in place, and a list of none or several is rebuilt with one entry: setting C on a list of A and
// B releases both and leaves just C.
int defn_preproc_regexlib_single_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  std::vector<int32_t>& list = r->preproc_regexlibs;
  int rc = 0;
  if (internal.empty()) {
    clear_regexlibs(*s, *r, regexlib_list::preproc);
  } else if (list.size() == 1) {
    if (library_name(*s, lib_kind::regexlib, list[0]) != internal)
      rc = defn_library_replace(*s, lib_kind::regexlib, list[0], internal.c_str(), LIB_NAME_WIDE);
  } else {
    if (list.size() > 1) clear_regexlibs(*s, *r, regexlib_list::preproc);
    rc = append_lib(*s, list, internal.c_str());
  }
  return rc < 0 ? rc : changed(*s, *r, conv);
}

namespace {

// One body serves each definition field that holds a single library, chosen by a pointer to
// member. The library kind must match the field, because the index is looked up among libraries of
// that kind.
int single_get(zx_session_info_* s, uint32_t kind, int32_t index, lib_kind lk, int32_t defn_record::*field, int flags,
               char* name, size_t limit) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, name, '\0', &r)) return rc;
  return name_out(s, lk, r->*field, name, limit, flags);
}

// An empty name unsets the field by storing -1. Otherwise the library is replaced, and a failed
// load keeps the old one. binding_uses says whether a change here concerns the binding; if not,
// only the conversion code is returned.
int single_set(zx_session_info_* s, uint32_t kind, int32_t index, lib_kind lk, int32_t defn_record::*field,
               const char* name, int flags, size_t limit, bool binding_uses) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, limit, flags);
  if (conv < 0) return conv;
  int32_t& slot = r->*field;
  // The sign test keeps an unset slot, -1, from being looked up as if it were a library. The same
  // name again returns before anything is reloaded.
  if (slot >= 0 && library_name(*s, lk, slot) == internal) return conv;
  if (internal.empty()) {
    library_use_release(*s, lk, slot);
    slot = -1;
  } else if (int rc = defn_library_replace(*s, lk, slot, internal.c_str(), LIB_NAME_WIDE)) {
    return rc;
  }
  return binding_uses ? changed(*s, *r, conv) : conv;
}

}  // namespace

int defn_postproc_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  return single_get(s, kind, index, lib_kind::regexlib, &defn_record::postproc_regexlib, flags, name, LIB_NAME_MAX);
}
// Passes false for binding_uses, so changing this library leaves the binding as it is.
int defn_postproc_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  return single_set(s, kind, index, lib_kind::regexlib, &defn_record::postproc_regexlib, name, flags, LIB_NAME_MAX,
                    false);
}
int defn_chopper_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  return single_get(s, kind, index, lib_kind::chopper, &defn_record::chopper, flags, name, LIB_NAME_MAX);
}
// Passes true for binding_uses: changing or removing the chopper marks the binding stale.
int defn_chopper_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  return single_set(s, kind, index, lib_kind::chopper, &defn_record::chopper, name, flags, LIB_NAME_WIDE, true);
}

// ---- vocabularies ----

int defn_vocab_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* count) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, count, 0, &r)) return rc;
  *count = static_cast<int32_t>(r->vocabs.size());
  return 0;
}

// Appends without looking for duplicates, so a vocabulary added twice is listed twice, with a use
// for each. An empty name does not clear the list here, as it does in defn_vocab_info_set at
// position 0.
int defn_vocab_add(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int32_t stop, int flags) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  if (int rc = append_vocab(*s, *r, internal.c_str(), static_cast<uint32_t>(stop))) return rc;
  return changed(*s, *r, conv);
}

int defn_vocabs_clear(zx_session_info_* s, uint32_t kind, int32_t index) {
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  clear_vocabs(*s, *r);
  return changed(*s, *r, 0);
}

// There are two outputs to clear, which cleared_record can't do, so the preamble is written out.
// Both are tested for null before either is written.
int defn_vocab_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags, char* name,
                        int32_t* stop) {
  if (!name || !stop) return E_ARG;
  name[0] = '\0';
  *stop = 0;
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  if (position < 0 || static_cast<size_t>(position) >= r->vocabs.size()) return E_INDEX;
  const vocab_ref& v = r->vocabs[static_cast<size_t>(position)];
  *stop = static_cast<int32_t>(v.stop);
  return name_out(s, lib_kind::vocabulary, v.index, name, LIB_NAME_MAX, flags);
}

// Changes an existing entry and never appends: with 2 vocabularies, position 2 is E_INDEX. An
// empty name at position 0 removes all the vocabularies, and the stop argument is then ignored.
int defn_vocab_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags,
                        const char* name, int32_t stop) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  if (position < 0 || static_cast<size_t>(position) >= r->vocabs.size()) return E_INDEX;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  if (position == 0 && internal.empty()) {
    clear_vocabs(*s, *r);
    return changed(*s, *r, conv);
  }
  vocab_ref& v = r->vocabs[static_cast<size_t>(position)];
  // With an unchanged name the library and its use stay, and only the stop flag is updated.
  if (library_name(*s, lib_kind::vocabulary, v.index) != internal) {
    int32_t made = -1;
    // Loaded through vocab_load, not defn_library_replace, so that a failure is reported with the
    // vocabulary's name. The old use is released only afterwards, which keeps the entry intact if
    // the load fails.
    if (int rc = vocab_load(*s, *r, internal.c_str(), &made); rc < 0) return rc;
    library_use_release(*s, lib_kind::vocabulary, v.index);
    v.index = made;
  }
  v.stop = static_cast<uint32_t>(stop);
  return changed(*s, *r, conv);
}

// Passes the wider name limit, so it needs a larger buffer than defn_vocab_info_get does. A
// definition without vocabularies gives success and an empty name.
int defn_vocab_single_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, name, '\0', &r)) return rc;
  if (r->vocabs.empty()) return 0;
  return name_out(s, lib_kind::vocabulary, r->vocabs[0].index, name, LIB_NAME_WIDE, flags);
}

// The vocabulary counterpart of defn_preproc_regexlib_single_set: an empty name clears, one entry
// is replaced, and none or several are rebuilt as one.
int defn_vocab_single_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, name, &r)) return rc;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  int rc = 0;
  if (internal.empty()) {
    clear_vocabs(*s, *r);
  } else if (r->vocabs.size() == 1) {
    vocab_ref& v = r->vocabs[0];
    if (library_name(*s, lib_kind::vocabulary, v.index) != internal) {
      int32_t made = -1;
      rc = vocab_load(*s, *r, internal.c_str(), &made);
      if (rc >= 0) {
        library_use_release(*s, lib_kind::vocabulary, v.index);
        v.index = made;
        // The old stop flag belonged to the vocabulary just replaced. Setting the same name again
        // skips this block, so its flag is kept.
        v.stop = 0;
      }
    }
  } else {
    if (r->vocabs.size() > 1) clear_vocabs(*s, *r);
    rc = append_vocab(*s, *r, internal.c_str(), 0);
  }
  return rc < 0 ? rc : changed(*s, *r, conv);
}

// ---- blocks ----

namespace {

// Hands out the record's own pointer, not a copy. The block stays the record's, and the pointer
// dangles once block_set puts another block in its place.
int block_get(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* defn_record::*field, zx_xml_file** out) {
  defn_record* r = nullptr;
  if (int rc = cleared_record(s, kind, index, out, nullptr, &r)) return rc;
  *out = r->*field;
  return 0;
}

// The record takes over a block that has includes and frees it when it is replaced later, so the
// caller must not free it after a success. A block without includes just empties the field: it is
// neither stored nor freed here. Since a null block is E_ARG, passing such an empty block is how a
// field is cleared.
int block_set(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* defn_record::*field, zx_xml_file* block) {
  defn_record* r = nullptr;
  if (int rc = given_record(s, kind, index, block, &r)) return rc;
  // Handing back the block the record already holds changes nothing (and
  // must not free what the caller still uses).
  if (r->*field == block) return 0;
  block_free(r->*field);
  r->*field = block->include_count > 0 ? block : nullptr;
  return 0;
}

}  // namespace

int defn_comments_get(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file** block) {
  return block_get(s, kind, index, &defn_record::comments, block);
}
int defn_layouts_get(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file** block) {
  return block_get(s, kind, index, &defn_record::layouts, block);
}
// Comments and layouts follow the same ownership rule and differ only in the field. Setting either
// does not mark the binding stale.
int defn_comments_set(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* block) {
  return block_set(s, kind, index, &defn_record::comments, block);
}
int defn_layouts_set(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* block) {
  return block_set(s, kind, index, &defn_record::layouts, block);
}

}  // namespace zx
