// Per-token definition settings: the generic token operations and the token
// containers of a definition file.
#include "engine/defn/defn_token.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/library/scheme/sch.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Carries out the operations on single tokens of a definition: adding, removing, reordering and
// naming them, attaching regexlibs and schemes, and moving them to and from their file containers.
// Callers name a token by kind, definition index and position, which are resolved to the record
// first and the token second. A token's lists run in parallel, regexlibs with regexlib_ranges and
// schemes with scheme_ranges and scheme_flags, so an entry must enter or leave all of its lists
// together. Each list entry stands for one library use, taken by the load and given back when the
// entry goes. Reading a file ends in the same append helpers as the calls that add a library.
constexpr size_t LIB_NAME_MAX = 4096;
// Both defaults apply together, when a row has no fields or its table lacks either range column.
constexpr uint32_t RANGE_LOW_DEFAULT = 50;
constexpr uint32_t RANGE_HIGH_DEFAULT = 100;

// marked: any lookup failure reads -2001.
int record_get(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** r, bool marked) {
  return marked ? defn_record_get_marked(s, kind, index, r) : defn_record_get(s, kind, index, r);
}

// A position past the tokens (at is how far a put-back may go) is
// reported, naming the definition.
int position_check(zx_session_info_* s, const defn_record& r, int32_t position, size_t at) {
  // The sign is tested before the cast, since a negative position would turn into a huge size_t.
  if (position >= 0 && static_cast<size_t>(position) < at) return 0;
  ZX_REPORT(s, E_INDEX, MSG_TOKEN_INDEX, defn_type_name(r.kind), r.name.c_str(), position);
  return E_INDEX;
}

int token_at(zx_session_info_* s, defn_record& r, int32_t position, defn_token** t) {
  if (int rc = position_check(s, r, position, r.tokens.size())) return rc;
  *t = &r.tokens[static_cast<size_t>(position)];
  return 0;
}

// The token pointer points into r.tokens, so adding, inserting or erasing a token makes it stale.
// rec is filled before the position is checked and can be set even when the call fails.
int token_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token** t, bool marked,
              defn_record** rec = nullptr) {
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, marked)) return rc;
  if (rec) *rec = r;
  return token_at(s, *r, position, t);
}

// The definition's datatype, seen from its owning locale; null when none.
const datatype_record* datatype_of(zx_session_info_& s, const defn_record& r) {
  locale_record* l = nullptr;
  if (locale_record_get_by_code(&s, r.locale_code, &l) || !l) return nullptr;
  datatype_record* d = nullptr;
  // The datatype index counts from the locale that owns the definition; read from a child locale
  // the same number could name another datatype. The lookup is quiet because callers treat null as
  // having no datatype.
  if (datatype_resolve(s, *l, r.datatype, &d, nullptr, true) || !d) return nullptr;
  return d;
}

// The comparison is exact, including case, and the first token of that name wins. A null datatype
// gives -1 just as an unknown name does.
int32_t datatype_key_of(const datatype_record* d, const std::string& name) {
  if (!d) return -1;
  for (const datatype_token& dt : d->tokens)
    if (dt.value == name) return dt.key;
  return -1;
}

// The tokens from position on moved (one taken out or put in before them):
// their keys follow their names in the datatype.
void rekey_from(zx_session_info_& s, defn_record& r, int32_t position) {
  const datatype_record* d = datatype_of(s, r);
  for (size_t i = static_cast<size_t>(position); i < r.tokens.size(); ++i) {
    int32_t key = datatype_key_of(d, r.tokens[i].name);
    // A name the datatype does not have leaves the token's old key in place.
    if (key >= 0) r.tokens[i].key = key;
  }
}

}  // namespace

// ---- counting, adding, deleting, rearranging ----

int defn_token_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out) {
  if (!out) return E_ARG;
  *out = 0;
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, true)) return rc;
  *out = static_cast<int32_t>(r->tokens.size());
  return 0;
}

int defn_token_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index, int32_t* out) {
  if (!out) return E_ARG;
  *out = 0;
  defn_record* r = nullptr;
  // The index counts from the locale of code, and the lookup's own status goes back unchanged,
  // unlike the marked lookup above.
  if (int rc = defn_record_get_by_locale(s, kind, code, index, &r)) return rc;
  *out = static_cast<int32_t>(r->tokens.size());
  return 0;
}

int defn_token_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, true)) return rc;
  return token_at(s, *r, position, out);
}

