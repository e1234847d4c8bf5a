// Expressions made to make a backtracking matcher work hard, and texts they
// nearly match, for the tests, benchmarks and fuzz runs of the per-call
// expression bound.  Expression i of seed s is a function of (s, i) alone
// (no global state, no standard distribution), so a run can be cut into
// pieces and any expression it reports made again on any machine.
//
// Every expression compiles in UTF mode with the library of this build.
// Each is built around one family of constructs that backtracks hard
// (neighbouring groups that are not byte-identical, nested quantified
// alternations, look-arounds around repeats, back references, group calls
// and recursion, classes of many items, verbs and start options), mixed
// with pieces drawn from a grammar of every construct: classes of every
// kind (properties and their negations, POSIX names and texts that only
// look like them, \N{U+..}, wide and caseless characters), look-arounds of
// every kind (the non-atomic ones too), back references and calls by
// number, name and offset, conditions, verbs, start options, \K, \X, \G.
// Other families are built around constructs whose matcher reads far or
// dear for a character: grapheme clusters (\X), script runs, \R, \b and
// \B, \w and the POSIX names under (*UCP), caseless letters of the
// Unicode case sets, long look-behinds and back references over long
// groups; each inside the wrappers users write (repeats, alternations,
// look-aheads side by side, atomic groups, anchors, script runs).
//
// The texts they are run on are made in rx_texts.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rxgen {

// splitmix64: the same numbers on every platform.
class rng {
 public:
  explicit rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }
  // A number in [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <class T, size_t N>
  const T& pick(const T (&from)[N]) {
    return from[below(N)];
  }

 private:
  uint64_t s_;
};

inline std::string utf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

inline std::string hex(uint32_t v, bool upper = false) {
  static const char* const lower_digits = "0123456789abcdef";
  static const char* const upper_digits = "0123456789ABCDEF";
  const char* d = upper ? upper_digits : lower_digits;
  std::string out;
  do {
    out.insert(out.begin(), d[v & 15]);
    v >>= 4;
  } while (v);
  return out;
}

// What the generator may make.
struct limits {
  int depth = 4;        // groups nested in the grammar's random pieces
  size_t bytes = 1000;  // expression text (a chopper rule holds at most 1024 bytes)
};

struct generated {
  std::string text;         // the expression
  const char* family = "";  // the construct it was built around
  std::string near;         // a text the expression nearly matches (its last unit left out)
  std::string letters;      // the characters its literals are made of, one each, the first chosen first (UTF-8)
};

namespace detail {

// Letters the expressions are made of: plain ASCII, letters whose other
// case lies in another block (U+212A KELVIN SIGN folds to k, U+017F to s),
// a title-case one, a mark, a wide digit, and characters of two, three and
// four bytes.
constexpr uint32_t letter_pool[] = {'a',   'a',    'a',   'b',    'k',     's',   'A', 'x', 0xE9,
                                    0x17F, 0x212A, 0x1C5, 0x4E2D, 0x1F600, 0x661, '1', '-', '\''};

// A piece of expression and a text it matches.
struct frag {
  std::string x, s;
  bool repeatable = true;  // a quantifier may follow
  int copies = 1;          // the copies of its innermost part a compile makes (counted repeats are copied out)
  frag& operator+=(const frag& o) {
    x += o.x;
    s += o.s;
    repeatable = o.repeatable;
    copies = copies > o.copies ? copies : o.copies;
    return *this;
  }
};

inline frag text_only(std::string x, bool repeatable = false) { return {std::move(x), "", repeatable}; }

// Properties with a character each has.
struct property {
  const char* name;
  uint32_t has;  // 0: none that the texts hold
};
constexpr property properties[] = {
    {"L", 'a'},        {"Lu", 'A'},          {"Ll", 'a'},     {"Lt", 0x1C5},
    {"L&", 'a'},       {"Lo", 0x4E2D},       {"M", 0x301},    {"Mn", 0x301},
    {"N", '1'},        {"Nd", 0x661},        {"Nl", 0x216B},  {"No", 0xB2},
    {"S", '+'},        {"Sm", '+'},          {"Sc", '$'},     {"Sk", '^'},
    {"So", 0x1F600},   {"P", '-'},           {"Pd", '-'},     {"Po", '\''},
    {"Ps", '('},       {"Z", ' '},           {"Zs", ' '},     {"C", 1},
    {"Cc", 1},         {"Cf", 0xAD},         {"Co", 0},       {"Cn", 0},
    {"Latin", 'a'},    {"Greek", 0x3B1},     {"Han", 0x4E2D}, {"Cyrillic", 0x430},
    {"Common", '1'},   {"Inherited", 0x301}, {"Any", 'a'},    {"Xan", 'a'},
    {"Xwd", '_'},      {"Xsp", ' '},         {"Xps", ' '},    {"Xuc", '$'},
    {"Arabic", 0x661},
};
struct posix {
  const char* name;
  uint32_t has;
};
constexpr posix posix_classes[] = {{"alpha", 'a'}, {"alnum", 'a'},  {"digit", '1'}, {"upper", 'A'}, {"lower", 'a'},
                                   {"punct", '-'}, {"graph", 'a'},  {"print", 'a'}, {"cntrl", 1},   {"space", ' '},
                                   {"blank", ' '}, {"xdigit", 'a'}, {"word", '_'},  {"ascii", 'a'}};

// Two draws never stand in one expression (operands of +, arguments of one
// call): the compiler chooses their order, and the rows would differ by build.
class builder {
 public:
  builder(uint64_t seed, const limits& lim) : r_(seed), lim_(lim) {}

  generated make() {
    // The letters: one to three, 'a' first more often than not.
    const int n = r_.between(1, 3);
    for (int k = 0; k < n; ++k) {
      const uint32_t cp = k == 0 && r_.chance(55) ? 'a' : r_.pick(letter_pool);
      bool seen = false;
      for (uint32_t l : letters_) seen = seen || l == cp;
      if (!seen) letters_.push_back(cp);
    }
    // Start options, then options over the whole.
    std::string head;
    if (r_.chance(30)) head += start_options();
    if (r_.chance(15)) {
      head += "(?i)";
      caseless_ = true;
    }
    const bool extended = r_.chance(3);
    if (extended) head += "(?x) ";
    // Random pieces before the body are made first: groups are numbered as
    // they are made, in the order of the text.
    frag body;
    if (r_.chance(20)) body = sequence(2, 2);
    static const char* const families[] = {"neighbours", "nested",     "lookaround", "backref",  "recursion",
                                           "class",      "verbs",      "random",     "cluster",  "script_run",
                                           "newline",    "boundary",   "ucp_word",   "fold",     "lookbehind",
                                           "reread"};
    const char* family = r_.pick(families);
    const std::string f = family;
    if (f == "neighbours")
      body += neighbours();
    else if (f == "nested")
      body += nested();
    else if (f == "lookaround")
      body += lookaround();
    else if (f == "backref")
      body += backref_family();
    else if (f == "recursion")
      body += recursion();
    else if (f == "class")
      body += class_family();
    else if (f == "verbs")
      body += verbs();
    else if (f == "random")
      body += alternation(lim_.depth);
    else
      body += construct(f, room(head.size() + body.x.size()));
    if (r_.chance(20)) {
      const frag more = sequence(2, 2);
      // A construct's text is kept whole: what would push it past the
      // limit is left out.
      if (!closed_ && (!built_around_ || head.size() + body.x.size() + more.x.size() + 80 <= lim_.bytes))
        body += more;
    }
    frag end = tail();
    if (caseless_whole_ && head.find("(?i)") == std::string::npos) head += "(?i)";
    if (ucp_ && head.find("(*UCP)") == std::string::npos) head = "(*UCP)" + head;
    head = start_ + head;
    generated g;
    g.family = family;
    // Extended: blanks and a comment between items, which mean nothing.
    g.text = head + body.x + (extended ? "\t# x*\n " : "") + end.x;
    if (g.text.size() > lim_.bytes) {  // too large: a plain one of the family's letters
      const frag second = lit(), first = lit();
      g.text = head + "(?:" + first.x + "|" + second.x + ")*" + end.x;
    }
    g.near = body.s;
    for (uint32_t l : letters_) g.letters += utf8(l);
    return g;
  }

