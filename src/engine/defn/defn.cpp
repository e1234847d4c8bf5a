// Definition records: defaults, emptying, copying, tokens and the name rules.
#include "engine/defn/defn.h"

#include <atomic>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "platform/uchar.h"

namespace zx {

// Builds, fills, empties and names definition records and their tokens, and supplies the small
// text and option helpers around them. defn_table_alloc appends a record and runs defn_record_init
// on it; defn_record_copy can then fill it from another record and defn_name_apply can name it,
// while defn_table_drop_last takes it away again after a failed step. Library slots stand for
// counted uses: copying adds them and freeing releases them, unless keep_uses is set, so a copy
// and its clean-up must pass the same value. All of this shares one process-wide generation number
// that tells name lookups when their answers are stale.
std::string text_trim_blanks(const std::string& t) {
  std::string out(t.size() + 1, '\0');
  size_t n = uchar_trim(t.c_str(), &out[0], out.size());
  out.resize(n);
  return out;
}

// The result may be shorter than max, since a character is not split: with max 4, three ASCII
// letters followed by a two-byte character (5 bytes) are cut to 3.
void text_cut(std::string& t, size_t max) {
  t.resize(uchar_cut_length(t.data(), t.size(), max));
}

// Both texts are passed as C strings, so bytes after an embedded zero take no part in the
// comparison.
bool text_iequal(const std::string& a, const std::string& b) { return uchar_icomp(a.c_str(), b.c_str()) == 0; }

// The session's option bit overrides the record. Without it only the exact value 1 counts as
// surfaced, not any nonzero value.
bool defn_surfaced_effective(const zx_session_info_& s, const defn_record& r) {
  return (s.options & 0x100000u) != 0 || r.surface == 1;
}

bool defn_parsed_input_allowed(const zx_session_info_& s, const defn_record& r) {
  return (s.options & 0x200000u) != 0 || r.allow_parsed_input == 1;
}

int defn_parsed_count_check(zx_session_info_& s, int32_t count) {
  if (count >= 0 && count <= static_cast<int32_t>(ZX_TOKENS_MAX)) return 0;
  // The fixed words take 43 characters and two 32-bit numbers at most 22 more, so the message fits
  // with its terminator; recheck the size when changing the wording.
  char text[80];
  std::snprintf(text, sizeof text, "A parsed input holds at most %d tokens, not %d.", static_cast<int>(ZX_TOKENS_MAX),
                static_cast<int>(count));
  ZX_REPORT(&s, E_ARG, 57, text);
  return E_ARG;
}

int32_t defn_token_count_capped(const defn_record& d) {
  // The sizes are compared as size_t before the cast, so a very large token list is capped rather
  // than wrapped to a wrong int32_t.
  return static_cast<int32_t>(d.tokens.size() < ZX_TOKENS_MAX ? d.tokens.size() : ZX_TOKENS_MAX);
}

// Adds the hops of source_index to those of ref and keeps ref's position. A source below 256 has
// no hops to add. Example: source 513 is 2 hops, position 1, and ref 259 is 1 hop, position 3; the
// result is 3 hops, position 3, which is 771.
int32_t defn_index_rebase(int32_t source_index, int32_t ref) {
  // -1 names nothing from any level.
  if (source_index < 256 || ref < 0) return ref;
  return (((ref >> EDIT_HOP_SHIFT) + (source_index >> EDIT_HOP_SHIFT)) << EDIT_HOP_SHIFT) + (ref & EDIT_POS_MASK);
}

// ---- tokens ----------------------------------------------------------------

int defn_token_init(zx_session_info_& s, defn_token& t, uint32_t kind) {
  // This overwrites the part pointer without freeing it, so a token that already owns a part must
  // go through defn_token_free first.
  t = defn_token();
  t.kind = kind;
  return defn_token_part_init_by_type(s, t);
}

void defn_token_free(zx_session_info_& s, defn_token& t, bool keep_uses) {
  defn_token_part_free_by_type(s, t, keep_uses);
  t.name.clear();
  t.key = -1;
  // With keep_uses the lists are still cleared below, but the use counts stay as they are,
  // matching a token whose copy took none.
  if (!keep_uses) {
    for (int32_t lib : t.regexlibs) library_use_release(s, lib_kind::regexlib, lib);
    for (int32_t sch : t.schemes) library_use_release(s, lib_kind::scheme, sch);
  }
  t.regexlibs.clear();
  t.regexlib_ranges.clear();
  t.schemes.clear();
  t.scheme_ranges.clear();
  t.scheme_flags.clear();
  t.auto_uppercase = 1;
}

// Appends to dst's lists rather than replacing them, so dst must be freshly initialised for the
// kind. On any failure, including lack of memory, dst is emptied again before the error is
// returned.
int defn_token_copy(zx_session_info_& s, const defn_token& src, defn_token& dst, bool keep_uses) {
  int rc = 0;
  try {
    dst.kind = src.kind;
    dst.key = src.key;
    dst.name = src.name;
    dst.auto_uppercase = src.auto_uppercase;
    for (size_t i = 0; i < src.regexlibs.size() && rc >= 0; ++i) {
      if (fault_hit()) throw std::bad_alloc();
      // The slot holds -1 until its use has been taken. If a later step here fails,
      // defn_token_free then sees -1 and does not give back a use of a library that was never
      // counted for this token.
      dst.regexlibs.push_back(-1);
      dst.regexlib_ranges.push_back(src.regexlib_ranges[i]);
      if (!keep_uses) rc = library_use_add(s, lib_kind::regexlib, src.regexlibs[i]);
      if (rc >= 0) dst.regexlibs.back() = src.regexlibs[i];
    }
    for (size_t i = 0; i < src.schemes.size() && rc >= 0; ++i) {
      if (fault_hit()) throw std::bad_alloc();
      dst.schemes.push_back(-1);
      dst.scheme_ranges.push_back(src.scheme_ranges[i]);
      dst.scheme_flags.push_back(src.scheme_flags[i]);
      if (!keep_uses) rc = library_use_add(s, lib_kind::scheme, src.schemes[i]);
      if (rc >= 0) dst.schemes.back() = src.schemes[i];
    }
    if (rc >= 0) rc = defn_token_part_copy_by_type(s, dst, src, keep_uses);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  if (rc < 0) defn_token_free(s, dst, keep_uses);
  return rc;
}

// ---- records ---------------------------------------------------------------

int defn_record_init(zx_session_info_& s, defn_record& r, uint32_t kind) {
  // Pre-increment makes the first serial 1, so 0 stays free to mark an emptied record. The counter
  // is atomic because it is shared by all sessions in the process.
  static std::atomic<uint64_t> serials{0};
  r.kind = kind;
  r.serial = ++serials;
  r.name.clear();
  r.locale_code = -1;
  r.surface = 1;
  r.datatype = -1;
  r.valid = 0;
  r.valid_info = 1;
  r.reading = 0;
  r.editable = 0;
  r.preproc_regexlibs.clear();
  r.parse_defn = -1;
  r.allow_parsed_input = 0;
  r.chopper = -1;
  r.norm_regexlibs.clear();
  r.auto_uppercase = 1;
  r.vocabs.clear();
  r.postproc_regexlib = -1;
  r.tokens.clear();
  // The owned pointers are set to null without being freed, so this function may only run on a new
  // or emptied record; on a filled one the old blocks would be lost.
  r.comments = nullptr;
  r.layouts = nullptr;
  r.part = nullptr;
  // A true fault_hit() takes the same path as a failed allocation, so the error handling below can
  // be exercised without running out of memory.
  r.default_cats.reset(fault_hit() ? nullptr : new (std::nothrow) std::vector<default_category*>());
  if (!r.default_cats) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for default cats list in defn.");
    return E_NO_MEMORY;
  }
  int rc = defn_part_init_by_type(s, r);
  return rc < 0 ? rc : 0;
}

int defn_table_alloc(zx_session_info_& s, uint32_t kind, defn_table& table, int32_t locale_code,
                     defn_record** out) {
  *out = nullptr;
  try {
    if (fault_hit()) throw std::bad_alloc();
    defn_names_changed();
    table.records.emplace_back();
  } catch (const std::bad_alloc&) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for definition.");
    return E_NO_MEMORY;
  }
  defn_record& r = table.records.back();
  // The record counts from here on, as its locale's array would; a failed
  // initialiser leaves it for the caller to drop.
  int rc = defn_record_init(s, r, kind);
  // Set after the initialiser because that resets the code to -1. It is set on failure too: a
  // negative result with a non-null *out means the record is in the table and must be dropped,
  // while a null *out means nothing was added.
  r.locale_code = locale_code;
  *out = &r;
  return rc;
}