int defn_token_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out_position) {
  if (!out_position) return E_ARG;
  *out_position = -1;
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, false)) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    r->tokens.emplace_back();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // Only a negative status undoes the add. The token is freed before the pop so that whatever the
  // init had already set up is given back, and the definition ends with the tokens it had before.
  if (int rc = defn_token_init(*s, r->tokens.back(), r->kind); rc < 0) {
    defn_token_free(*s, r->tokens.back(), false);
    r->tokens.pop_back();
    return rc;
  }
  *out_position = static_cast<int32_t>(r->tokens.size() - 1);
  return 0;
}

int defn_token_delete(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position) {
  defn_record* r = nullptr;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false, &r)) return rc;
  // The library lists hold plain slot numbers, so erasing the token alone would give none of their
  // uses back.
  defn_token_free(*s, *t, false);
  r->tokens.erase(r->tokens.begin() + position);
  // With no token left there is nothing to key again, and the list's storage can go too.
  if (r->tokens.empty()) {
    r->tokens.shrink_to_fit();
    return 0;
  }
  // The later tokens moved down with their libraries.
  rekey_from(*s, *r, position);
  return 0;
}

// Takes a token out without freeing it: its library uses travel with it into out. The caller then
// owns them and must either put the token back or free it.
int defn_token_set_aside(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token* out) {
  if (!out) return E_ARG;
  defn_record* r = nullptr;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false, &r)) return rc;
  *out = std::move(*t);
  // Only the moved-from shell is erased here, so no library use is given back.
  r->tokens.erase(r->tokens.begin() + position);
  rekey_from(*s, *r, position);
  return 0;
}

int defn_token_put_back(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token& kept) {
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, false)) return rc;
  // One position more than the tokens present is allowed, so that a token taken from the end can
  // return there: with 2 tokens left, positions 0 to 2 pass and 3 is refused.
  if (int rc = position_check(s, *r, position, r->tokens.size() + 1)) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    r->tokens.insert(r->tokens.begin() + position, std::move(kept));
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // Starts at position itself, so the returned token is keyed again as well as those after it; its
  // datatype may have changed while it was set aside.
  rekey_from(*s, *r, position);
  return 0;
}

// order[p] is the old position of the token that ends up at p: tokens A, B, C with order 2, 0, 1
// become C, A, B. Keys and library lists move along with their tokens.
int defn_token_rearrange(zx_session_info_* s, uint32_t kind, int32_t index, const int32_t* order, int32_t count) {
  if (!order) return E_ARG;
  defn_record* r = nullptr;
  if (int rc = record_get(s, kind, index, &r, false)) return rc;
  // Anything but a permutation would duplicate or drop token records (and
  // release their library uses twice or never).
  if (count < 0 || static_cast<size_t>(count) != r->tokens.size()) return E_ARG;
  // With count equal to the number of tokens, values in range and none seen twice, every old
  // position must occur exactly once.
  std::vector<char> seen(r->tokens.size(), 0);
  for (int32_t p = 0; p < count; ++p) {
    if (order[p] < 0 || order[p] >= count || seen[static_cast<size_t>(order[p])]) return E_ARG;
    seen[static_cast<size_t>(order[p])] = 1;
  }
  std::vector<defn_token> moved;
  // Reserved before the first move, so that no push_back has to grow the list while the tokens are
  // split between two vectors.
  moved.reserve(r->tokens.size());
  for (int32_t p = 0; p < count; ++p) moved.push_back(std::move(r->tokens[static_cast<size_t>(order[p])]));
  r->tokens.swap(moved);
  return 0;
}

// ---- names and keys ----

int defn_token_name_apply(zx_session_info_& s, defn_record& r, defn_token& t, const char* name) {
  if (!name || !*name) {
    ZX_REPORT(&s, E_CONTENT, MSG_TOKEN_NAME, defn_type_name(r.kind));
    return E_CONTENT;
  }
  t.name = name;
  // Cut before the lookup, so the datatype is searched for the text that is really stored.
  text_cut(t.name, DEFN_NAME_MAX);
  const datatype_record* d = datatype_of(s, r);
  // A definition whose only token bears the datatype's own name covers the whole datatype and
  // takes key 0 without a token lookup. This holds only for kinds other than parse and extract,
  // and only when no parse definition is named. The size test counts t itself, so t must already
  // be in r.tokens when this is called; with a second token present the name must be one of the
  // datatype's tokens.
  if (r.kind != DK_PARSE && r.kind != DK_EXTRACT && r.parse_defn == -1 && r.tokens.size() == 1 && d &&
      t.name == d->name) {
    t.key = 0;
    return 0;
  }
  int32_t key = datatype_key_of(d, t.name);
  if (key < 0) {
    // d is null when the definition has no datatype that resolves; the message then carries an
    // empty datatype name.
    ZX_REPORT(&s, E_CONTENT, MSG_TOKEN_NOT_IN_DATATYPE, t.name.c_str(), d ? d->name.c_str() : "",
              defn_type_name(r.kind));
    return E_CONTENT;
  }
  t.key = key;
  return 0;
}