 private:
  rng r_;
  limits lim_;
  std::vector<uint32_t> letters_;
  bool caseless_ = false;
  int groups_ = 0;                       // capturing groups opened so far
  std::vector<std::string> names_;       // their names, where named
  std::vector<std::string> group_text_;  // what each matched in its sample
  int look_ = 0;                         // inside look-arounds
  int behind_ = 0;                       // inside look-behinds: fixed length only
  int no_capture_ = 0;                   // inside a branch-reset branch
  bool ucp_ = false;                     // (*UCP) wanted at the start
  std::string start_;                    // other start options a construct wants
  bool caseless_whole_ = false;          // (?i) wanted over the whole
  bool built_around_ = false;            // the body is one construct in its wrapper
  bool closed_ = false;                  // nothing random may follow the body
  bool reset_ = false;                   // a branch reset has been made

  // Bytes a construct's text may take, the rest of the expression
  // (options, what comes before and after it) made at most used plus 80.
  size_t room(size_t used) const { return lim_.bytes > used + 80 ? lim_.bytes - used - 80 : 0; }

  uint32_t letter() { return letters_[r_.below(static_cast<uint32_t>(letters_.size()))]; }
  uint32_t main_letter() { return letters_.front(); }

  // A code point as the expression writes it: as it is, or escaped.
  std::string spelled(uint32_t cp, bool in_class = false) {
    const uint32_t how = r_.below(100);
    if (cp == ' ') return "\\x20";  // extended mode would drop a bare space
    if (how < 10) return "\\x{" + hex(cp) + "}";
    if (how < 16) return "\\N{U+" + hex(cp, true) + "}";
    if (how < 18 && cp < 0x200) {
      std::string oct;
      for (uint32_t v = cp; v; v >>= 3) oct.insert(oct.begin(), static_cast<char>('0' + (v & 7)));
      return "\\o{" + oct + "}";
    }
    // In a class, marks that could open or close something are written by number.
    if (in_class && cp < 0x80 && !((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') && !(cp >= '0' && cp <= '9'))
      return "\\x{" + hex(cp) + "}";
    return utf8(cp);
  }

  // The other case of a letter, where the texts may hold it.
  uint32_t other_case(uint32_t cp) {
    switch (cp) {
      case 'a':
        return 'A';
      case 'A':
        return 'a';
      case 'k':
        return 0x212A;
      case 's':
        return 0x17F;
      case 0xE9:
        return 0xC9;
      case 0x1C5:
        return 0x1C6;
      default:
        return cp;
    }
  }

  frag lit() {
    const uint32_t cp = letter();
    const uint32_t in_text = caseless_ && r_.chance(30) ? other_case(cp) : cp;
    return {spelled(cp), utf8(in_text)};
  }

  // One character of any kind, outside a class.
  frag single() {
    switch (r_.below(9)) {
      case 0:
      case 1:
      case 2:
        return lit();
      case 3:
        return {".", utf8(letter())};
      case 4: {
        static const char* const esc[][2] = {{"\\w", "a"},  {"\\W", "-"}, {"\\d", "1"}, {"\\D", "a"},
                                             {"\\s", " "},  {"\\S", "a"}, {"\\h", " "}, {"\\H", "a"},
                                             {"\\v", "\n"}, {"\\V", "a"}, {"\\N", "a"}};
        const auto& e = r_.pick(esc);
        return {e[0], e[1]};
      }
      case 5:
      case 6:
        return prop();
      default:
        return klass();
    }
  }

  frag prop() {
    const property& p = r_.pick(properties);
    const bool negate = r_.chance(30);
    const bool braces = r_.chance(60) || std::string(p.name).size() > 1;
    std::string x = negate ? "\\P" : "\\p";
    if (braces)
      x += std::string("{") + (r_.chance(10) ? "^" : "") + p.name + "}";
    else
      x += p.name;
    const bool inverted = negate != (x.find("{^") != std::string::npos);
    std::string s;
    if (!inverted && p.has) s = utf8(p.has);
    if (inverted) s = p.has == '1' ? "a" : "1";
    return {x, s};
  }

  // A class item: a letter, a range, an escape, a property, a POSIX name.
  frag class_item() {
    switch (r_.below(10)) {
      case 0:
      case 1: {
        const uint32_t cp = letter();
        return {spelled(cp, true), utf8(cp)};
      }
      case 2: {
        const uint32_t cp = letter();
        const uint32_t hi = cp + static_cast<uint32_t>(r_.between(0, 40));
        const std::string to = spelled(hi, true), from = spelled(cp, true);
        return {from + "-" + to, utf8(cp)};
      }
      case 3: {
        static const char* const esc[][2] = {{"\\w", "a"}, {"\\d", "1"}, {"\\s", " "}, {"\\W", "-"},
                                             {"\\D", "a"}, {"\\S", "a"}, {"\\h", " "}, {"\\V", "a"}};
        const auto& e = r_.pick(esc);
        return {e[0], e[1]};
      }
      case 4:
      case 5:
      case 6:
        return prop();
      default: {
        const posix& p = r_.pick(posix_classes);
        const bool negate = r_.chance(30);
        std::string s;
        if (!negate) s = utf8(p.has);
        return {std::string("[:") + (negate ? "^" : "") + p.name + ":]", s};
      }
    }
  }

  // A class: items, negated or not; sometimes opening with "[:" and letters
  // that do not end in ":]", which the library takes as plain characters.
  frag klass(int items = 0) {
    const bool negate = r_.chance(35);
    std::string x = negate ? "[^" : "[";
    std::string s;
    if (r_.chance(12)) {
      x += "[:";
      const int n = r_.between(0, 3);
      for (int k = 0; k < n; ++k) x += static_cast<char>('a' + r_.below(26));
    }
    if (items == 0) items = r_.between(1, 4);
    for (int k = 0; k < items; ++k) {
      frag item = class_item();
      x += item.x;
      if (s.empty()) s = item.s;
    }
    x += "]";
    if (negate) s = s == "!" ? "?" : "!";
    return {x, s};
  }

  // A quantifier for a fragment whose sample is s: greedy, lazy or
  // possessive; in a look-behind, a fixed count only.
  frag quantified(frag f) {
    if (!f.repeatable) return f;
    const uint32_t kind = r_.below(8);
    std::string q;
    int times = 1;
    int most = 1;  // the copies a counted repeat makes
    if (behind_) {
      times = r_.between(1, 4);
      q = "{" + std::to_string(times) + "}";
      most = times;
    } else {
      switch (kind) {
        case 0:
        case 1:
          q = "*";
          times = r_.between(0, 3);
          break;
        case 2:
        case 3:
          q = "+";
          times = r_.between(1, 3);
          break;
        case 4:
          q = "?";
          times = r_.between(0, 1);
          break;
        case 5:
          times = r_.between(0, 5);
          q = "{" + std::to_string(times) + "}";
          most = times;
          break;
        case 6: {
          const int lo = r_.between(0, 4);
          const int hi = lo + r_.between(0, 20);
          const bool bounded = r_.chance(50);
          q = "{" + std::to_string(lo) + "," + (bounded ? std::to_string(hi) : "") + "}";
          times = lo;
          most = bounded ? hi : lo + 1;
          break;
        }
        default:
          if (f.x == "\\N") return f;                  // \N{ would name a character
          return {f.x + "{,3}", f.s + "{,3}", false};  // literal text in this library
      }
      const uint32_t mode = r_.below(10);
      if (mode < 2)
        q += "?";
      else if (mode < 4)
        q += "+";
    }
    // Past some hundreds of copies the expression would compile too large
    // to be taken at all.
    if (f.copies * most > 300) {
      q = times > 0 ? "+" : "*";
      most = 1;
    }
    frag out{f.x + q, "", false, f.copies * (most > 0 ? most : 1)};
    for (int k = 0; k < times; ++k) out.s += f.s;
    return out;
  }

  // A group around an alternation.
  frag group(int depth) {
    std::string open;
    bool capturing = false;
    std::string name;
    const uint32_t kind = no_capture_ ? 3 : r_.below(10);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        open = "(";
        capturing = true;
        break;
      case 3:
      case 4:
        open = "(?:";
        break;
      case 5:
        open = r_.chance(70) ? "(?>" : "(*atomic:";
        break;
      case 6: {
        name = "n" + std::to_string(groups_ + 1);
        static const char* const forms[] = {"(?<", "(?P<", "(?'"};
        const std::string form = r_.pick(forms);
        open = form + name + (form == "(?'" ? "'" : ">");
        capturing = true;
        break;
      }
      case 7:
        if (!behind_) return branch_reset(depth);
        open = "(?:";
        break;
      case 8:
        open = r_.chance(50) ? "(?i:" : "(?-i:";
        break;
      default:
        open = "(?:";
        break;
    }
    int number = 0;
    if (capturing) {
      number = ++groups_;
      names_.push_back(name);
      group_text_.push_back("");
    }
    frag inner = alternation(depth - 1);
    if (number) group_text_[static_cast<size_t>(number - 1)] = inner.s;
    return {open + inner.x + ")", inner.s, true, inner.copies};
  }

  // (?|(x)|(y)...): one capturing group in every branch, the same number.
  frag branch_reset(int depth) {
    reset_ = true;
    const int number = ++groups_;
    names_.push_back("");
    group_text_.push_back("");
    frag out{"(?|", "", true};
    const int n = r_.between(2, 3);
    ++no_capture_;
    for (int k = 0; k < n; ++k) {
      frag b = sequence(depth - 1, 2);
      out.x += (k ? "|(" : "(") + b.x + ")";
      if (k == 0) out.s = b.s;
      out.copies = out.copies > b.copies ? out.copies : b.copies;
    }
    --no_capture_;
    group_text_[static_cast<size_t>(number - 1)] = out.s;
    out.x += ")";
    return out;
  }

  // A look-around of any kind around an alternation.
  frag look(int depth) {
    static const char* const ahead[] = {"(?=",
                                        "(?!",
                                        "(?*",
                                        "(*pla:",
                                        "(*nla:",
                                        "(*napla:",
                                        "(*positive_lookahead:",
                                        "(*non_atomic_positive_lookahead:"};
    static const char* const behind[] = {"(?<=",
                                         "(?<!",
                                         "(?<*",
                                         "(*plb:",
                                         "(*nlb:",
                                         "(*naplb:",
                                         "(*negative_lookbehind:",
                                         "(*non_atomic_positive_lookbehind:"};
    const bool back = r_.chance(45);
    const std::string open = back ? r_.pick(behind) : r_.pick(ahead);
    ++look_;
    if (back) ++behind_;
    frag inner = back ? fixed_alternation(depth - 1) : alternation(depth - 1);
    if (back) --behind_;
    --look_;
    // A quantifier after a look-around is allowed but says little.
    return {open + inner.x + ")", "", r_.chance(10), inner.copies};
  }

  // Inside a look-behind every branch has a fixed length; nested groups
  // have branches of one length.
  frag fixed_alternation(int depth) {
    frag out;
    const int n = r_.between(1, 3);
    for (int k = 0; k < n; ++k) {
      frag b = fixed_sequence(depth);
      out.x += (k ? "|" : "") + b.x;
      if (k == 0) out.s = b.s;
      out.copies = out.copies > b.copies ? out.copies : b.copies;
    }
    return out;
  }
  frag fixed_sequence(int depth) {
    frag out;
    const int n = r_.between(1, 3);
    for (int k = 0; k < n; ++k) {
      const uint32_t what = r_.below(10);
      if (what < 6) {
        out += r_.chance(30) ? quantified(single()) : single();
      } else if (what < 8 && depth > 0) {
        // (?:xy|zw): branches of one length.
        const int len = r_.between(1, 2), branches = r_.between(1, 3);
        std::string x = r_.chance(70) ? "(?:" : "(?>";
        std::string s;
        for (int b = 0; b < branches; ++b) {
          if (b) x += "|";
          for (int c = 0; c < len; ++c) {
            frag one = single();
            x += one.x;
            if (b == 0) s += one.s;
          }
        }
        out += frag{x + ")", s, true};
      } else if (what < 9 && depth > 0) {
        out += look(depth);
      } else {
        static const char* const anchors[] = {"\\b", "\\B", "^", "$", "\\A", "\\G"};
        out += text_only(r_.pick(anchors));
      }
    }
    return out;
  }

  frag backref() {
    if (groups_ == 0) return lit();
    const int n = r_.between(1, groups_);
    const std::string& name = names_[static_cast<size_t>(n - 1)];
    const std::string s = group_text_[static_cast<size_t>(n - 1)];
    std::string x;
    switch (r_.below(6)) {
      case 0:
        x = n < 10 ? "(?:\\" + std::to_string(n) + ")" : "\\g{" + std::to_string(n) + "}";
        break;
      case 1:
        x = "\\g{" + std::to_string(n) + "}";
        break;
      case 2:
        x = "\\g{-" + std::to_string(groups_ - n + 1) + "}";
        break;
      case 3:
        x = "(?:\\g" + std::to_string(n) + ")";
        break;  // a digit may follow
      default:
        if (!name.empty()) {
          static const char* const forms[][2] = {{"\\k<", ">"}, {"\\k{", "}"}, {"(?P=", ")"}, {"\\k'", "'"}};
          const auto& f = r_.pick(forms);
          x = std::string(f[0]) + name + f[1];
        } else {
          x = "\\g{" + std::to_string(n) + "}";
        }
    }
    // A caseless back reference now and then.
    if (r_.chance(20)) x = "(?i:" + x + ")";
    return {x, s, true};
  }

  frag call() {
    if (groups_ == 0 || r_.chance(15)) return {"(?R)", "", true};
    const int n = r_.between(1, groups_);
    const std::string& name = names_[static_cast<size_t>(n - 1)];
    const std::string s = group_text_[static_cast<size_t>(n - 1)];
    std::string x;
    switch (r_.below(5)) {
      case 0:
        x = "(?" + std::to_string(n) + ")";
        break;
      case 1:
        x = "(?-" + std::to_string(groups_ - n + 1) + ")";
        break;
      case 2:
        x = "\\g<" + std::to_string(n) + ">";
        break;
      case 3:
        x = "\\g'" + std::to_string(n) + "'";
        break;
      default:
        x = !name.empty() ? (r_.chance(50) ? "(?&" + name + ")" : "(?P>" + name + ")") : "(?" + std::to_string(n) + ")";
    }
    return {x, s, true};
  }

  frag condition(int depth) {
    std::string cond;
    switch (r_.below(5)) {
      case 0:
        if (groups_ > 0) {
          const int n = r_.between(1, groups_);
          const std::string& name = names_[static_cast<size_t>(n - 1)];
          cond = !name.empty() && r_.chance(50) ? "(<" + name + ">)" : "(" + std::to_string(n) + ")";
          break;
        }
        [[fallthrough]];
      case 1:
        cond = "(R)";
        break;
      case 2:
        cond = groups_ > 0 ? "(R" + std::to_string(r_.between(1, groups_)) + ")" : "(R)";
        break;
      default: {
        static const char* const asserts[] = {"(?=", "(?!", "(?<=", "(?<!"};
        const std::string open = r_.pick(asserts);
        ++look_;
        const bool back = open[2] == '<';
        if (back) ++behind_;
        cond = open + (back ? fixed_alternation(depth - 1) : alternation(depth - 1)).x + ")";
        if (back) --behind_;
        --look_;
        break;
      }
    }
    frag yes = sequence(depth - 1, 3);
    std::string x = "(?" + cond + yes.x;
    int copies = yes.copies;
    if (r_.chance(70)) {
      const frag no = sequence(depth - 1, 3);
      x += "|" + no.x;
      copies = copies > no.copies ? copies : no.copies;
    }
    return {x + ")", yes.s, true, copies};
  }

  frag verb() {
    static const char* const verbs_[] = {"(*COMMIT)", "(*PRUNE)",  "(*SKIP)", "(*THEN)",   "(*F)",       "(*FAIL)",
                                         "(*ACCEPT)", "(*MARK:m)", "(*:m)",   "(*SKIP:m)", "(*PRUNE:m)", "(*THEN:m)"};
    return text_only(r_.pick(verbs_));
  }

  std::string start_options() {
    static const char* const options[] = {"(*UCP)",
                                          "(*UCP)",
                                          "(*NO_JIT)",
                                          "(*NO_START_OPT)",
                                          "(*NO_AUTO_POSSESS)",
                                          "(*NO_DOTSTAR_ANCHOR)",
                                          "(*NOTEMPTY)",
                                          "(*NOTEMPTY_ATSTART)",
                                          "(*UTF)",
                                          "(*LIMIT_MATCH=5000)",
                                          "(*LIMIT_DEPTH=50)",
                                          "(*LIMIT_HEAP=100)",
                                          "(*CR)",
                                          "(*ANYCRLF)",
                                          "(*ANY)",
                                          "(*BSR_UNICODE)",
                                          "(*BSR_ANYCRLF)"};
    std::string x;
    for (int n = r_.between(1, 2), k = 0; k < n; ++k) x += r_.pick(options);
    return x;
  }

  // One piece of the grammar: an atom, maybe quantified.
  frag piece(int depth) {
    const uint32_t what = r_.below(100);
    frag a;
    if (depth <= 0 || what < 40)
      a = single();
    else if (what < 58)
      a = group(depth);
    else if (what < 66)
      a = look(depth);
    else if (what < 71)
      a = backref();
    else if (what < 75 && !behind_)
      a = call();
    else if (what < 79)
      a = condition(depth);
    else if (what < 83)
      a = verb();
    else if (what < 87) {
      static const char* const anchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z", "\\G"};
      a = text_only(r_.pick(anchors));
    } else if (what < 90 && !look_)
      a = text_only("\\K");
    else if (what < 93)
      a = {"\\X", utf8(letter()), true};
    else if (what < 95)
      a = {"\\R", "\n", true};
    else if (what < 97) {
      const uint32_t cp = letter();
      a = {"\\Q" + utf8(cp) + utf8(cp) + "\\E", utf8(cp) + utf8(cp), true};
    } else if (what < 98)
      a = text_only(r_.chance(50) ? "(?#note)" : "(?C1)");
    else
      a = text_only(r_.chance(50) ? "(?i)" : "(?-i)");
    return r_.chance(45) ? quantified(a) : a;
  }

  frag sequence(int depth, int most) {
    frag out;
    for (int n = r_.between(1, most), k = 0; k < n; ++k) out += piece(depth);
    return out;
  }

  frag alternation(int depth) {
    frag out;
    const int n = r_.chance(50) ? 1 : r_.between(2, 4);
    const int chosen = r_.between(0, n - 1);
    for (int k = 0; k < n; ++k) {
      frag b = sequence(depth, 4);
      out.x += (k ? "|" : "") + b.x;
      if (k == chosen) out.s = b.s;
      out.copies = out.copies > b.copies ? out.copies : b.copies;
    }
    out.repeatable = true;
    return out;
  }

  // A unit of one to two characters, most often one of the letters.
  frag unit() {
    frag u = r_.chance(75) ? lit() : single();
    if (r_.chance(20)) u += r_.chance(70) ? lit() : single();
    return u;
  }

  // What ends an expression: most often something the texts lack, so that
  // every way through what comes before is tried.
  frag tail() {
    switch (r_.below(12)) {
      case 0:
        return {"[\\x01\\x02]", "\x01"};
      case 1:
        return {"!", "!"};
      case 2:
        return {"$", ""};
      case 3:
        return {"(?!)", ""};
      case 4:
        return {"\\d", "1"};
      case 5:
        return {"b", "b"};
      case 6:
        return {"(*FAIL)", ""};
      case 7:
        return {"\\x{1}", "\x01"};
      case 8:
        return {"(?<=!)", ""};
      case 9:
        return {"", ""};
      default:
        return {"q" + std::to_string(r_.below(1000)), "q"};
    }
  }

  std::string greed() {
    const uint32_t m = r_.below(10);
    return m < 6 ? "" : m < 8 ? "?" : "+";
  }

  // A repeat of something copied *copies times when compiled: counted
  // ones while the copies stay in the hundreds.
  std::string repeat(int* times, int* copies = nullptr) {
    static const char* const qs[] = {"*", "+", "+", "{1,9}", "{2,}", "{0,30}", "{3}"};
    static const int most[] = {1, 1, 1, 9, 3, 30, 3};
    const uint32_t k = r_.below(7);
    std::string q = qs[k];
    if (copies) {
      if (*copies * most[k] > 300)
        q = "+";
      else
        *copies *= most[k];
    }
    *times = q == "{3}" ? 3 : 2;
    return q + greed();
  }

  // (x|x)(x|y)(x|x)...: groups next to each other that are not
  // byte-identical, each a choice.
  frag neighbours() {
    frag out;
    const int n = r_.between(8, 26);
    const bool capture = r_.chance(40);
    const frag x = lit();
    for (int k = 0; k < n; ++k) {
      std::string open = capture ? "(" : r_.chance(90) ? "(?:" : "(?>";
      if (capture) {
        ++groups_;
        names_.push_back("");
        group_text_.push_back(x.s);
      }
      std::string inner = x.x + "|";
      switch (r_.below(6)) {
        case 0:
        case 1:
          inner += x.x;
          break;
        case 2:
          inner += single().x;
          break;
        case 3:
          inner += x.x + "|" + x.x;
          break;
        case 4:
          inner += "[" + x.x + "b]";
          break;
        default:
          inner += lit().x;
          break;
      }
      out.x += open + inner + ")" + (r_.chance(15) ? "?" : "");
      out.s += x.s;
    }
    if (r_.chance(25)) out = {"(?:" + out.x + ")" + (r_.chance(50) ? "+" : "*"), out.s, true};
    if (r_.chance(20)) out = {"(?=" + x.x + ")" + out.x, out.s, true};
    return out;
  }

  // ((x|x)+)+ and its kin: quantified alternations nested two to four deep.
  frag nested() {
    frag inner = unit();
    if (r_.chance(60)) {
      const frag other = r_.chance(50) ? inner : unit();
      inner = {inner.x + "|" + other.x + (r_.chance(30) ? "|" + inner.x + inner.x : ""), inner.s, true};
    }
    int copies = 1;
    for (int d = r_.between(2, 4); d > 0; --d) {
      static const char* const opens[] = {"(?:", "(?:", "(", "(?>"};
      std::string open = r_.pick(opens);
      if (open == "(") {
        ++groups_;
        names_.push_back("");
        group_text_.push_back(inner.s);
      }
      int times = 1;
      const std::string q = repeat(&times, &copies);
      std::string s;
      for (int k = 0; k < times; ++k) s += inner.s;
      inner = {open + inner.x + ")" + q, s, true};
      if (r_.chance(25)) {  // an alternation outside the repeat too
        const frag other = unit();
        inner = {"(?:" + inner.x + "|" + other.x + ")", inner.s, true};
      }
    }
    return inner;
  }

  // Repeats around look-arounds and look-arounds around repeats.
  frag lookaround() {
    const frag x = unit(), y = unit();
    int times = 1;
    switch (r_.below(8)) {
      case 0: {
        const std::string lazy = greed();
        const frag t = tail();
        return {"(?:" + x.x + "(?=" + y.x + "*" + t.x + "))*" + lazy, x.s + x.s, true};
      }
      case 6: {  // neighbouring look-aheads, each reading the run again to its end at every start
        static const char* const opens[] = {"(?=", "(?!", "(*pla:"};
        static const char* const ends[] = {"$", "\\z", "+$", ""};
        const std::string open = r_.pick(opens);
        const std::string inner_tail = open == "(?!" ? tail().x : std::string();
        const std::string end = r_.pick(ends);
        const std::string ahead = open + x.x + "*" + end + inner_tail + ")";
        const size_t most = std::max<size_t>(2, 900 / ahead.size());
        std::string all;
        for (size_t k = r_.between(2, static_cast<int>(std::min<size_t>(most, 140))); k > 0; --k) all += ahead;
        return {all, x.s + x.s, true};
      }
      case 1:
        return {"(?=(?:" + x.x + "|" + x.x + ")*" + tail().x + ")" + x.x + "*", x.s + x.s, true};
      case 2:
        return {"(?:(?!(?:" + x.x + "+)+" + tail().x + ")" + x.x + ")+", x.s + x.s, true};
      case 3: {
        const frag b = lit();
        return {"(?<=" + b.x + ")(?:" + x.x + "|" + x.x + ")" + repeat(&times), b.s + x.s + x.s, true};
      }
      case 4: {
        const frag b = lit();
        return {"(?:" + x.x + "(?<!" + b.x + "!))" + repeat(&times), x.s + x.s, true};
      }
      case 5: {  // non-atomic look-ahead: tried again on every way back
        static const char* const opens[] = {"(?*", "(*napla:", "(*non_atomic_positive_lookahead:"};
        const std::string rep = repeat(&times);
        const std::string open = r_.pick(opens);
        return {open + "(?:" + x.x + "|" + x.x + ")+" + y.x + ")(?:" + x.x + ")" + rep, x.s + x.s, true};
      }
      default: {  // non-atomic look-behind, a '>' further on
        static const char* const opens[] = {"(?<*", "(*naplb:", "(*non_atomic_positive_lookbehind:"};
        const frag b = lit();
        const frag last = klass(r_.between(1, 60));
        const std::string open = r_.pick(opens);
        return {open + b.x + ")(?:" + x.x + "|" + x.x + ")+(?>" + y.x + "*)" + last.x + "*+", b.s + x.s + x.s, true};
      }
    }
  }

  frag backref_family() {
    const frag x = unit();
    const int first = groups_ + 1;
    ++groups_;
    names_.push_back(r_.chance(40) ? "n" + std::to_string(first) : "");
    group_text_.push_back(x.s + x.s);
    const std::string& name = names_.back();
    const std::string open = name.empty() ? "(" : "(?<" + name + ">";
    const std::string ref = name.empty() ? "\\g{" + std::to_string(first) + "}" : "\\k<" + name + ">";
    const std::string ci = r_.chance(40) ? "(?i)" : "";
    if (!ci.empty()) caseless_ = true;
    int times = 1;
    switch (r_.below(5)) {
      case 0:
        return {ci + open + x.x + "*)" + ref + "*", x.s + x.s + x.s + x.s, true};
      case 1:
        return {ci + open + x.x + "+)(?:" + ref + "|" + x.x + ")" + repeat(&times), x.s + x.s + x.s, true};
      case 2:
        return {ci + open + x.x + "|" + x.x + x.x + ")" + ref + "+" + ref, x.s + x.s + x.s, true};
      case 3:
        return {ci + open + x.x + ")(?:" + ref + x.x + "?)" + repeat(&times), x.s + x.s + x.s, true};
      default:
        return {ci + "(?:" + open + x.x + "+)" + ref + ")" + repeat(&times), x.s + x.s + x.s, true};
    }
  }

  // Group calls and recursion.
  frag recursion() {
    const frag x = unit();
    const int g = groups_ + 1;
    ++groups_;
    names_.push_back("d" + std::to_string(g));
    group_text_.push_back(x.s);
    const std::string& name = names_.back();
    const std::string n = std::to_string(g);
    switch (r_.below(6)) {
      case 0:
        return {"(?<" + name + ">" + x.x + "(?" + n + ")?" + x.x + "|" + x.x + ")", x.s + x.s + x.s, true};
      case 1:
        return {"(?<" + name + ">(?:" + x.x + "|" + x.x + ")(?" + n + ")?)", x.s + x.s, true};
      case 2: {
        std::string calls;
        const int k = r_.between(4, 20);
        for (int i = 0; i < k; ++i) calls += "(?&" + name + ")";
        return {"(?(DEFINE)(?<" + name + ">(?:" + x.x + "|" + x.x + ")+))" + calls, x.s + x.s, true};
      }
      case 3: {
        // Calls of a group that reads the rest of the text each time.
        std::string alts;
        const int k = r_.between(4, 16);
        for (int i = 0; i < k; ++i) alts += (i ? "|" : "") + std::string("(?" + n + ")") + static_cast<char>('b' + i);
        return {"(?(DEFINE)(?<" + name + ">" + klass(r_.between(1, 80)).x + "*+))(?=" + x.x + ")(?:" + alts + ")", x.s,
                true};
      }
      case 4:
        return {"(?<" + name + ">" + x.x + "(?:(?R)|" + x.x + ")?)", x.s + x.s, true};
      default:
        return {"(?<" + name + ">(?:" + x.x + "|(?-1)" + x.x + ")+)", x.s + x.s, true};
    }
  }

  // Classes of many items: properties (whose negations are hard to bound
  // from outside the library), POSIX names, wide characters.
  frag class_family() {
    int times = 1;
    if (r_.chance(40)) ucp_ = true;
    if (r_.chance(15)) {
      const std::string rep = repeat(&times);
      const frag l = lit();
      return {"(?:\\X|" + l.x + ")" + rep, utf8(main_letter()) + utf8(main_letter()), true};
    }
    const int items = r_.chance(50) ? r_.between(1, 12) : r_.between(40, 300);
    std::string x = r_.chance(60) ? "[^" : "[";
    if (r_.chance(20)) x += "[:" + std::string(1, static_cast<char>('a' + r_.below(26)));
    std::string one;
    if (r_.chance(50)) {
      const property& p = r_.pick(properties);
      one = std::string(r_.chance(50) ? "\\p" : "\\P") + "{" + p.name + "}";
      if (one.size() == 5) one = one.substr(0, 2) + p.name;
    }
    for (int k = 0; k < items && x.size() < 900; ++k) x += one.empty() ? class_item().x : one;
    x += "]";
    const frag u = lit();
    switch (r_.below(4)) {
      case 0:
        return {"(?=" + u.x + ")" + x + "*+", u.s, true};
      case 1:
        return {x + repeat(&times), u.s, true};
      case 2:
        return {"(?:" + x + "|" + u.x + ")" + repeat(&times), u.s + u.s, true};
      default:
        return {"(?:" + u.x + x + "?)" + repeat(&times), u.s + u.s, true};
    }
  }

  // Verbs, \K and \G inside repeats; start options that change the search.
  frag verbs() {
    const frag x = unit(), y = unit();
    int times = 1;
    switch (r_.below(7)) {
      case 0:
        return {"(?:" + x.x + "(*THEN)" + x.x + "|" + x.x + ")" + repeat(&times), x.s + x.s, true};
      case 1:
        return {"(?:" + x.x + "\\K)" + repeat(&times), x.s + x.s, true};
      case 2:
        return {"(?:" + x.x + "(*SKIP)(*F)|" + x.x + ")+", x.s + x.s, true};
      case 3:
        return {"(?:" + x.x + "(*PRUNE)|" + y.x + ")" + repeat(&times), x.s + x.s, true};
      case 4:
        return {"\\G(?:" + x.x + "|" + x.x + ")" + repeat(&times), x.s + x.s, true};
      case 5:
        return {"(?:" + x.x + "(*COMMIT)|" + x.x + x.x + ")*" + x.x + "*", x.s + x.s, true};
      default: {
        std::string x3;
        for (int k = r_.between(3, 8); k > 0; --k) x3 += x.x + "*";
        return {x3, x.s + x.s + x.s, true};
      }
    }
  }

  // ---- Constructs whose matcher reads far or dear for a character ----

  // A construct's own piece: its text, a sample it matches, whether it is
  // one item (a quantifier may follow it as it stands), and whether its
  // length is fixed (a look-behind may hold it).
  struct core {
    std::string x, s;
    bool atom = false;
    bool fixed = false;
  };

  // The capturing groups a piece opens ("(" not escaped, not in a class,
  // not "(?" or "(*"): counted into the groups made so far, so that what
  // follows refers only to groups that stand.
  void count_groups(const std::string& x, const std::string& sample) {
    bool in_class = false;
    for (size_t k = 0; k < x.size(); ++k) {
      if (x[k] == '\\') {
        ++k;
      } else if (in_class) {
        in_class = x[k] != ']';
      } else if (x[k] == '[') {
        in_class = true;
        if (k + 1 < x.size() && x[k + 1] == '^') ++k;
        if (k + 1 < x.size() && x[k + 1] == ']') ++k;
      } else if (x[k] == '(' && k + 1 < x.size() && x[k + 1] != '?' && x[k + 1] != '*') {
        ++groups_;
        names_.push_back("");
        group_text_.push_back(sample);
      }
    }
  }

  frag construct(const std::string& family, size_t room) {
    built_around_ = true;
    core c;
    if (family == "cluster")
      c = cluster();
    else if (family == "script_run")
      c = script_run();
    else if (family == "newline")
      c = newline();
    else if (family == "boundary")
      c = boundary();
    else if (family == "ucp_word")
      c = ucp_word();
    else if (family == "fold")
      c = fold();
    else if (family != "lookbehind")
      c = reread();
    frag out = family == "lookbehind" ? lookbehind(room) : wrapped(c, room);
    count_groups(out.x, c.s);
    return out;
  }

  // A sample of one grapheme cluster: a letter, a flag (two regional
  // indicators), a letter and its mark, pictographs joined, a syllable.
  std::string cluster_sample() {
    static const char* const samples[] = {"\xF0\x9F\x87\xA6\xF0\x9F\x87\xA7", "a\xCC\x81",
                                          "\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x98\x80", "\xEA\xB0\x80"};
    return r_.chance(25) ? utf8(letter()) : std::string(r_.pick(samples));
  }

  core cluster() {
    static const char* const xs[] = {"\\X",       "\\X\\X",     "(?:\\X|.)",    "\\X{2,}", "[^!]\\X",
                                     "\\X(?=\\X)", "\\X\\p{M}*", "(?>\\X)",      "\\X+?",   "(?:\\X)"};
    const std::string x = r_.chance(40) ? "\\X" : r_.pick(xs);
    return {x, cluster_sample(), x == "\\X", false};
  }

  // (*sr:...) and its spellings around what reads a run: the run is
  // checked for one script each time the group ends.
  core script_run() {
    static const char* const opens[] = {"(*sr:", "(*script_run:", "(*atomic_script_run:", "(*asr:"};
    static const char* const inner[] = {".*",     "(?:.)*", ".*?",    "\\w+",  "\\X*",         "\\p{L}*",
                                        "[^!]+",  "\\d+",   ".{2,}",  "\\S*",  "(?:\\w|\\d)*", "(?:.|\\d)+",
                                        "\\w*?",  "(?:\\X|\\w)*"};
    std::string body = r_.chance(15) ? "(?:" + lit().x + "|.)*" : std::string(r_.pick(inner));
    if (r_.chance(15)) body = "(*sr:" + body + ").";  // nested
    const frag u = lit();
    return {std::string(r_.pick(opens)) + body + ")", u.s + u.s, false, false};
  }

  core newline() {
    static const char* const starts[] = {"(*BSR_UNICODE)", "(*BSR_ANYCRLF)", "(*ANY)", "(*ANYCRLF)",
                                         "(*CRLF)",        "(*CR)",          "(*LF)",  "(*NUL)"};
    if (r_.chance(50)) start_ = r_.pick(starts);
    static const char* const xs[][2] = {{"\\R", "a"},          {"\\R\\R", "b"},      {"(?:\\R|\\n)", "a"},
                                        {"[^\\r\\n]*\\R", "b"}, {".\\R", "b"},        {"\\R(?=\\R)", "b"},
                                        {"\\N*\\R", "b"},       {"\\v", "f"},         {"(?:\\r\\n|\\R)", "a"},
                                        {"(?m:^\\R)", "b"},     {"(?m:$\\R)", "b"},   {"(?s:.)\\R", "b"}};
    const auto& c = r_.pick(xs);
    const std::string x = c[0];
    // The last column: a for one item, f for one of fixed length, b for neither.
    return {x, "\r\n", c[1][0] == 'a', c[1][0] == 'f'};
  }

  // \b and \B, most often under Unicode rules (a letter and its mark are
  // on two sides there).
  core boundary() {
    if (r_.chance(75)) ucp_ = true;
    static const char* const xs[][2] = {{"\\b.", "f"},         {".\\b", "f"},          {"\\B.", "f"},
                                        {"\\b\\w+\\b", "b"},   {"(?:\\w\\b|\\W\\B)", "f"}, {"(?:\\b|\\B).", "f"},
                                        {"\\w\\B\\w", "f"},    {"\\b\\X", "b"},        {"\\B\\W", "f"},
                                        {"\\b(?:\\w|\\W)", "f"}};
    const auto& c = r_.pick(xs);
    return {c[0], "a-", false, c[1][0] == 'f'};
  }

  // \w, \d, \s and the POSIX names under Unicode rules: a property looked
  // up for every character.
  core ucp_word() {
    ucp_ = true;
    static const char* const xs[] = {"\\w",         "\\W",           "[\\w]",        "[^\\W\\d]",   "(?:\\w|\\W)",
                                     "[[:word:]]",  "[[:alpha:]]",   "[[:^alnum:]]", "\\d",         "\\s",
                                     "[\\w\\p{M}]", "[[:punct:]]",   "\\w\\W",       "[^[:alnum:]]", "[[:graph:]]"};
    const std::string x = r_.pick(xs);
    return {x, "a", x.size() == 2 || x[0] == '[', true};
  }

  // Caseless letters of the case sets (more than two characters each, or
  // of other lengths in UTF-8), and letters that fold to several.
  core fold() {
    caseless_whole_ = true;
    caseless_ = true;
    // The letter as written, a character of its case set, and whether it
    // is one character (may stand in a class).
    static const char* const letters[][3] = {
        {"k", "\xE2\x84\xAA", "1"},          {"K", "k", "1"},
        {"\\x{212A}", "K", "1"},             {"s", "\xC5\xBF", "1"},
        {"S", "\xC5\xBF", "1"},              {"\xC5\xBF", "S", "1"},
        {"\xC3\x9F", "\xE1\xBA\x9E", "1"},   {"\\x{1E9E}", "\xC3\x9F", "1"},
        {"\xCF\x83", "\xCF\x82", "1"},       {"\xCF\x82", "\xCE\xA3", "1"},
        {"\xCE\xA3", "\xCF\x83", "1"},       {"\xC2\xB5", "\xCE\x9C", "1"},
        {"\xCE\xB8", "\xCF\x91", "1"},       {"\xCF\xB4", "\xCE\xB8", "1"},
        {"\xCE\xB9", "\xE1\xBE\xBE", "1"},   {"\\x{345}", "\xCE\x99", "1"},
        {"\xC7\x85", "\xC7\x84", "1"},       {"\xC7\x86", "\xC7\x85", "1"},
        {"\\x{212B}", "\xC3\xA5", "1"},      {"\xC3\xA5", "\xE2\x84\xAB", "1"},
        {"\\x{2126}", "\xCF\x89", "1"},      {"\xCF\x89", "\xE2\x84\xA6", "1"},
        {"\xEF\xAC\x80", "\xEF\xAC\x80", "1"}, {"ss", "SS", "0"},
        {"ff", "FF", "0"},                   {"\xEF\xAC\x86", "\xEF\xAC\x86", "1"}};
    const auto& a = r_.pick(letters);
    switch (r_.below(6)) {
      case 0:
      case 1:
        return {a[0], a[1], a[2][0] == '1', true};
      case 2:
      case 3: {  // a class of two to four of them
        std::string x = r_.chance(30) ? "[^" : "[";
        std::string s = x == "[" ? a[1] : "!";
        for (int n = r_.between(2, 4); n > 0;) {
          const auto& b = r_.pick(letters);
          if (b[2][0] != '1') continue;
          x += b[0];
          --n;
        }
        if (a[2][0] == '1') x += a[0];
        return {x + "]", s, true, true};
      }
      case 4:
        return {"(?:ss|\xC3\x9F)", "SS", false, false};
      default: {
        const auto& b = r_.pick(letters);
        return {"(?:" + std::string(a[0]) + "|" + b[0] + ")", a[1], false, false};
      }
    }
  }

  // Back references to groups that take long runs, caseless too: each
  // compares again what its group took.
  core reread() {
    const frag u = lit();
    static const char* const xs[] = {"(.+)\\g{-1}",          "(.*)\\g{-1}+",          "(\\w+)(?:\\g{-1})*",
                                     "(?i:(.+)\\g{-1})",     "(.{8,})\\g{-1}",        "(\\X+)\\g{-1}",
                                     "(?i:(\\p{L}+)\\g{-1})", "((.)\\g{-1}*)\\g{-2}", "(.+?)\\g{-1}*",
                                     "(?i:(\\w+)\\g{-1}+)",   "(\\S+)\\s*\\g{-1}"};
    std::string x = r_.chance(25) ? "(?i:(" + u.x + "+)\\g{-1}+)" : std::string(r_.pick(xs));
    return {x, u.s + u.s + u.s + u.s, false, false};
  }

  // Look-behinds that read far (a long fixed count, a back reference to a
  // group of one, a script run of one) or one of several lengths, side by
  // side, in repeats, before what follows.
  frag lookbehind(size_t room) {
    static const char* const opens[] = {"(?<=", "(?<!", "(*plb:", "(*nlb:", "(?<*", "(*naplb:",
                                        "(*positive_lookbehind:", "(*negative_lookbehind:"};
    static const char* const xs[] = {".", "\\w", "[^!]", "\\p{L}", "\\d", "\\s", "\\W", "[kK\\x{212A}]", "[[:alpha:]]", "[^\\n]"};
    if (r_.chance(30)) ucp_ = true;
    const frag u = lit();
    std::string body;
    if (r_.chance(25)) {  // branches of several lengths
      for (int n = r_.between(2, 5), k = 0; k < n; ++k) {
        body += k ? "|" : "";
        for (int c = 0; c <= k; ++c) body += u.x;
      }
    } else {
      const std::string x = r_.chance(20) ? u.x : std::string(r_.pick(xs));
      const int n = r_.chance(40) ? r_.between(1, 8) : r_.chance(70) ? r_.between(16, 255) : r_.between(256, 1000);
      body = x + "{" + std::to_string(n) + "}";
    }
    std::string before;  // the group a back reference in the look-behind compares
    // Of one length only; and the library takes a group's length as unknown
    // once a branch reset numbers groups twice.
    switch (body.find('|') == std::string::npos ? r_.below(8) : 7) {
      case 0:
        if (reset_) break;
        closed_ = true;  // a call of the group further on would make its length unknown
        before = "(" + body + ")";
        body = "\\g{" + std::to_string(groups_ + 1) + "}";
        if (r_.chance(30)) body = "(?i:" + body + ")";
        break;
      case 1:
        body = "(*sr:" + body + ")";
        break;
      default:
        break;
    }
    const std::string behind = std::string(r_.pick(opens)) + body + ")";
    static const char* const after[] = {".", "\\w", "(?s:.)", "\\X"};
    const std::string next = r_.chance(30) ? u.x : std::string(r_.pick(after));
    const frag t = tail();
    switch (r_.below(5)) {
      case 0:
        return {before + behind + next + t.x, u.s, true};
      case 1:
        return {before + "(?:" + behind + next + ")*" + greed() + t.x, u.s + u.s, true};
      case 2: {  // side by side
        std::string all = before;
        const size_t most = std::max<size_t>(2, std::min<size_t>(room, 900) / (behind.size() + 1));
        for (size_t k = static_cast<size_t>(r_.between(2, static_cast<int>(std::min<size_t>(most, 64)))); k > 0; --k)
          all += behind;
        return {all + next + t.x, u.s, true};
      }
      case 3:
        return {before + "(?=(?:" + behind + next + ")*\\z)" + next, u.s + u.s, true};
      default:
        return {before + next + "+" + behind + t.x, u.s + u.s, true};
    }
  }

  // A construct inside what users wrap it in: a repeat before what the
  // texts lack, an alternation, an atomic group, anchors, a script run,
  // look-aheads side by side each reading to the end, a look-ahead in a
  // repeat, a look-behind.
  frag wrapped(const core& c, size_t room) {
    const std::string g = c.atom ? c.x : "(?:" + c.x + ")";
    const frag t = tail();
    const std::string twice = c.s + c.s;
    switch (r_.below(11)) {
      case 0:
        return {c.x + t.x, c.s, true};
      case 1: {
        const std::string lazy = greed();
        return {g + (r_.chance(70) ? "*" : "+") + lazy + t.x, twice, true};
      }
      case 2:
      case 3: {  // (?=\X*\z) and its kin, side by side
        static const char* const opens[] = {"(?=", "(?=", "(?!", "(*pla:", "(?*", "(*napla:"};
        static const char* const ends[] = {"\\z", "\\z", "$", "", "\\d"};
        const std::string open = r_.pick(opens);
        const std::string end = r_.pick(ends);
        const std::string one = open + g + (r_.chance(80) ? "*" : "+") + end + (open == "(?!" ? t.x : std::string()) + ")";
        const size_t most = std::max<size_t>(2, std::min<size_t>(room, 900) / one.size());
        std::string all;
        for (size_t k = static_cast<size_t>(r_.between(2, static_cast<int>(std::min<size_t>(most, 140)))); k > 0; --k)
          all += one;
        return {all + (r_.chance(50) ? g + "*" : std::string()), twice, true};
      }
      case 4:
        return {"(?:(?=" + c.x + ")(?s:.))*" + greed() + t.x, twice, true};
      case 5:
        return {std::string(r_.chance(50) ? "(*sr:" : "(*atomic_script_run:") + g + "*)" + t.x, twice, true};
      case 6: {
        const std::string lazy = greed();
        const frag l = lit();
        return {"(?:" + c.x + "|" + l.x + ")+" + lazy + t.x, twice, true};
      }
      case 7:
        return {r_.chance(50) ? "(?>" + g + "*)" + t.x : g + "*+" + t.x, twice, true};
      case 8:
        return {r_.chance(50) ? "^" + g + "*$" : "\\A(?:" + g + "+" + lit().x + "?)*\\z", twice, true};
      case 9:
        if (c.fixed) {
          const std::string behind = std::string(r_.chance(50) ? "(?<=" : "(?<!") + c.x + ")";
          return {"(?:" + behind + "(?s:.))*" + greed() + t.x, twice, true};
        }
        [[fallthrough]];
      default:  // a repeat of a repeat
        return {"(?:" + g + "+" + lit().x + "?)*" + t.x, twice, true};
    }
  }
};

}  // namespace detail

// Expression number index of the run seeded with seed.
inline generated expression_at(uint64_t seed, uint64_t index, const limits& lim = {}) {
  rng mix(seed ^ 0x5851F42D4C957F2Dull);
  const uint64_t key = mix.next() ^ (index * 0x9E3779B97F4A7C15ull);
  return detail::builder(key, lim).make();
}

// ---- Rule sets: many expressions in one chopper or one regexlib ----
//
// Rules that a search cannot stand for (a backtracking verb, \G, \K or
// (*NOTEMPTY_ATSTART)) are matched anchored at every position of a chop,
// each reading from there on: many of them in one chopper do the work of
// each.  A shape is such a rule, with or without a repeat first, numbered
// so that no two rules of a set are alike; its worst text is a run of the
// repeat's character that ends in what the rule lacks (every rule then
// fails at every position of the run, after reading the rest of it), with
// the byte the held rules hold at its very end.
struct rule_shape {
  const char* name;
  const char* rule;  // <i> stands for the rule's number
};
constexpr rule_shape rule_shapes[] = {
    {"commit", "b*(*COMMIT)[c<i>]"},
    {"commit, held", "b*(*COMMIT)x(?:<i>)?"},
    {"prune", "b*+(*PRUNE)[c<i>]"},
    {"then", "(?:b*(*THEN)[c<i>]|e)"},
    {"search start", "\\Gb*[c<i>]"},
    {"search start, held", "\\Gb*x(?:<i>)?"},
    {"reset start", "b*\\K[c<i>]"},
    {"not empty", "(*NOTEMPTY_ATSTART)b*?[c<i>]"},
    {"not empty, held", "(*NOTEMPTY_ATSTART)b*?x(?!<i>)"},
    // Held bytes the text lacks ("x" and the number): a scan of the text
    // rules each out at every position at once.
    {"commit, lacking", "b*(*COMMIT)x<i>"},
    {"search start, lacking", "\\Gb*x<i>"},
    {"not empty, lacking", "(*NOTEMPTY_ATSTART)b*?x<i>"},
    {"commit, no repeat", "(*COMMIT)b[c<i>]"},
    {"search start, no repeat", "\\Gb[c<i>]"},
    {"reset start, no repeat", "b\\K[c<i>]"},
    {"not empty, no repeat", "(*NOTEMPTY_ATSTART)b[c<i>]"},
};

// Rule i of a shape.
inline std::string shape_rule(const rule_shape& shape, size_t i) {
  std::string x = shape.rule;
  const size_t at = x.find("<i>");
  if (at != std::string::npos) x.replace(at, 3, std::to_string(i));
  return x;
}

// The worst text of every shape, bytes long: b to its end, then "dx".
inline std::string rule_shape_text(size_t bytes) {
  std::string text(bytes >= 2 ? bytes - 2 : 0, 'b');
  return text + std::string("dx").substr(0, bytes - text.size());
}

// n rules of one shape, or of every shape in turn (mixed).
inline std::vector<std::string> shape_rules(const rule_shape& shape, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(shape_rule(shape, i));
  return out;
}
inline std::vector<std::string> mixed_shape_rules(size_t n) {
  std::vector<std::string> out;
  constexpr size_t shapes = sizeof rule_shapes / sizeof rule_shapes[0];
  for (size_t i = 0; i < n; ++i) out.push_back(shape_rule(rule_shapes[i % shapes], i));
  return out;
}

// n copies of one expression, told apart by a comment at the end (which
// changes nothing the library does): a set of one generated expression,
// run on its own worst texts.
inline std::vector<std::string> numbered_copies(const std::string& x, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(x + "(?#" + std::to_string(i) + ")");
  return out;
}

}  // namespace rxgen