namespace {
std::atomic<uint64_t> names_generation{1};
}  // namespace

uint64_t defn_names_generation() { return names_generation.load(std::memory_order_acquire); }
// The release half of this step pairs with the acquire load above, so a thread that reads the new
// number also sees what this thread wrote before the bump.
void defn_names_changed() { names_generation.fetch_add(1, std::memory_order_acq_rel); }

int defn_record_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  defn_names_changed();
  // A failure in freeing the kind part does not stop the work; the rest of the record is still
  // emptied and the code is returned at the end.
  int rc = 0;
  for (defn_token& t : r.tokens) defn_token_free(s, t, keep_uses);
  r.tokens.clear();
  r.tokens.shrink_to_fit();
  // An emptied record has kind 0 and nothing left to free of its kind part.
  if (r.kind != 0 || r.part) rc = defn_part_free_by_type(s, r, keep_uses);
  if (!keep_uses) {
    for (int32_t lib : r.preproc_regexlibs) library_use_release(s, lib_kind::regexlib, lib);
    library_use_release(s, lib_kind::chopper, r.chopper);
    for (int32_t lib : r.norm_regexlibs) library_use_release(s, lib_kind::regexlib, lib);
    for (const vocab_ref& v : r.vocabs) library_use_release(s, lib_kind::vocabulary, v.index);
  }
  r.preproc_regexlibs.clear();
  r.chopper = -1;
  r.norm_regexlibs.clear();
  r.auto_uppercase = 1;
  r.vocabs.clear();
  // The list can be null here, after a failed allocation in defn_record_init or an earlier free.
  if (r.default_cats) default_categories_release(s, *r.default_cats, keep_uses);
  r.default_cats.reset();
  if (!keep_uses) library_use_release(s, lib_kind::regexlib, r.postproc_regexlib);
  r.postproc_regexlib = -1;
  block_free(r.comments);
  r.comments = nullptr;
  block_free(r.layouts);
  r.layouts = nullptr;
  // The kind is cleared only after the kind part has been freed with the record still carrying it.
  r.kind = 0;
  r.serial = 0;
  r.name.clear();
  r.locale_code = -1;
  r.datatype = -1;
  r.parse_defn = -1;
  r.allow_parsed_input = 0;
  r.valid = 0;
  r.valid_info = 0;
  r.editable = 0;
  r.surface = 0;
  return rc;
}

