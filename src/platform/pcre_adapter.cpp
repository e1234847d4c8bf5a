#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/pcre_adapter.h"

#include "platform/uchar.h"

#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>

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

namespace {

// ---- what an expression's text tells ----

// Costs in sixty-fourths of a step (a step of plain work is about 8 ns,
// what the machine code takes for one counted step), measured on the
// machine code over 1024 bytes: a character read by a repeat of ASCII
// characters (a class of them, an escape: up to 1.5 ns), of one that takes
// characters past ASCII (a negated class, a dot: 2.5 ns); the list a class
// of properties or wide characters is tested against (a little more), and
// each item on it (a quarter ns, more on a busy machine); a character a
// back reference compares (half a ns, 1.5 ns case-blind); a character of a
// grapheme cluster (5 ns).
constexpr uint32_t ascii_char_cost = 8;
constexpr uint32_t char_cost = 20;
constexpr uint32_t list_cost = 12;
constexpr uint32_t item_cost = 3;
constexpr uint32_t reference_cost = 4;
constexpr uint32_t caseless_reference_cost = 12;
constexpr uint32_t cluster_cost = 48;
// A repeat of one character up to this many times reads near: its cost is
// the step's own.
constexpr unsigned long near_count = 16;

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
  bool full() const { return (w[0] & w[1] & w[2] & w[3]) == ~0ull; }
  // What a class of these matches when it is negated: the rest, and every
  // character past ASCII.
  void negate() {
    for (uint64_t& x : w) x = ~x;
    add_high();
  }
  // Both cases of every ASCII letter; the characters past ASCII that fold
  // to k and s.
  void close_cases() {
    for (unsigned c = 'A'; c <= 'Z'; ++c)
      if (has(c) || has(c + 32)) {
        add(c);
        add(c + 32);
      }
    if (has('k') || has('s')) add_high();
  }
};

// The ASCII sets of the escapes (the library's own tables, no Unicode
// properties for \d, \w, \s); a capital escape is the rest.
byte_set escape_set(char e) {
  byte_set s;
  switch (e | 0x20) {
    case 'd':
      s.add_range('0', '9');
      break;
    case 'w':
      s.add_range('0', '9');
      s.add_range('A', 'Z');
      s.add_range('a', 'z');
      s.add('_');
      break;
    case 's':
      s.add_range('\t', '\r');
      s.add(' ');
      break;
    case 'h':
      s.add('\t');
      s.add(' ');
      s.add_high();
      break;
    case 'v':
      s.add_range('\n', '\r');
      s.add_high();
      break;
    default:
      s.add_all();
      return s;
  }
  if (e >= 'A' && e <= 'Z') s.negate();
  return s;
}

