#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/pcre_adapter.h"

#include "platform/uchar.h"

#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace zx {
namespace rx {

namespace {
// Expressions come from knowledge-base files: every match runs under these
// limits (and match_step_limit, and the caller's step budget) so that a
// pathological expression cannot hang or exhaust a host.
constexpr uint32_t depth_limit = 10000;     // nested backtracking frames
constexpr uint32_t heap_limit_kib = 16384;  // backtracking memory

// The per-position step limit a match runs under first, and its growth for
// a match that reaches it.  An ordinary expression takes a few steps at a
// position, so its matches are charged little and run once.
constexpr uint32_t first_step_limit = 32;
constexpr uint32_t step_limit_growth = 16;

// Machine-code matching keeps its frames on this stack instead of the heap.
constexpr size_t jit_stack_start = 32 * 1024;
constexpr size_t jit_stack_max = 512 * 1024;

struct jit_stack_holder {
  pcre2_jit_stack* stack = nullptr;
  ~jit_stack_holder() {
    if (stack) pcre2_jit_stack_free(stack);
  }
};
thread_local jit_stack_holder thread_jit_stack;

pcre2_jit_stack* jit_stack_callback(void*) {
  if (!thread_jit_stack.stack) thread_jit_stack.stack = pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr);
  return thread_jit_stack.stack;
}
}  // namespace

struct pattern {
  pcre2_code* code = nullptr;
  uint32_t groups = 0;
  // The bytes a match can start with, when the library knows them: an
  // anchored match at any other byte fails at once, without a call into
  // the library (chopping rules try every byte of a text).
  bool start_filter = false;
  uint8_t start_bytes[256] = {};  // 1 for each such byte: one read a byte tried
  bool anchored = false;  // the pattern itself matches only at the start offset
  bool jit = false;  // compiled to machine code
  // No search-start assertion (\G) and no backtracking verb: a search is
  // the same as a match at each of its start positions in turn, so a search
  // the budget cannot pay for whole can go one position at a time.
  bool by_position = false;
  // One step may read far into the subject (see step_reads_far): every
  // step is weighed by the subject's length, the first limit's too.
  bool reads_far = false;

  ~pattern() { pcre2_code_free(code); }
};

void pattern_free::operator()(pattern* p) const noexcept { delete p; }

namespace {

// From the library's own start analysis: a table of first bytes (it covers
// caseless and multi-byte forms), or one fixed first byte when that byte is
// ASCII and no letter (so no case variant of another length can stand for it).
void start_filter_set(pattern& p) {
  uint32_t options = 0;
  if (pcre2_pattern_info(p.code, PCRE2_INFO_ALLOPTIONS, &options) == 0) p.anchored = (options & PCRE2_ANCHORED) != 0;
  uint32_t type = 0;
  if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTCODETYPE, &type) != 0) return;
  if (type == 0) {
    const uint8_t* bits = nullptr;
    if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTBITMAP, &bits) != 0 || !bits) return;
    for (unsigned b = 0; b < 256; ++b) p.start_bytes[b] = (bits[b >> 3] >> (b & 7)) & 1u;
    p.start_filter = true;
  } else if (type == 1) {
    uint32_t unit = 0;
    if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTCODEUNIT, &unit) != 0 || unit >= 0x80) return;
    if ((unit | 0x20u) >= 'a' && (unit | 0x20u) <= 'z') return;
    p.start_bytes[unit] = 1;
    p.start_filter = true;
  }
}

inline bool start_byte(const pattern& p, char c) { return p.start_bytes[static_cast<unsigned char>(c)] != 0; }

}  // namespace

bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags) {
  if (!p.start_filter || !subject) return true;
  // Every match the table describes has a first byte.
  if (start >= length) return false;
  if ((flags & ANCHORED) || p.anchored) return start_byte(p, subject[start]);
  // Four bytes a step: a text without such a byte is read to its end.
  const auto* t = reinterpret_cast<const unsigned char*>(subject);
  const uint8_t* first = p.start_bytes;
  size_t i = start;
  for (; i + 4 <= length; i += 4)
    if (first[t[i]] | first[t[i + 1]] | first[t[i + 2]] | first[t[i + 3]]) return true;
  for (; i < length; ++i)
    if (first[t[i]]) return true;
  return false;
}

