// What every run result record shares.
//
// The kind word: each record type starts with a record_kind of its own
// value, set when the record is made and cleared when it is freed, and
// every export that takes a record checks it first (record_foreign).  So a
// record of another type, or one already freed whose memory is still mapped,
// gives -7000 instead of a read through the wrong layout.  It is a
// diagnostic, not a guarantee: freed memory may be reused by anything.
//
// The head: one function reads the head's count from either of the match
// and standardization records (the preprocessing schemes traced, the
// tokens).
#pragma once

#include <cstdint>

#include "engine/core/status.h"

namespace zx {

enum record_kind_value : uint32_t {
  RECORD_PARSE = 0x5A520001,
  RECORD_MATCH,
  RECORD_STDZN,
  RECORD_GENDER,
  RECORD_IDENT,
  RECORD_EXTRACT,
  RECORD_CASE,
  RECORD_LANG,
  RECORD_GUESS,
  RECORD_PATTERN,
  RECORD_WORD_ANALYSIS,
  RECORD_CHOP,
  RECORD_SOLUTION_RULE,
};

// Whether a word is one of the kind words above.
constexpr bool record_kind_word(uint32_t w) { return (w & 0xFFFF0000u) == (RECORD_PARSE & 0xFFFF0000u); }

template <uint32_t Kind>
struct record_kind {
  static constexpr uint32_t value = Kind;
  uint32_t word = Kind;
  record_kind() = default;
  record_kind(const record_kind&) = default;
  record_kind& operator=(const record_kind&) = default;
  // A volatile store, so that it is not dropped as dead before the memory
  // is given back.
  ~record_kind() { *static_cast<volatile uint32_t*>(&word) = 0; }
};

// Whether a record given to an export is not one of its type (null is not
// foreign: each export answers a null record its own way).  Every record
// type has a member kind of its record_kind.
template <class R>
bool record_foreign(const R* r) {
  return r && r->kind.word != decltype(r->kind)::value;
}

struct run_record_head {
  uint32_t count = 0;
};

// The count of a record's head; 0 for a null record.
inline int run_record_count_get(const run_record_head* head, unsigned* count) {
  if (!count) return E_ARG;
  *count = head ? head->count : 0;
  return 0;
}

}  // namespace zx

namespace zx {

template <class... R>
bool records_foreign(const R*... r) {
  return (record_foreign(r) || ...);
}

}  // namespace zx

// Opens an export that takes records: -7000 for a foreign record.  With the
// session first (s), a null session is left to the export's own check.
#define ZX_RECORD_KINDS(...)                                  \
  do {                                                        \
    if (::zx::records_foreign(__VA_ARGS__)) return ::zx::E_ARG; \
  } while (0)
#define ZX_RECORD_KINDS_S(s, ...)                                      \
  do {                                                                 \
    if ((s) && ::zx::records_foreign(__VA_ARGS__)) return ::zx::E_ARG; \
  } while (0)