// The bytes of a property's characters: letters, digits and words by their
// ASCII part and every character past ASCII; any other, every byte.
byte_set property_set(std::string_view name, bool negated) {
  byte_set s;
  if (!negated && !name.empty() && name[0] != '^') {
    if (name[0] == 'L') s.add_range('A', 'Z'), s.add_range('a', 'z');
    if (name[0] == 'N') s.add_range('0', '9');
    if (name == "Xan" || name == "Xwd") s = escape_set('w');
    if (name[0] == 'L' || name[0] == 'N' || name == "Xan" || name == "Xwd") {
      s.add_high();
      return s;
    }
  }
  s.add_all();
  return s;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

bool is_flag(char c) { return c && std::strchr("imnsxJU^-", c) != nullptr; }

// One escape: what it stands for and where it ends.
struct escape_read {
  enum kind_t { character, set, property, reference, call, zero_width, quote, cluster, nothing } kind = nothing;
  uint32_t cp = 0;  // a character
  byte_set bytes;   // a set or property
  size_t end = 0;   // the index after it
};

// The bytes of a UTF-8 character from its lead byte (1 for anything else).
size_t utf8_length(unsigned char c) { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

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
  auto number = [&](size_t from, int base, size_t most) {
    uint32_t v = 0;
    size_t k = from;
    for (; k < x.size() && k - from < most; ++k) {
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
  } else if (n == 'c') {
    r.cp = i + 2 < x.size() ? (static_cast<unsigned char>(x[i + 2]) & 0x7F) ^ 0x40 : 0;
    r.end = std::min(x.size(), i + 3);
  } else if (std::strchr("aefnrt", n) && n) {
    r.cp = n == 'a' ? 7 : n == 'e' ? 27 : n == 'f' ? 12 : n == 'n' ? 10 : n == 'r' ? 13 : 9;
  } else if (n == 'b' && in_class) {
    r.cp = 8;
  } else if (std::strchr("bBAZzGK", n) && n) {
    r.kind = escape_read::zero_width;
  } else if (std::strchr("dDwWsShHvVRNC", n) && n) {
    r.kind = escape_read::set;
    r.bytes = escape_set(n == 'R' ? 'v' : n == 'N' || n == 'C' ? 'N' : n);
  } else if (n == 'X') {
    r.kind = in_class ? escape_read::nothing : escape_read::cluster;
  } else if (n == 'p' || n == 'P') {
    r.kind = escape_read::property;
    std::string_view name = x.substr(i + 2, 1);
    if (i + 2 < x.size() && x[i + 2] == '{') {
      r.end = close_of(x, i + 3, '}');
      name = x.substr(i + 3, r.end > i + 4 ? r.end - i - 4 : 0);
    } else {
      r.end = std::min(x.size(), i + 3);
    }
    r.bytes = property_set(name, n == 'P');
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
    r.cp = c < 0x80 ? c : 0x80;
    r.end = std::min(x.size(), i + 1 + utf8_length(c));
  }
  return r;
}

// Reads the expression once, as the library would, keeping what bounds the
// work of a step.
class traits_reader {
 public:
  explicit traits_reader(std::string_view x) : x_(x) {}

  expression_traits read() {
    flags_scan();
    start_options();
    while (i_ < x_.size() && !unknown_) token();
    settle();
    expression_traits t;
    if (unknown_) {
      dearest(t);
      return t;
    }
    t.fixed = static_cast<uint32_t>(std::min<uint64_t>(fixed_, UINT32_MAX));
    t.per_char = far_ + references_ * (caseless_ ? caseless_reference_cost : reference_cost) +
                 (cluster_ ? cluster_cost : 0);
    if (caseless_) reach_.close_cases();
    t.reach_all = references_ > 0 || cluster_ || reach_.full();
    for (int k = 0; k < 4; ++k) t.reach[k] = reach_.w[k];
    if (!top_alternation_) prefix(t);
    return t;
  }

 private:
  // A character, class or escape that a quantifier may repeat, or a group
  // or back reference.
  struct atom {
    enum kind_t { none, item, group, reference } kind = none;
    uint32_t cost = 0;  // what reading one character costs
    uint32_t list = 0;  // the part of it that is a class's list and items
    byte_set bytes;
  };

  // Caseless or extended anywhere: a flag setting that holds i or x (the
  // latter makes white space and # comments mean nothing, which this
  // reader does not follow).
  void flags_scan() {
    for (size_t at = x_.find("(?"); at != std::string_view::npos; at = x_.find("(?", at + 2)) {
      size_t k = at + 2;
      while (k < x_.size() && is_flag(x_[k])) ++k;
      if (k == at + 2 || k >= x_.size() || (x_[k] != ')' && x_[k] != ':')) continue;
      const std::string_view run = x_.substr(at + 2, k - at - 2);
      if (run.find('i') != std::string_view::npos) caseless_ = true;
      if (run.find('x') != std::string_view::npos) unknown_ = true;
    }
  }

  // The settings an expression may open with, (*UTF), (*LIMIT_MATCH=9)
  // and the like: passed over, but (*UCP), which makes \d, \w, \s and the
  // POSIX classes Unicode properties, and (*NO_JIT), under which the
  // interpreter runs (its steps cost more): the latter is not read.
  void start_options() {
    static constexpr std::string_view known[] = {
        "UTF",         "UTF8",       "UCP",   "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR", "NO_START_OPT",
        "NOTEMPTY",    "NOTEMPTY_ATSTART",     "LIMIT_DEPTH",     "LIMIT_HEAP",        "LIMIT_MATCH",
        "LIMIT_RECURSION", "CR",  "LF",    "CRLF",            "ANYCRLF",           "ANY",
        "NUL",         "BSR_ANYCRLF", "BSR_UNICODE"};
    while (x_.substr(i_, 2) == "(*") {
      const size_t close = x_.find(')', i_);
      if (close == std::string_view::npos) return;
      const std::string_view item = x_.substr(i_ + 2, close - i_ - 2);
      const std::string_view name = item.substr(0, item.find('='));
      if (std::find(std::begin(known), std::end(known), name) == std::end(known)) return;  // read as a verb
      if (name == "UCP") ucp_ = true;
      i_ = close + 1;
    }
  }

  void take(const atom& a) {
    settle();
    pending_ = a;
  }

  // The atom before stands once: a class's list is tested once a step.
  void settle() {
    if (pending_.kind == atom::item) fixed_ += pending_.list;
    pending_ = atom{};
  }

  void repeat(unsigned long most, bool unbounded) {
    if (pending_.kind == atom::item) {
      if (unbounded || most > near_count) {
        far_ = std::max(far_, pending_.cost);
        reach_.add(pending_.bytes);
        fixed_ += pending_.list;
      } else {
        fixed_ += uint64_t(pending_.list) * most;
      }
    }
    pending_ = atom{};
    // A lazy or possessive mark.
    if (i_ < x_.size() && (x_[i_] == '?' || x_[i_] == '+')) ++i_;
  }

  // What reading one character of the set costs.
  static uint32_t read_cost(const byte_set& s, uint32_t list) {
    return (s.w[2] | s.w[3] ? char_cost : ascii_char_cost) + list;
  }

  // Under (*UCP) an escape's or POSIX class's characters go past ASCII.
  byte_set ucp_set(byte_set s) const {
    if (ucp_) s.add_high();
    return s;
  }

  atom character(uint32_t cp) {
    atom a{atom::item, 0, 0, {}};
    if (cp < 0x80)
      a.bytes.add(cp);
    else
      a.bytes.add_high();
    a.cost = read_cost(a.bytes, 0);
    return a;
  }

  atom of_set(const byte_set& s, bool listed) {
    atom a{atom::item, 0, listed ? list_cost + item_cost : 0, s};
    a.cost = read_cost(s, a.list);
    return a;
  }

  void token() {
    const char c = x_[i_];
    switch (c) {
      case '\\':
        escape();
        return;
      case '[':
        take(klass());
        return;
      case '(':
        open();
        return;
      case ')':
        if (depth_ > 0) --depth_;
        take(atom{atom::group, 0, 0, {}});
        ++i_;
        return;
      case '|':
        if (depth_ == 0) top_alternation_ = true;
        settle();
        ++i_;
        return;
      case '.': {
        byte_set all;
        all.add_all();
        take(of_set(all, false));
        ++i_;
        return;
      }
      case '^':
      case '$':
        settle();
        ++i_;
        return;
      case '*':
      case '+':
        ++i_;
        repeat(0, true);
        return;
      case '?':
        ++i_;
        repeat(1, false);
        return;
      case '{':
        if (quantifier()) return;
        break;
      default:
        break;
    }
    const auto u = static_cast<unsigned char>(c);
    take(character(u < 0x80 ? u : 0x80));
    i_ += u < 0x80 ? 1 : utf8_length(u);
  }

  // {n}, {n,} or {n,m}; anything else is a literal brace.
  bool quantifier() {
    size_t k = i_ + 1;
    unsigned long low = 0, high = 0;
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
    repeat(comma ? high : low, comma && !upper);
    return true;
  }

  void escape() {
    const escape_read e = escape_at(x_, i_, false);
    i_ = e.end;
    switch (e.kind) {
      case escape_read::character:
        take(character(e.cp));
        break;
      case escape_read::set:
        take(of_set(ucp_set(e.bytes), ucp_));
        break;
      case escape_read::property:
        take(of_set(e.bytes, true));
        break;
      case escape_read::reference:
        ++references_;
        take(atom{atom::reference, 0, 0, {}});
        break;
      case escape_read::call:
        take(atom{atom::group, 0, 0, {}});
        break;
      case escape_read::cluster: {
        cluster_ = true;
        byte_set all;
        all.add_all();
        take(of_set(all, false));
        break;
      }
      case escape_read::quote: {
        // Characters as they stand up to \E.
        const size_t end = x_.find("\\E", i_);
        const size_t stop = end == std::string_view::npos ? x_.size() : end;
        while (i_ < stop) {
          const auto u = static_cast<unsigned char>(x_[i_]);
          take(character(u < 0x80 ? u : 0x80));
          i_ += u < 0x80 ? 1 : utf8_length(u);
        }
        i_ = std::min(x_.size(), stop + 2);
        break;
      }
      case escape_read::zero_width:
        settle();
        break;
      case escape_read::nothing:
        break;
    }
  }

  // A class: its bytes, and its list when it holds properties or
  // characters past the one-byte table (each tested in turn; case-blind,
  // a wide character stands for both its cases).
  atom klass() {
    size_t k = i_ + 1;
    const bool negated = k < x_.size() && x_[k] == '^';
    if (negated) ++k;
    byte_set s;
    uint32_t properties = 0, wide = 0;
    bool first = true;
    // One member: a character (cp set) or a set added to s.
    auto member = [&](uint32_t& cp) {
      const char c = x_[k];
      if (c == '\\') {
        const escape_read e = escape_at(x_, k, true);
        k = e.end;
        if (e.kind == escape_read::character) {
          cp = e.cp;
          return true;
        }
        if (e.kind == escape_read::set) {
          s.add(ucp_set(e.bytes));
          properties += ucp_;
        }
        if (e.kind == escape_read::property) {
          s.add(e.bytes);
          ++properties;
        }
        if (e.kind == escape_read::quote) {
          const size_t end = x_.find("\\E", k);
          const size_t stop = end == std::string_view::npos ? x_.size() : end;
          for (; k < stop; ++k) {
            const auto u = static_cast<unsigned char>(x_[k]);
            if (u < 0x80) s.add(u);
            else s.add_high();
            if (u >= 0xC0) ++wide;  // past the table or not: counted as listed
          }
          k = std::min(x_.size(), stop + 2);
        }
        return false;
      }
      if (c == '[' && k + 1 < x_.size() && x_[k + 1] == ':') {
        // A POSIX class: ASCII without Unicode properties.
        const size_t end = x_.find(":]", k + 2);
        const std::string_view name = x_.substr(k + 2, end == std::string_view::npos ? 0 : end - k - 2);
        k = end == std::string_view::npos ? x_.size() : end + 2;
        const bool negated = !name.empty() && name[0] == '^';
        const std::string_view base = name.substr(negated ? 1 : 0);
        byte_set p;
        if (base == "alpha" || base == "upper" || base == "lower") p.add_range('A', 'Z'), p.add_range('a', 'z');
        else if (base == "digit") p.add_range('0', '9');
        else if (base == "alnum" || base == "word") p = escape_set('w');
        else if (base == "space" || base == "blank") p = escape_set('s');
        else if (base == "xdigit") p.add_range('0', '9'), p.add_range('A', 'F'), p.add_range('a', 'f');
        else p.add_range(0, 0x7F);
        if (negated) p.negate();
        s.add(ucp_set(p));
        properties += ucp_;
        return false;
      }
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80) {
        cp = u;
        ++k;
      } else {
        const size_t n = utf8_length(u);
        cp = u >= 0xC4 ? 0x100 : 0x80;  // past the one-byte table from U+0100 on
        k += n;
      }
      return true;
    };
    while (k < x_.size()) {
      if (x_[k] == ']' && !first) break;
      first = false;
      uint32_t lo = 0;
      if (!member(lo)) continue;
      uint32_t hi = lo;
      if (k + 1 < x_.size() && x_[k] == '-' && x_[k + 1] != ']') {
        ++k;
        uint32_t to = 0;
        if (member(to)) hi = std::max(lo, to);
      }
      if (lo < 0x80) s.add_range(lo, std::min<uint32_t>(hi, 0x7F));
      if (hi >= 0x80) s.add_high();
      if (hi >= 0x100) ++wide;
    }
    i_ = std::min(x_.size(), k + 1);
    if (negated) s.negate();
    const uint32_t items = properties + wide * (caseless_ ? 2 : 1);
    atom a{atom::item, 0, items ? list_cost + item_cost * items : 0, s};
    a.cost = read_cost(s, a.list);
    return a;
  }

  void open() {
    settle();
    const std::string_view rest = x_.substr(i_);
    if (rest.substr(0, 2) == "(*") {
      unknown_ = true;  // a verb, an option or an alpha assertion
      return;
    }
    if (rest.substr(0, 2) != "(?") {
      ++depth_;
      ++i_;
      return;
    }
    const char k = rest.size() > 2 ? rest[2] : 0;
    if (k == '#') {
      i_ = close_of(x_, i_, ')');
      return;
    }
    if (k == 'C') {
      unknown_ = true;  // a callout: its text may hold anything
      return;
    }
    if (k == 'P' && rest.size() > 3 && (rest[3] == '=' || rest[3] == '>')) {
      if (rest[3] == '=') ++references_;
      i_ = close_of(x_, i_, ')');
      take(atom{rest[3] == '=' ? atom::reference : atom::group, 0, 0, {}});
      return;
    }
    if (k == 'R' || k == '&' || k == '+' || (k >= '0' && k <= '9') ||
        (k == '-' && rest.size() > 3 && rest[3] >= '0' && rest[3] <= '9')) {
      i_ = close_of(x_, i_, ')');  // a call
      take(atom{atom::group, 0, 0, {}});
      return;
    }
    if (k == '(') {
      // A condition: an assertion is read as a group of its own; a
      // reference, recursion or DEFINE is passed over.
      ++depth_;
      if (rest.size() > 3 && (rest[3] == '?' || rest[3] == '*'))
        i_ += 2;
      else
        i_ = close_of(x_, i_ + 3, ')');
      return;
    }
    if (is_flag(k)) {
      size_t j = 2;
      while (j < rest.size() && is_flag(rest[j])) ++j;
      if (j < rest.size() && rest[j] == ')') {
        i_ += j + 1;  // settings for what follows
        return;
      }
      if (j < rest.size() && rest[j] == ':') {
        ++depth_;
        i_ += j + 1;
        return;
      }
    }
    // Any other group: its name passed over.
    ++depth_;
    if ((k == '<' && rest.size() > 3 && rest[3] != '=' && rest[3] != '!') || k == '\'' ||
        (k == 'P' && rest.size() > 3 && rest[3] == '<'))
      i_ = close_of(x_, i_ + 3, k == '\'' ? '\'' : '>');
    else
      i_ += std::min<size_t>(rest.size(), k == '<' ? 4 : 3);
  }

  // What cannot be read is taken at its dearest: every escape and
  // character past ASCII a listed item (case-blind), a back reference, a
  // cluster, reading every byte.
  void dearest(expression_traits& t) const {
    uint64_t marks = 0;
    for (char c : x_) marks += c == '\\' || static_cast<unsigned char>(c) >= 0xC0;
    const uint64_t cost =
        char_cost + list_cost + cluster_cost + marks * (2 * item_cost + caseless_reference_cost);
    t.per_char = t.fixed = static_cast<uint32_t>(std::min<uint64_t>(cost, UINT32_MAX / 2));
    t.reach_all = true;
  }

  // The literal bytes every match starts with, when the expression opens
  // with them (after a leading (?i) and word boundaries) and has no
  // alternation at its top: a character a quantifier follows is not one.
  // Case-blind, no character past ASCII and no k or s (characters past
  // ASCII fold to them).
  void prefix(expression_traits& t) const {
    size_t i = 0;
    bool caseless = false;
    if (x_.substr(0, 4) == "(?i)") {
      caseless = true;
      i = 4;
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
  size_t i_ = 0;
  bool caseless_ = false;
  bool ucp_ = false;
  bool unknown_ = false;
  int depth_ = 0;
  bool top_alternation_ = false;
  uint32_t far_ = 0;
  uint32_t references_ = 0;
  bool cluster_ = false;
  uint64_t fixed_ = 0;
  byte_set reach_;
  atom pending_;
};

}  // namespace

expression_traits expression_traits_of(std::string_view expr) { return traits_reader(expr).read(); }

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
  // can go one position at a time.
  bool by_position = false;
  uint32_t min_length = 0;  // characters, so at least as many bytes
  // Bytes of which one must stand at or after the start of any match (the
  // library's required code unit, in either case): none, no match.
  uint8_t required[4] = {};
  uint8_t required_count = 0;
  int first_byte = -1;  // the one byte a match can start with, when there is one
  expression_traits traits;
  // The longest read for which a step of this expression weighs 1 (see
  // step_weight): SIZE_MAX when every step does.
  size_t light_reach = 0;
  pattern_bytes bytes;

  ~pattern() { pcre2_code_free(code); }
};

void pattern_free::operator()(pattern* p) const noexcept { delete p; }

namespace {

// What one step of plain work stands for: a step that reads and tests no
// more than this many steps' worth still weighs 1 (a short word read by a
// repeat, a few class items).
constexpr uint64_t step_allowance = 8;

// What one counted step of p may cost when its reads go over at most reach
// characters, in steps of plain work.
uint64_t step_weight(const pattern& p, size_t reach) {
  const uint64_t work = (p.traits.fixed + uint64_t(std::min<size_t>(reach, UINT32_MAX)) * p.traits.per_char) / 64;
  return work > step_allowance ? 1 + work - step_allowance : 1;
}

// a * b * c, or the most a budget can hold when that is more.
uint64_t product(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return UINT64_MAX;
  return abc;
}

size_t light_reach_of(const expression_traits& t) {
  const uint64_t room = 64 * (step_allowance + 1);
  if (t.fixed >= room) return 0;
  if (t.per_char == 0) return SIZE_MAX;
  return static_cast<size_t>((room - 1 - t.fixed) / t.per_char);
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

// Where a match of p can start in a subject from a start on: the positions
// the first bytes and the literal prefix leave, up to last (the least
// length and the required bytes rule out the rest).  Character starts
// only: the subject is valid UTF-8.
struct starts {
  const pattern& p;
  const unsigned char* t;
  size_t n;
  size_t last;  // the last position a match can start at; SIZE_MAX: none

  starts(const pattern& pat, const char* subject, size_t length, size_t start, bool required)
      : p(pat), t(reinterpret_cast<const unsigned char*>(subject)), n(length), last(SIZE_MAX) {
    if (length - start < p.min_length) return;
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
        // The library's own search finds a literal this way too.
        const void* hit = memmem(t + at, n - at, x.prefix, x.prefix_length);
        if (!hit) return SIZE_MAX;
        at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
        return at <= last ? at : SIZE_MAX;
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
      if (x.prefix_length && !prefix_at(p, t, n, at)) {
        ++at;
        continue;
      }
      return at;
    }
    return SIZE_MAX;
  }
};

// may_match for an expression with a literal prefix.
__attribute__((noinline)) bool prefix_may_match(const pattern& p, const char* subject, size_t length, size_t start,
                                               bool anchored) {
  if (start > length || length - start < p.min_length) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(subject);
  if (anchored) return prefix_at(p, t, length, start);
  return starts(p, subject, length, start, false).next(start) != SIZE_MAX;
}

}  // namespace

bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags) {
  if (!subject) return true;
  const bool anchored = (flags & ANCHORED) || p.anchored;
  if (p.traits.prefix_length) return prefix_may_match(p, subject, length, start, anchored);
  if (!p.start_filter) return true;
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
  p->light_reach = light_reach_of(p->traits);
  start_filter_set(*p);
  p->by_position = text.find("\\G") == std::string_view::npos && text.find("(*") == std::string_view::npos;
  pcre2_pattern_info(compiled, PCRE2_INFO_SIZE, &p->bytes.code);
  // Machine code is an optimisation only: without it the interpreter runs.
  if (jit && pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0) {
    size_t size = 0;
    p->jit = pcre2_pattern_info(compiled, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0;
    p->bytes.machine = p->jit ? size : 0;
  }
  return p;
}

pattern_bytes bytes_of(const pattern& p) { return p.bytes; }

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
  budget.left -= steps;
  return true;
}