int defn_token_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags, char* name) {
  if (!name) return E_ARG;
  // Emptied first, so a failed lookup leaves the caller an empty string and not old text.
  name[0] = '\0';
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  return api_text_out(s, t->name.c_str(), name, DEFN_NAME_MAX, flags & NAME_CONVERT);
}

int defn_token_name_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index, int32_t position,
                                  int flags, char* name) {
  if (!name) return E_ARG;
  name[0] = '\0';
  defn_record* r = nullptr;
  if (int rc = defn_record_get_by_locale(s, kind, code, index, &r)) return rc;
  defn_token* t = nullptr;
  if (int rc = token_at(s, *r, position, &t)) return rc;
  return api_text_out(s, t->name.c_str(), name, DEFN_NAME_MAX, flags & NAME_CONVERT);
}

int defn_token_names_get(zx_session_info_* s, uint32_t kind, const char* defn_name, int flags, char* const* names,
                         int32_t* count) {
  if (!names || !count || !defn_name) return E_ARG;
  *count = 0;
  // All TOKEN_NAMES_MAX entries are looked at, so the array must be that long even for a
  // definition with two tokens. Null entries are accepted here, but not at a position that has a
  // token to deliver.
  for (size_t i = 0; i < TOKEN_NAMES_MAX; ++i)
    if (names[i]) names[i][0] = '\0';
  defn_record* r = nullptr;
  if (int rc = defn_record_get_by_name(s, kind, defn_name, flags, &r); rc < 0) return rc;
  int result = 0;
  // Tokens past TOKEN_NAMES_MAX are left out without a status, so count can be lower than the
  // definition's token count.
  size_t n = std::min(r->tokens.size(), TOKEN_NAMES_MAX);
  for (size_t i = 0; i < n; ++i) {
    if (!names[i]) return E_ARG;
    int rc = api_text_out(s, r->tokens[i].name.c_str(), names[i], DEFN_NAME_MAX, flags & NAME_CONVERT);
    if (rc < 0) return rc;
    // A positive status is a conversion warning: the names go on being copied and the last warning
    // is returned. count rises after each name, so on an error it tells how many entries were
    // filled.
    if (rc > 0) result = rc;
    *count = static_cast<int32_t>(i + 1);
  }
  return result;
}

int defn_token_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                        int flags) {
  if (!name) return E_ARG;
  defn_record* r = nullptr;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false, &r)) return rc;
  std::string internal;
  int conv = defn_text_in(s, name, internal, 1024, flags);
  if (conv < 0) return conv;
  if (int rc = defn_token_name_apply(*s, *r, *t, internal.c_str())) return rc;
  // A positive conv is a warning from the text conversion; the name has been set all the same.
  return conv;
}

int defn_token_key_get_by_name_in_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index,
                                         const char* name, int flags, int32_t* key) {
  if (!key || !name) return E_ARG;
  *key = -1;
  defn_record* r = nullptr;
  if (int rc = defn_record_get_by_locale(s, kind, code, index, &r)) return rc;
  std::string internal;
  if (int rc = defn_text_in(s, name, internal, 1024, flags); rc < 0) return rc;
  // Searches the definition's tokens, not the datatype's, and ignores case, whereas setting a
  // token name needs the datatype's exact spelling. The first match wins.
  for (const defn_token& t : r->tokens) {
    if (text_iequal(t.name, internal)) {
      *key = t.key;
      return 0;
    }
  }
  ZX_REPORT(s, E_TOKEN_KEY, MSG_TOKEN_NAME, defn_type_name(kind));
  return E_TOKEN_KEY;
}

int defn_token_key_get_by_name(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags,
                               int32_t* key) {
  if (!key) return E_ARG;
  *key = -1;
  // The session must be checked before current_locale_code reads from it. A null name is refused
  // by the call below.
  if (int rc = check_session(s)) return rc;
  return defn_token_key_get_by_name_in_locale(s, kind, current_locale_code(s), index, name, flags, key);
}

