#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/pcre_adapter.h"

#include "platform/uchar.h"

#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zx {
namespace rx {

namespace {
// Expressions come from knowledge-base files: every match runs under these
// limits (and match_step_limit, and the caller's step budget) so that a
// pathological expression cannot hang or exhaust a host.
constexpr uint32_t depth_limit = 10000;     // nested backtracking frames
constexpr uint32_t heap_limit_kib = 16384;  // backtracking memory

// The per-position step limit a match runs under first, and its growth for
// a match that reaches it.  An ordinary expression takes a step or two at
// a position (the machine code counts none where it does not go back), so
// its matches are charged about what they do, and run once.
constexpr uint32_t first_step_limit = 2;
// Subjects up to this length are searched whole at once: counting their
// start positions would cost more than charging them all.
constexpr size_t short_subject = 64;
// A short subject's first limit: the matches ordinary expressions make
// there keep within it (a number's digits given back one at a time), so
// that most run once.
constexpr uint32_t short_first_limit = 8;
// What a second try of a short subject may cost for it to be made at once.
constexpr uint64_t short_retry_most = 1u << 16;
// More than a budget holds.
constexpr uint64_t short_position_most = uint64_t{1} << 48;
constexpr uint32_t step_limit_growth = 16;

// Machine-code matching keeps its frames on this stack instead of the heap.
constexpr size_t jit_stack_start = 32 * 1024;
constexpr size_t jit_stack_max = 512 * 1024;

// The thread's stack, asked for by every machine-code match: a plain
// pointer, read without the guard a variable with a destructor needs.
thread_local pcre2_jit_stack* thread_jit_stack = nullptr;

// Frees the thread's stack when the thread ends; touched only when the
// stack is made.
struct jit_stack_holder {
  pcre2_jit_stack* stack = nullptr;
  ~jit_stack_holder() {
    if (stack) pcre2_jit_stack_free(stack);
    thread_jit_stack = nullptr;
  }
};
thread_local jit_stack_holder thread_jit_stack_owner;

__attribute__((noinline, cold)) pcre2_jit_stack* jit_stack_make() {
  thread_jit_stack_owner.stack = pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr);
  thread_jit_stack = thread_jit_stack_owner.stack;
  return thread_jit_stack;
}

pcre2_jit_stack* jit_stack_callback(void*) {
  if (pcre2_jit_stack* stack = thread_jit_stack) return stack;
  return jit_stack_make();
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
  // Match options the expression sets for itself ((*NOTEMPTY),
  // (*NOTEMPTY_ATSTART)): the machine code's own entry does not read them
  // from the pattern, so it is given them.
  uint32_t own_options = 0;
  // No search-start assertion (\G) and no backtracking verb: a search is
  // the same as a match at each of its start positions in turn, so a search
  // can go one position at a time.
  bool by_position = false;
  uint32_t min_length = 0;  // characters, so at least as many bytes
  // Bytes of which one must stand at or after the start of any match (the
  // library's required code unit, in either case): none, no match.
  uint8_t required[4] = {};
  uint8_t required_count = 0;
  int first_byte = -1;  // the one byte a match can start with, when there is one
  uint8_t scan_shift = 4;  // a step per 1 << scan_shift bytes of a search's scan (see scan_steps)
  expression_traits traits;
  // What one counted step of the matcher that runs it may cost, its own
  // cost included (see weights_at), and what the entries of its repeats
  // read at one start position; the reach sets each byte is in (a bit
  // each).
  work_bound step;
  work_bound entries;
  work_bound success;  // what a match that succeeds may add (see match)
  uint8_t sets_of[256] = {};
  bool far = false;  // some step or entry reads a run
  bool has_entries = false;  // entries read
  bool has_success = false;
  // The parts for each character of a run, and of a run squared, of all
  // sets together: the weights where every run is as long.
  uint64_t step_char = 0, step_square = 0, entries_char = 0, entries_square = 0;
  // The longest subject for which a step of this expression weighs 1:
  // SIZE_MAX when every step does.
  size_t light_reach = 0;
  // What a match on a short subject is charged at each position it may
  // try (its steps weighed as their reads went over the whole of it), and
  // what its first try is (a light expression's steps weigh 1).
  uint64_t short_position_steps = 0;
  uint64_t short_per_position = 0;
  // The held literal is a part of the literal prefix (a search that finds
  // the prefix finds it).
  bool literal_in_prefix = false;
  // The largest step limit under which the interpreter's frames stay
  // within what a match data holds from the start (UINT32_MAX for the
  // machine code, which keeps none).
  uint32_t frames_free_limit = UINT32_MAX;
  // Interpreted under a heap limit of its own, below what frames grown
  // under the matcher's limit may hold: the library checks a heap limit
  // only when it grows the frames, so such a pattern runs on frames only
  // its own matches of the call grew (the matcher's limit stops frames
  // grown from any size at the same size).  Below the frames' start, the
  // frames any other match left are more than a fresh match data gives.
  bool heap_bound = false;
  bool heap_below_start = false;
  pattern_bytes bytes;

  ~pattern() { pcre2_code_free(code); }
};

void pattern_free::operator()(pattern* p) const noexcept { delete p; }

namespace {

// What a counted step costs beyond the work the expression's text tells,
// in sixty-fourths of a step: the machine code's own, the interpreter's
// (a frame of backtracking kept, and copied with the pairs of every
// capture), and what the interpreter spends on each frame of a call open
// when it calls or returns.
constexpr uint64_t machine_step_cost = 32;
constexpr uint64_t interpreter_step_cost = 800;
constexpr uint64_t interpreter_group_cost = 6;
constexpr uint64_t interpreter_call_frame_cost = 128;
// What the interpreter spends a step on each group open around it (as
// many as groups stand inside one another as compiled).
constexpr uint64_t interpreter_nest_cost = 112;

// The interpreter keeps a frame for each point it may go back to (at most
// one a step, and no more than the depth limit), 128 bytes and a pair for
// each capture, in a vector that starts at 20 KB and doubles up to the heap
// limit.  Grown from a new match data it is fresh memory: some 6 ns a byte
// of what it grows to (measured growing to 3.5 MB), in sixty-fourths of a
// step.
constexpr size_t frames_start = 20480;
constexpr uint64_t frames_byte_cost = 96;
size_t frame_bytes(const pattern& p) { return 136 + 16 * size_t{p.groups}; }
// The frames a match under limit may hold.
size_t frames_most(const pattern& p, uint32_t limit) {
  const uint64_t frames = std::min<uint64_t>(uint64_t{limit} + 1, depth_limit + 1);
  return static_cast<size_t>(std::min<uint64_t>(frames * frame_bytes(p), uint64_t{heap_limit_kib} * 1024));
}

// The longest runs of a subject's bytes in each reach set of a pattern.
struct subject_runs {
  size_t run[reach_sets_max] = {};
};

// The bytes before a match's start its reads may go over: what a
// look-behind reads (four bytes a character at most), or all of them.
size_t bytes_behind(const expression_traits& t) {
  return t.reads_to_start ? SIZE_MAX : size_t{4} * t.behind;
}

// Work w when its far reads go over the runs given, and over at most rest
// bytes from the start (and what reads before it go over), in steps of
// plain work, rounded up.
uint64_t weigh(const pattern& p, const work_bound& w, const subject_runs& r, size_t rest) {
  uint64_t work = w.fixed;
  const size_t behind = bytes_behind(p.traits);
  const size_t reach = rest > SIZE_MAX - behind ? SIZE_MAX : rest + behind;
  for (int k = 0; k < p.traits.sets; ++k) {
    const uint64_t n = std::min(r.run[k], reach);
    uint64_t part = 0;
    if (__builtin_mul_overflow(w.per_char[k], n, &part) || __builtin_add_overflow(work, part, &work))
      return UINT64_MAX / 64;
    if (!w.per_square[k]) continue;
    if (__builtin_mul_overflow(n, n, &part) || __builtin_mul_overflow(w.per_square[k], part, &part) ||
        __builtin_add_overflow(work, part, &work))
      return UINT64_MAX / 64;
  }
  return (work + 63) / 64;
}

// What one counted step of p may cost, and what its repeats' entries read
// at one start position, when its far reads go over the runs given.
struct weights {
  uint64_t step = 1;
  uint64_t entries = 0;
};
weights weights_at(const pattern& p, const subject_runs& r, size_t rest) {
  weights w;
  w.step = std::max<uint64_t>(1, weigh(p, p.step, r, rest));
  if (p.has_entries) w.entries = weigh(p, p.entries, r, rest);
  return w;
}

// Runs no longer than the subject (a weight for a short one).
subject_runs runs_all(size_t n) {
  subject_runs r;
  for (size_t& x : r.run) x = n;
  return r;
}

// weights_at(p, runs_all(n), rest), at once.
inline uint64_t weigh_within(const pattern& p, uint64_t fixed, uint64_t per_char, uint64_t per_square, size_t n,
                             size_t rest) {
  const size_t behind = bytes_behind(p.traits);
  const uint64_t m = std::min<uint64_t>(n, rest > SIZE_MAX - behind ? SIZE_MAX : rest + behind);
  uint64_t work = fixed, part = 0;
  if (__builtin_mul_overflow(per_char, m, &part) || __builtin_add_overflow(work, part, &work)) return UINT64_MAX / 64;
  if (per_square && (__builtin_mul_overflow(m, m, &part) || __builtin_mul_overflow(per_square, part, &part) ||
                     __builtin_add_overflow(work, part, &work)))
    return UINT64_MAX / 64;
  return (work + 63) / 64;
}
inline weights weights_within(const pattern& p, size_t n, size_t rest) {
  weights w;
  w.step = std::max<uint64_t>(1, weigh_within(p, p.step.fixed, p.step_char, p.step_square, n, rest));
  if (p.has_entries) w.entries = weigh_within(p, p.entries.fixed, p.entries_char, p.entries_square, n, rest);
  return w;
}

// a * b * c, or the most a budget can hold when that is more.
uint64_t product(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return UINT64_MAX;
  return abc;
}

// What a match at one start position under limit may cost, its steps and
// entries weighing w, rest characters from that position to the end: the
// limit's steps and the entries, each time the match starts over; with the
// interpreter's walks over the frames of the calls open, one a step at
// most.
uint64_t position_steps(const pattern& p, uint32_t limit, const weights& w, size_t rest) {
  uint64_t weight = w.step;
  if (!p.jit && p.traits.recurses) {
    const uint64_t open = std::min<uint64_t>(limit, rest + 1);
    weight += (interpreter_call_frame_cost * open + 63) / 64;
  }
  const uint64_t again = p.traits.restarts ? limit : 1;
  const uint64_t steps = product(limit, weight, again), entries = product(w.entries, again, 1);
  return steps > UINT64_MAX - entries ? UINT64_MAX : steps + entries;
}

// The step's cost of the matcher that runs p.
void step_cost_set(pattern& p) {
  const expression_traits& t = p.traits;
  p.step = p.jit ? t.machine : t.interpreted;
  p.step.fixed += p.jit ? machine_step_cost
                        : interpreter_step_cost + interpreter_group_cost * p.groups + interpreter_nest_cost * t.nesting;
  p.entries = p.jit ? t.machine_entries : t.interpreted_entries;
  if (p.jit) {
    // Where a position may end without giving back (a backtracking verb
    // cuts it, a skip starts it over), at every position tried.
    if (!t.by_position || t.restarts) {
      p.entries.fixed += t.machine_success.fixed;
      for (int k = 0; k < reach_sets_max; ++k) {
        p.entries.per_char[k] += t.machine_success.per_char[k];
        p.entries.per_square[k] += t.machine_success.per_square[k];
      }
    } else {
      p.success = t.machine_success;
    }
  }
  p.has_success = p.success.fixed != 0;
  for (int k = 0; k < reach_sets_max; ++k)
    p.has_success = p.has_success || p.success.per_char[k] || p.success.per_square[k];
  uint64_t per_char = 0, further = p.entries.fixed;  // further: what is not a step's near reads
  for (int k = 0; k < t.sets; ++k) {
    per_char += p.step.per_char[k];
    further |= p.step.per_square[k] | p.entries.per_char[k] | p.entries.per_square[k];
    for (unsigned b = 0; b < 256; ++b)
      if ((t.reach[k][b >> 6] >> (b & 63)) & 1u) p.sets_of[b] |= static_cast<uint8_t>(1u << k);
  }
  p.has_entries = p.entries.fixed != 0;
  for (int k = 0; k < t.sets; ++k) {
    p.has_entries = p.has_entries || p.entries.per_char[k] || p.entries.per_square[k];
    p.step_char = std::min(UINT64_MAX / 8, p.step_char + p.step.per_char[k]);
    p.step_square = std::min(UINT64_MAX / 8, p.step_square + p.step.per_square[k]);
    p.entries_char = std::min(UINT64_MAX / 8, p.entries_char + p.entries.per_char[k]);
    p.entries_square = std::min(UINT64_MAX / 8, p.entries_square + p.entries.per_square[k]);
  }
  p.far = per_char > 0 || further != 0;
  // Light: a step weighs 1 and no entry reads (within light_reach).
  if (p.step.fixed >= 64 || further != 0 || t.restarts || (!p.jit && t.recurses) || (p.far && bytes_behind(t)))
    p.light_reach = 0;
  else if (per_char == 0) p.light_reach = SIZE_MAX;
  else p.light_reach = static_cast<size_t>((64 - p.step.fixed) / per_char);
  p.short_position_steps =
      position_steps(p, short_first_limit, weights_within(p, short_subject, short_subject), short_subject);
  p.short_per_position = p.light_reach >= short_subject ? short_first_limit
                                                         : std::min(short_position_most, p.short_position_steps);
  if (!p.jit) {
    const size_t fit = frames_start / frame_bytes(p);  // frames; a match under limit keeps limit + 1
    p.frames_free_limit = fit > 1 ? static_cast<uint32_t>(std::min<size_t>(fit - 1, UINT32_MAX)) : 0;
  }
  p.literal_in_prefix = t.required_length && t.prefix_length && !t.prefix_caseless &&
                        std::string_view(t.prefix, t.prefix_length)
                                .find(std::string_view(t.required, t.required_length)) != std::string_view::npos;
}

bool letter(uint32_t c) { return (c | 0x20u) >= 'a' && (c | 0x20u) <= 'z'; }

// The bytes that can stand for an ASCII code unit the library reports,
// whatever the expression's case rules: the unit, its other case, and the
// lead bytes of the characters past ASCII that fold to it (U+212A to k,
// U+017F to s).  Count of bytes written.
size_t unit_bytes(uint32_t unit, uint8_t out[4]) {
  size_t n = 0;
  out[n++] = static_cast<uint8_t>(unit);
  if (letter(unit)) {
    out[n++] = static_cast<uint8_t>(unit ^ 0x20u);
    if ((unit | 0x20u) == 'k') out[n++] = 0xE2;
    if ((unit | 0x20u) == 's') out[n++] = 0xC5;
  }
  return n;
}

// From the library's own start analysis: a table of first bytes (it covers
// caseless and multi-byte forms), or one fixed first code unit when that is
// ASCII; the required code unit when it is ASCII; the least length.
void start_filter_set(pattern& p) {
  uint32_t options = 0;
  if (pcre2_pattern_info(p.code, PCRE2_INFO_ALLOPTIONS, &options) == 0) p.anchored = (options & PCRE2_ANCHORED) != 0;
  pcre2_pattern_info(p.code, PCRE2_INFO_MINLENGTH, &p.min_length);
  uint32_t type = 0, unit = 0;
  if (pcre2_pattern_info(p.code, PCRE2_INFO_LASTCODETYPE, &type) == 0 && type == 1 &&
      pcre2_pattern_info(p.code, PCRE2_INFO_LASTCODEUNIT, &unit) == 0 && unit < 0x80)
    p.required_count = static_cast<uint8_t>(unit_bytes(unit, p.required));
  if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTCODETYPE, &type) != 0) return;
  if (type == 0) {
    const uint8_t* bits = nullptr;
    if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTBITMAP, &bits) != 0 || !bits) return;
    for (unsigned b = 0; b < 256; ++b) p.start_bytes[b] = (bits[b >> 3] >> (b & 7)) & 1u;
    p.start_filter = true;
  } else if (type == 1) {
    if (pcre2_pattern_info(p.code, PCRE2_INFO_FIRSTCODEUNIT, &unit) != 0 || unit >= 0x80) return;
    uint8_t bytes[4];
    for (size_t k = 0, n = unit_bytes(unit, bytes); k < n; ++k) p.start_bytes[bytes[k]] = 1;
    p.start_filter = true;
  }
  unsigned count = 0;
  for (unsigned b = 0; b < 256; ++b)
    if (p.start_bytes[b]) {
      ++count;
      p.first_byte = static_cast<int>(b);
    }
  if (count != 1) p.first_byte = -1;
}

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