namespace {

bool opens_with(std::string_view x, size_t at, std::string_view prefix) { return x.substr(at, prefix.size()) == prefix; }

// The look-around openings, each as written.
constexpr std::string_view look_arounds[] = {
    "(?=", "(?!", "(?<=", "(?<!", "(*pla:", "(*nla:", "(*plb:", "(*nlb:", "(*napla:", "(*naplb:",
    "(*positive_lookahead:", "(*negative_lookahead:", "(*positive_lookbehind:", "(*negative_lookbehind:",
    "(*non_atomic_positive_lookahead:", "(*non_atomic_positive_lookbehind:"};

// A repeat count past this inside a look-around reads far at one step.
constexpr unsigned long near_count = 64;

}  // namespace

// The matcher counts a look-around as a few steps however far its body
// reads, and a back reference as one step however long the text it
// compares; the work of a step is otherwise small.  So an expression reads
// far at one step when it holds a back reference, or a look-around whose
// body repeats without bound or more than near_count times, or calls a
// group.  Read as written, without compiling: what it cannot tell apart
// (an extended-mode comment, a quoted run) counts as reading far.
bool step_reads_far(std::string_view x) {
  std::vector<bool> groups;  // per open group: a look-around
  int looking = 0;           // look-arounds open
  for (size_t i = 0; i < x.size(); ++i) {
    const char c = x[i];
    if (c == '\\') {
      if (i + 1 >= x.size()) break;
      const char n = x[i + 1];
      if ((n >= '1' && n <= '9') || n == 'g' || n == 'k') return true;  // a back reference or a call
      if (n == 'Q') {
        const size_t end = x.find("\\E", i + 2);
        if (end == std::string_view::npos) break;
        i = end + 1;
        continue;
      }
      ++i;
      continue;
    }
    if (c == '[') {  // a class: its brackets, stars and pluses are characters
      size_t j = i + 1;
      if (j < x.size() && x[j] == '^') ++j;
      if (j < x.size() && x[j] == ']') ++j;
      while (j < x.size() && x[j] != ']') {
        if (x[j] == '\\') {
          j += 2;
        } else if (opens_with(x, j, "[:")) {
          const size_t end = x.find(":]", j + 2);
          j = end == std::string_view::npos ? x.size() : end + 2;
        } else {
          ++j;
        }
      }
      i = j;
      continue;
    }
    if (c == '(') {
      bool look = false;
      for (std::string_view opening : look_arounds)
        if (opens_with(x, i, opening)) {
          look = true;
          i += opening.size() - 1;
          break;
        }
      if (!look && looking > 0 && i + 2 < x.size() && x[i + 1] == '?' &&
          (x[i + 2] == 'R' || x[i + 2] == '&' || x[i + 2] == '+' || x[i + 2] == '-' || x[i + 2] == 'P' ||
           (x[i + 2] >= '0' && x[i + 2] <= '9')))
        return true;  // a call inside a look-around
      groups.push_back(look);
      if (look) ++looking;
      continue;
    }
    if (c == ')') {
      if (!groups.empty()) {
        if (groups.back()) --looking;
        groups.pop_back();
      }
      continue;
    }
    if (looking == 0) continue;
    if (c == '*' || c == '+') return true;
    if (c == '{') {
      // {n}, {n,} or {n,m}: far when without an upper bound or past near_count.
      size_t j = i + 1;
      unsigned long most = 0;
      bool digits = false, comma = false, upper = false;
      for (; j < x.size() && ((x[j] >= '0' && x[j] <= '9') || x[j] == ','); ++j) {
        if (x[j] == ',') {
          if (comma) break;
          comma = true;
          continue;
        }
        digits = true;
        if (comma) upper = true;
        if (most <= near_count) most = most * 10 + static_cast<unsigned long>(x[j] - '0');
      }
      if (j < x.size() && x[j] == '}' && digits && ((comma && !upper) || most > near_count)) return true;
    }
  }
  return false;
}

pattern_ptr compile(const char* expr, size_t length, bool jit, compile_error& err) {
  err = compile_error{};
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) throw std::bad_alloc();
  pcre2_set_max_pattern_length(cc, max_expression_bytes);
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled =
      // An offset limit anchors a match at its start in the machine code too.
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expr), length, PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT, &code, &offset,
                    cc);
  pcre2_compile_context_free(cc);
  if (!compiled) {
    if (code == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0) text[0] = 0;
    err.offset = offset;
    err.text = reinterpret_cast<const char*>(text);
    return nullptr;
  }
  pattern_ptr p(new (std::nothrow) pattern);
  if (!p) {
    pcre2_code_free(compiled);
    throw std::bad_alloc();
  }
  p->code = compiled;
  pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &p->groups);
  start_filter_set(*p);
  const std::string_view text(expr, length);
  p->by_position = text.find("\\G") == std::string_view::npos && text.find("(*") == std::string_view::npos;
  uint32_t back_references = 0;
  pcre2_pattern_info(compiled, PCRE2_INFO_BACKREFMAX, &back_references);
  p->reads_far = back_references > 0 || step_reads_far(text);
  // Machine code is an optimisation only: without it the interpreter runs.
  if (jit && pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0) {
    size_t size = 0;
    p->jit = pcre2_pattern_info(compiled, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0;
  }
  return p;
}

