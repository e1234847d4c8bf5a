// The chop engine: cuts a text of at most 1024 bytes into words, trimmed
// separators and suppressed runs with a chopper.  A table pass and a rules
// pass each mark where runs start; the marks are merged by priority and cut
// into the runs of a word list.  Every run kind that works on words reads the
// word list built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/library/chopper/chop.h"
#include "engine/core/pool.h"
#include "platform/pcre_adapter.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/run_record.h"

struct zx_session_info_;

namespace zx {

constexpr size_t CHOP_TEXT_MAX = 1024;
constexpr size_t CHOP_MARKS = CHOP_TEXT_MAX + 1;
// Full upper-casing can triple a text's bytes (U+0390 becomes three
// two-byte characters); the buffer holds that and a terminator.
constexpr size_t CHOP_UPPER_MAX = 3 * CHOP_TEXT_MAX;

enum chop_mark : uint8_t { MARK_WORD = 0, MARK_TRIM = 1, MARK_SUPPRESS = 2, MARK_GOES_ON = 4 };

enum chop_run_status : int {
  E_CHOP_TOO_LONG = -2000,
  E_CHOP_RUN_DECODE = -3020,
};

// Message numbers of the chop engine.
enum chop_run_msg : int {
  MSG_CHOP_TOO_LONG = 230,
  MSG_CHOP_BAD_UTF8 = 231,
  MSG_CHOP_WORD_INDEX = 232,
};

// Why a word starts where it does: 1 the table after a separator (data: that
// separator's code point), 2 a chopping rule (data: its id), 3 implicit
// separation (data: the word's first code point), 0 nothing said.
struct chop_source {
  int32_t type = 0;
  int32_t data = 0;
};

}  // namespace zx

// One run of a chop, taken from the chop work area's token pool.
struct word_token {
  char text[zx::CHOP_MARKS];
  int32_t offset;      // byte offset of the run in the source text
  int32_t length;      // bytes
  int32_t characters;  // code points
  block_pool* pool;    // where it goes back to
  void* block;
};

// The result of a chop, owned by the caller (usually on its stack): the text
// without its suppressed characters, and the runs by kind, in text order.
// Release it with word_list_release.
struct word_list {
  char text[zx::CHOP_MARKS];
  zx::ptr_vector words;
  zx::ptr_vector separators;
  zx::ptr_vector suppressed;
  // The vectors' first slots for a short text (most chops): no pool block
  // taken and given back per chop.  A list is never copied bytewise.
  static constexpr int32_t INLINE_SLOTS = 16;
  void* inline_slots[3][INLINE_SLOTS];
};

// A session's chop work area: the two mark buffers, the prerequisite stack
// and the token pool, then what the rules pass keeps between chops so that
// a warm work area chops without touching the heap.
struct chop_workspace {
  uint8_t rules_marks[zx::CHOP_MARKS];
  uint8_t table_marks[zx::CHOP_MARKS];
  int32_t eval_stack[zx::CHOP_EVAL_STACK];
  block_pool* tokens = nullptr;
  // rules pass
  uint8_t flags[zx::CHOP_FLAG_COUNT];
  uint8_t boundary[zx::CHOP_MARKS];  // 1 where a character starts (and at the end)
  bool ascii = false;                 // the text is plain ASCII: every byte starts a character
  int32_t upper_len = -1;            // -1: not cased yet in this chop
  char upper[zx::CHOP_UPPER_MAX + 1];
  int16_t upper_at[zx::CHOP_MARKS];           // original offset -> upper offset
  int16_t original_at[zx::CHOP_UPPER_MAX + 1];  // upper offset -> original, -1 inside a casing
  char prefix[zx::CHOP_UPPER_MAX + 1];
  zx::vocab_hit hit;
  zx::rx::captures caps;
  uint64_t subject_marks = 0;  // the last mark caps was given for a chop's text
  // Per expression rule of the chop under way: where its next match starts
  // at or after from (the text's length + 1: none), with that match's start
  // and end.  A rule tried at a position before its next match fails
  // without running the expression.  Grown to the largest chopper's rules.
  // A rule matched anchored at each position instead waits for the next
  // position where its match may start (at), found by one scan from the
  // one tried last, up to the last such position of the text (last; held:
  // the bytes every match holds were sought there).
  struct rule_seen {
    size_t from;  // SIZE_MAX: not searched yet in this chop
    size_t at, start, end;
    bool anchored_only;  // the rule is matched at each position instead
    size_t last;
    bool held;
  };
  std::vector<rule_seen> seen;
  // What one match of a rule anchored at a position costs the pass beyond
  // the match's own charge (see rules_pass).
  uint64_t anchored_try_steps = 0;
  // The rules to try at the position under way, a bit each.  The others
  // wait for their next match (in waiting, by its position), sleep until
  // a winning rule changes the flags (asleep), or can win nowhere further.
  std::vector<uint64_t> due;
  std::vector<std::pair<size_t, uint32_t>> waiting;  // a heap, the nearest first
  std::vector<uint32_t> asleep;
  // The last chop by place with a built-in chopper (which nothing edits):
  // a value handed from one stage to the next is often chopped again as it
  // is, and takes these places then.  memo_index 0: none kept.
  int32_t memo_index = 0;
  size_t memo_len = 0;
  int32_t memo_count = 0;
  char memo_text[zx::CHOP_MARKS];
  uint16_t memo_start[zx::CHOP_MARKS + 1];
  uint8_t memo_kind[zx::CHOP_MARKS];
};

