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

// Whether one matcher step of expr may read far into the subject (a back
// reference, a look-around over an unbounded or long repeat, a call from
// inside a look-around); such an expression's steps are weighed by the
// subject's length.
bool step_reads_far(std::string_view expr);

// Number of capturing groups of the pattern.
uint32_t capture_count(const pattern& p);

enum class match_result {
  matched,
  no_match,   // also an invalid UTF-8 subject or a start offset inside a character
  limit,      // a match, depth or heap limit was reached: the answer is unknown
};

// False when no match of p can start in subject[start, length) (at start
// alone when anchored, by flag or by the pattern itself): the library's own
// set of first bytes rules out every byte there.  True whenever that set is
// unknown.  match() asks this first; a caller may ask before preparing a
// match at all.
bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags);

// Steps, in the library's own count, that the matches of one engine call may
// still take, shared by every expression, start position and retry.  The
// library counts steps afresh at each start position and says nothing of
// what a match took, so a match is charged what it may have taken: the
// start positions it could try times the per-position step limit it ran
// under.  That limit starts small and grows (by 16) only for a match that
// reaches it, up to match_step_limit; past the first limit a step weighs
// 1 + length / 64 (a step can read the rest of the subject), and every step
// of an expression that reads far (step_reads_far) 1 + length / 32.  A match the
// budget cannot pay for is not run: it gives limit, and the budget is spent.
struct step_budget {
  uint64_t left = 0;
  bool spent = false;  // a match was refused for want of steps; every later one is
};

// Steps one start position may take (the matcher's limit since always).
constexpr uint32_t match_step_limit = 1000000;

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
  void fit(uint32_t pairs) {
    if (!mc_ || !md_ || pairs_ < pairs) grow(pairs);
  }
  void grow(uint32_t pairs);
  void* md_ = nullptr;  // the library's match data
  const size_t* ov_ = nullptr;  // its vector of capture pairs
  void* mc_ = nullptr;  // the match context: limits and offset limit set per call
  uint32_t limit_ = 0;  // the context's step limit and offset limit, as last set
  size_t offset_limit_ = ~size_t(0);
  uint32_t pairs_ = 0;
  uint32_t used_ = 0;  // pairs valid after the last match
};

enum match_flags : unsigned {
  ANCHORED = 1,         // match only at the start offset
  SUBJECT_CHECKED = 2,  // the caller knows the subject is valid UTF-8 and the offset a boundary
};

// True when text[0, length) is well-formed UTF-8.
bool utf8_valid(const char* text, size_t length);

}  // namespace rx
}  // namespace zx
