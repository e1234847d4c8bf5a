// The one door to the regular-expression library: compile in UTF-8 mode,
// match at a start offset (anchored on request) under fixed resource limits
// and a step budget the caller shares between its matches, read capture
// pairs, free.  No other unit includes a PCRE header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rx_traits.h"

namespace zx {
namespace rx {

struct pattern;
struct pattern_free {
  void operator()(pattern* p) const noexcept;
};
using pattern_ptr = std::unique_ptr<pattern, pattern_free>;

// Longest expression accepted; longer ones fail to compile.
constexpr size_t max_expression_bytes = 4096;

struct compile_error {
  size_t offset = 0;
  std::string text;
};

// Compiles expr (UTF-8, length bytes) with UTF on and no Unicode properties
// for \w, \d, \b.  With jit the pattern is also compiled to machine code when
// the platform allows (matches give the same results either way).  Returns
// null and fills err on failure; throws std::bad_alloc when memory runs out.
pattern_ptr compile(const char* expr, size_t length, bool jit, compile_error& err);

// Number of capturing groups of the pattern.
uint32_t capture_count(const pattern& p);

// What the reader took from the pattern's text.
const expression_traits& traits_of(const pattern& p);

// Whether the machine code runs the pattern (else the interpreter: asked
// for, or its machine code would not count the ways it tries).
bool machine_code(const pattern& p);

// What one counted step of the pattern weighs, in steps, where its far
// reads go over runs of n characters.
uint64_t step_weight_for(const pattern& p, size_t n);

// Whether one search from a position tells the match at every later
// position up to the one it finds (no \G, \K or backtracking verb): a
// caller may search once where it would match at each position in turn.
inline bool search_serves_positions(const pattern& p) {
  const expression_traits& t = traits_of(p);
  return t.by_position && !t.moves_start;
}

// Bytes a compiled pattern holds: its code, and its machine code (0 when it
// runs interpreted).  A short expression can compile large (nested counted
// repeats are copied out); its holder bounds what it keeps.
struct pattern_bytes {
  size_t code = 0;
  size_t machine = 0;
};
pattern_bytes bytes_of(const pattern& p);

enum class match_result {
  matched,
  no_match,   // also an invalid UTF-8 subject or a start offset inside a character
  limit,      // a match, depth or heap limit was reached: the answer is unknown
};

// False when no match of p can start in subject[start, length) (at start
// alone when anchored, by flag or by the pattern itself): the library's own
// set of first bytes (with both cases of a letter and the characters that
// fold to it) or the expression's literal prefix rules out every position
// there.  match() asks this first; a caller may ask before preparing a
// match at all.
bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags);

// Steps that the matches of one engine call may still take, shared by
// every expression, start position and retry.  The library counts steps
// afresh at each start position and says nothing of what a match took, so
// a match is charged what it may have taken: the start positions it could
// try (those its first bytes, literal prefix, held literal, least length
// and required byte leave), times the per-position step limit it ran
// under, times what one counted step of the expression may cost there
// (expression_traits: every way the machine code tries between two of its
// counted steps, or one way through for the interpreter, its reads by the
// longest runs of the subject they can go over).  A search runs whole
// under a limit of 2 a position first; one that reaches it is grown by 16
// up to match_step_limit when its steps weigh 1, else it goes one start
// position at a time under a limit that starts at 1 and doubles, so that
// it pays about what it took.  A match the budget cannot pay for is not
// run: it gives limit, and the budget is spent.
struct step_budget {
  uint64_t left = 0;
  bool spent = false;  // a match was refused for want of steps; every later one is
  // The call the budget is for (a serial the caller gives): the growth of
  // the interpreter's memory for going back is paid in every call that
  // grows it, as if none had grown it before, so that what a call is
  // charged never depends on the calls before it.
  uint64_t call = 0;
  // The caller's time backstop (none when rounds is null): each charge
  // before a call into the library counts a round off *rounds, and one more
  // for every steps_per_round steps it charges; when they run out it asks
  // look(caller), whose false refuses the charge as a spent budget would.
  // So a search run a position at a time looks at the clock between
  // positions, the dearer ones the sooner.
  uint32_t* rounds = nullptr;
  uint32_t steps_per_round = 1;
  bool (*look)(void* caller) = nullptr;
  void* caller = nullptr;
};

// Steps one start position may take (the matcher's limit since always).
constexpr uint32_t match_step_limit = 1000000;

// may_match, its scan charged to budget when it rules the subject out (a
// test made ahead of a match, over many expressions).  When the budget
// cannot pay it answers true uncharged: the match that follows finds the
// budget short.
bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
               step_budget& budget);
// A caller's own pass over bytes of a subject on behalf of an expression
// (a byte scan that stands for a match): false when the budget cannot pay,
// which spends it.
bool scan_charge(step_budget& budget, size_t bytes);

