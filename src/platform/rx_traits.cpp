#include "platform/rx_traits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace zx {
namespace rx {

namespace {

// Costs in sixty-fourths of a step, measured on the machine code over
// 1024 bytes (bench/bounds_bench.cpp): a character an ASCII item reads (a
// class of them, an escape), one that an item taking characters past
// ASCII reads (a negated class, a dot); the list a class of properties or
// wide characters is tested against, and each item on it; a group entered
// or an alternative tried, a capture kept, an assertion or verb passed; a
// character a back reference compares (case-blind, folding each); a
// character of a grapheme cluster; a byte of a script run checked (its
// script and extensions looked up and its map of scripts intersected
// with the run's: some 8 ns a character, measured on ASCII letters, the
// dearest by the byte); a regional indicator read again on a walk back
// (some 3 ns).
constexpr uint64_t ascii_char_cost = 8;
constexpr uint64_t char_cost = 20;
constexpr uint64_t list_cost = 12;
constexpr uint64_t item_cost = 12;
constexpr uint64_t spacing_item_cost = 44;
// The machine code tests a universal-name property (Xuc) by a chain of
// ranges, some ten times a table property (measured).
constexpr uint64_t universal_item_cost = 96;
constexpr uint64_t wide_item_cost = 1;
// The interpreter's tests of class lists (its other work is the machine
// code's, but for what each of its steps costs, pcre_adapter.cpp).
constexpr uint64_t interpreter_list_cost = 24;
// The interpreter reads a character some four times as slowly as the
// machine code (it decodes each one; measured on runs of 1 KB).
constexpr uint64_t interpreter_ascii_char_cost = 48;
constexpr uint64_t interpreter_char_cost = 72;
constexpr uint64_t interpreter_item_cost = 96;
constexpr uint64_t interpreter_spacing_item_cost = 128;
constexpr uint64_t interpreter_wide_item_cost = 2;
constexpr uint64_t group_cost = 8;
constexpr uint64_t capture_cost = 48;
constexpr uint64_t assertion_cost = 16;
constexpr uint64_t zero_width_cost = 4;
constexpr uint64_t reference_cost = 4;
constexpr uint64_t caseless_reference_cost = 16;
constexpr uint64_t cluster_cost = 48;
constexpr uint64_t script_cost = 128;
constexpr uint64_t regional_walk_cost = 64;
// A character a look-behind steps back over (some 1.5 ns, measured over
// CJK characters).
constexpr uint64_t back_cost = 32;
// A grapheme cluster is broken between two regional indicators only after
// an odd number of them: the library counts those before by walking back
// over them to the start of the subject, at each regional indicator it
// takes after the first (a cluster takes two: two walks), so that a
// repeat of clusters reads the run back once for each character of it.
// In bytes (four a regional indicator): two walks of a run of n bytes
// read n/4 each; a repeat reads (n/4)^2.
constexpr uint64_t regional_cluster_cost = 2 * regional_walk_cost / 4;
constexpr uint64_t regional_repeat_cost = regional_walk_cost / 16;
// A repeat of one character up to this many times reads near: its cost is
// fixed.
constexpr unsigned long near_count = 16;
// The machine code runs an expression whose work between two of its
// counted steps is at most this many times the interpreter's between two
// of its own (and its far reads at most the second), so that its steps are
// charged near what they do.
constexpr uint64_t machine_work_most = 16;
constexpr uint64_t machine_reads_most = 8;
// Nesting the library refuses past (its default), and what the reader follows.
constexpr int depth_most = 250;

constexpr uint64_t saturated = UINT64_MAX / 4;

uint64_t add(uint64_t a, uint64_t b) { return std::min(saturated, a + b); }
uint64_t mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return saturated;
  return std::min(saturated, r);
}

work_bound plus(const work_bound& a, const work_bound& b) {
  work_bound r;
  r.fixed = add(a.fixed, b.fixed);
  for (int k = 0; k < reach_sets_max; ++k) {
    r.per_char[k] = add(a.per_char[k], b.per_char[k]);
    r.per_square[k] = add(a.per_square[k], b.per_square[k]);
  }
  return r;
}
work_bound times(const work_bound& a, uint64_t n) {
  work_bound r;
  r.fixed = mul(a.fixed, n);
  for (int k = 0; k < reach_sets_max; ++k) {
    r.per_char[k] = mul(a.per_char[k], n);
    r.per_square[k] = mul(a.per_square[k], n);
  }
  return r;
}
// A bound of both.
work_bound most(const work_bound& a, const work_bound& b) {
  work_bound r;
  r.fixed = std::max(a.fixed, b.fixed);
  for (int k = 0; k < reach_sets_max; ++k) {
    r.per_char[k] = std::max(a.per_char[k], b.per_char[k]);
    r.per_square[k] = std::max(a.per_square[k], b.per_square[k]);
  }
  return r;
}
bool far(const work_bound& w) {
  for (int k = 0; k < reach_sets_max; ++k)
    if (w.per_char[k] || w.per_square[k]) return true;
  return false;
}
work_bound fixed_work(uint64_t cost) {
  work_bound r;
  r.fixed = cost;
  return r;
}
bool within(const work_bound& a, const work_bound& b, uint64_t factor, uint64_t per_char_factor) {
  if (a.fixed > add(mul(b.fixed, factor), 64)) return false;
  for (int k = 0; k < reach_sets_max; ++k)
    if (a.per_char[k] > mul(b.per_char[k], per_char_factor) || a.per_square[k] > mul(b.per_square[k], per_char_factor))
      return false;
  return true;
}

// What testing class lists costs each matcher.
struct list_costs {
  uint64_t machine = 0, interpreter = 0;
};

struct byte_set {
  uint64_t w[4] = {};
  void add(unsigned c) { w[(c >> 6) & 3] |= 1ull << (c & 63); }
  void add_range(unsigned lo, unsigned hi) {
    for (unsigned c = lo; c <= hi && c < 256; ++c) add(c);
  }
  void add_high() { w[2] = w[3] = ~0ull; }  // every byte of a character past ASCII
  void add_all() { w[0] = w[1] = w[2] = w[3] = ~0ull; }
  void add(const byte_set& o) {
    for (int k = 0; k < 4; ++k) w[k] |= o.w[k];
  }
  bool has(unsigned c) const { return (w[(c >> 6) & 3] >> (c & 63)) & 1u; }
  bool high() const { return (w[2] | w[3]) != 0; }
  bool operator==(const byte_set& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
  // What a class of these matches when it is negated: the rest of ASCII,
  // and every character past ASCII.  Exact only when the ASCII part is.
  void negate() {
    w[0] = ~w[0];
    w[1] = ~w[1];
    add_high();
  }
};

// The work of a part of the expression.  For the machine code: its
// uncounted ways through (from its entry to its exit without a counted
// step), all the work they do (also the ways that end at a counted step or
// fail), the ways and work from a counted step inside to its exit.  For the
// interpreter, which counts a step wherever it keeps a frame to go back to
// (an alternative tried, a capture, an assertion or atomic group entered,
// a group gone round again, a call; not a group of one alternative that
// captures nothing, nor a condition's choice), the stretches of items
// between such points: from the entry to the first, from the last to the
// exit (the whole when it has none: open), and the dearest one closed
// inside.  And every item once.
struct node {
  uint64_t ways = 1;
  work_bound work;
  bool counted = false;
  uint64_t tail_ways = 0;
  work_bound tail;
  work_bound closed;  // the dearest from one counted step inside to the next
  bool open = true;
  work_bound lead, trail, stretch;
  work_bound path, path_interpreted;  // every item once, as each matcher costs it
  uint64_t chars = 0;  // the most characters a way through takes
  uint64_t nest = 0;   // groups open inside one another, as compiled
  // How often, at most, the match may go on past it for one time it is
  // entered: each way through, each place a repeat in it may stop at
  // (saturated: as often as it takes steps).
  uint64_t follow = 1;
  // A look-around in it reads far: past what it takes.
  bool reads_ahead = false;
};

// An item that costs the machine code m and the interpreter i.
node atom_node(const work_bound& m, const work_bound& i) {
  node n;
  n.work = m;
  n.path = m;
  n.lead = n.trail = i;
  n.path_interpreted = i;
  return n;
}
node atom_node(const work_bound& w) { return atom_node(w, w); }

// The interpreter's stretches of a then b.
void stretches_in_turn(node& r, const node& a, const node& b) {
  r.open = a.open && b.open;
  r.lead = a.open ? plus(a.lead, b.lead) : a.lead;
  r.trail = b.open ? plus(a.trail, b.trail) : b.trail;
  r.stretch = most(most(a.stretch, b.stretch), plus(a.trail, b.lead));
}

// x entered where the interpreter keeps a frame (entering it at a cost):
// a stretch ends there, and x's first one is closed; its last one runs on
// past its exit.
node framed(const node& x, uint64_t entry) {
  node r = x;
  r.open = false;
  r.lead = fixed_work(entry);
  r.trail = x.trail;
  r.stretch = x.open ? x.stretch : most(x.stretch, x.lead);
  return r;
}

// a then b.
node sequence_of(const node& a, const node& b) {
  node r;
  r.ways = mul(a.ways, b.ways);
  r.work = plus(a.work, times(b.work, a.ways));
  r.counted = a.counted || b.counted;
  r.closed = most(a.closed, b.closed);
  if (a.counted) {
    r.tail_ways = mul(a.tail_ways, b.ways);
    // On into b: where every way through b counts, up to that count.
    const work_bound on = plus(a.tail, times(b.work, a.tail_ways));
    if (b.ways == 0) r.closed = most(r.closed, on);
    else r.tail = on;
  }
  if (b.counted) {
    r.tail_ways = std::max(r.tail_ways, b.tail_ways);
    r.tail = most(r.tail, b.tail);
  }
  stretches_in_turn(r, a, b);
  r.path = plus(a.path, b.path);
  r.path_interpreted = plus(a.path_interpreted, b.path_interpreted);
  r.chars = add(a.chars, b.chars);
  r.nest = std::max(a.nest, b.nest);
  r.follow = mul(a.follow, b.follow);
  r.reads_ahead = a.reads_ahead || b.reads_ahead;
  return r;
}

// Either a or b (each alternative entered at a cost).
node either(const node& a, const node& b) {
  node r;
  r.ways = add(a.ways, b.ways);
  r.work = plus(a.work, b.work);
  r.counted = a.counted || b.counted;
  r.tail_ways = std::max(a.tail_ways, b.tail_ways);
  r.tail = most(a.tail, b.tail);
  r.closed = most(a.closed, b.closed);
  r.open = a.open && b.open;
  r.lead = most(a.lead, b.lead);
  r.trail = most(a.trail, b.trail);
  r.stretch = most(a.stretch, b.stretch);
  r.path = plus(a.path, b.path);
  r.path_interpreted = plus(a.path_interpreted, b.path_interpreted);
  r.chars = std::max(a.chars, b.chars);
  r.nest = std::max(a.nest, b.nest);
  r.follow = add(a.follow, b.follow);
  r.reads_ahead = a.reads_ahead || b.reads_ahead;
  return r;
}

// x taken m times in a row.
node power(const node& x, unsigned long m) {
  if (m == 0) return node{};
  if (m == 1) return x;
  node r = x;
  if (x.ways <= 1 && m > 4) {
    // One way through: from the second copy on each adds the same.
    const node three = sequence_of(sequence_of(x, x), x), four = sequence_of(three, x);
    auto grow = [&](const work_bound& a, const work_bound& b) {
      work_bound d;
      d.fixed = b.fixed - a.fixed;
      for (int k = 0; k < reach_sets_max; ++k) {
        d.per_char[k] = b.per_char[k] - a.per_char[k];
        d.per_square[k] = b.per_square[k] - a.per_square[k];
      }
      return plus(b, times(d, m - 4));
    };
    r = four;  // closed: as between any two copies
    r.work = grow(three.work, four.work);
    r.tail = grow(three.tail, four.tail);
    r.lead = grow(three.lead, four.lead);
    r.trail = grow(three.trail, four.trail);
    r.stretch = grow(three.stretch, four.stretch);
  } else {
    for (unsigned long k = 1; k < std::min<unsigned long>(m, 64); ++k) r = sequence_of(r, x);
    if (m > 64) {
      // Two ways or more through each of 64 copies: past any bound (and
      // the interpreter's stretches grow with the copies).
      r.ways = saturated;
      r.work = times(r.work, saturated);
      r.tail = times(r.tail, saturated);
      r.lead = times(r.lead, m);
      r.trail = times(r.trail, m);
      r.stretch = times(r.stretch, m);
    }
  }
  r.path = times(x.path, m);
  r.path_interpreted = times(x.path_interpreted, m);
  r.chars = mul(x.chars, m);
  r.follow = x.follow <= 1 ? 1 : saturated;
  return r;
}

// A repeat of x that may go on (each time round counted): its way on
// without it, and from each counted time round the rest of it.
node counted_repeat(const node& x) {
  node r = framed(x, group_cost);
  r.ways = 1;
  r.work = plus(x.work, fixed_work(group_cost));
  r.counted = true;
  r.tail_ways = std::max(x.ways, x.tail_ways);
  // The machine code counts a round only as it gives it back: between two
  // of those counts it went round once forward uncounted, and it does some
  // two rounds' work there (measured), so a counted step weighs two rounds.
  r.tail = plus(plus(x.work, most(x.work, x.tail)), fixed_work(2 * group_cost));
  // One time round runs on into the next.
  r.stretch = most(r.stretch, plus(x.trail, x.lead));
  r.path = plus(x.path, fixed_work(group_cost));
  r.path_interpreted = plus(x.path_interpreted, fixed_work(group_cost));
  r.chars = saturated;  // as its quantifier bounds it (quantified sets it)
  r.nest = add(x.nest, 1);
  r.follow = saturated;
  return r;
}

// A repeat of one item: the machine code counts a step as it leaves it,
// each time (after what it read, and after each character given back), so
// that no way through it goes on uncounted.
void ends_counted(node& x) {
  x.counted = true;
  x.ways = 0;
  x.tail_ways = 1;
  x.tail = work_bound{};
}

// x that once through is not gone back into (atomic, an assertion).
node atomic_of(const node& x) {
  node r = x;
  r.ways = std::min<uint64_t>(x.ways, 1);  // none when every way through counts
  if (x.counted) r.tail_ways = 1;
  r.follow = 1;
  return r;
}


bool hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool is_flag(char c) { return c && std::strchr("imnsxJU^-", c) != nullptr; }

// The bytes of a UTF-8 character from its lead byte (1 for anything else).
size_t utf8_length(unsigned char c) { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// The code point of the UTF-8 character at x[i] (0x80 for a malformed one).
uint32_t code_point_at(std::string_view x, size_t i) {
  const auto c = static_cast<unsigned char>(x[i]);
  if (c < 0x80) return c;
  const size_t n = utf8_length(c);
  if (n == 1 || i + n > x.size()) return 0x80;
  uint32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(x[i + k]) & 0x3F);
  return v;
}

// One escape: what it stands for and where it ends.
struct escape_read {
  enum kind_t { character, set, property, reference, call, zero_width, quote, cluster, newline, byte, nothing };
  kind_t kind = nothing;
  uint32_t cp = 0;  // a character
  size_t end = 0;   // the index after it
};

size_t close_of(std::string_view x, size_t from, char close) {
  const size_t at = x.find(close, from);
  return at == std::string_view::npos ? x.size() : at + 1;
}

escape_read escape_at(std::string_view x, size_t i, bool in_class) {
  escape_read r;
  r.end = i + 2;
  if (i + 1 >= x.size()) {
    r.end = x.size();
    return r;
  }
  const char n = x[i + 1];
  auto number = [&](size_t from, int base, size_t most_digits) {
    uint32_t v = 0;
    size_t k = from;
    for (; k < x.size() && k - from < most_digits; ++k) {
      const char d = x[k];
      const int digit = d >= '0' && d <= '9' ? d - '0' : hex_digit(d) ? (d | 0x20) - 'a' + 10 : 99;
      if (digit >= base) break;
      v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
      if (v > 0x10FFFF) v = 0x10FFFF;
    }
    r.end = k;
    return v;
  };
  r.kind = escape_read::character;
  if (n >= '1' && n <= '9') {
    if (!in_class) {
      r.kind = escape_read::reference;
      number(i + 1, 10, 5);
    } else {
      r.cp = number(i + 1, 8, 3);
      if (r.end == i + 1) r.cp = static_cast<unsigned char>(n), r.end = i + 2;  // \8, \9
    }
  } else if (n == '0') {
    r.cp = number(i + 1, 8, 3);
  } else if (n == 'o' && i + 2 < x.size() && x[i + 2] == '{') {
    r.cp = number(i + 3, 8, 8);
    r.end = close_of(x, r.end, '}');
  } else if (n == 'x') {
    if (i + 2 < x.size() && x[i + 2] == '{') {
      r.cp = number(i + 3, 16, 8);
      r.end = close_of(x, r.end, '}');
    } else {
      r.cp = number(i + 2, 16, 2);
    }
  } else if (n == 'N' && x.substr(i + 2, 3) == "{U+") {
    // \N{U+hhhh}: a character by its number.
    r.cp = number(i + 5, 16, 8);
    r.end = close_of(x, i + 3, '}');
  } else if (n == 'c') {
    r.cp = i + 2 < x.size() ? (static_cast<unsigned char>(x[i + 2]) & 0x7F) ^ 0x40 : 0;
    r.end = std::min(x.size(), i + 3);
  } else if (std::strchr("aefnrt", n) && n) {
    r.cp = n == 'a' ? 7 : n == 'e' ? 27 : n == 'f' ? 12 : n == 'n' ? 10 : n == 'r' ? 13 : 9;
  } else if (n == 'b' && in_class) {
    r.cp = 8;
  } else if (std::strchr("bBAZzGK", n) && n) {
    r.kind = escape_read::zero_width;
  } else if (std::strchr("dDwWsShHvV", n) && n) {
    r.kind = escape_read::set;
  } else if (n == 'N') {
    r.kind = escape_read::set;  // any character but a newline
  } else if (n == 'R') {
    r.kind = in_class ? escape_read::nothing : escape_read::newline;
  } else if (n == 'C') {
    r.kind = escape_read::byte;
  } else if (n == 'X') {
    r.kind = in_class ? escape_read::nothing : escape_read::cluster;
  } else if (n == 'p' || n == 'P') {
    r.kind = escape_read::property;
    if (i + 2 < x.size() && x[i + 2] == '{')
      r.end = close_of(x, i + 3, '}');
    else
      r.end = std::min(x.size(), i + 3);
  } else if (n == 'g' || n == 'k') {
    const char open = i + 2 < x.size() ? x[i + 2] : 0;
    r.kind = n == 'g' && (open == '<' || open == '\'') ? escape_read::call : escape_read::reference;
    if (open == '{' || open == '<' || open == '\'')
      r.end = close_of(x, i + 3, open == '{' ? '}' : open == '<' ? '>' : '\'');
    else
      number(i + 2 + (open == '-' || open == '+'), 10, 5);
  } else if (n == 'Q') {
    r.kind = escape_read::quote;
  } else if (n == 'E') {
    r.kind = escape_read::nothing;
  } else {
    // A mark or letter taken as itself; past ASCII, the whole character.
    const auto c = static_cast<unsigned char>(n);
    r.cp = c < 0x80 ? c : code_point_at(x, i + 1);
    r.end = std::min(x.size(), i + 1 + utf8_length(c));
  }
  return r;
}

// The POSIX class that x[k] ("[" then ":") opens inside a class, as the
// library takes one: the terminator ":]" before any "]" or "[:" (a
// backslash before "]" or "\" passes them).  The index after it, or 0.
size_t posix_end(std::string_view x, size_t k) {
  for (size_t p = k + 2; p + 1 < x.size(); ++p) {
    if (x[p] == '\\' && (x[p + 1] == ']' || x[p + 1] == '\\')) {
      ++p;
    } else if ((x[p] == '[' && x[p + 1] == ':') || x[p] == ']') {
      return 0;
    } else if (x[p] == ':' && x[p + 1] == ']') {
      return p + 2;
    }
  }
  return 0;
}

// What a repeat's run starts right after, where that is known: a byte of
// these.
struct guard {
  bool on = false;
  byte_set bytes;
};

// The bytes a character of s may end with.
byte_set last_bytes(const byte_set& s) {
  byte_set b = s;
  if (s.high()) {
    b.w[2] = b.w[3] = 0;
    b.add_range(0x80, 0xBF);
  }
  return b;
}

// The settings a part of the expression is read under.
struct settings {
  bool caseless = false;
  bool dotall = false;
  bool extended = false;  // white space and comments between items mean nothing
};

// Reads the expression once, as the library reads it.
class traits_reader {
 public:
  // Read once as it stands; then, where a repeat reads far, again with
  // what the first reading found: the groups that repeat (one flag a
  // byte, at each group's parenthesis), so that a repeat inside one is
  // known to be entered again and a group entered once starts after what
  // stands before it; and whether a group is called (a call may enter a
  // repeat again).
  explicit traits_reader(std::string_view x, const traits_reader* first = nullptr)
      : x_(x), repeated_in_(first ? &first->repeated_ : nullptr), entries_apart_(first && !first->calls_) {
    if (!repeated_in_) repeated_.assign(x.size(), false);
  }