int defn_token_auto_uppercase_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* flag) {
  if (!flag) return E_ARG;
  *flag = 1;
  // flag already holds 1, the value a token gets when its file does not say No, so a failed lookup
  // reads as uppercasing on.
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  *flag = static_cast<int32_t>(t->auto_uppercase);
  return 0;
}

int defn_token_auto_uppercase_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t flag) {
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  // Any nonzero flag is stored as 1.
  t->auto_uppercase = flag ? 1 : 0;
  return 0;
}

// ---- regexlibs ----

int defn_token_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* out) {
  if (!out) return E_ARG;
  *out = 0;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  *out = static_cast<int32_t>(t->regexlibs.size());
  return 0;
}

namespace {

int regexlib_append(zx_session_info_& s, defn_token& t, const char* name, int convert, uint32_t high, uint32_t low) {
  int32_t lib = -1;
  int rc = library_load(s, lib_kind::regexlib, name, convert, LIB_NAME_MAX, &lib);
  if (rc < 0) return rc;
  try {
    // Room in both lists is made before either is extended, so the two pushes cannot fail and
    // leave a library without its range.
    if (fault_hit()) throw std::bad_alloc();
    t.regexlibs.reserve(t.regexlibs.size() + 1);
    t.regexlib_ranges.reserve(t.regexlib_ranges.size() + 1);
  } catch (const std::bad_alloc&) {
    // The load took a use that no token will hold, so it is given back here.
    library_use_release(s, lib_kind::regexlib, lib);
    return E_NO_MEMORY;
  }
  t.regexlibs.push_back(lib);
  // Mind the order: the parameters run high, low, while sens_range is filled low first.
  t.regexlib_ranges.push_back(sens_range{low, high});
  return rc;
}

int scheme_append(zx_session_info_& s, defn_token& t, const char* name, int convert, uint32_t options,
                  uint32_t flag_word, uint32_t high, uint32_t low) {
  int32_t sch = -1;
  // Only the option bits are passed to the load; other bits a caller sets in options are dropped.
  int rc = scheme_load(&s, name, options & SCHEME_OPTION_BITS, -1, 0, nullptr, convert, &sch);
  if (rc < 0) return rc;
  try {
    // As with regexlibs, all three lists get their room first, so that they stay the same length
    // whatever fails.
    if (fault_hit()) throw std::bad_alloc();
    t.schemes.reserve(t.schemes.size() + 1);
    t.scheme_ranges.reserve(t.scheme_ranges.size() + 1);
    t.scheme_flags.reserve(t.scheme_flags.size() + 1);
  } catch (const std::bad_alloc&) {
    scheme_release(&s, sch);
    return E_NO_MEMORY;
  }
  t.schemes.push_back(sch);
  t.scheme_ranges.push_back(sens_range{low, high});
  // flag_word belongs to this token's use of the scheme, whereas the options live in the loaded
  // scheme that other tokens may share.
  t.scheme_flags.push_back(flag_word);
  return rc;
}

}  // namespace

int defn_token_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                            uint32_t high, uint32_t low, int flags) {
  if (!name) return E_ARG;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  // The result may be positive, a warning from the load, with the library attached.
  return regexlib_append(*s, *t, name, flags & NAME_CONVERT, high, low);
}

int defn_token_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position) {
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  // The uses go back before the lists are cleared, because the slot numbers are known nowhere else
  // in the token.
  for (int32_t lib : t->regexlibs) library_use_release(*s, lib_kind::regexlib, lib);
  t->regexlibs.clear();
  t->regexlib_ranges.clear();
  // Without regexlibs the token returns to the default, uppercasing on.
  t->auto_uppercase = 1;
  return 0;
}

int defn_token_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                                 int flags, char* name) {
  if (!name) return E_ARG;
  name[0] = '\0';
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  // lib is a position in this token's list, not a slot of the loaded library; the slot is what the
  // list holds there.
  if (lib < 0 || static_cast<size_t>(lib) >= t->regexlibs.size()) return E_INDEX;
  std::string n = library_name(*s, lib_kind::regexlib, t->regexlibs[static_cast<size_t>(lib)]);
  return api_text_out(s, n.c_str(), name, LIB_NAME_MAX, flags & NAME_CONVERT);
}