inline bool prefix_at(const pattern& p, const unsigned char* t, size_t n, size_t at) {
  const expression_traits& x = p.traits;
  if (n - at < x.prefix_length) return false;
  if (!x.prefix_caseless) return std::memcmp(t + at, x.prefix, x.prefix_length) == 0;
  for (size_t k = 0; k < x.prefix_length; ++k) {
    const unsigned char a = t[at + k], b = static_cast<unsigned char>(x.prefix[k]);
    if (a != b && !(letter(b) && (a ^ 0x20u) == b)) return false;
  }
  return true;
}

// Whether the bytes every match of p holds stand in subject from start on.
inline bool literal_held(const pattern& p, const char* subject, size_t length, size_t start) {
  const expression_traits& x = p.traits;
  return !x.required_length || memmem(subject + start, length - start, x.required, x.required_length) != nullptr;
}

// Where a match of p can start in a subject from a start on: the positions
// the first bytes and the literal prefix leave, up to last (the least
// length and the required bytes rule out the rest).  Character starts
// only: the subject is valid UTF-8.
struct starts {
  const pattern& p;
  const unsigned char* t;
  size_t n;
  size_t last;  // the last position a match can start at; SIZE_MAX: none
  // Positions where the literal prefix was compared: a text dense with its
  // first byte costs a compare at every one (see probe_steps).
  mutable size_t probes = 0;