  bool read_again() const { return far_repeats_ && !unknown_; }

  expression_traits read() {
    expression_traits t;
    start_options(t);
    settings top;
    const node root = alternatives(top, 0, true);
    if (i_ < x_.size()) unknown_ = true;  // a parenthesis closed that was not opened
    if (unknown_) {
      dearest(t);
      return t;
    }
    t.machine = most(most(root.work, root.tail), root.closed);
    t.interpreted = most(most(root.lead, root.trail), root.stretch);
    t.machine_entries = machine_entries_;
    t.machine_success = machine_success_;
    t.interpreted_entries = interpreted_entries_;
    t.reads_to_start = reads_to_start_;
    if (calls_) {
      // A call is counted, and the group it calls runs on into what follows
      // the call: one way through the group and one through the rest.
      t.machine = most(t.machine, times(root.path, 2));
      t.interpreted = most(t.interpreted, root.path_interpreted);
      if (choices_) t.machine_counts = false;
    }
    t.machine_counts = t.machine_counts && !uncounted_reads_ &&
                       within(t.machine, t.interpreted, machine_work_most, machine_reads_most);
    t.sets = static_cast<uint8_t>(sets_);
    for (int k = 0; k < sets_; ++k) {
      for (int w = 0; w < 4; ++w) t.reach[k][w] = reach_[k].w[w];
      if (!guards_[k].on) continue;
      t.guarded |= static_cast<uint8_t>(1u << k);
      for (int w = 0; w < 4; ++w) t.guard[k][w] = guards_[k].bytes.w[w];
    }
    t.by_position = by_position_;
    t.moves_start = moves_start_;
    t.no_machine_code = no_jit_;
    t.behind = static_cast<uint32_t>(std::min<uint64_t>(behind_, UINT32_MAX));
    t.restarts = t_restarts_;
    t.skips = t_skips_;
    t.recurses = recurses_;
    t.nesting = static_cast<uint32_t>(std::min<uint64_t>(root.nest, UINT32_MAX));
    if (!top_alternation_) {
      prefix(t);
      if (!accepts_) {
        std::memcpy(t.required, required_.data(), required_.size());
        t.required_length = static_cast<uint8_t>(required_.size());
      }
    }
    return t;
  }