// Why each run of the last chop starts where it does (zx_chop_info_*).
struct zx_chop_info {
  zx::record_kind<zx::RECORD_CHOP> kind;  // first: see run_record.h
  const uint8_t* table_marks = nullptr;  // none when the table was not used
  const uint8_t* rules_marks = nullptr;  // none when the rules were not used
  zx::chop_source table_sources[zx::CHOP_MARKS];
  zx::chop_source rules_sources[zx::CHOP_MARKS];
  zx::chop_source merged_sources[zx::CHOP_MARKS];
  zx::chop_source word_sources[zx::CHOP_MARKS];
  int32_t word_count = 0;  // restarts at every chop given the record
};

namespace zx {

// Session part hooks of the chop work area.
int chop_workspace_create(zx_session_info_& s, void** slot);
void chop_workspace_free(zx_session_info_& s, void* slot);
chop_workspace* chop_workspace_of(zx_session_info_* s);

// Empty text and three empty vectors from the session's vector pools (the
// larger blocks for texts longer than the smaller ones hold runs, so a list
// never grows onto the heap).
int word_list_init(zx_session_info_* s, word_list& list, size_t text_length = 0);
// Gives every token back to its pool and the vectors back; safe on a
// zero-filled or already released list.
void word_list_release(word_list& list);
inline int32_t word_list_count(const word_list& l) { return l.words.count; }
inline const word_token* word_list_word(const word_list& l, int32_t i) {
  return static_cast<const word_token*>(ptr_vector_get(&l.words, i));
}

// Chops internal UTF-8 text (at most 1024 bytes) with the chopper at index
// (negative: a built-in chopper) in the work area of the calling session s.
// The word list is initialised by the call; the caller releases it after
// success and failure alike.  0, or -2000 (too long), -3020 (not UTF-8),
// -1001, chopper, table-lookup, prerequisite and vocabulary failures.
int chop_run(zx_session_info_* s, int32_t index, const char* text, word_list& out, zx_chop_info* info);
inline int chop_text(zx_session_info_* s, int32_t index, const char* text, word_list& out) {
  return chop_run(s, index, text, out, nullptr);
}

// The runs of a chop by place only, in text order: run k is text[start[k],
// start[k + 1]) of kind kind[k] (MARK_WORD, MARK_TRIM or MARK_SUPPRESS).
// For callers that read the runs in the text itself: no token is taken per
// run.
struct chop_places {
  int32_t count = 0;
  uint16_t start[CHOP_MARKS + 1];
  uint8_t kind[CHOP_MARKS];
};
// Chops as chop_text does (the same runs and failures) into places.
int chop_text_places(zx_session_info_* s, int32_t index, const char* text, chop_places& out);

// The steps, for the tests.  Marks are cleared for len bytes: 4 everywhere,
// 0 at byte 0 and at byte len.
void chop_marks_clear(uint8_t* marks, size_t len);
// Merges rules marks r into table marks t (the result is written over t);
// with sources, merged[i] is copied from the owner's source at each byte.
void chop_marks_merge(uint8_t* t, const uint8_t* r, size_t len, const chop_source* tsrc, const chop_source* rsrc,
                      chop_source* merged);

}  // namespace zx