// A pass over a subject's bytes (the search for first bytes or a literal
// prefix, a count of start positions, the runs its reads can go over): a
// step per sixteen (about half a ns a byte), per 64 for the search of one
// first byte.
uint64_t scan_steps(size_t bytes) { return 1 + bytes / 16; }
uint64_t scan_steps(const pattern& p, size_t bytes) {
  return p.first_byte >= 0 && !(p.traits.prefix_length && !p.traits.prefix_caseless) ? 1 + bytes / 64
                                                                                      : scan_steps(bytes);
}

// Subjects up to this length are searched whole at once: counting their
// start positions would cost more than charging them all.
constexpr size_t short_subject = 64;

// A search is run whole again under a larger limit only while what that
// may cost stays below this: a search that reached a limit is charged every
// position it could have tried, though it may have stopped at the first.
// Past it the search goes one position at a time, each charged what it
// ran.
constexpr uint64_t whole_search_most = 1u << 20;

// The longest run in subject[from, length) of bytes that p's far reads can
// go over: how far one step can read.
size_t longest_run(const pattern& p, const char* subject, size_t from, size_t length) {
  const expression_traits& x = p.traits;
  if (x.reach_all || x.per_char == 0) return length - from;
  size_t best = 0, run = 0;
  for (size_t k = from; k < length; ++k) {
    const unsigned c = static_cast<unsigned char>(subject[k]);
    run = (x.reach[c >> 6] >> (c & 63)) & 1u ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

bool subject_taken(const char* subject, size_t length, size_t start) {
  return utf8_valid(subject, length) && (start >= length || !continuation(static_cast<unsigned char>(subject[start])));
}

// One start position, anchored, under each limit from limit on (left at
// the last one tried), each step weighing weight.
match_result at_position(const pattern& p, const char* subject, size_t length, size_t at, bool checked,
                         uint64_t weight, uint32_t& limit, captures& caps, step_budget& budget) {
  for (;; limit = next_step_limit(limit, weight)) {
    if (!charge(budget, product(limit, weight, 1))) return spend(budget);
    const int rc = attempt::run(p, subject, length, at, true, checked, limit, caps);
    if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) continue;
    return attempt::outcome(rc, p, caps);
  }
}

// The search as a match at each start position in turn, each from the
// limit the one before it needed (the first from limit), each step weighed
// by the run it can read there (at most reach): what a dear expression,
// or a search the budget cannot pay for whole, costs.
match_result search_by_position(const pattern& p, const char* subject, size_t length, size_t start, bool checked,
                                size_t reach, uint32_t limit, captures& caps, step_budget& budget) {
  // Each position's match takes the subject as checked: the library's own
  // answer to a subject it refuses is no match.
  if (!checked && !subject_taken(subject, length, start)) return match_result::no_match;
  const starts from(p, subject, length, start, true);
  size_t tried = 0;
  for (size_t at = from.next(start); at != SIZE_MAX; at = from.next(at + 1)) {
    const uint64_t weight = step_weight(p, std::min(length - at, reach));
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
    const match_result m = at_position(p, subject, length, at, true, weight, limit, caps, budget);
    if (m != match_result::no_match) return m;
  }
  return match_result::no_match;
}

// The search whole under each limit from limit on, each start position it
// can try charged the limit times weight; one position at a time when the
// budget cannot pay for it whole.  The start positions are counted only
// when their bound matters: first when the budget could not pay for every
// byte, else after the search.
match_result search_whole(const pattern& p, const char* subject, size_t length, size_t start, bool checked,
                          size_t reach, uint64_t weight, uint32_t limit, captures& caps, step_budget& budget) {
  const starts from(p, subject, length, start, true);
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
  uint64_t positions = length - first + 1;
  bool counted = every_byte;
  if (counted) positions = positions_to(SIZE_MAX);
  for (;; limit = next_step_limit(limit, weight)) {
    if (!counted && product(positions, limit, weight) > budget.left) {
      positions = positions_to(SIZE_MAX);
      counted = true;
    }
    const uint64_t most = product(positions, limit, weight);
    if (most > budget.left || (most > whole_search_most && limit > first_limit(weight))) {
      if (positions > 1 && p.by_position)
        return search_by_position(p, subject, length, start, checked, reach, first_limit(weight), caps, budget);
      if (most > budget.left) return spend(budget);
    }
    const int rc = attempt::run(p, subject, length, start, false, checked, limit, caps);
    if (rc == PCRE2_ERROR_MATCHLIMIT && limit < match_step_limit) {
      if (!counted) positions = positions_to(SIZE_MAX);
      counted = true;
      budget.left -= product(positions, limit, weight);  // paid: the bound was
      continue;
    }
    const match_result m = attempt::outcome(rc, p, caps);
    // Positions past the match's start were not tried (with \K the match
    // starts after the position tried: more is charged, never less).
    const size_t end = m == match_result::matched ? caps.start0() : SIZE_MAX;
    budget.left -= product(std::min(positions, positions_to(end)), limit, weight);
    return m;
  }
}

// What a match the fast path of match() does not take goes on with: a long
// subject, a dear step, a spent budget, a scan or first try the budget
// cannot pay for, a first limit too small (from: the limit to go on from,
// the first try charged).
__attribute__((noinline)) match_result match_further(const pattern& p, const char* subject, size_t length,
                                                     size_t start, unsigned flags, bool anchored, uint32_t from,
                                                     captures& caps, step_budget& budget) {
  if (budget.spent) return match_result::limit;
  const bool checked = (flags & SUBJECT_CHECKED) != 0;
  const size_t rest = length - start;
  if (anchored) {
    const uint64_t weight = step_weight(p, rest);
    if (from == 0) {
      if (!charge(budget, 1)) return spend(budget);
      if (!may_match(p, subject, length, start, flags)) return match_result::no_match;
      from = first_limit(weight);
    }
    return at_position(p, subject, length, start, checked, weight, from, caps, budget);
  }
  if (from != 0) return search_whole(p, subject, length, start, checked, rest, 1, from, caps, budget);
  if (!charge(budget, scan_steps(p, rest))) return spend(budget);
  size_t reach = rest;
  if (step_weight(p, rest) > 1) {
    // A dear step: the runs of this subject its reads can go over decide
    // what it costs.
    if (!charge(budget, scan_steps(rest))) return spend(budget);
    reach = longest_run(p, subject, start, length);
  }
  const uint64_t weight = step_weight(p, reach);
  if (weight > 1 && p.by_position)
    return search_by_position(p, subject, length, start, checked, reach, first_limit(weight), caps, budget);
  return search_whole(p, subject, length, start, checked, reach, weight, first_limit(weight), caps, budget);
}

}  // namespace