 private:
  // The settings an expression may open with, (*UTF), (*LIMIT_MATCH=9) and
  // the like: passed over, but (*UCP), which makes \d, \w, \s and the
  // POSIX classes Unicode properties, (*NO_JIT), under which the
  // interpreter runs, and (*NOTEMPTY_ATSTART), under which a search is not
  // a match at each position in turn.
  void start_options(expression_traits&) {
    static constexpr std::string_view known[] = {
        "UTF",         "UTF8",       "UCP",   "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR", "NO_START_OPT",
        "NOTEMPTY",    "NOTEMPTY_ATSTART",     "LIMIT_DEPTH",     "LIMIT_HEAP",        "LIMIT_MATCH",
        "LIMIT_RECURSION", "CR",  "LF",    "CRLF",            "ANYCRLF",           "ANY",
        "NUL",         "BSR_ANYCRLF", "BSR_UNICODE", "NO_JIT"};
    while (x_.substr(i_, 2) == "(*") {
      const size_t close = x_.find(')', i_);
      if (close == std::string_view::npos) return;
      const std::string_view item = x_.substr(i_ + 2, close - i_ - 2);
      const std::string_view name = item.substr(0, item.find('='));
      if (std::find(std::begin(known), std::end(known), name) == std::end(known)) return;  // read as a verb
      if (name == "UCP") ucp_ = true;
      if (name == "NO_JIT") no_jit_ = true;
      if (name == "NOTEMPTY_ATSTART") by_position_ = false;
      static constexpr std::string_view newlines[] = {"LF", "CR", "CRLF", "ANYCRLF", "ANY", "NUL"};
      for (size_t k = 0; k < std::size(newlines); ++k)
        if (name == newlines[k]) newline_ = static_cast<int>(k);
      i_ = close + 1;
      options_end_ = i_;
    }
  }

  // Alternatives up to the ")" that closes them (or the end): their
  // settings run on from one to the next.
  node alternatives(settings& s, int depth, bool top) {
    if (depth > depth_most) {
      unknown_ = true;
      return node{};
    }
    // Each alternative goes on from where the group was entered.
    const uint64_t entered = prefix_follow_;
    node r = branch(s, depth, top);
    bool several = false;
    uint64_t count = 1;
    while (!unknown_ && i_ < x_.size() && x_[i_] == '|') {
      ++i_;
      several = true;
      ++count;
      if (top) top_alternation_ = true;
      prefix_follow_ = entered;
      r = either(r, branch(s, depth, top));
    }
    if (several) {
      choices_ = true;
      r.work = plus(r.work, fixed_work(group_cost));
      if (top) r = framed(r, group_cost);
    }
    several_ = several;
    alternatives_read_ = count;
    return r;
  }

  // One alternative: items up to "|" or ")".
  node branch(settings& s, int depth, bool top) {
    node r = atom_node(fixed_work(group_cost));
    std::string run;  // literal bytes as they stand, for the required literal
    const guard entered = guard_;
    while (!unknown_ && (skip_free(s), i_ < x_.size()) && x_[i_] != '|' && x_[i_] != ')') {
      literal_ = false;
      const size_t before = i_;
      const uint64_t follow_before = prefix_follow_;
      // A group the first reading found repeated: its repeats are entered
      // as often as it goes round, each time after what its last round
      // took.  Only the second reading knows a group that does not repeat.
      const bool repeated = x_[i_] == '(' && (!repeated_in_ || (*repeated_in_)[i_]);
      repeated_depth_ += repeated && repeated_in_;
      const guard outside = guard_;
      if (repeated) guard_ = guard{};
      node item = atom(s, depth);
      repeated_depth_ -= repeated && repeated_in_;
      if (unknown_) break;
      const bool literal = literal_ && kind_ == atom_kind::single;
      const size_t after = i_;
      least_ = 1;
      item = quantified(item, s, depth, before);
      prefix_follow_ = mul(follow_before, item.follow);
      // What the next item starts right after: the last byte of a
      // character of this one's when it takes one at least (a byte past
      // ASCII ends a character only as a continuation byte); past what
      // takes no character, what came before it.
      if (kind_ == atom_kind::single && least_ > 0)
        guard_ = guard{true, last_bytes(single_bytes_)};
      else if (kind_ == atom_kind::zero_width && x_[before] != '(')
        guard_ = outside;
      else
        guard_ = guard{};
      if (top) {
        // A literal character that stands once keeps the run going; a
        // zero-width \b or \B leaves it as it is; anything else ends it.
        if (literal && after == i_) {
          run.append(x_.data() + literal_from_, literal_to_ - literal_from_);
        } else if (!(after - before == 2 && x_[before] == '\\' && (x_[before + 1] | 0x20) == 'b')) {
          keep_required(run);
          run.clear();
        }
      }
      r = sequence_of(r, item);
    }
    if (top) keep_required(run);
    guard_ = entered;
    return r;
  }