  // Up to a last position found before (anchored_last).
  starts(const pattern& pat, const char* subject, size_t length, size_t last_known)
      : p(pat), t(reinterpret_cast<const unsigned char*>(subject)), n(length), last(last_known) {}

  starts(const pattern& pat, const char* subject, size_t length, size_t start, bool required)
      : p(pat), t(reinterpret_cast<const unsigned char*>(subject)), n(length), last(SIZE_MAX) {
    if (length - start < p.min_length || !literal_held(p, subject, length, start)) return;
    last = length - p.min_length;
    if (!required || !p.required_count) return;
    size_t found = 0;
    bool any = false;
    for (size_t k = 0; k < p.required_count; ++k) {
      const void* at = memrchr(t + start, p.required[k], length - start);
      if (!at) continue;
      found = std::max(found, static_cast<size_t>(static_cast<const unsigned char*>(at) - t));
      any = true;
    }
    if (!any) last = SIZE_MAX;
    else last = std::min(last, found);
  }

  // The first position from at on, or SIZE_MAX.
  size_t next(size_t at) const {
    if (last == SIZE_MAX) return SIZE_MAX;
    const expression_traits& x = p.traits;
    while (at <= last) {
      if (x.prefix_length && !x.prefix_caseless) {
        // Each place of the prefix's first byte compared in turn, so that
        // what the search costs can be counted.
        const void* hit = memchr(t + at, static_cast<unsigned char>(x.prefix[0]), last + 1 - at);
        if (!hit) return SIZE_MAX;
        at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
        ++probes;
        if (n - at >= x.prefix_length && std::memcmp(t + at, x.prefix, x.prefix_length) == 0) return at;
        ++at;
        continue;
      }
      if (p.first_byte >= 0) {
        const void* hit = memchr(t + at, p.first_byte, std::min(n, last + 1) - at);
        if (!hit) return SIZE_MAX;
        at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
      } else if (p.start_filter) {
        const uint8_t* first = p.start_bytes;
        for (; at + 4 <= n && at <= last; at += 4)
          if (first[t[at]] | first[t[at + 1]] | first[t[at + 2]] | first[t[at + 3]]) break;
        while (at < n && at <= last && !first[t[at]]) ++at;
        if (at >= n || at > last) return SIZE_MAX;  // every match the filter describes has a first byte
      } else if (at < n && continuation(t[at])) {
        ++at;
        continue;
      }
      if (x.prefix_length) {
        ++probes;
        if (!prefix_at(p, t, n, at)) {
          ++at;
          continue;
        }
      }
      return at;
    }
    return SIZE_MAX;
  }
};

// may_match for an expression with a literal prefix; the places its
// search compared, added to probes.
__attribute__((noinline)) bool prefix_may_match(const pattern& p, const char* subject, size_t length, size_t start,
                                               bool anchored, size_t& probes) {
  if (start > length || length - start < p.min_length) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(subject);
  if (anchored) return prefix_at(p, t, length, start);
  const starts from(p, subject, length, start, false);
  const bool found = from.next(start) != SIZE_MAX;
  probes += from.probes;
  return found;
}