uint32_t capture_count(const pattern& p) { return p.groups; }

captures::~captures() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(md_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(mc_));
}

static_assert(PCRE2_UNSET == ~size_t(0) && sizeof(PCRE2_SIZE) == sizeof(size_t), "captures reads the vector as size_t");

void captures::grow(uint32_t pairs) {
  if (!mc_) {
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    if (!mc) throw std::bad_alloc();
    pcre2_set_depth_limit(mc, depth_limit);
    pcre2_set_heap_limit(mc, heap_limit_kib);
    pcre2_jit_stack_assign(mc, jit_stack_callback, nullptr);
    mc_ = mc;
  }
  if (pairs < 10) pairs = 10;
  if (md_ && pairs_ >= pairs) return;
  pcre2_match_data* md = pcre2_match_data_create(pairs, nullptr);
  if (!md) throw std::bad_alloc();
  pcre2_match_data_free(static_cast<pcre2_match_data*>(md_));
  md_ = md;
  ov_ = pcre2_get_ovector_pointer(md);
  pairs_ = pairs;
  used_ = 0;
}

// One call into the library: a search from start (at start alone when
// anchored), each start position under the step limit.  The library's
// result code.
struct attempt {
  static int run(const pattern& p, const char* subject, size_t length, size_t start, bool anchored, bool checked,
                 uint32_t limit, captures& caps) {
    auto* mc = static_cast<pcre2_match_context*>(caps.mc_);
    auto* md = static_cast<pcre2_match_data*>(caps.md_);
    // Most matches run as the one before: the context is set only on a change.
    if (caps.limit_ != limit) {
      pcre2_set_match_limit(mc, limit);
      caps.limit_ = limit;
    }
    const size_t offset_limit = anchored && !p.anchored ? start : PCRE2_UNSET;
    if (caps.offset_limit_ != offset_limit) {
      pcre2_set_offset_limit(mc, offset_limit);
      caps.offset_limit_ = offset_limit;
    }
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject);
    // A checked subject is what the machine code matches on its own: called
    // directly, it skips the general entry's checks.
    if (p.jit && checked) return pcre2_jit_match(p.code, text, length, start, 0, md, mc);
    return pcre2_match(p.code, text, length, start, checked ? PCRE2_NO_UTF_CHECK : 0, md, mc);
  }

  static match_result outcome(int rc, const pattern& p, captures& caps) {
    if (rc > 0) {
      // Every group of the pattern is readable; those that did not take part
      // are unset in the vector, never left over from an earlier match.
      caps.used_ = p.groups + 1;
      return match_result::matched;
    }
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT:
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        return match_result::limit;
      case PCRE2_ERROR_NOMEMORY:
        throw std::bad_alloc();
      default:
        // No match, a malformed subject or an offset inside a character.
        return match_result::no_match;
    }
  }
};

namespace {

uint32_t next_step_limit(uint32_t limit) {
  return limit >= match_step_limit / step_limit_growth ? match_step_limit : limit * step_limit_growth;
}

match_result spend(step_budget& budget) {
  budget.left = 0;
  budget.spent = true;
  return match_result::limit;
}

bool charge(step_budget& budget, uint64_t steps) {
  if (steps > budget.left) return false;
  budget.left -= steps;
  return true;
}

// A step past the first limit is weighed by the subject's length: a step
// can read the rest of the subject (a look-ahead over a run of letters), and
// only a search that needs many steps at a position gets this far.  A step
// of an expression that reads far weighs more, from the first limit on:
// few steps at each position can read the subject again and again.
uint64_t step_weight(const pattern& p, size_t length, uint32_t limit) {
  if (p.reads_far) return 1 + length / 32;
  return limit > first_step_limit ? 1 + length / 64 : 1;
}

// The search as a match at each start position in turn, each with a step
// limit that grows as that position needs: what a search the budget cannot
// pay for whole costs.  The subject is valid UTF-8 by now (the search
// itself said so).
match_result search_by_position(const pattern& p, const char* subject, size_t length, size_t start, captures& caps,
                                step_budget& budget) {
  for (size_t at = start; at <= length; ++at) {
    if (at < length) {
      const unsigned char c = static_cast<unsigned char>(subject[at]);
      if ((c & 0xC0) == 0x80) continue;  // inside a character
      if (p.start_filter && !p.start_bytes[c]) continue;
    } else if (p.start_filter) {
      break;  // every match the filter describes has a first byte
    }
    for (uint32_t limit = first_step_limit;; limit = next_step_limit(limit)) {
      if (!charge(budget, uint64_t(limit) * step_weight(p, length, limit)))
        return spend(budget);
      const int rc = attempt::run(p, subject, length, at, true, true, limit, caps);
      if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) continue;
      const match_result m = attempt::outcome(rc, p, caps);
      if (m != match_result::no_match) return m;
      break;
    }
  }
  return match_result::no_match;
}