namespace {

// Appends src's libraries to dst, each taking a use unless keep_uses.
int copy_lib_list(zx_session_info_& s, lib_kind kind, const std::vector<int32_t>& src, std::vector<int32_t>& dst,
                  bool keep_uses) {
  for (int32_t lib : src) {
    if (fault_hit()) throw std::bad_alloc();
    // Placeholder until the use is taken. Copying 4 and 9 with a failure on 9 leaves 4 and -1, so
    // the clean-up gives back the use of 4 but not one of 9.
    dst.push_back(-1);
    if (!keep_uses)
      if (int rc = library_use_add(s, kind, lib); rc < 0) return rc;
    dst.back() = lib;
  }
  return 0;
}

// dst changes only once the use has been added, so after a failure it still holds its earlier
// value, -1 in an initialised record.
int copy_one_lib(zx_session_info_& s, lib_kind kind, int32_t src, int32_t& dst, bool keep_uses) {
  if (!keep_uses)
    if (int rc = library_use_add(s, kind, src); rc < 0) return rc;
  dst = src;
  return 0;
}

// May throw std::bad_alloc, which defn_record_copy catches. The destination keeps its own serial,
// and neither reading, comments nor layouts are carried over by this function.
int copy_common_and_tokens(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  defn_names_changed();
  dst.name = src.name;
  dst.kind = src.kind;
  dst.locale_code = src.locale_code;
  dst.editable = src.editable;
  dst.surface = src.surface;
  dst.datatype = src.datatype;
  dst.parse_defn = src.parse_defn;
  dst.allow_parsed_input = src.allow_parsed_input;
  dst.valid = src.valid;
  dst.valid_info = src.valid_info;
  dst.auto_uppercase = src.auto_uppercase;
  int rc = copy_lib_list(s, lib_kind::regexlib, src.preproc_regexlibs, dst.preproc_regexlibs, keep_uses);
  if (rc >= 0) rc = copy_one_lib(s, lib_kind::chopper, src.chopper, dst.chopper, keep_uses);
  if (rc >= 0) rc = copy_lib_list(s, lib_kind::regexlib, src.norm_regexlibs, dst.norm_regexlibs, keep_uses);
  for (size_t i = 0; i < src.vocabs.size() && rc >= 0; ++i) {
    if (fault_hit()) throw std::bad_alloc();
    dst.vocabs.push_back({-1, src.vocabs[i].stop});
    if (!keep_uses) rc = library_use_add(s, lib_kind::vocabulary, src.vocabs[i].index);
    if (rc >= 0) dst.vocabs.back().index = src.vocabs[i].index;
  }
  if (rc >= 0 && src.default_cats) {
    if (!dst.default_cats) dst.default_cats.reset(new std::vector<default_category*>());
    rc = default_categories_copy(s, *src.default_cats, *dst.default_cats, keep_uses);
  }
  if (rc >= 0) rc = copy_one_lib(s, lib_kind::regexlib, src.postproc_regexlib, dst.postproc_regexlib, keep_uses);
  if (rc >= 0) rc = defn_part_copy_by_type(s, src, dst, keep_uses);
  for (size_t i = 0; i < src.tokens.size() && rc >= 0; ++i) {
    if (fault_hit()) throw std::bad_alloc();
    // The token joins the record before it is initialised and filled, so when a later step fails
    // defn_record_free finds it in the list.
    dst.tokens.emplace_back();
    defn_token& t = dst.tokens.back();
    rc = defn_token_init(s, t, src.kind);
    if (rc >= 0) rc = defn_token_copy(s, src.tokens[i], t, keep_uses);
  }
  return rc;
}

}  // namespace