// Whether a byte of p's table of first bytes stands in subject from start
// on (at start alone when anchored): a leaf.
__attribute__((always_inline)) inline bool table_held(const pattern& p, const char* subject, size_t length,
                                                      size_t start, bool anchored) {
  // Every match the table describes has a first byte.
  if (start >= length) return false;
  if (anchored) return p.start_bytes[static_cast<unsigned char>(subject[start])] != 0;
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

// The first bytes or literal prefix of p stand in subject from start; the
// places a search for a literal prefix compared added to probes.
__attribute__((always_inline)) inline bool starts_held(const pattern& p, const char* subject, size_t length,
                                                       size_t start, bool anchored, size_t& probes) {
  if (p.traits.prefix_length) return prefix_may_match(p, subject, length, start, anchored, probes);
  return !p.start_filter || table_held(p, subject, length, start, anchored);
}

// The held literal, sought out of line: the first bytes' test of a short
// subject stays a leaf.
__attribute__((noinline)) bool literal_held_far(const pattern& p, const char* subject, size_t length, size_t start) {
  return literal_held(p, subject, length, start);
}

bool may_match_probed(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                      size_t& probes) {
  if (!subject) return true;
  const bool anchored = (flags & ANCHORED) || p.anchored;
  // The held literal last, on a long subject only: the first bytes rule
  // out more for less, and the library searches a short one at once.
  if (!p.traits.required_length || start > length || length - start <= short_subject || p.literal_in_prefix ||
      (anchored && (flags & HELD_CHECKED)))
    return starts_held(p, subject, length, start, anchored, probes);
  return starts_held(p, subject, length, start, anchored, probes) && literal_held_far(p, subject, length, start);
}

}  // namespace

bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags) {
  size_t probes = 0;
  return may_match_probed(p, subject, length, start, flags, probes);
}

namespace {

// The match options among the start items ((*NAME) or (*NAME=n)) that
// open an expression; only there can such an item stand.
uint32_t own_options_of(std::string_view text) {
  uint32_t options = 0;
  while (text.size() > 2 && text[0] == '(' && text[1] == '*') {
    const size_t close = text.find(')');
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(2, close - 2);
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789=") != std::string_view::npos) break;
    if (name == "NOTEMPTY") options |= PCRE2_NOTEMPTY;
    if (name == "NOTEMPTY_ATSTART") options |= PCRE2_NOTEMPTY_ATSTART;
    text.remove_prefix(close + 1);
  }
  return options;
}

}  // namespace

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
  const std::string_view text(expr, length);
  p->traits = expression_traits_of(text);
  p->own_options = own_options_of(text);
  start_filter_set(*p);
  p->scan_shift = p->first_byte >= 0 || (p->traits.prefix_length && !p->traits.prefix_caseless) ? 6 : 4;
  p->by_position = p->traits.by_position;
  pcre2_pattern_info(compiled, PCRE2_INFO_SIZE, &p->bytes.code);
  // Machine code is an optimisation only: without it the interpreter runs,
  // as it does where the machine code would not count every way it tries.
  if (jit && p->traits.machine_counts && !p->traits.no_machine_code &&
      pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0) {
    size_t size = 0;
    p->jit = pcre2_pattern_info(compiled, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0;
    p->bytes.machine = p->jit ? size : 0;
  }
  step_cost_set(*p);
  if (!p->jit) {
    uint32_t own_heap_limit = 0;
    p->heap_bound =
        pcre2_pattern_info(compiled, PCRE2_INFO_HEAPLIMIT, &own_heap_limit) == 0 && own_heap_limit < heap_limit_kib;
    if (p->heap_bound) {
      // Every match whose frames may pass the pattern's own limit goes
      // through attempt::frames (charged nothing more below the start).
      const size_t own = size_t{own_heap_limit} * 1024, fit = own / frame_bytes(*p);
      p->heap_below_start = own < frames_start;
      p->frames_free_limit = std::min<uint32_t>(p->frames_free_limit, fit > 1 ? static_cast<uint32_t>(fit - 1) : 0);
    }
  }
  return p;
}

pattern_bytes bytes_of(const pattern& p) { return p.bytes; }

uint64_t step_weight_for(const pattern& p, size_t n) { return weights_within(p, n, n).step; }

uint32_t capture_count(const pattern& p) { return p.groups; }

const expression_traits& traits_of(const pattern& p) { return p.traits; }

bool machine_code(const pattern& p) { return p.jit; }

bool class_item_ascii(std::string_view item, bool caseless, bool ucp, uint64_t out[2]) {
  struct answer {
    bool taken;
    uint64_t ascii[2];
  };
  // Items recur across expressions (a class of one property, many times
  // over): each is asked once a process, the cache bounded.
  static std::mutex guard;
  static std::unordered_map<std::string, answer> asked;
  constexpr size_t asked_most = 1u << 16;
  std::string key;
  key.reserve(item.size() + 2);
  key += caseless ? 'i' : '-';
  key += ucp ? 'u' : '-';
  key.append(item.data(), item.size());
  std::lock_guard<std::mutex> hold(guard);
  if (auto it = asked.find(key); it != asked.end()) {
    out[0] = it->second.ascii[0];
    out[1] = it->second.ascii[1];
    return it->second.taken;
  }
  std::string text = ucp ? "(*UCP)" : "";
  if (caseless) text += "(?i)";
  text += '[';
  text.append(item.data(), item.size());
  text += ']';
  answer a{false, {0, 0}};
  int code = 0;
  PCRE2_SIZE offset = 0;
  if (pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), PCRE2_UTF, &code,
                                    &offset, nullptr)) {
    if (pcre2_match_data* md = pcre2_match_data_create(1, nullptr)) {
      a.taken = true;
      for (unsigned b = 0; b < 128; ++b) {
        const unsigned char one = static_cast<unsigned char>(b);
        if (pcre2_match(c, &one, 1, 0, PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK, md, nullptr) > 0)
          a.ascii[b >> 6] |= 1ull << (b & 63);
      }
      pcre2_match_data_free(md);
    }
    pcre2_code_free(c);
  }
  if (asked.size() < asked_most) asked.emplace(std::move(key), a);
  out[0] = a.ascii[0];
  out[1] = a.ascii[1];
  return a.taken;
}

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
  frames_grown_ = false;
}