  // In extended mode, passes over white space (Unicode's pattern white
  // space) and comments from # to the end of the line (as the expression's
  // newline convention ends one), as the library does before each item and
  // quantifier.
  void skip_free(const settings& s) {
    if (!s.extended) return;
    while (i_ < x_.size()) {
      const auto c = static_cast<unsigned char>(x_[i_]);
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        ++i_;
        continue;
      }
      if (c >= 0x80) {
        const uint32_t cp = code_point_at(x_, i_);
        if (cp != 0x85 && cp != 0x200E && cp != 0x200F && cp != 0x2028 && cp != 0x2029) return;
        i_ += utf8_length(c);
        continue;
      }
      if (c != '#') return;
      size_t k = i_ + 1;
      while (k < x_.size() && !newline_length(k))
        k += x_[k] & 0x80 ? utf8_length(static_cast<unsigned char>(x_[k])) : 1;
      i_ = std::min(x_.size(), k + newline_length(k));
    }
  }

  // The bytes of a newline at k under the expression's convention (none: 0).
  size_t newline_length(size_t k) const {
    if (k >= x_.size()) return 0;
    const auto c = static_cast<unsigned char>(x_[k]);
    switch (newline_) {
      case 0: return c == '\n';
      case 1: return c == '\r';
      case 2: return c == '\r' && k + 1 < x_.size() && x_[k + 1] == '\n' ? 2 : 0;
      case 3: return c == '\r' || c == '\n';
      case 4: {
        if (c >= '\n' && c <= '\r') return 1;
        if (c < 0x80) return 0;
        const uint32_t cp = code_point_at(x_, k);
        return cp == 0x85 || cp == 0x2028 || cp == 0x2029 ? utf8_length(c) : 0;
      }
      default: return c == 0;
    }
  }

  void keep_required(const std::string& run) {
    // The longest run; a part of it is held too.
    const std::string part = run.substr(0, sizeof(expression_traits::required));
    if (part.size() > required_.size()) required_ = part;
  }

  // A quantifier after the item, if any.
  node quantified(const node& item, const settings& s, int depth, size_t from) {
    (void)depth;
    unsigned long low = 0, high = 0;
    bool unbounded = false;
    skip_free(s);
    if (i_ >= x_.size()) return item;
    const char c = x_[i_];
    if (c == '*' || c == '+' || c == '?') {
      low = c == '+' ? 1 : 0;
      high = c == '?' ? 1 : 0;
      unbounded = c != '?';
      ++i_;
    } else if (c == '{') {
      if (!quantifier(low, high, unbounded)) {
        // Extended, a brace of digits with blanks among them is not
        // followed (libraries differ on whether it counts).
        if (s.extended) {
          size_t k = i_ + 1;
          bool blank = false;
          for (; k < x_.size() && std::strchr("0123456789, \t\n\v\f\r", x_[k]) && x_[k]; ++k)
            blank = blank || (!std::isdigit(static_cast<unsigned char>(x_[k])) && x_[k] != ',');
          if (blank && k < x_.size() && x_[k] == '}') unknown_ = true;
        }
        return item;
      }
    } else {
      return item;
    }
    bool possessive = false, lazy = false;
    if (i_ < x_.size() && (x_[i_] == '?' || x_[i_] == '+')) {
      possessive = x_[i_] == '+';
      lazy = !possessive;
      ++i_;
    }
    least_ = low;
    if (kind_ == atom_kind::zero_width) return item;
    if (kind_ == atom_kind::group && !repeated_in_) repeated_[from] = true;
    // Where the match may go on after it: once a count it stops at, or
    // once when it never gives back.
    const uint64_t follow = possessive || (!unbounded && high == low) ? 1
                            : !unbounded && high - low <= near_count ? high - low + 1
                                                                     : saturated;
    if (kind_ == atom_kind::single) {
      // One character, class or escape: each step reads near, or a run of
      // its bytes (a look-behind's too: it reads a run before the start).
      node r;
      const unsigned long most_chars = unbounded ? ~0ul : high;
      // What each matcher spends reading one character, its class lists
      // tested as it tests them.
      const uint64_t read[2] = {single_cost_ + single_lists_.machine,
                                single_interpreter_cost_ + single_lists_.interpreter};
      // A greedy repeat that a character follows: the machine code scans
      // back for that character uncounted, and counts only where it finds
      // one; its run is read forward and back between two counts.
      const bool scans_back = !possessive && !lazy && (unbounded || high > low) && character_follows(s);
      const uint64_t reads = scans_back ? 2 : 1;
      work_bound w[2];
      for (int m = 0; m < 2; ++m) {
        if (most_chars <= near_count) {
          w[m] = fixed_work(mul(read[m], most_chars) + group_cost);
        } else {
          w[m] = fixed_work(read[m] + group_cost);
          w[m].per_char[set_index(single_bytes_, guard_)] = mul(read[m], m == 0 ? reads : 1);
        }
      }
      // A repeat before which the match goes on a known number of times,
      // entered as often at a start position, reads its run forward once
      // and back once each time (giving a character back, or seeking one
      // back, between two counted steps): those reads are its entries',
      // and a counted step takes a character.  Inside a group that goes
      // round, a look-behind or a group that is called, it is entered
      // again and again: each step may read the run.
      if (most_chars > near_count) far_repeats_ = true;
      if (most_chars > near_count && prefix_follow_ < saturated && behind_depth_ == 0) {
        if (entries_apart_ && repeated_depth_ == 0) {
          for (int m = 0; m < 2; ++m) {
            work_bound entry;
            entry.per_char[set_index(single_bytes_, guard_)] = mul(read[m], mul(2, prefix_follow_));
            work_bound& all = m == 0 ? machine_entries_ : interpreted_entries_;
            all = plus(all, entry);
            w[m] = fixed_work(read[m] + group_cost);
          }
        }
      }
      r = atom_node(w[0], w[1]);
      r.chars = unbounded ? saturated : high;
      r.follow = follow;
      if ((unbounded || high > 1) && !scans_back) ends_counted(r);
      // What stands before the last character of a quoted run.
      return have_quoted_ ? sequence_of(quoted_before_, r) : r;
    }
    if (kind_ == atom_kind::reference || kind_ == atom_kind::cluster) {
      // Each compares or reads up to the rest of the text; those that go on
      // take what they read, so all of them read at most twice as much (but
      // regional indicators: a cluster walks back over those before it).
      node r = item;
      if (high > 1 || unbounded) {
        work_bound w = plus(item.work, item.work);
        // References one after another compare up to the rest of the text.
        if (kind_ == atom_kind::reference) w.per_char[set_index(all_bytes())] += 2 * reference_cost_;
        if (kind_ == atom_kind::cluster) {
          // Clusters one after another read the rest of the text.
          w.per_char[set_index(all_bytes())] += cluster_cost;
          w.per_square[set_index(regional_bytes())] = regional_repeat_cost;
        }
        r = atom_node(w);
        ends_counted(r);
      }
      r.chars = saturated;
      r.follow = follow;
      return r;
    }
    // A group: its least count of copies in a row, then the counted rest.
    node r = power(item, low);
    if (unbounded || high > low) {
      node more = counted_repeat(item);
      // Inside a look-around that may be gone back into, the rounds gone
      // round forward are counted only when given back, after what
      // follows the look-around has run: uncounted as in an atomic group.
      if (possessive || atomic_depth_ > 0 || looking_depth_ > 0) {
        // Never gone back into, the machine code goes round without
        // counting: every time round is one stretch, each taking a
        // character at least (as many as the rest of the subject).
        const work_bound each = plus(item.work, fixed_work(group_cost));
        if (!unbounded && high - low <= near_count) {
          more.work = times(each, high - low);
        } else {
          more.work = each;
          more.work.per_char[set_index(all_bytes())] += each.fixed;
          for (int k = 0; k < reach_sets_max; ++k)
            if (each.per_char[k]) uncounted_reads_ = true;  // reads again each time round
        }
        more.counted = item.counted;
        more.tail_ways = item.counted ? 1 : 0;
        more.tail = item.counted ? more.work : work_bound{};
      } else {
        success_run(item, unbounded, high - low);
      }
      more.chars = unbounded ? saturated : mul(item.chars, high - low);
      // Bounded, each further time round is a group inside the one before.
      if (!unbounded) more.nest = mul(high - low, add(item.nest, 1));
      r = sequence_of(r, more);
    }
    return possessive ? atomic_of(r) : r;
  }

  // The machine code counts the rounds of a repeat of a group it gives
  // back, not those it goes round (the interpreter counts each): a match
  // that succeeds may have gone round uncounted since its last count,
  // each round taking a character at least, its reads over what it takes
  // and a character past it (a look-around's over the run from there).
  void success_run(const node& item, bool unbounded, unsigned long rounds) {
    const work_bound each = plus(item.work, fixed_work(group_cost));
    work_bound run;
    if (!unbounded && rounds <= near_count) {
      run = times(each, rounds);
    } else {
      // The rounds take stretches of the text one after another (those of
      // a repeat inside one too, each round of it at most one empty):
      // twice the rest at most.
      const int all = set_index(all_bytes());
      run.per_char[all] = mul(2, each.fixed);
      for (int k = 0; k < reach_sets_max; ++k) {
        if (item.reads_ahead) run.per_square[all] = add(run.per_square[all], mul(2, each.per_char[k]));
        else run.per_char[k] = add(run.per_char[k], mul(2, each.per_char[k]));
        run.per_square[k] = add(run.per_square[k], mul(2, each.per_square[k]));
      }
    }
    machine_success_ = plus(machine_success_, run);
  }

