// Match definitions: the kind part and the token part in memory and the
// kind's callbacks.
#include "engine/run/match/match_defn.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_kinds.h"
#include "engine/library/scheme/sch.h"

namespace zx {

// The initializers are positional and must follow the member order of defn_kind_callbacks. A null
// marks a hook this kind does not supply.
const defn_kind_callbacks match_defn_callbacks = {
    match_defn_part_init,
    match_defn_part_read,
    match_defn_part_write,
    match_defn_part_copy,
    match_defn_part_free,
    nullptr,  // after_copy
    nullptr,  // datatype_default
    nullptr,  // post_load_check
    match_defn_token_part_init,
    match_defn_token_part_read,
    match_defn_token_part_write,
    match_defn_token_part_copy,
    match_defn_token_part_free,
    nullptr,  // binding_stale: a match definition binds nothing
};

// The member pointer picks the vector inside a match_token_part, so copying, freeing and the list
// exports run the same code for both lists. With true here, a load that fails while editing is
// reported.
const match_lib_list match_noise_list = {
    &match_token_part::noise,
    lib_kind::vocabulary,
    "Noise Vocabs",
    MSG_MATCH_NOISE_VOCAB,
    true,
    "Allocating memory for noise vocabulary list of match definition token %s.",
};

// With false here, a load that fails while editing comes back as a bare status, without a report.
const match_lib_list match_phonetics_list = {
    &match_token_part::phonetics,
    lib_kind::phonetics,
    "Sonvex Libs",
    MSG_MATCH_PHONETICS,
    false,
    "Allocating memory for phonetics library list of match definition token %s.",
};

match_defn_part* match_defn_part_of(const defn_record& r) {
  // The part pointer has no type of its own, so the kind must be tested before the cast. A null
  // part of the right kind comes back as null too.
  return r.kind == DK_MATCH ? static_cast<match_defn_part*>(r.part) : nullptr;
}

match_token_part* match_token_part_of(const defn_token& t) {
  return t.kind == DK_MATCH ? static_cast<match_token_part*>(t.part) : nullptr;
}

// Computed afresh from all tokens, so the length can shrink as well as grow. Window ends of 10 and
// 22 give 22; ends of 4 and 9 give the minimum, 15. A window that is not set has end 0 and cannot
// raise the result.
uint32_t match_code_length_compute(const defn_record& r) {
  uint32_t length = MATCH_CODE_LENGTH_MIN;
  for (const defn_token& t : r.tokens)
    if (const match_token_part* tp = match_token_part_of(t))
      for (const match_window& w : tp->windows) length = std::max(length, static_cast<uint32_t>(w.end));
  return length;
}

int match_preproc_load(zx_session_info_& s, const char* name, uint32_t flags, int32_t* index) {
  // Only the two known bits reach the loader: a word of 0x7 is passed on as 0x3.
  return scheme_load(&s, name, flags & (MATCH_PREPROC_ELEMENT | MATCH_PREPROC_CASELESS), -1, 0, nullptr, 0, index);
}

uint32_t match_preproc_flags(zx_session_info_& s, const match_scheme_entry& e) {
  scheme* rec = nullptr;
  // A negative index, a failed lookup and a null record all fall through to the word kept in the
  // entry.
  if (e.index >= 0 && scheme_get_by_index(&s, e.index, &rec) == 0 && rec) return rec->flags;
  return e.flags;
}

namespace {

// Copies entries one by one, each taking its use before it counts, so that a
// failure part way leaves dst holding exactly the uses of what it holds.
template <class Entry>
int entries_copy(zx_session_info_& s, lib_kind kind, const std::vector<Entry>& src, std::vector<Entry>& dst,
                 bool keep_uses) {
  try {
    // When fault_hit says so, the function takes the same path as a real allocation failure.
    if (fault_hit()) throw std::bad_alloc();
    // reserve sets the total capacity, not an addition, so the push below is free of allocation
    // when dst starts empty.
    dst.reserve(src.size());
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  for (const Entry& e : src) {
    Entry copy;
    try {
      if (fault_hit()) throw std::bad_alloc();
      // Copying the name can throw, so it comes before the use is taken: a failure here leaves no
      // use to give back.
      copy = e;
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
    if (!keep_uses)
      if (int rc = library_use_add(s, kind, e.index); rc < 0) return rc;
    dst.push_back(std::move(copy));  // room reserved: does not throw
  }
  return 0;
}

template <class Entry>
void entries_free(zx_session_info_& s, lib_kind kind, std::vector<Entry>& list, bool keep_uses) {
  if (!keep_uses)
    for (const Entry& e : list) library_use_release(s, kind, e.index);
  list.clear();
  // clear alone keeps the capacity; this asks for the memory back as well.
  list.shrink_to_fit();
}

}  // namespace

// ---- callbacks ----

int match_defn_part_init(zx_session_info_& s, defn_record& r) {
  // The nothrow form yields null instead of an exception, so a real and a simulated failure share
  // the report below.
  r.part = fault_hit() ? nullptr : new (std::nothrow) match_defn_part;
  if (!r.part) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for match definition.");
    return E_NO_MEMORY;
  }
  return 0;
}

int match_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const match_defn_part* from = match_defn_part_of(src);
  match_defn_part* to = match_defn_part_of(dst);
  // An emptied record on either side is no error: there is nothing to copy.
  if (!from || !to) return 0;
  // Taken as stored and not recomputed, so the result does not depend on whether the tokens have
  // been copied yet.
  to->code_length = from->code_length;
  return entries_copy(s, lib_kind::scheme, from->preproc, to->preproc, keep_uses);
}

int match_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  match_defn_part* p = static_cast<match_defn_part*>(r.part);
  if (!p) return 0;
  entries_free(s, lib_kind::scheme, p->preproc, keep_uses);
  delete p;
  // With the pointer cleared, a second call returns at the null test above.
  r.part = nullptr;
  return 0;
}

int match_defn_token_part_init(zx_session_info_&, defn_token& t) {
  t.part = fault_hit() ? nullptr : new (std::nothrow) match_token_part;
  return t.part ? 0 : E_NO_MEMORY;
}

// The destination comes first here, while match_defn_part_copy takes the source first.
int match_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses) {
  const match_token_part* from = match_token_part_of(src);
  match_token_part* to = match_token_part_of(dst);
  if (!from || !to) return 0;
  std::copy(std::begin(from->windows), std::end(from->windows), std::begin(to->windows));
  // When the second list fails, the first stays complete with its uses, and
  // match_defn_token_part_free can give them back from the partly filled token.
  for (const match_lib_list* list : {&match_noise_list, &match_phonetics_list})
    if (int rc = entries_copy(s, list->kind, from->*list->entries, to->*list->entries, keep_uses)) return rc;
  return 0;
}

int match_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses) {
  match_token_part* tp = static_cast<match_token_part*>(t.part);
  if (!tp) return 0;
  // Uses go back before the delete, since the indexes they are released by live in the part.
  for (const match_lib_list* list : {&match_noise_list, &match_phonetics_list})
    entries_free(s, list->kind, tp->*list->entries, keep_uses);
  delete tp;
  t.part = nullptr;
  return 0;
}

}  // namespace zx