// Where an anchored match of p may start in subject, for a caller that
// tries p anchored at each position in turn: one scan serves every
// position up to what it finds, where a test at each position would read
// the rest of the subject from each.  anchored_last: the last position
// that the least length and the bytes every match holds leave (SIZE_MAX:
// none); *held is set when the bytes every match holds were sought (a
// match at a position up to last may then be asked with HELD_CHECKED).
// anchored_next: the first character start in [from, last] that the
// first bytes or the literal prefix leave (SIZE_MAX: none).  Each scan is
// charged to budget; one the budget cannot pay leaves every position
// (length, *held false; from) uncharged: the match that follows finds
// the budget short.
size_t anchored_last(const pattern& p, const char* subject, size_t length, step_budget& budget, bool* held);
size_t anchored_next(const pattern& p, const char* subject, size_t length, size_t from, size_t last,
                     step_budget& budget);

class captures;
// Matches subject[0, length) from start: the first start position whose
// match succeeds, or limit when a position takes match_step_limit steps (as
// one search with that limit) or the budget runs out (budget.spent).
// Throws std::bad_alloc when the capture vector cannot be allocated.
match_result match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                   captures& caps, step_budget& budget);

// Capture pairs of the last match: pairs for group 0 and every group of the
// pattern (at least ten), sized on first use and grown for larger patterns.
class captures {
 public:
  captures() = default;
  ~captures();
  captures(const captures&) = delete;
  captures& operator=(const captures&) = delete;

  // The caller's mark of the subject its next matches are on (0: none, the
  // default): the matches of one pattern on one marked subject read its
  // runs once.  A caller marks a subject only while its bytes stay as
  // they are, with a mark it never gave another subject.
  void subject_mark(uint64_t mark) { mark_ = mark; }

  // True when group g took part in the last match; start/end are then set.
  bool group(uint32_t g, size_t& start, size_t& end) const {
    if (g >= used_) return false;
    constexpr size_t unset = ~size_t(0);  // the library's mark of a group that took no part
    if (ov_[2 * g] == unset || ov_[2 * g + 1] == unset) return false;
    start = ov_[2 * g];
    end = ov_[2 * g + 1];
    return true;
  }
  size_t start0() const {
    size_t s = 0, e = 0;
    return group(0, s, e) ? s : 0;
  }
  size_t end0() const {
    size_t s = 0, e = 0;
    return group(0, s, e) ? e : 0;
  }

 private:
  friend match_result match(const pattern&, const char*, size_t, size_t, unsigned, captures&, step_budget&);
  friend struct attempt;
  // Room for pairs capture pairs (at least ten) and a match context.
  // (pairs_ is 0 until grow made both.)
  void fit(uint32_t pairs) {
    if (pairs_ < pairs) grow(pairs);
  }
  void grow(uint32_t pairs);
  void* md_ = nullptr;  // the library's match data
  const size_t* ov_ = nullptr;  // its vector of capture pairs
  void* mc_ = nullptr;  // the match context: limits and offset limit set per call
  uint32_t limit_ = 0;  // the context's step limit and offset limit, as last set
  size_t offset_limit_ = ~size_t(0);
  uint32_t pairs_ = 0;
  uint32_t used_ = 0;  // pairs valid after the last match
  uint64_t mark_ = 0;
  // What the interpreter's frames were paid to grow to in the call named.
  uint64_t frames_call_ = ~uint64_t{0};
  size_t frames_paid_ = 0;
  // The match data's frames may have grown past their start (the library
  // keeps them), by the pattern and in the call named (null: by more than
  // one).
  bool frames_grown_ = false;
  const pattern* grown_by_ = nullptr;
  uint64_t grown_call_ = 0;
  // A new match data in place of this one: its frames at their start.
  void frames_renew();
  // The runs of the marked subject each pattern read: a table by the
  // pattern's address (an entry of another mark is free), so that the
  // rules of a chop, tried in turn at each position, each read them once.
  struct run_memo {
    uint64_t mark = 0;
    const pattern* p = nullptr;
    const char* subject = nullptr;
    size_t length = 0;
    size_t run[reach_sets_max] = {};
  };
  std::vector<run_memo> memo_;
  size_t memo_used_ = 0;  // entries of memo_mark_
  uint64_t memo_mark_ = 0;
  size_t memo_last_ = 0;  // the entry last kept or found: most matches are of the pattern before
  const run_memo* memo_find(const pattern* p, const char* subject, size_t length);
  void memo_keep(const pattern* p, const char* subject, size_t length, const size_t* run);
};

enum match_flags : unsigned {
  ANCHORED = 1,         // match only at the start offset
  SUBJECT_CHECKED = 2,  // the caller knows the subject is valid UTF-8 and the offset a boundary
  HELD_CHECKED = 4,     // anchored: the caller found the bytes every match holds after the start (anchored_last)
};

// True when text[0, length) is well-formed UTF-8.
bool utf8_valid(const char* text, size_t length);

}  // namespace rx
}  // namespace zx