  // Whether what follows the item just read may compile to one literal
  // character (taken for any character, escape of one or class; past
  // settings and comments, which compile to nothing).
  bool character_follows(settings s) {
    const size_t at = i_;
    const bool unknown = unknown_;
    bool yes = false;
    for (;;) {
      skip_free(s);
      if (i_ >= x_.size()) break;
      const std::string_view rest = x_.substr(i_);
      if (rest.substr(0, 3) == "(?#") {
        i_ = close_of(x_, i_, ')');
        continue;
      }
      if (rest.substr(0, 2) == "(?") {
        size_t j = 2;
        bool on = true;
        for (; j < rest.size() && is_flag(rest[j]); ++j) {
          if (rest[j] == '-') on = false;
          if (rest[j] == '^') s.extended = false;
          if (rest[j] == 'x') s.extended = on;
        }
        if (j > 2 && j < rest.size() && rest[j] == ')') {
          i_ += j + 1;
          continue;
        }
        break;
      }
      const char c = rest[0];
      if (c == '\\') {
        const escape_read e = escape_at(x_, i_, false);
        if (e.kind == escape_read::nothing) {  // \E alone
          i_ = e.end;
          continue;
        }
        yes = e.kind == escape_read::character || e.kind == escape_read::quote;
      } else {
        yes = !std::strchr("()|.^$*+?", c);
      }
      break;
    }
    i_ = at;
    unknown_ = unknown;
    return yes;
  }

  // {n}, {n,} or {n,m}; anything else is a literal brace.
  bool quantifier(unsigned long& low, unsigned long& high, bool& unbounded) {
    size_t k = i_ + 1;
    low = high = 0;
    bool digits = false, comma = false, upper = false;
    for (; k < x_.size() && ((x_[k] >= '0' && x_[k] <= '9') || x_[k] == ','); ++k) {
      if (x_[k] == ',') {
        if (comma) return false;
        comma = true;
        continue;
      }
      unsigned long& v = comma ? high : low;
      if (v < 100000) v = v * 10 + static_cast<unsigned long>(x_[k] - '0');
      (comma ? upper : digits) = true;
    }
    if (k >= x_.size() || x_[k] != '}' || !digits) return false;
    i_ = k + 1;
    if (!comma) high = low;
    unbounded = comma && !upper;
    return true;
  }

  enum class atom_kind { single, group, reference, cluster, zero_width, other };

  // The index of a reach set holding s (the last one grows to hold the
  // rest past reach_sets_max).
  int set_index(const byte_set& s, const guard& g = guard{}) {
    for (int k = 0; k < sets_; ++k)
      if (reach_[k] == s && guards_[k].on == g.on && (!g.on || guards_[k].bytes == g.bytes)) return k;
    if (sets_ < reach_sets_max) {
      reach_[sets_] = s;
      guards_[sets_] = g;
      return sets_++;
    }
    reach_[reach_sets_max - 1].add(s);
    guards_[reach_sets_max - 1] = guard{};
    return reach_sets_max - 1;
  }

  // A single character item: what reading one character costs, over s.
  node single(const byte_set& s, list_costs lists = {}) {
    kind_ = atom_kind::single;
    single_cost_ = s.high() ? char_cost : ascii_char_cost;
    single_interpreter_cost_ = s.high() ? interpreter_char_cost : interpreter_ascii_char_cost;
    single_lists_ = lists;
    single_bytes_ = s;
    node n = atom_node(fixed_work(single_cost_ + lists.machine),
                       fixed_work(single_interpreter_cost_ + lists.interpreter));
    n.chars = 1;
    return n;
  }

  byte_set all_bytes() const {
    byte_set b;
    b.add_all();
    return b;
  }

  // The bytes of the regional indicators, U+1F1E6 to U+1F1FF (F0 9F 87 A6
  // to BF): a run of them holds a run of those characters.
  static byte_set regional_bytes() {
    byte_set b;
    b.add(0xF0);
    b.add(0x9F);
    b.add(0x87);
    b.add_range(0xA6, 0xBF);
    return b;
  }

  // The bytes of a literal character (case-blind: both cases, and what
  // folds to it past ASCII).
  byte_set character_set(uint32_t cp, const settings& s) const {
    byte_set b;
    if (cp >= 0x80) {
      b.add_high();
      if (s.caseless) b.add(ascii_of_range(cp, cp, s));
      return b;
    }
    b.add(cp);
    if (s.caseless && std::isalpha(static_cast<int>(cp))) {
      b.add(cp ^ 0x20);
      if ((cp | 0x20) == 'k' || (cp | 0x20) == 's') b.add_high();
    }
    return b;
  }

  // The ASCII bytes the characters lo..hi match case-blind, asked of the
  // library (characters past ASCII may fold to ASCII letters).
  byte_set ascii_of_range(uint32_t lo, uint32_t hi, const settings& s) const {
    char item[40];
    std::snprintf(item, sizeof item, "\\x{%X}-\\x{%X}", lo, hi);
    return library_set(item, s);
  }

  // The ASCII bytes an item matches, from the library; past ASCII always.
  byte_set library_set(std::string_view item, const settings& s) const {
    byte_set b;
    uint64_t ascii[2] = {};
    if (!class_item_ascii(item, s.caseless, ucp_, ascii)) {
      b.add_all();
      return b;
    }
    b.w[0] = ascii[0];
    b.w[1] = ascii[1];
    b.add_high();
    return b;
  }

  void literal_bytes(size_t from, size_t to) {
    literal_ = true;
    literal_from_ = from;
    literal_to_ = to;
  }

  node atom(settings& s, int depth) {
    kind_ = atom_kind::other;
    have_quoted_ = false;
    const char c = x_[i_];
    switch (c) {
      case '\\':
        return escape(s);
      case '[':
        return klass(s);
      case '(':
        return open(s, depth);
      case '.': {
        ++i_;
        byte_set b = all_bytes();
        if (!s.dotall) b.w[0] &= ~(1ull << '\n');
        return single(b);
      }
      case '^':
      case '$':
        ++i_;
        kind_ = atom_kind::zero_width;
        return atom_node(fixed_work(zero_width_cost));
      case '*':
      case '+':
      case '?':
        // A quantifier with nothing before it: the library refuses it.
        unknown_ = true;
        return node{};
      default:
        break;
    }
    const auto u = static_cast<unsigned char>(c);
    const size_t n = u < 0x80 ? 1 : utf8_length(u);
    const uint32_t cp = u < 0x80 ? u : code_point_at(x_, i_);
    if (!s.caseless) literal_bytes(i_, std::min(x_.size(), i_ + n));
    i_ = std::min(x_.size(), i_ + n);
    return single(character_set(cp, s));
  }

  node escape(const settings& s) {
    const size_t from = i_;
    const escape_read e = escape_at(x_, i_, false);
    i_ = e.end;
    switch (e.kind) {
      case escape_read::character: {
        // Escaped marks stand as they are in the text.
        const auto n = static_cast<unsigned char>(x_[from + 1]);
        if (!s.caseless && e.end == from + 2 && n < 0x80 && !std::isalnum(n)) literal_bytes(from + 1, from + 2);
        return single(character_set(e.cp, s));
      }
      case escape_read::set: {
        if (x_[from + 1] == 'N') {
          byte_set b = all_bytes();  // any character but a newline
          b.w[0] &= ~(1ull << '\n');
          return single(b);
        }
        const std::string_view item = x_.substr(from, e.end - from);
        list_costs lists;
        listed_item(item, lists);
        if (lists.machine) add_list(lists);
        return single(library_set(item, s), lists);
      }
      case escape_read::property: {
        const std::string_view item = x_.substr(from, e.end - from);
        list_costs lists;
        listed_item(item, lists);
        add_list(lists);
        return single(library_set(item, s), lists);
      }
      case escape_read::newline: {
        byte_set b;
        b.add_range('\n', '\r');
        b.add_high();
        return single(b);
      }
      case escape_read::byte:
        return single(all_bytes());
      case escape_read::reference:
        return reference(s, x_.substr(from, e.end - from));
      case escape_read::call:
        return call();
      case escape_read::cluster: {
        // A cluster goes on past its first character only over characters
        // past ASCII (marks, joiners, Hangul, regional indicators; those
        // that stand before a character) but for a line feed after a
        // carriage return, or the character after those that stand
        // before one: two runs of such bytes, three ASCII characters.
        kind_ = atom_kind::cluster;
        reads_to_start_ = true;
        work_bound w = fixed_work(3 * cluster_cost);
        byte_set wide;
        wide.add_high();
        w.per_char[set_index(wide)] = 2 * cluster_cost;
        w.per_char[set_index(regional_bytes())] += regional_cluster_cost;
        node r = atom_node(w);
        r.chars = saturated;
        return r;
      }
      case escape_read::quote: {
        // Characters as they stand up to \E: a quantifier after them takes
        // the last one.
        const size_t end = x_.find("\\E", i_);
        const size_t stop = end == std::string_view::npos ? x_.size() : end;
        node r;
        byte_set last;
        bool any = false;
        const size_t start = i_;
        while (i_ < stop) {
          const auto u = static_cast<unsigned char>(x_[i_]);
          const uint32_t cp = u < 0x80 ? u : code_point_at(x_, i_);
          if (any) r = sequence_of(r, single(last));
          last = character_set(cp, s);
          any = true;
          i_ += u < 0x80 ? 1 : utf8_length(u);
        }
        i_ = std::min(x_.size(), stop + 2);
        if (!any) {
          kind_ = atom_kind::zero_width;
          return node{};
        }
        // What stands before the last character is an item of its own.
        if (stop > start) {
          quoted_before_ = r;
          have_quoted_ = true;
        }
        node one = single(last);
        if (!s.caseless && stop > start) literal_bytes(start, stop);
        return sequence_of(r, one);
      }
      case escape_read::zero_width: {
        const char n = x_[from + 1];
        if (n == 'G') by_position_ = false;
        if (n == 'K') moves_start_ = true;
        kind_ = atom_kind::zero_width;
        // A word boundary tests the characters on each side (as properties
        // under (*UCP)).
        const bool boundary = n == 'b' || n == 'B';
        list_costs word;
        if (boundary && ucp_) {
          listed_item("\\w", word);
          add_list(word);
        }
        const uint64_t own = boundary ? 2 * ascii_char_cost : zero_width_cost;
        return atom_node(fixed_work(own + 2 * word.machine), fixed_work(own + 2 * word.interpreter));
      }
      case escape_read::nothing:
        kind_ = atom_kind::zero_width;
        return node{};
    }
    return node{};
  }