void captures::frames_renew() {
  pcre2_match_data* md = pcre2_match_data_create(pairs_, nullptr);
  if (!md) throw std::bad_alloc();
  pcre2_match_data_free(static_cast<pcre2_match_data*>(md_));
  md_ = md;
  ov_ = pcre2_get_ovector_pointer(md);
  used_ = 0;
  frames_grown_ = false;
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
    if (p.jit && checked) return pcre2_jit_match(p.code, text, length, start, p.own_options, md, mc);
    return pcre2_match(p.code, text, length, start, checked ? PCRE2_NO_UTF_CHECK : 0, md, mc);
  }

  static bool runs(const pattern& p, const char* subject, size_t length, size_t start, captures& caps,
                   step_budget& budget, subject_runs& out);

  // What growing the interpreter's frames for a match under limit costs
  // beyond what this call paid for them, charged; false when the budget
  // cannot pay it.
  // The frames it runs on are those a fresh match data would give where
  // their size can change what it does (see pattern::heap_bound).
  static bool frames(const pattern& p, uint32_t limit, captures& caps, step_budget& budget) {
    if (limit <= p.frames_free_limit) return true;
    if (caps.frames_call_ != budget.call) {
      caps.frames_call_ = budget.call;
      caps.frames_paid_ = frames_start;
    }
    const size_t most = frames_most(p, limit);
    bool own = caps.grown_by_ == &p && caps.grown_call_ == budget.call;
    if (p.heap_bound && !own && (caps.frames_grown_ || p.heap_below_start)) {
      caps.frames_renew();
      caps.frames_paid_ = frames_start;  // grown again, paid again
      caps.grown_by_ = &p;
      caps.grown_call_ = budget.call;
      own = true;
    }
    if (most > frames_start) {
      if (!caps.frames_grown_) {
        caps.grown_by_ = &p;
        caps.grown_call_ = budget.call;
      } else if (!own) {
        caps.grown_by_ = nullptr;
      }
      caps.frames_grown_ = true;
    }
    if (most <= caps.frames_paid_) return true;
    const uint64_t steps = ((most - caps.frames_paid_) * frames_byte_cost + 63) / 64;
    if (steps > budget.left) return false;
    budget.left -= steps;
    caps.frames_paid_ = most;
    return true;
  }

  static match_result outcome(int rc, const pattern& p, captures& caps) {
    if (rc > 0) {
      // Every group of the pattern is readable; those that did not take part
      // are unset in the vector, never left over from an earlier match.
      caps.used_ = p.groups + 1;
      return match_result::matched;
    }
    if (rc == PCRE2_ERROR_NOMATCH) return match_result::no_match;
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

// A light expression's limit grows fast: its steps cost little, and a
// search run again costs as much as the steps it took.  A dear one's
// doubles, so that what it is charged stays near what it took.
uint32_t first_limit(uint64_t weight) { return weight > 1 ? 1 : first_step_limit; }

uint32_t next_step_limit(uint32_t limit, uint64_t weight) {
  const uint32_t growth = weight > 1 ? 2 : step_limit_growth;
  return limit >= match_step_limit / growth ? match_step_limit : limit * growth;
}

match_result spend(step_budget& budget) {
  budget.left = 0;
  budget.spent = true;
  return match_result::limit;
}

bool charge(step_budget& budget, uint64_t steps) {
  if (steps > budget.left) return false;
  if (budget.rounds) {
    uint32_t& r = *budget.rounds;
    // (steps_per_round is a power of two: a shift, where a division would
    // cost the main road's many small matches.)
    const uint64_t w = 1 + (steps >> __builtin_ctz(budget.steps_per_round));
    if (r > w)
      r -= static_cast<uint32_t>(w);
    else if (!budget.look(budget.caller))
      return false;
  }
  budget.left -= steps;
  return true;
}

// A pass over a subject's bytes (the search for first bytes or a
// case-blind literal prefix, a count of start positions, the runs its
// reads can go over): a step per sixteen (about half a ns a byte), per 64
// for the search of one first byte or of the first byte of a literal
// prefix (whose compares are charged apart, by probe_steps).
uint64_t scan_steps(size_t bytes) { return 1 + bytes / 16; }
uint64_t scan_steps(const pattern& p, size_t bytes) { return 1 + (bytes >> p.scan_shift); }

// What a search costs before any match is tried, over a subject of bytes
// from its start: setting it up, the pass for its first bytes or literal
// prefix, one for each byte that must stand in a match (from the end), and
// the search for the literal every match holds (slower where the text
// repeats its bytes).
constexpr uint64_t search_setup_steps = 40;
uint64_t search_steps(const pattern& p, size_t bytes) {
  uint64_t steps = search_setup_steps + scan_steps(p, bytes) + p.required_count * (bytes / 64);
  if (p.traits.required_length) steps += bytes / 4;
  return steps;
}

// The compares of a search for a literal prefix at the places of its first
// byte: a step each (a call to find the next place and a compare there:
// about 6 ns where the places stand close).
uint64_t probe_steps(size_t probes) { return probes; }

// What a search's prefix compares cost, charged after it (one pass over
// at most a text's bytes): m, or limit when the budget cannot pay.
match_result probes_paid(const starts& from, match_result m, step_budget& budget) {
  if (m == match_result::limit && budget.spent) return m;
  return charge(budget, probe_steps(from.probes)) ? m : spend(budget);
}


// A search is run whole again under a larger limit only while what that
// may cost stays below this: a search that reached a limit is charged every
// position it could have tried, though it may have stopped at the first.
// Past it the search goes one position at a time, each charged what it
// ran.
constexpr uint64_t whole_search_most = 1u << 20;
// The weight of a step up to which a search runs whole first (most
// ordinary expressions: a word's letters read by a class of a few
// properties).
constexpr uint64_t whole_first_weight_most = 16;

// Before a match held to its start on a long subject the library seeks
// the byte it requires from there on, up to the rest of the subject: a
// caller that tries each position in turn has it read the rest from each.
// About a quarter of a ns a byte; charged at twice that.
inline uint64_t required_steps(size_t rest) { return 1 + rest / 8; }
inline uint64_t required_sought(const pattern& p, size_t length, size_t start) {
  return p.required_count && length > short_subject ? required_steps(length - start) : 0;
}

bool subject_taken(const char* subject, size_t length, size_t start) {
  return utf8_valid(subject, length) && (start >= length || !continuation(static_cast<unsigned char>(subject[start])));
}

}  // namespace

// The runs of a subject's bytes in each of p's reach sets: from start on
// (from as far before it as a look-behind reads), read once for all the
// matches on a marked subject (then from its start).
// The pass is charged; false when the budget cannot pay it (spent).
bool attempt::runs(const pattern& p, const char* subject, size_t length, size_t start, captures& caps,
                   step_budget& budget, subject_runs& out) {
  if (!p.far) {
    out = subject_runs{};
    return true;
  }
  if (caps.mark_)
    if (const captures::run_memo* m = caps.memo_find(&p, subject, length)) {
      for (int k = 0; k < reach_sets_max; ++k) out.run[k] = m->run[k];
      return true;
    }
  const size_t behind = bytes_behind(p.traits);
  const size_t from = caps.mark_ || start < behind ? 0 : start - behind;
  if (!charge(budget, scan_steps((length - from) * p.traits.sets))) {
    spend(budget);
    return false;
  }
  size_t now[reach_sets_max] = {}, best[reach_sets_max] = {};
  const auto* t = reinterpret_cast<const unsigned char*>(subject);
  const int sets = p.traits.sets;
  const unsigned guarded = p.traits.guarded;
  if (!guarded) {
    for (size_t i = from; i < length; ++i) {
      const unsigned in = p.sets_of[t[i]];
      for (int k = 0; k < sets; ++k) {
        now[k] = (in >> k) & 1u ? now[k] + 1 : 0;
        best[k] = std::max(best[k], now[k]);
      }
    }
  } else {
    // From the end back, each run from where it may start: a guarded set's
    // only right after a byte of its guard.
    for (size_t i = length; i-- > from;) {
      const unsigned in = p.sets_of[t[i]];
      for (int k = 0; k < sets; ++k) {
        now[k] = (in >> k) & 1u ? now[k] + 1 : 0;
        if ((guarded >> k) & 1u &&
            (i == 0 || !((p.traits.guard[k][t[i - 1] >> 6] >> (t[i - 1] & 63)) & 1u)))
          continue;
        best[k] = std::max(best[k], now[k]);
      }
    }
  }
  for (int k = 0; k < reach_sets_max; ++k) out.run[k] = best[k];
  if (caps.mark_) caps.memo_keep(&p, subject, length, best);
  return true;
}