int defn_token_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                                 int flags, const char* name) {
  if (!s) return E_NO_SESSION;
  if (!name || !*name) return E_ARG;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  if (lib < 0 || static_cast<size_t>(lib) >= t->regexlibs.size()) return E_INDEX;
  std::string internal;
  // The name is brought to its internal form first, since that is the form it is compared with
  // below.
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  int32_t& slot = t->regexlibs[static_cast<size_t>(lib)];
  // The same library again needs no load and no release. The token's range for this position is
  // not touched by this call in either case.
  if (library_name(*s, lib_kind::regexlib, slot) == internal) return conv;
  if (int rc = defn_library_replace(*s, lib_kind::regexlib, slot, internal.c_str(), LIB_NAME_MAX)) return rc;
  return conv;
}

int defn_token_regexlib_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                            const char* name, uint32_t high, uint32_t low, int flags) {
  if (!name) return E_ARG;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  if (lib < 0 || static_cast<size_t>(lib) >= t->regexlibs.size()) return E_INDEX;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  // A reference into the list, so that a replacement lands in the token's own entry and keeps its
  // position beside the range.
  int32_t& slot = t->regexlibs[static_cast<size_t>(lib)];
  if (library_name(*s, lib_kind::regexlib, slot) != internal)
    if (int rc = defn_library_replace(*s, lib_kind::regexlib, slot, internal.c_str(), LIB_NAME_MAX)) return rc;
  // Written last, so a library that cannot be replaced leaves the range as it was. When the name
  // is unchanged this is the call's only effect.
  t->regexlib_ranges[static_cast<size_t>(lib)] = sens_range{low, high};
  return conv;
}

// ---- schemes ----

int defn_token_scheme_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* out) {
  if (!out) return E_ARG;
  *out = 0;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, true)) return rc;
  *out = static_cast<int32_t>(t->schemes.size());
  return 0;
}

int defn_token_scheme_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                          uint32_t options, uint32_t flag_word, uint32_t high, uint32_t low, int flags) {
  if (!name) return E_ARG;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  return scheme_append(*s, *t, name, flags & NAME_CONVERT, options, flag_word, high, low);
}

int defn_token_schemes_clear(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position) {
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  for (int32_t sch : t->schemes) library_use_release(*s, lib_kind::scheme, sch);
  // Position i in each of the three lists describes the same scheme, so they are emptied together.
  t->schemes.clear();
  t->scheme_ranges.clear();
  t->scheme_flags.clear();
  return 0;
}

int defn_token_scheme_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t sch,
                               int flags, char* name, uint32_t* options) {
  if (!name || !options) return E_ARG;
  name[0] = '\0';
  *options = 0;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  if (sch < 0 || static_cast<size_t>(sch) >= t->schemes.size()) return E_INDEX;
  int32_t slot = t->schemes[static_cast<size_t>(sch)];
  scheme* rec = nullptr;
  // The options come from the loaded scheme and are its whole flags word, not just the option
  // bits. They stay 0 when the slot holds no scheme.
  if (slot >= 0 && scheme_get_by_index(s, slot, &rec) == 0 && rec) *options = rec->flags;
  std::string n = library_name(*s, lib_kind::scheme, slot);
  return api_text_out(s, n.c_str(), name, LIB_NAME_MAX, flags & NAME_CONVERT);
}

int defn_token_scheme_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t sch,
                               const char* name, uint32_t options, uint32_t flag_word, uint32_t high, uint32_t low,
                               int flags) {
  if (!name) return E_ARG;
  defn_token* t = nullptr;
  if (int rc = token_get(s, kind, index, position, &t, false)) return rc;
  if (sch < 0 || static_cast<size_t>(sch) >= t->schemes.size()) return E_INDEX;
  std::string internal;
  int conv = defn_library_name_in(s, name, internal, LIB_NAME_MAX, flags);
  if (conv < 0) return conv;
  int32_t& slot = t->schemes[static_cast<size_t>(sch)];
  scheme* rec = nullptr;
  // The same name on a loaded scheme means its options are edited in place; any other case loads a
  // scheme and swaps it in.
  if (library_name(*s, lib_kind::scheme, slot) == internal && scheme_get_by_index(s, slot, &rec) == 0 && rec) {
    // The loaded scheme is shared: its options change for every user.  Only
    // the option bits move; a newly case-insensitive scheme has its keys
    // prepared again so lookups still find them.
    bool caseless_on = (options & SCH_CASELESS) && !(rec->flags & SCH_CASELESS);
    // caseless_on has to be worked out before this line, as it compares against the old flags.
    rec->flags = (rec->flags & ~SCHEME_OPTION_BITS) | (options & SCHEME_OPTION_BITS);
    if (caseless_on) scheme_prepare(s, *rec, internal.c_str());
  } else {
    int32_t made = -1;
    // Loaded before the old scheme is released, so a failure leaves the token with the scheme it
    // had. The convert argument is 0 because internal has already been converted.
    int rc = scheme_load(s, internal.c_str(), options & SCHEME_OPTION_BITS, -1, 0, nullptr, 0, &made);
    if (rc < 0) return rc;
    scheme_release(s, slot);
    slot = made;
  }
  // All ones means keep the flag word that is there.
  if (flag_word != 0xFFFFFFFFu) t->scheme_flags[static_cast<size_t>(sch)] = flag_word;
  // The range is kept only when both ends are all ones. If just one is, both are stored as given:
  // high 100 with low 0xFFFFFFFF replaces the whole range.
  if (!(high == 0xFFFFFFFFu && low == 0xFFFFFFFFu)) t->scheme_ranges[static_cast<size_t>(sch)] = sens_range{low, high};
  return conv;
}