  // A back reference: it compares as many characters as its group took
  // (case-blind too: each character folds to one), at most the group's
  // longest where the reader knows it (a group closed before it, numbered
  // one way), else up to the rest of the text.
  node reference(const settings& s, std::string_view text) {
    kind_ = atom_kind::reference;
    const uint64_t cost = s.caseless ? caseless_reference_cost : reference_cost;
    reference_cost_ = cost;
    const uint64_t longest = referenced_longest(text);
    if (longest < saturated) {
      // Its reads are weighed by the byte, four at most a character.
      node r = atom_node(fixed_work(add(cost, mul(cost, mul(4, longest)))));
      r.chars = longest;
      return r;
    }
    work_bound w = fixed_work(cost);
    w.per_char[set_index(all_bytes())] = cost;
    node r = atom_node(w);
    r.chars = saturated;
    return r;
  }

  // The longest match of the group a reference names (saturated: not known).
  uint64_t referenced_longest(std::string_view text) const {
    if (renumbered_) return saturated;
    size_t k = 0;
    std::string_view name;
    long number = 0;
    bool relative = false;
    if (text.substr(0, 3) == "(?P") {
      name = text.substr(4, text.size() > 5 ? text.size() - 5 : 0);
    } else if (text.size() >= 2 && text[0] == '\\') {
      k = 1;
      if (text[k] == 'g' || text[k] == 'k') ++k;
      if (k < text.size() && (text[k] == '{' || text[k] == '<' || text[k] == '\'')) {
        ++k;
        const size_t end = text.size() - 1;
        if (k < end && text[k] == '-') {
          relative = true;
          ++k;
        }
        if (k >= end) return saturated;
        bool digits = true;
        for (size_t j = k; j < end; ++j) digits = digits && text[j] >= '0' && text[j] <= '9';
        if (digits) number = std::strtol(std::string(text.substr(k, end - k)).c_str(), nullptr, 10);
        else if (relative) return saturated;
        else name = text.substr(k, end - k);
      } else {
        if (k < text.size() && text[k] == '+') return saturated;  // a group after it
        if (k < text.size() && text[k] == '-') {
          relative = true;
          ++k;
        }
        if (k >= text.size()) return saturated;
        number = std::strtol(std::string(text.substr(k)).c_str(), nullptr, 10);
      }
    } else {
      return saturated;
    }
    if (!name.empty()) {
      const auto it = std::find(group_names_.begin(), group_names_.end(), std::string(name));
      if (it == group_names_.end() || std::find(it + 1, group_names_.end(), *it) != group_names_.end())
        return saturated;  // none or several of that name
      number = static_cast<long>(group_name_numbers_[static_cast<size_t>(it - group_names_.begin())]);
    } else if (relative) {
      number = static_cast<long>(group_longest_.size()) + 1 - number;
    }
    if (number < 1 || static_cast<size_t>(number) > group_longest_.size()) return saturated;
    return group_longest_[static_cast<size_t>(number) - 1];  // saturated while open
  }

  void name_group(size_t from, size_t to) {
    if (to <= from + 1) return;
    group_names_.emplace_back(x_.substr(from, to - from - 1));
    group_name_numbers_.push_back(group_longest_.size() + 1);
  }

  // A call of a group: counted by both matchers (the group it runs is read
  // where it stands).
  node call(bool whole = false) {
    kind_ = atom_kind::other;
    calls_ = true;
    // Only a group that captures is called: a call inside one may come
    // back to it (the whole expression is such a group).
    if (whole || captures_open_ > 0) recurses_ = true;
    node r = framed(atom_node(fixed_work(group_cost)), group_cost);
    r.chars = saturated;
    r.follow = saturated;
    r.counted = true;
    r.tail_ways = 1;
    r.tail = fixed_work(group_cost);
    return r;
  }

  // A class: its bytes (from the library, item by item), and its list
  // when it holds properties or characters past the one-byte table (each
  // tested in turn; case-blind, a wide character stands for both cases).
  node klass(const settings& s) {
    size_t k = i_ + 1;
    // [[:<:]] and [[:>:]]: word boundaries.
    if (x_.substr(i_, 7) == "[[:<:]]" || x_.substr(i_, 7) == "[[:>:]]") {
      i_ += 7;
      kind_ = atom_kind::zero_width;
      return atom_node(fixed_work(2 * ascii_char_cost));
    }
    const bool negated = k < x_.size() && x_[k] == '^';
    if (negated) ++k;
    byte_set b;
    list_costs lists;
    uint64_t wide = 0;
    bool first = true;
    // One member: a character (cp set, true) or a set added to b (false).
    auto member = [&](uint32_t& cp) -> bool {
      const char c = x_[k];
      if (c == '\\') {
        const size_t from = k;
        const escape_read e = escape_at(x_, k, true);
        k = e.end;
        switch (e.kind) {
          case escape_read::character:
            cp = e.cp;
            return true;
          case escape_read::set:
          case escape_read::property:
            b.add(library_set(x_.substr(from, e.end - from), s));
            listed_item(x_.substr(from, e.end - from), lists);
            return false;
          case escape_read::quote: {
            const size_t end = x_.find("\\E", k);
            const size_t stop = end == std::string_view::npos ? x_.size() : end;
            while (k < stop) {
              const auto u = static_cast<unsigned char>(x_[k]);
              const uint32_t q = u < 0x80 ? u : code_point_at(x_, k);
              b.add(character_set(q, s));
              if (q >= 0x100) ++wide;
              k += u < 0x80 ? 1 : utf8_length(u);
            }
            k = std::min(x_.size(), stop + 2);
            return false;
          }
          default:
            return false;
        }
      }
      if (c == '[' && k + 1 < x_.size() && (x_[k + 1] == ':' || x_[k + 1] == '.' || x_[k + 1] == '=')) {
        const size_t end = x_[k + 1] == ':' ? posix_end(x_, k) : 0;
        if (end) {
          b.add(library_set(x_.substr(k, end - k), s));
          listed_item(x_.substr(k, end - k), lists);
          k = end;
          return false;
        }
      }
      const auto u = static_cast<unsigned char>(c);
      cp = u < 0x80 ? u : code_point_at(x_, k);
      k += u < 0x80 ? 1 : utf8_length(u);
      return true;
    };
    while (k < x_.size()) {
      if (x_[k] == ']' && !first) break;
      first = false;
      uint32_t lo = 0;
      if (!member(lo)) continue;
      uint32_t hi = lo;
      if (k + 1 < x_.size() && x_[k] == '-' && x_[k + 1] != ']') {
        const size_t dash = k;
        ++k;
        uint32_t to = 0;
        if (member(to)) {
          hi = std::max(lo, to);
        } else {
          k = dash;  // a set after the dash: the dash is itself (the library refuses most such)
        }
      }
      if (lo < 0x80) {
        for (uint32_t c = lo; c <= std::min<uint32_t>(hi, 0x7F); ++c) b.add(character_set(c, s));
      }
      if (hi >= 0x80) {
        b.add_high();
        if (s.caseless) b.add(ascii_of_range(std::max<uint32_t>(lo, 0x80), hi, s));
      }
      if (hi >= 0x100) ++wide;
    }
    i_ = std::min(x_.size(), k + 1);
    if (negated) b.negate();
    // Case-blind, a wide character stands for both its cases.
    wide *= s.caseless ? 2 : 1;
    lists.machine += wide * wide_item_cost;
    lists.interpreter += wide * interpreter_wide_item_cost;
    if (lists.machine) add_list(lists);
    return single(b, lists);
  }