namespace {
size_t memo_slot(const pattern* p, size_t mask) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
}  // namespace

const captures::run_memo* captures::memo_find(const pattern* p, const char* subject, size_t length) {
  if (memo_mark_ != mark_ || memo_used_ == 0) return nullptr;
  const run_memo& last = memo_[memo_last_];
  if (last.p == p && last.mark == mark_) return last.subject == subject && last.length == length ? &last : nullptr;
  const size_t mask = memo_.size() - 1;
  for (size_t i = memo_slot(p, mask);; i = (i + 1) & mask) {
    const run_memo& m = memo_[i];
    if (m.mark != mark_) return nullptr;
    if (m.p == p) {
      memo_last_ = i;
      return m.subject == subject && m.length == length ? &m : nullptr;
    }
  }
}

void captures::memo_keep(const pattern* p, const char* subject, size_t length, const size_t* run) {
  if (memo_mark_ != mark_) {
    memo_mark_ = mark_;
    memo_used_ = 0;
  }
  // At most half full, so that a probe ends soon.
  if ((memo_used_ + 1) * 2 > memo_.size()) {
    std::vector<run_memo> larger(std::max<size_t>(16, memo_.size() * 2));
    const size_t mask = larger.size() - 1;
    for (const run_memo& m : memo_) {
      if (m.mark != mark_) continue;
      size_t i = memo_slot(m.p, mask);
      while (larger[i].mark == mark_) i = (i + 1) & mask;
      larger[i] = m;
    }
    memo_.swap(larger);
  }
  const size_t mask = memo_.size() - 1;
  size_t i = memo_slot(p, mask);
  while (memo_[i].mark == mark_ && memo_[i].p != p) i = (i + 1) & mask;
  if (memo_[i].mark != mark_) ++memo_used_;
  memo_last_ = i;
  run_memo& m = memo_[i];
  m = run_memo{mark_, p, subject, length, {}};
  for (int k = 0; k < reach_sets_max; ++k) m.run[k] = run[k];
}

namespace {

// An anchored match of p is held to its start by an offset limit, which
// the machine code does not keep past a skip: it may go on to try the
// starts after it to the end of the subject.
inline bool walks_past_offset_limit(const pattern& p) { return p.jit && p.traits.skips && !p.anchored; }

// One start position, anchored, under each limit from limit on (left at
// the last one tried), its steps and entries weighing w.
match_result at_position(const pattern& p, const char* subject, size_t length, size_t at, bool checked,
                         const weights& w, uint32_t& limit, captures& caps, step_budget& budget) {
  // Past a skip the machine code may go on to every later start (see
  // walks_past_offset_limit), each no dearer than this one's uncounted way.
  const uint64_t walk = walks_past_offset_limit(p) ? product(length - at, w.step + w.entries, 1) : 0;
  const uint64_t before = walk + required_sought(p, length, at);
  for (;; limit = next_step_limit(limit, w.step)) {
    const uint64_t steps = position_steps(p, limit, w, length - at);
    if (!charge(budget, steps > UINT64_MAX - before ? UINT64_MAX : steps + before) ||
        !attempt::frames(p, limit, caps, budget))
      return spend(budget);
    const int rc = attempt::run(p, subject, length, at, true, checked, limit, caps);
    if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) continue;
    return attempt::outcome(rc, p, caps);
  }
}

// The search as a match at each start position in turn, each from the
// limit the one before it needed (the first from limit), each step weighed
// by the runs it can read there: what a dear expression, or a search the
// budget cannot pay for whole, costs.
match_result search_by_position(const starts& from, const pattern& p, const char* subject, size_t length,
                                size_t start, bool checked, const subject_runs& runs, uint32_t limit, captures& caps,
                                step_budget& budget) {
  // Each position's match takes the subject as checked: the library's own
  // answer to a subject it refuses is no match.
  if (!checked && !subject_taken(subject, length, start)) return match_result::no_match;
  size_t tried = 0;
  for (size_t at = from.next(start); at != SIZE_MAX; at = from.next(at + 1)) {
    const weights w = weights_at(p, runs, length - at);
    const uint64_t weight = w.step;
    // Positions alike take alike: a light expression's each from a step
    // below what the one before needed, a dear one's (its limit grows
    // finely) from that limit, every eighth from half of it, so that the
    // limit comes down as the positions need less.
    if (tried++ > 0) {
      if (weight == 1)
        limit = std::max(first_limit(weight), limit / step_limit_growth);
      else if (tried % 8 == 0)
        limit = std::max<uint32_t>(1, limit / 2);
    }
    const match_result m = at_position(p, subject, length, at, true, w, limit, caps, budget);
    if (m != match_result::no_match) return probes_paid(from, m, budget);
  }
  return probes_paid(from, match_result::no_match, budget);
}

// The search whole under each limit from limit on, each start position it
// can try charged the limit times weight; one position at a time when the
// budget cannot pay for it whole, or when it ran whole at its first limit
// and a dear step must go on.  The start positions are counted only when
// their bound matters: first when the budget could not pay for every
// byte, else after the search.
match_result search_whole_from(const starts& from, const pattern& p, const char* subject, size_t length,
                               size_t start, bool checked, const subject_runs& runs, const weights& w,
                               uint32_t limit, captures& caps, step_budget& budget) {
  const uint64_t weight = w.step;
  const size_t first = from.next(start);
  if (first == SIZE_MAX) return match_result::no_match;
  const bool every_byte = !p.start_filter && !p.traits.prefix_length;
  // Start positions up to end: every byte when any may start a match (a
  // bound of the character starts).
  auto positions_to = [&](size_t end) -> uint64_t {
    if (every_byte) return std::min(end, from.last) - first + 1;
    uint64_t n = 0;
    for (size_t at = first; at != SIZE_MAX && at <= end; at = from.next(at + 1)) ++n;
    return n;
  };
  // What the positions up to end cost under limit: where a step reads
  // runs of a long subject, each by the rest of the subject from it (a
  // read goes no further), else each as the first.
  const bool by_rest = (weight > 1 || w.entries > 0) && p.far && length > short_subject;
  auto cost_to = [&](uint32_t at_limit, size_t end, uint64_t positions) -> uint64_t {
    if (!by_rest) return product(positions, position_steps(p, at_limit, w, length - first), 1);
    uint64_t sum = 0;
    for (size_t at = first; at != SIZE_MAX && at <= std::min(end, from.last);
         at = every_byte ? at + 1 : from.next(at + 1)) {
      const size_t rest = length - at;
      sum += position_steps(p, at_limit, weights_at(p, runs, rest), rest);
      if (sum >= UINT64_MAX / 2) return UINT64_MAX;
    }
    return sum;
  };
  uint64_t positions = length - first + 1;
  bool counted = every_byte;
  if (counted) positions = positions_to(SIZE_MAX);
  for (;; limit = next_step_limit(limit, weight)) {
    if (!counted && product(positions, position_steps(p, limit, w, length - first), 1) > budget.left) {
      positions = positions_to(SIZE_MAX);
      counted = true;
    }
    // Each position costs at most what the first does (its reads go over
    // the most): the sum by position only where that bound is too much.
    uint64_t most = product(positions, position_steps(p, limit, w, length - first), 1);
    if (by_rest && most > budget.left) most = cost_to(limit, SIZE_MAX, positions);
    const bool again = limit > first_limit(weight);
    // Again whole: a light step's search, or a short subject's of a step
    // not dear; else one position at a time, each charged what it needs.
    const bool whole = weight == 1 || (length <= short_subject && weight <= whole_first_weight_most);
    if (most > budget.left || (again && (!whole || most > whole_search_most))) {
      if (positions > 1 && p.by_position)
        return search_by_position(from, p, subject, length, start, checked, runs, first_limit(weight), caps,
                                  budget);
      if (most > budget.left) return spend(budget);
    }
    if (!attempt::frames(p, limit, caps, budget)) return spend(budget);
    const int rc = attempt::run(p, subject, length, start, false, checked, limit, caps);
    if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) {
      if (!counted) positions = positions_to(SIZE_MAX);
      counted = true;
      // Paid: the bound was (the frames grown since the check may leave
      // less than it).
      if (!charge(budget, cost_to(limit, SIZE_MAX, positions))) return spend(budget);
      continue;
    }
    const match_result m = attempt::outcome(rc, p, caps);
    // Positions past the match's start were not tried (with \K the match
    // starts after the position tried: more is charged, never less).
    const size_t end = m == match_result::matched ? caps.start0() : SIZE_MAX;
    if (!charge(budget, cost_to(limit, end, std::min(positions, positions_to(end))))) return spend(budget);
    return m;
  }
}

