#include "platform/rx_traits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zx {
namespace rx {

namespace {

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

}  // namespace rx
}  // namespace zx