bool may_match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
               step_budget& budget) {
  if (may_match(p, subject, length, start, flags)) return true;
  const uint64_t cost = (flags & ANCHORED) || p.anchored || start > length ? 1 : scan_steps(p, length - start);
  if (cost > budget.left) return true;
  budget.left -= cost;
  return false;
}

bool scan_charge(step_budget& budget, size_t bytes) {
  if (charge(budget, scan_steps(bytes))) return true;
  spend(budget);
  return false;
}

match_result match(const pattern& p, const char* subject, size_t length, size_t start, unsigned flags,
                   captures& caps, step_budget& budget) {
  caps.fit(p.groups + 1);
  caps.used_ = 0;
  if (!subject || start > length) return match_result::no_match;
  const bool anchored = (flags & ANCHORED) || p.anchored;
  const size_t rest = length - start;
  const uint64_t positions = anchored ? 1 : rest + 1;
  // The first-byte scan of a short subject: a step per eight bytes.
  const uint64_t scan = 1 + (anchored ? 0 : rest / 8);
  const uint64_t most = positions * first_step_limit + scan;
  // A long subject, a dear step and a spent budget (nothing left) take the
  // way out of line.
  if (rest > p.light_reach || (!anchored && rest > short_subject) || most > budget.left)
    return match_further(p, subject, length, start, flags, anchored, 0, caps, budget);
  if (!may_match(p, subject, length, start, flags)) {
    budget.left -= scan;
    return match_result::no_match;
  }
  const int rc = attempt::run(p, subject, length, start, anchored, (flags & SUBJECT_CHECKED) != 0,
                              first_step_limit, caps);
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    budget.left -= most;
    return match_further(p, subject, length, start, flags, anchored, next_step_limit(first_step_limit, 1), caps,
                         budget);
  }
  const match_result m = attempt::outcome(rc, p, caps);
  // Positions past the match's start were not tried (with \K the match
  // starts after the position tried: more is charged, never less).
  const uint64_t tried = m == match_result::matched && !anchored ? caps.start0() - start + 1 : positions;
  budget.left -= scan + std::min(tried, positions) * first_step_limit;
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