match_result search_whole(const starts& from, const pattern& p, const char* subject, size_t length, size_t start,
                          bool checked, const subject_runs& runs, const weights& w, uint32_t limit, captures& caps,
                          step_budget& budget) {
  return probes_paid(from, search_whole_from(from, p, subject, length, start, checked, runs, w, limit, caps,
                                             budget),
                     budget);
}

// What a match that succeeded may have done past its counted steps (see
// pattern::success), paid after it.  One the budget cannot pay for spends
// it and gives limit, as a match refused would: the caller warns once.
inline match_result success_paid(const pattern& p, size_t length, const captures& caps, match_result m,
                                 step_budget& budget) {
  if (!p.has_success || m != match_result::matched) return m;
  if (!charge(budget, weigh(p, p.success, runs_all(length), length - caps.start0()))) return spend(budget);
  return m;
}

// What a match the fast path of match() does not take goes on with: a long
// subject, a dear step, a spent budget, a scan or first try the budget
// cannot pay for, a first limit too small (from: the limit to go on from,
// the first try charged).
match_result match_longer(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                          bool anchored, uint32_t from, captures& caps, step_budget& budget) {
  if (budget.spent) return match_result::limit;
  const bool checked = (flags & SUBJECT_CHECKED) != 0;
  const size_t rest = length - start;
  // The runs a step's reads go over, read only where a match may start
  // (on a short subject, taken as long as it).
  subject_runs runs = runs_all(length <= short_subject ? length : rest);
  auto runs_read = [&] {
    return rest <= p.light_reach || length <= short_subject ||
           attempt::runs(p, subject, length, start, caps, budget, runs);
  };
  if (anchored) {
    if (from == 0) {
      if (!charge(budget, 1)) return spend(budget);
      if (!may_match(p, subject, length, start, flags)) return match_result::no_match;
    }
    if (!runs_read()) return match_result::limit;
    const weights w = weights_at(p, runs, rest);
    if (from == 0) from = first_limit(w.step);
    return at_position(p, subject, length, start, checked, w, from, caps, budget);
  }
  if (from == 0 && !charge(budget, search_steps(p, rest))) return spend(budget);
  const starts where(p, subject, length, start, true);
  if (where.next(start) == SIZE_MAX) return probes_paid(where, match_result::no_match, budget);
  if (!runs_read()) return match_result::limit;
  const weights w = weights_at(p, runs, rest);
  const uint64_t weight = w.step;
  if (from != 0) return search_whole(where, p, subject, length, start, checked, runs, w, from, caps, budget);
  // A search that reaches its limit is charged every position it could
  // have tried: one of dear steps goes one position at a time from the
  // first, where a wasted try would cost much.
  if (weight > whole_first_weight_most && p.by_position)
    return search_by_position(where, p, subject, length, start, checked, runs, first_limit(weight), caps, budget);
  return search_whole(where, p, subject, length, start, checked, runs, w, first_limit(weight), caps, budget);
}

__attribute__((noinline)) match_result match_further(const pattern& p, const char* subject, size_t length,
                                                     size_t start, unsigned flags, bool anchored, uint32_t from,
                                                     captures& caps, step_budget& budget) {
  return success_paid(p, length, caps, match_longer(p, subject, length, start, flags, anchored, from, caps, budget),
                      budget);
}

// The fast path's first try of a short subject reached its first limit:
// once more at once under a limit that most ordinary matches of a short
// subject keep within, where that costs little; else the way out of line.
__attribute__((noinline)) match_result match_again(const pattern& p, const char* subject, size_t length,
                                                   size_t start, unsigned flags, bool anchored, uint32_t first,
                                                   const weights& w, captures& caps, step_budget& budget) {
  const size_t rest = length - start;
  const uint64_t positions = anchored ? 1 : rest + 1;
  const uint32_t limit = first * step_limit_growth;
  const uint64_t again = std::min(short_position_most, position_steps(p, limit, w, rest));
  if (length > short_subject || positions * again > short_retry_most || positions * again > budget.left ||
      !attempt::frames(p, limit, caps, budget))
    return match_further(p, subject, length, start, flags, anchored, next_step_limit(first, w.step), caps, budget);
  const int rc = attempt::run(p, subject, length, start, anchored, (flags & SUBJECT_CHECKED) != 0, limit, caps);
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    if (!charge(budget, positions * again)) return spend(budget);  // frames grown since the check
    return match_further(p, subject, length, start, flags, anchored, next_step_limit(limit, w.step), caps, budget);
  }
  const match_result m = attempt::outcome(rc, p, caps);
  const uint64_t tried = m == match_result::matched && !anchored ? caps.start0() - start + 1 : positions;
  if (!charge(budget, std::min(tried, positions) * again)) return spend(budget);
  return success_paid(p, length, caps, m, budget);
}

}  // namespace

namespace {

// may_match, its test charged when it rules the subject out.
__attribute__((noinline)) bool may_match_charged(const pattern& p, const char* subject, size_t length, size_t start,
                                                unsigned flags, step_budget& budget) {
  size_t probes = 0;
  if (may_match_probed(p, subject, length, start, flags, probes)) return true;
  const uint64_t cost =
      (flags & ANCHORED) || p.anchored || start > length ? 1 : search_steps(p, length - start) + probe_steps(probes);
  if (cost > budget.left) return true;
  budget.left -= cost;
  return false;
}

}  // namespace

bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
               step_budget& budget) {
  // The usual test, no literal prefix and the held literal not sought
  // (none, or a short subject), as a leaf; charged the same.
  if (!p.traits.prefix_length && subject && start <= length &&
      (!p.traits.required_length || length - start <= short_subject)) {
    const bool anchored = (flags & ANCHORED) || p.anchored;
    if (!p.start_filter || table_held(p, subject, length, start, anchored)) return true;
    const uint64_t cost = anchored ? 1 : search_steps(p, length - start);
    if (cost > budget.left) return true;
    budget.left -= cost;
    return false;
  }
  return may_match_charged(p, subject, length, start, flags, budget);
}

bool scan_charge(step_budget& budget, size_t bytes) {
  if (charge(budget, scan_steps(bytes))) return true;
  spend(budget);
  return false;
}

namespace {

// Work done before it could be weighed (a pass over at most a subject's
// bytes), paid after: what the budget cannot pay empties it, and the match
// that follows finds it short (and warns).
void paid_after(step_budget& budget, uint64_t steps) { budget.left -= std::min(budget.left, steps); }

// The start of the last place of the bytes every match of p holds, from
// the end back a place of their first byte at a time (each compare
// counted into probes); SIZE_MAX: none.
size_t literal_last(const pattern& p, const unsigned char* t, size_t length, size_t& probes) {
  const expression_traits& x = p.traits;
  const size_t l = x.required_length;
  if (length < l) return SIZE_MAX;
  for (size_t end = length - l + 1; end > 0;) {
    const void* hit = memrchr(t, static_cast<unsigned char>(x.required[0]), end);
    if (!hit) return SIZE_MAX;
    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
    ++probes;
    if (std::memcmp(t + at, x.required, l) == 0) return at;
    end = at;
  }
  return SIZE_MAX;
}

}  // namespace

size_t anchored_last(const pattern& p, const char* subject, size_t length, step_budget& budget, bool* held) {
  *held = false;
  if (!subject || length < p.min_length) return SIZE_MAX;
  // A pass from the end for each byte the library requires, and one for
  // the literal (its compares paid after).
  const uint64_t passes = p.required_count + (p.traits.required_length ? 1 : 0);
  if (!charge(budget, 1 + passes * scan_steps(length))) return length;
  const auto* t = reinterpret_cast<const unsigned char*>(subject);
  size_t last = length - p.min_length;
  if (p.required_count) {
    size_t found = 0;
    bool any = false;
    for (size_t k = 0; k < p.required_count; ++k) {
      const void* at = memrchr(t, p.required[k], length);
      if (!at) continue;
      found = std::max(found, static_cast<size_t>(static_cast<const unsigned char*>(at) - t));
      any = true;
    }
    if (!any) return SIZE_MAX;
    last = std::min(last, found);
  }
  if (p.traits.required_length) {
    size_t probes = 0;
    const size_t at = literal_last(p, t, length, probes);
    paid_after(budget, probe_steps(probes));
    if (at == SIZE_MAX) return SIZE_MAX;
    last = std::min(last, at);
    *held = true;
  }
  return last;
}

size_t anchored_next(const pattern& p, const char* subject, size_t length, size_t from, size_t last,
                     step_budget& budget) {
  if (!subject || last == SIZE_MAX || from > last || from > length) return SIZE_MAX;
  if (budget.left == 0) return from;
  const starts where(p, subject, length, last);
  const size_t at = where.next(from);
  // The bytes passed over and the prefix compares.
  paid_after(budget, scan_steps(p, (at == SIZE_MAX ? std::min(last + 1, length) : at) - from) +
                         probe_steps(where.probes));
  return at;
}

namespace {

// A match run at once under the first limit first, each position it could
// try charged per_position: a short subject (each step weighed by its
// length, no read goes further), or a light expression's match at one
// position of a long one.
__attribute__((always_inline)) inline match_result match_first(const pattern& p, const char* subject, size_t length,
                                                               size_t start, unsigned flags, bool anchored,
                                                               uint32_t first, uint64_t per_position, captures& caps,
                                                               step_budget& budget) {
  // A short subject's held literal is not sought: without a literal
  // prefix, the test is made in line.
  auto may = [&] {
    if (length <= short_subject && !p.traits.prefix_length)
      return !p.start_filter || table_held(p, subject, length, start, anchored);
    return may_match(p, subject, length, start, flags);
  };
  const size_t rest = length - start;
  // What a step weighs here (asked only where a short subject's own
  // charge will not do).
  auto weights_here = [&] { return length <= p.light_reach ? weights{} : weights_within(p, length, rest); };
  const uint64_t positions = anchored ? 1 : rest + 1;
  // The first-byte scan of a short subject: a step per eight bytes.
  const uint64_t scan = 1 + (anchored ? 0 : rest / 8);
  // At most 65 positions, each charged at most short_position_most: no
  // product wraps.
  const uint64_t most = positions * per_position;
  // What the library seeks before an anchored match (see required_sought).
  const uint64_t sought = anchored ? required_sought(p, length, start) : 0;
  // A spent budget (nothing left), or one that cannot pay, takes the way
  // out of line.
  if (most >= budget.left || scan + sought >= budget.left - most)
    return match_further(p, subject, length, start, flags, anchored, 0, caps, budget);
  if (!may()) {
    budget.left -= scan;
    return match_result::no_match;
  }
  if (first > p.frames_free_limit && !attempt::frames(p, first, caps, budget)) return spend(budget);
  budget.left -= sought;
  const int rc = attempt::run(p, subject, length, start, anchored, (flags & SUBJECT_CHECKED) != 0, first, caps);
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    budget.left -= most + scan;
    return match_again(p, subject, length, start, flags, anchored, first, weights_here(), caps, budget);
  }
  const match_result m = attempt::outcome(rc, p, caps);
  // Positions past the match's start were not tried (with \K the match
  // starts after the position tried: more is charged, never less).
  const uint64_t tried = m == match_result::matched && !anchored ? caps.start0() - start + 1 : positions;
  budget.left -= scan + std::min(tried, positions) * per_position;
  return success_paid(p, length, caps, m, budget);
}

// match() on a long subject: a light expression's match at one position
// runs at once under the least first limit; the rest goes out of line.
__attribute__((noinline)) match_result match_long(const pattern& p, const char* subject, size_t length,
                                                  size_t start, unsigned flags, bool anchored, captures& caps,
                                                  step_budget& budget) {
  const size_t rest = length - start;
  if (!(anchored && rest <= p.light_reach))
    return match_further(p, subject, length, start, flags, anchored, 0, caps, budget);
  const uint32_t first = first_step_limit;
  const uint64_t per_position =
      length <= p.light_reach
          ? first
          : std::min(short_position_most, position_steps(p, first, weights_within(p, length, rest), rest));
  return match_first(p, subject, length, start, flags, anchored, first, per_position, caps, budget);
}

}  // namespace

match_result match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                   captures& caps, step_budget& budget) {
  caps.fit(p.groups + 1);
  caps.used_ = 0;
  if (!subject || start > length) return match_result::no_match;
  const bool anchored = (flags & ANCHORED) || p.anchored;
  // Charged each start it may walk to, out of line.
  if (anchored && walks_past_offset_limit(p))
    return match_further(p, subject, length, start, flags, anchored, 0, caps, budget);
  if (length > short_subject) return match_long(p, subject, length, start, flags, anchored, caps, budget);
  return match_first(p, subject, length, start, flags, anchored, short_first_limit, p.short_per_position, caps,
                     budget);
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