int defn_record_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  int rc;
  try {
    rc = copy_common_and_tokens(s, src, dst, keep_uses);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  // Emptying dst gives back the uses taken so far, but the record itself stays in its table with
  // kind 0 until the caller removes it.
  if (rc < 0) {
    defn_record_free(s, dst, keep_uses);
    return rc;
  }
  return 0;
}

void defn_table_free(zx_session_info_& s, defn_table& table) {
  for (defn_record& r : table.records) defn_record_free(s, r, false);
  table.records.clear();
  // Each free bumps the generation before it empties its record, so this last bump outdates any
  // answer cached while the table was being cleared.
  defn_names_changed();
}

void defn_table_drop_last(zx_session_info_& s, defn_table& table) {
  if (table.records.empty()) return;
  defn_record_free(s, table.records.back(), false);
  // Popping the end of the deque leaves pointers to the other records valid.
  table.records.pop_back();
  defn_names_changed();
}

// ---- names -----------------------------------------------------------------

int defn_name_check(zx_session_info_* s, const defn_table* table, uint32_t kind, const char* name) {
  if (int rc = check_session(s)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "loc_info", table)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  // The loop covers every record of the table, including one that is being renamed, so a record's
  // current name also counts as taken. Case matters: names differing only in case are both
  // accepted.
  for (const defn_record& r : table->records) {
    if (r.name == name) {
      ZX_REPORT(s, E_NAME, 181, defn_type_name(kind));
      return E_NAME;
    }
  }
  if (std::strchr(name, ',')) {
    ZX_REPORT(s, E_NAME, 182, defn_type_name(kind));
    return E_NAME;
  }
  return 0;
}

int defn_name_apply(zx_session_info_& s, const defn_table& table, defn_record& r, const char* text) {
  std::string name(text ? text : "");
  // Cutting comes before trimming, so blanks left at the end by the cut are removed too, and
  // leading blanks count towards the 320 bytes. An overlong name is shortened, not refused, and it
  // is the shortened form that must be unique.
  text_cut(name, DEFN_NAME_MAX);
  name = text_trim_blanks(name);
  if (int rc = defn_name_check(&s, &table, r.kind, name.c_str())) return rc;
  // Reached only when the check has passed, so a refused name leaves the record's old one in
  // place.
  r.name = std::move(name);
  defn_names_changed();
  return 0;
}

}  // namespace zx