  // What testing one class item costs where it is tested as an entry of a
  // list, by its kind: a property by its table, a space or punctuation
  // property (a dearer test), a set escape or POSIX class that (*UCP)
  // makes a property (else the one-byte table holds it), a list of fixed
  // characters (\h, \v).
  void listed_item(std::string_view item, list_costs& lists) const {
    auto has = [&](std::string_view w) { return item.find(w) != std::string_view::npos; };
    bool property = false, spacing = false;
    if (item.size() >= 2 && item[0] == '\\' && (item[1] == 'p' || item[1] == 'P')) {
      property = true;
      spacing = has("{X") || has("{^X");  // Xan, Xps, Xsp, Xuc, Xwd: tested by hand
    } else if (item.size() >= 2 && item[0] == '\\') {
      const char e = static_cast<char>(item[1] | 0x20);
      if (e == 'h' || e == 'v') {
        lists.machine += wide_item_cost;
        lists.interpreter += interpreter_wide_item_cost;
        return;
      }
      property = ucp_;
      spacing = e == 's';
    } else {
      property = ucp_;
      spacing = has("punct") || has("space") || has("graph") || has("print") || has("blank");
    }
    if (!property) return;
    const bool universal = has("Xuc");
    lists.machine += universal ? universal_item_cost : spacing ? spacing_item_cost : item_cost;
    lists.interpreter += spacing ? interpreter_spacing_item_cost : interpreter_item_cost;
  }

  // A class of listed items is tested against its list once a character.
  static void add_list(list_costs& lists) {
    lists.machine += list_cost;
    lists.interpreter += interpreter_list_cost;
  }

  // A group or what opens with a parenthesis.
  node open(settings& s, int depth) {
    const std::string_view rest = x_.substr(i_);
    kind_ = atom_kind::group;
    if (rest.substr(0, 2) == "(*") return star_open(s, depth);
    if (rest.substr(0, 2) != "(?") {
      ++i_;
      return group(s, depth, group_kind::capture);
    }
    const char k = rest.size() > 2 ? rest[2] : 0;
    const char k2 = rest.size() > 3 ? rest[3] : 0;
    switch (k) {
      case '#':
        i_ = close_of(x_, i_, ')');
        kind_ = atom_kind::zero_width;
        return node{};
      case ':':
        i_ += 3;
        return group(s, depth, group_kind::plain);
      case '|':
        i_ += 3;
        renumbered_ = true;
        return group(s, depth, group_kind::plain);  // its captures are groups of their own
      case '>':
        i_ += 3;
        return group(s, depth, group_kind::atomic);
      case '=':
      case '!':
        i_ += 3;
        return group(s, depth, group_kind::assertion, false, k == '!');
      case '*': {
        i_ += 3;
        ++looking_depth_;
        node r = group(s, depth, group_kind::gone_back_into);  // a look-ahead
        --looking_depth_;
        r.chars = 0;
        r.reads_ahead = r.reads_ahead || far(r.work);
        return r;
      }
      case '<':
        if (k2 == '=' || k2 == '!') {
          i_ += 4;
          return group(s, depth, group_kind::assertion, true, k2 == '!');
        }
        if (k2 == '*') {
          i_ += 4;
          ++looking_depth_;
          node r = group(s, depth, group_kind::gone_back_into, true);  // a look-behind
          --looking_depth_;
          return r;
        }
        name_group(i_ + 3, close_of(x_, i_ + 3, '>'));
        i_ = close_of(x_, i_ + 3, '>');
        return group(s, depth, group_kind::capture);
      case '\'':
        name_group(i_ + 3, close_of(x_, i_ + 3, '\''));
        i_ = close_of(x_, i_ + 3, '\'');
        return group(s, depth, group_kind::capture);
      case 'P':
        if (k2 == '<') {
          name_group(i_ + 4, close_of(x_, i_ + 4, '>'));
          i_ = close_of(x_, i_ + 4, '>');
          return group(s, depth, group_kind::capture);
        }
        if (k2 == '=') {
          const size_t from = i_;
          i_ = close_of(x_, i_, ')');
          return reference(s, x_.substr(from, i_ - from));
        }
        if (k2 == '>') {
          i_ = close_of(x_, i_, ')');
          return call();
        }
        unknown_ = true;
        return node{};
      case 'R':
        i_ = close_of(x_, i_, ')');
        return call(true);
      case '&':
      case '+':
        i_ = close_of(x_, i_, ')');
        return call();
      case 'C':
        return callout();
      case '(':
        return condition(s, depth);
      default:
        break;
    }
    if ((k >= '0' && k <= '9') || (k == '-' && k2 >= '0' && k2 <= '9')) {
      i_ = close_of(x_, i_, ')');
      return call(k == '0');
    }
    if (is_flag(k)) {
      size_t j = 2;
      settings changed = s;
      bool on = true;
      for (; j < rest.size() && is_flag(rest[j]); ++j) {
        const char f = rest[j];
        if (f == '-') on = false;
        if (f == '^') changed = settings{};
        if (f == 'i') changed.caseless = on;
        if (f == 's') changed.dotall = on;
        if (f == 'n') renumbered_ = true;  // plain parentheses capture nothing
        if (f == 'x') {
          // (?xx) also drops blanks inside classes: not followed.
          if (j + 1 < rest.size() && rest[j + 1] == 'x') unknown_ = true;
          changed.extended = on;
        }
      }
      if (j < rest.size() && rest[j] == ')') {
        i_ += j + 1;  // settings for what follows in this group
        s = changed;
        kind_ = atom_kind::zero_width;
        return node{};
      }
      if (j < rest.size() && rest[j] == ':') {
        i_ += j + 1;
        return group(changed, depth, group_kind::plain);
      }
    }
    unknown_ = true;
    return node{};
  }

  enum class group_kind { plain, capture, atomic, assertion, gone_back_into };

  // The alternatives of a group up to its ")".
  node group(settings s, int depth, group_kind kind, bool behind = false, bool negative = false) {
    // Inside an atomic group or assertion a repeat may never be gone back
    // into: the machine code counts none of its times round.
    const bool atomic = kind == group_kind::atomic || kind == group_kind::assertion;
    const size_t number = group_longest_.size();
    if (kind == group_kind::capture) {
      ++captures_open_;
      group_longest_.push_back(saturated);  // known once it closes
    }
    if (atomic) ++atomic_depth_;
    behind_depth_ += behind;
    node inside = alternatives(s, depth + 1, false);
    behind_depth_ -= behind;
    if (atomic) --atomic_depth_;
    if (kind == group_kind::capture) --captures_open_;
    const bool several = several_;
    if (kind == group_kind::capture) group_longest_[number] = inside.chars;
    if (behind) behind_ = std::max(behind_, inside.chars);
    if (i_ >= x_.size() || x_[i_] != ')') {
      unknown_ = true;
      return node{};
    }
    ++i_;
    kind_ = atom_kind::group;
    uint64_t entry = kind == group_kind::capture ? capture_cost
                     : kind == group_kind::assertion ? assertion_cost
                                                     : group_cost;
    // A look-behind steps back over as many characters as each of its
    // alternatives takes before it reads them.
    if (behind) entry = add(entry, mul(mul(alternatives_read_, inside.chars), back_cost));
    node r = sequence_of(atom_node(fixed_work(entry)), inside);
    r.nest = add(inside.nest, 1);
    // The interpreter keeps a frame for each alternative and for every
    // group but one of a single alternative that captures nothing.
    if (kind != group_kind::plain || several) r = framed(r, entry);
    if (kind == group_kind::atomic || kind == group_kind::assertion) r = atomic_of(r);
    // A negative assertion goes on where what it holds fails, which may be
    // before any count (a look-behind's step back short of the start, a
    // first character that differs): what follows it runs in the same
    // stretch, side by side ones each stepping back again.
    if (negative) r.ways = std::max<uint64_t>(r.ways, 1);
    if (kind == group_kind::assertion || behind) r.chars = 0;
    if ((kind == group_kind::assertion || behind) && far(inside.work)) r.reads_ahead = true;
    return r;
  }

  // (*...): a verb, or a group named by words.
  node star_open(settings& s, int depth) {
    const size_t close = x_.find_first_of(":)", i_ + 2);
    if (close == std::string_view::npos) {
      unknown_ = true;
      return node{};
    }
    const std::string_view name = x_.substr(i_ + 2, close - i_ - 2);
    static constexpr std::string_view assertions[] = {
        "pla", "positive_lookahead", "nla", "negative_lookahead", "plb", "positive_lookbehind",
        "nlb", "negative_lookbehind", "atomic", "asr", "atomic_script_run"};
    static constexpr std::string_view gone_back_into[] = {
        "napla", "non_atomic_positive_lookahead", "naplb", "non_atomic_positive_lookbehind"};
    static constexpr std::string_view script_runs[] = {"sr", "script_run", "asr", "atomic_script_run"};
    const bool is_assertion = std::find(std::begin(assertions), std::end(assertions), name) != std::end(assertions);
    const bool is_plain =
        std::find(std::begin(gone_back_into), std::end(gone_back_into), name) != std::end(gone_back_into) ||
        name == "sr" || name == "script_run";
    if (x_[close] == ':' && (is_assertion || is_plain)) {
      i_ = close + 1;
      const bool behind = name.find("lb") != std::string_view::npos || name.find("lookbehind") != std::string_view::npos;
      const bool ahead = name.find("la") != std::string_view::npos || name.find("lookahead") != std::string_view::npos;
      const bool negative =
          name == "nla" || name == "nlb" || name == "negative_lookahead" || name == "negative_lookbehind";
      const bool looking = !is_assertion && (ahead || behind);
      looking_depth_ += looking;
      node r = group(s, depth, is_assertion ? group_kind::atomic : group_kind::gone_back_into, behind, negative);
      looking_depth_ -= looking;
      if (ahead) {
        r.chars = 0;
        r.reads_ahead = r.reads_ahead || far(r.work);
      }
      if (std::find(std::begin(script_runs), std::end(script_runs), name) != std::end(script_runs)) {
        // The run's characters are checked for one script when it ends.
        work_bound w;
        w.per_char[set_index(all_bytes())] = script_cost;
        r = sequence_of(r, atom_node(w));
      }
      return r;
    }
    // A verb, with a name after a colon; a backtracking one makes a search
    // differ from a match at each position in turn.
    static constexpr std::string_view verbs[] = {"ACCEPT", "FAIL", "F", "COMMIT", "PRUNE", "SKIP", "THEN", "MARK", ""};
    if (std::find(std::begin(verbs), std::end(verbs), name) == std::end(verbs)) {
      unknown_ = true;
      return node{};
    }
    if (name != "ACCEPT" && name != "FAIL" && name != "F" && name != "MARK" && !name.empty()) by_position_ = false;
    // A skip to a name that no mark has may start the match over, passing
    // it by the next time.
    if (name == "SKIP" && x_[close] == ':') t_restarts_ = true;
    if (name == "SKIP") t_skips_ = true;
    // A match may end here, before the literals after it.
    if (name == "ACCEPT") accepts_ = true;
    const size_t end = x_.find(')', close);
    i_ = end == std::string_view::npos ? x_.size() : end + 1;
    kind_ = atom_kind::zero_width;
    return atom_node(fixed_work(zero_width_cost));
  }