// What a match the fast path of match() does not finish goes on with: a
// spent budget, a scan or first try it cannot pay for, a first step limit
// too small.  from is the first limit still to try.
__attribute__((noinline)) match_result match_further(const pattern& p, const char* subject, size_t length,
                                                     size_t start, unsigned flags, bool anchored, uint64_t positions,
                                                     uint64_t scan, uint32_t from, captures& caps,
                                                     step_budget& budget) {
  if (budget.spent) return match_result::limit;
  if (from == first_step_limit) {
    if (!charge(budget, scan)) return spend(budget);
    if (!may_match(p, subject, length, start, flags)) return match_result::no_match;
  }
  const bool checked = (flags & SUBJECT_CHECKED) != 0;
  for (uint32_t limit = from;; limit = next_step_limit(limit)) {
    const uint64_t most = positions * limit * step_weight(p, length, limit);
    if (most > budget.left) {
      if (positions > 1 && p.by_position) return search_by_position(p, subject, length, start, caps, budget);
      return spend(budget);
    }
    const int rc = attempt::run(p, subject, length, start, anchored, checked, limit, caps);
    budget.left -= most;
    if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) continue;
    return attempt::outcome(rc, p, caps);
  }
}

}  // namespace

match_result match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                   captures& caps, step_budget& budget) {
  caps.fit(p.groups + 1);
  caps.used_ = 0;
  if (!subject || start > length) return match_result::no_match;
  const bool anchored = (flags & ANCHORED) || p.anchored;
  const uint64_t positions = anchored ? 1 : length - start + 1;
  // The first-byte scan: a step per eight bytes.
  const uint64_t scan = 1 + (anchored ? 0 : (length - start) / 8);
  const uint64_t first = first_step_limit * step_weight(p, length, first_step_limit);
  const uint64_t most = positions * first + scan;
  // A spent budget has nothing left: it takes the way out of line too.
  if (most > budget.left)
    return match_further(p, subject, length, start, flags, anchored, positions, scan, first_step_limit, caps, budget);
  if (!may_match(p, subject, length, start, flags)) {
    budget.left -= scan;
    return match_result::no_match;
  }
  const int rc = attempt::run(p, subject, length, start, anchored, (flags & SUBJECT_CHECKED) != 0,
                              first_step_limit, caps);
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    budget.left -= most;
    return match_further(p, subject, length, start, flags, anchored, positions, scan,
                         next_step_limit(first_step_limit), caps, budget);
  }
  const match_result m = attempt::outcome(rc, p, caps);
  // Positions past the match's start were not tried (with \K the match
  // starts after the position tried: more is charged, never less).
  const uint64_t tried = m == match_result::matched && !anchored ? caps.start0() - start + 1 : positions;
  budget.left -= scan + std::min(tried, positions) * first;
  return m;
}

bool utf8_valid(const char* text, size_t length) {
  // Plain ASCII, the usual case, is valid as it stands: checked a word at a time.
  size_t pos = 0;
  uint64_t high = 0;
  for (; pos + 8 <= length; pos += 8) {
    uint64_t word;
    std::memcpy(&word, text + pos, 8);
    high |= word;
  }
  for (size_t i = pos; i < length; ++i) high |= static_cast<unsigned char>(text[i]);
  if (!(high & 0x8080808080808080ull)) return true;
  pos = 0;
  while (pos < length)
    if (uchar_next(text, length, &pos) < 0) return false;
  return true;
}

}  // namespace rx
}  // namespace zx