// ---- file form ----

namespace {

// When several output bits are set, the first in this order wins. Exact stands for no bit, and the
// reader sets none for it, so the choice survives a save and load.
const char* output_case_name(uint32_t options) {
  if (options & SCH_OUT_UPPER) return "Upper";
  if (options & SCH_OUT_LOWER) return "Lower";
  if (options & SCH_OUT_PROPER) return "Proper";
  return "Exact";
}

int token_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r, const defn_token& t) {
  zx_xml_file* made = nullptr;
  // The container's type depends on the kind, but the include added at the end is named Token for
  // every kind, and it is the include name that the reader goes by.
  if (int rc = xml_file_create(&s, r.kind == DK_GENDER ? "Parse Substring" : "Token", "7.0", &made)) return rc;
  xml_ptr f(made);
  if (int rc = xml_property_add(&s, *f, "Name", t.name.c_str())) return rc;
  // Written only when off, since the reader takes a missing property as on.
  if (!t.auto_uppercase)
    if (int rc = xml_property_add(&s, *f, "Automatic Uppercasing", "No")) return rc;
  if (!t.regexlibs.empty()) {
    zx_xml_file* tm = nullptr;
    if (int rc = xml_file_create(&s, "Regexlibs", "7.0", &tm)) return rc;
    xml_ptr table(tm);
    if (int rc = xml_column_add(&s, *table, "Sens Range High", ZX_XML_TYPE_INT)) return rc;
    if (int rc = xml_column_add(&s, *table, "Sens Range Low", ZX_XML_TYPE_INT)) return rc;
    for (size_t i = 0; i < t.regexlibs.size(); ++i) {
      // Fields follow the order in which the columns were added, high before low. The unsigned
      // values go out as signed numbers and are cast back on reading, so 0xFFFFFFFF is written as
      // -1.
      zx_xml_field fields[2];
      fields[0].type = fields[1].type = ZX_XML_TYPE_INT;
      fields[0].value.number = static_cast<int32_t>(t.regexlib_ranges[i].high);
      fields[1].value.number = static_cast<int32_t>(t.regexlib_ranges[i].low);
      std::string n = library_name(s, lib_kind::regexlib, t.regexlibs[i]);
      if (int rc = xml_record_add(&s, *table, n.c_str(), nullptr, fields)) return rc;
    }
    if (int rc = xml_include_add(&s, *f, "Regexlibs", ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
    // The include now belongs to f; without the release the table would be freed twice.
    table.release();
  }
  if (!t.schemes.empty()) {
    zx_xml_file* tm = nullptr;
    if (int rc = xml_file_create(&s, "Stdz Schemes", "7.0", &tm)) return rc;
    xml_ptr table(tm);
    // The order here fixes what fields[0] to fields[5] mean below, so a column added or moved
    // needs the same change there.
    static const struct {
      const char* name;
      int32_t type;
    } cols[] = {{"Stdz Type", ZX_XML_TYPE_TEXT},      {"Case Insensitive", ZX_XML_TYPE_TEXT},
                {"Disable Sonvex", ZX_XML_TYPE_INT},  {"Sens Range High", ZX_XML_TYPE_INT},
                {"Sens Range Low", ZX_XML_TYPE_INT},  {"Scheme Output Case", ZX_XML_TYPE_TEXT}};
    for (const auto& c : cols)
      if (int rc = xml_column_add(&s, *table, c.name, c.type)) return rc;
    for (size_t i = 0; i < t.schemes.size(); ++i) {
      scheme* rec = nullptr;
      // A scheme that cannot be fetched is written with options 0, which gives Phrase, No and
      // Exact.
      uint32_t options = 0;
      if (scheme_get_by_index(&s, t.schemes[i], &rec) == 0 && rec) options = rec->flags;
      std::string type = (options & SCH_ELEMENT) ? "Element" : "Phrase";
      std::string caseless = (options & SCH_CASELESS) ? "Yes" : "No";
      std::string out_case = output_case_name(options);
      zx_xml_field fields[6];
      fields[0].type = ZX_XML_TYPE_TEXT;
      // The field points into the local string, so type, caseless and out_case must outlive the
      // xml_record_add call of this round.
      fields[0].value.text = &type[0];
      fields[1].type = ZX_XML_TYPE_TEXT;
      fields[1].value.text = &caseless[0];
      fields[2].type = ZX_XML_TYPE_INT;
      fields[2].value.number = static_cast<int32_t>(t.scheme_flags[i]);
      fields[3].type = ZX_XML_TYPE_INT;
      fields[3].value.number = static_cast<int32_t>(t.scheme_ranges[i].high);
      fields[4].type = ZX_XML_TYPE_INT;
      fields[4].value.number = static_cast<int32_t>(t.scheme_ranges[i].low);
      fields[5].type = ZX_XML_TYPE_TEXT;
      fields[5].value.text = &out_case[0];
      std::string n = library_name(s, lib_kind::scheme, t.schemes[i]);
      if (int rc = xml_record_add(&s, *table, n.c_str(), nullptr, fields)) return rc;
    }
    if (int rc = xml_include_add(&s, *f, "Stdz Schemes", ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
    table.release();
  }
  // The kind's own settings go into the same container, after the common ones; only a negative
  // status stops the write.
  if (int rc = defn_token_part_write_by_type(s, *f, t); rc < 0) return rc;
  if (int rc = xml_include_add(&s, container, "Token", ZX_XML_INCLUDE_EMBEDDED, f.get())) return rc;
  f.release();
  return 0;
}

// Both columns must be there: with only one of them present, the range is still 100 to 50 and the
// present value is ignored. Callers pass -1 for a record without fields, so rec.fields is not
// indexed then.
void range_of(const zx_xml_record& rec, int high_col, int low_col, uint32_t& high, uint32_t& low) {
  if (high_col < 0 || low_col < 0) {
    high = RANGE_HIGH_DEFAULT;
    low = RANGE_LOW_DEFAULT;
    return;
  }
  high = static_cast<uint32_t>(xml_field_number(rec.fields[high_col]));
  low = static_cast<uint32_t>(xml_field_number(rec.fields[low_col]));
}

}  // namespace

// Tokens are written in list order, and the reader appends in include order, so positions survive
// a save and load. The first failure ends the write with the earlier tokens already in the
// container.
int defn_tokens_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r) {
  for (const defn_token& t : r.tokens)
    if (int rc = token_write(s, container, r, t)) return rc;
  return 0;
}

// t must already be an element of r.tokens, because the naming rule for a lone token counts it.
int defn_token_read(zx_session_info_& s, defn_record& r, zx_xml_file& tc, defn_token& t) {
  t.kind = r.kind;
  const char* name = xml_property_get(&s, tc, "Name");
  // A container without a name is passed on as an empty name, which is refused and ends this token
  // before its libraries are read.
  if (int rc = defn_token_name_apply(s, r, t, name ? name : ""); rc < 0) return rc;
  const char* au = xml_property_get(&s, tc, "Automatic Uppercasing");
  // Only the exact text No turns uppercasing off; any other text leaves it on.
  t.auto_uppercase = (au && !std::strcmp(au, "No")) ? 0 : 1;
  int step = 0;
  if (const zx_xml_file* table = xml_include_first(tc, "Regexlibs")) {
    int hc = xml_column_of(*table, "Sens Range High"), lc = xml_column_of(*table, "Sens Range Low");
    for (int i = 0; i < table->record_count; ++i) {
      const zx_xml_record& rec = table->records[i];
      if (!rec.key) continue;
      uint32_t high = 0, low = 0;
      range_of(rec, rec.fields ? hc : -1, rec.fields ? lc : -1, high, low);
      // No conversion is asked for, as the writer stored the library's internal name as the row
      // key.
      int rc = regexlib_append(s, t, rec.key, 0, high, low);
      if (rc < 0) {
        ZX_REPORT(&s, rc, MSG_TOKEN_REGEXLIB_ROW, rec.key, t.name.c_str(), defn_type_name(r.kind));
        // A critical status ends the token at once. Any other is kept in step, where a later
        // failing row replaces it, and the next row is read.
        if (status_critical(rc)) return rc;
        step = rc;
      }
    }
  }
  // A failed row does not end the token: its schemes and kind part (a match
  // token's windows, say) are still read, so saving it loses nothing more.
  if (const zx_xml_file* table = xml_include_first(tc, "Stdz Schemes")) {
    // Each column is looked up on its own and is -1 when absent, so a table lacking some of them
    // still loads with those settings at 0.
    int tc_ = xml_column_of(*table, "Stdz Type"), cc = xml_column_of(*table, "Case Insensitive");
    int dc = xml_column_of(*table, "Disable Sonvex"), oc = xml_column_of(*table, "Scheme Output Case");
    int hc = xml_column_of(*table, "Sens Range High"), lc = xml_column_of(*table, "Sens Range Low");
    for (int i = 0; i < table->record_count; ++i) {
      const zx_xml_record& rec = table->records[i];
      if (!rec.key) continue;
      uint32_t options = 0, flag_word = 0, high = 0, low = 0;
      if (rec.fields) {
        // Phrase, or any text other than Element, leaves the bit clear.
        if (tc_ >= 0 && !std::strcmp(xml_field_text(rec.fields[tc_]), "Element")) options |= SCH_ELEMENT;
        if (cc >= 0 && !std::strcmp(xml_field_text(rec.fields[cc]), "Yes")) options |= SCH_CASELESS;
        if (oc >= 0) {
          const char* oc_text = xml_field_text(rec.fields[oc]);
          if (!std::strcmp(oc_text, "Upper")) options |= SCH_OUT_UPPER;
          else if (!std::strcmp(oc_text, "Lower")) options |= SCH_OUT_LOWER;
          else if (!std::strcmp(oc_text, "Proper")) options |= SCH_OUT_PROPER;
        }
        if (dc >= 0) flag_word = static_cast<uint32_t>(xml_field_number(rec.fields[dc]));
      }
      range_of(rec, rec.fields ? hc : -1, rec.fields ? lc : -1, high, low);
      // The options apply to the load of the scheme, while flag_word and the range are kept in the
      // token.
      int rc = scheme_append(s, t, rec.key, 0, options, flag_word, high, low);
      if (rc < 0) {
        ZX_REPORT(&s, rc, MSG_TOKEN_SCHEME_ROW, rec.key, t.name.c_str(), defn_type_name(r.kind));
        if (status_critical(rc)) return rc;
        step = rc;
      }
    }
  }
  // A failure in the kind's part takes precedence over a failed row kept in step.
  int rc = defn_token_part_read_by_type(&s, r, &tc, &t);
  if (rc < 0) return rc;
  return step < 0 ? step : 0;
}

int defn_tokens_read(zx_session_info_& s, const zx_xml_file& container, defn_record& r) {
  int holder = 0;
  for (int i = 0; i < container.include_count; ++i) {
    const zx_xml_include& inc = container.includes[i];
    // Includes are chosen by name and both spellings are accepted; every other include of the
    // definition is passed over.
    if (!inc.file || (std::strcmp(inc.name, "Token") != 0 && std::strcmp(inc.name, "Parse Substring") != 0)) continue;
    int rc = 0;
    try {
      if (fault_hit()) throw std::bad_alloc();
      r.tokens.emplace_back();
    } catch (const std::bad_alloc&) {
      rc = E_NO_MEMORY;
    }
    // Skipped when no token was appended, since back() would then be an earlier token or none at
    // all.
    if (rc == 0) rc = defn_token_init(s, r.tokens.back(), r.kind);
    if (int stop = defn_load_status_note(&s, &r, rc, &holder)) return stop;
    if (rc < 0) continue;
    // A token whose reading fails is not taken out again: it stays at its position with what had
    // been read by then.
    rc = defn_token_read(s, r, *inc.file, r.tokens.back());
    if (int stop = defn_load_status_note(&s, &r, rc, &holder)) return stop;
  }
  // Runs after the last token, so the kind's check can look at the whole set. Its failure is
  // returned in place of the status in holder.
  int rc = defn_post_load_check_by_type(s, r);
  if (rc < 0) return rc;
  // The first problem of a token goes up too, so the reader counts it as a
  // problem of the definition (520) and the load as one of the locale (500).
  return holder;
}

}  // namespace zx