  // (?C), (?Cn), (?C"text"): a callout, nothing without a callout function.
  node callout() {
    size_t k = i_ + 3;
    const char d = k < x_.size() ? x_[k] : 0;
    static constexpr std::string_view delimiters = "`'\"^%#${";
    if (d && delimiters.find(d) != std::string_view::npos) {
      const char close = d == '{' ? '}' : d;
      for (++k; k < x_.size(); ++k) {
        if (x_[k] != close) continue;
        if (close != '}' && k + 1 < x_.size() && x_[k + 1] == close) {
          ++k;  // a doubled delimiter stands for itself
          continue;
        }
        break;
      }
      ++k;
    } else {
      while (k < x_.size() && x_[k] >= '0' && x_[k] <= '9') ++k;
    }
    if (k >= x_.size() || x_[k] != ')') {
      unknown_ = true;
      return node{};
    }
    i_ = k + 1;
    kind_ = atom_kind::zero_width;
    return atom_node(fixed_work(zero_width_cost));
  }

  // (?(condition)yes|no): the condition (an assertion is read as a group),
  // then either alternative.
  node condition(settings& s, int depth) {
    node test;
    const std::string_view rest = x_.substr(i_ + 2);
    if (rest.substr(0, 2) == "(?" || rest.substr(0, 2) == "(*") {
      i_ += 2;  // at the assertion's own "("
      test = open(s, depth + 1);
    } else {
      // A group's number or name, recursion, DEFINE or a version.
      i_ = close_of(x_, i_ + 3, ')');
      test = atom_node(fixed_work(zero_width_cost));
    }
    if (unknown_) return node{};
    settings inside = s;
    node branches = alternatives(inside, depth + 1, false);
    if (i_ >= x_.size() || x_[i_] != ')') {
      unknown_ = true;
      return node{};
    }
    ++i_;
    choices_ = true;
    kind_ = atom_kind::group;
    // One alternative only: it or nothing.
    return sequence_of(test, either(branches, node{}));
  }

  // What cannot be read is taken at its dearest: the interpreter, each of
  // its steps going every item of the text over the whole text.
  void dearest(expression_traits& t) const {
    const uint64_t n = x_.size();
    t = expression_traits{};
    t.machine_counts = false;
    t.sets = 1;
    t.reach[0][0] = t.reach[0][1] = t.reach[0][2] = t.reach[0][3] = ~0ull;
    const uint64_t per_char = char_cost + interpreter_list_cost + interpreter_spacing_item_cost +
                              caseless_reference_cost + cluster_cost + script_cost;
    t.interpreted.fixed = mul(n, capture_cost + char_cost + interpreter_list_cost + interpreter_spacing_item_cost);
    t.interpreted.per_char[0] = mul(n, per_char);
    t.interpreted.per_square[0] = mul(n, regional_repeat_cost);
    t.reads_to_start = true;
    t.recurses = true;
    t.restarts = true;
    t.skips = true;
    t.nesting = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    t.machine = t.interpreted;
    t.by_position = false;
    t.moves_start = true;
    t.behind = UINT32_MAX;
  }

  // The literal bytes every match starts with, when the expression opens
  // with them (after a leading (?i) and word boundaries) and has no
  // alternation at its top: a character a quantifier follows is not one.
  // Case-blind, no character past ASCII and no k or s (characters past
  // ASCII fold to them).
  void prefix(expression_traits& t) const {
    size_t i = options_end_;
    bool caseless = false;
    if (x_.substr(i, 4) == "(?i)") {
      caseless = true;
      i += 4;
    }
    while (x_.substr(i, 2) == "\\b" || x_.substr(i, 1) == "^") i += x_[i] == '^' ? 1 : 2;
    uint8_t n = 0;
    while (i < x_.size()) {
      size_t next = i + 1;
      size_t bytes = 1;
      auto c = static_cast<unsigned char>(x_[i]);
      if (c == '\\') {
        if (i + 1 >= x_.size()) break;
        c = static_cast<unsigned char>(x_[i + 1]);
        if (c >= 0x80 || std::isalnum(c) || std::isspace(c)) break;
        ++i;
        next = i + 1;
      } else if (c < 0x80 && std::strchr("^$.|?*+()[]{}", c)) {
        break;
      } else if (c >= 0x80) {
        if (caseless) break;
        bytes = utf8_length(c);
        next = i + bytes;
        if (bytes < 2 || next > x_.size()) break;
      }
      if (caseless && std::strchr("kKsS", c)) break;
      if (next < x_.size() && std::strchr("?*+{", x_[next])) break;  // it may repeat or be left out
      if (n + bytes > sizeof t.prefix) break;
      std::memcpy(t.prefix + n, x_.data() + i, bytes);
      n = static_cast<uint8_t>(n + bytes);
      i = next;
    }
    if (n < 2) return;  // one byte says no more than the library's first byte
    t.prefix_length = n;
    t.prefix_caseless = caseless;
  }

  std::string_view x_;
  // The groups found repeated by the first reading (null in it), and
  // those found by this one.
  const std::vector<bool>* repeated_in_ = nullptr;
  std::vector<bool> repeated_;
  int repeated_depth_ = 0;  // such groups open around what is read
  int behind_depth_ = 0;    // look-behinds open around it
  // How often, at most, the match may reach the place read at one start
  // position (saturated: as often as it takes steps).
  uint64_t prefix_follow_ = 1;
  work_bound machine_entries_, interpreted_entries_;
  work_bound machine_success_;
  bool reads_to_start_ = false;
  size_t i_ = 0;
  size_t options_end_ = 0;  // where the start options end
  bool ucp_ = false;
  bool no_jit_ = false;
  // Capturing groups in order: the longest each takes (saturated while
  // open); names; numbered otherwise than in order (a branch reset).
  std::vector<uint64_t> group_longest_;
  std::vector<std::string> group_names_;
  std::vector<size_t> group_name_numbers_;
  bool renumbered_ = false;
  uint64_t reference_cost_ = reference_cost;
  // The newline convention (line feed, the library's default; CR, CRLF,
  // ANYCRLF, ANY, NUL): the end of a comment in extended mode.
  int newline_ = 0;
  bool unknown_ = false;
  bool top_alternation_ = false;
  bool by_position_ = true;
  bool moves_start_ = false;
  bool calls_ = false;
  uint64_t behind_ = 0;  // the most characters a look-behind reads
  int captures_open_ = 0;
  bool recurses_ = false;
  int atomic_depth_ = 0;
  int looking_depth_ = 0;  // non-atomic look-arounds open around what is read
  bool uncounted_reads_ = false;  // the machine code repeats far reads uncounted
  bool t_restarts_ = false;
  bool t_skips_ = false;
  bool accepts_ = false;  // (*ACCEPT) stands somewhere
  bool choices_ = false;  // some choice the machine code may not count
  bool several_ = false;  // the alternatives last read were more than one
  uint64_t alternatives_read_ = 1;  // how many they were
  // The last atom read: its kind and, for one character or class, what
  // reading a character costs and over which reach set.
  atom_kind kind_ = atom_kind::other;
  uint64_t single_cost_ = 0;  // the character's read, and the tests of a class list
  uint64_t single_interpreter_cost_ = 0;  // the interpreter's read of it
  list_costs single_lists_;
  byte_set single_bytes_;
  bool literal_ = false;
  size_t literal_from_ = 0, literal_to_ = 0;
  node quoted_before_;
  bool have_quoted_ = false;
  byte_set reach_[reach_sets_max];
  guard guards_[reach_sets_max];
  int sets_ = 0;
  guard guard_;  // what the item being read starts right after
  unsigned long least_ = 1;  // the least count of the quantifier last read
  bool far_repeats_ = false;  // a repeat reads a run
  bool entries_apart_ = false;
  std::string required_;
};

}  // namespace

expression_traits expression_traits_of(std::string_view expr) {
  traits_reader first(expr);
  const expression_traits t = first.read();
  if (!first.read_again()) return t;
  return traits_reader(expr, &first).read();
}

}  // namespace rx
}  // namespace zx
