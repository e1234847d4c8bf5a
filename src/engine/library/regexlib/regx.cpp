// Regexlib elements, the substitution language and the apply functions.
#include "engine/library/regexlib/regx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Bytes of the UTF-8 character that starts with lead byte c (1 for a stray byte).
size_t utf8_char_len(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

size_t char_len_at(std::string_view text, size_t at) {
  return std::min(utf8_char_len(static_cast<unsigned char>(text[at])), text.size() - at);
}

// Largest length <= limit that does not split a character.
size_t cut_at_boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;  // not UTF-8 there: plain cut
  return cut;
}

// A byte buffer filled up to its capacity; what does not fit is dropped.
struct bounded {
  char* data;
  size_t cap;
  size_t size = 0;
  bounded(char* d, size_t c) : data(d), cap(c) {}
  void add(std::string_view piece) {
    if (size >= cap) return;
    const size_t n = std::min(piece.size(), cap - size);
    std::memcpy(data + size, piece.data(), n);
    size += n;
  }
  bool full() const { return size >= cap; }
  std::string_view view() const { return {data, size}; }
};

// Case mapping of substitution text, by general rules (no locale rules),
// into the work buffer cased (room for any pending text).
std::string_view substitution_case(std::string_view text, bool upper, char* cased) {
  if (text.empty()) return {};
  // Full case mappings at most triple a text's bytes.
  const size_t room = text.size() * 3 + 8;
  const size_t n = upper ? uchar_upper(text.data(), text.size(), cased, room)
                         : uchar_lower(text.data(), text.size(), cased, room);
  return {cased, n};
}

// Case state of a substitution template.
struct case_state {
  bool upper_all = false, lower_all = false, upper_next = false, lower_next = false;
  bool mark_u = false, mark_l = false;  // "\U" or "\L" was the last thing seen
};

// Appends pending text to out in the current case state and empties it.
void flush_pending(bounded& pending, case_state& cs, bounded& out, char* cased) {
  if (pending.size == 0) return;
  std::string_view rest = pending.view();
  if (cs.upper_next || cs.lower_next) {
    size_t n = char_len_at(rest, 0);
    out.add(substitution_case(rest.substr(0, n), cs.upper_next, cased));
    rest.remove_prefix(n);
    cs.upper_next = cs.lower_next = false;
  }
  // The rest follows the all-state: "\L\u\1" gives "Smith" for "SMITH".
  if (cs.upper_all || cs.lower_all)
    out.add(substitution_case(rest, cs.upper_all, cased));
  else
    out.add(rest);
  pending.size = 0;
}

// Expands the substitution template for the current match onto out.
void expand_template(std::string_view tpl, std::string_view subject, const rx::captures& caps, bounded& out,
                     regexlib_work& w) {
  bounded pending(w.pending, sizeof w.pending);
  case_state cs;
  size_t i = 0;
  while (i < tpl.size() && !out.full()) {
    char c = tpl[i++];
    if (c != '\\') {
      pending.add(std::string_view(&c, 1));
      cs.mark_u = cs.mark_l = false;
      continue;
    }
    if (i >= tpl.size()) break;  // a lone "\" at the end stands for nothing
    char d = tpl[i];
    if (d >= '0' && d <= '9') {
      ++i;
      size_t gs = 0, ge = 0;
      // A group the pattern lacks, or that took no part, is empty.
      if (caps.group(static_cast<uint32_t>(d - '0'), gs, ge) && ge > gs && ge <= subject.size())
        pending.add(subject.substr(gs, ge - gs));
      cs.mark_u = cs.mark_l = false;
      continue;
    }
    switch (d) {
      case 'U':
      case 'L':
      case 'E':
      case 'u':
      case 'l':
        ++i;
        flush_pending(pending, cs, out, w.cased);
        if (d == 'U') {
          cs = case_state{};
          cs.upper_all = cs.mark_u = true;
        } else if (d == 'L') {
          cs = case_state{};
          cs.lower_all = cs.mark_l = true;
        } else if (d == 'E') {
          cs = case_state{};
        } else if (d == 'u') {
          if (!(cs.lower_all && !cs.mark_l)) {
            cs.upper_next = true;
            cs.lower_next = false;
          }
          cs.mark_u = cs.mark_l = false;
        } else {
          if (!(cs.upper_all && !cs.mark_u)) {
            cs.lower_next = true;
            cs.upper_next = false;
          }
          cs.mark_u = cs.mark_l = false;
        }
        continue;
      case '\\':
        continue;  // this "\" starts a new escape
      default:
        ++i;
        pending.add(std::string_view(&d, 1));
        cs.mark_u = cs.mark_l = false;
        continue;
    }
  }
  flush_pending(pending, cs, out, w.cased);
}

// (Not where the call stopped at its time backstop: that is said once.)
void report_limit(zx_session_info_* s, const regexlib_element& e) {
  if (s && !s->call.stopped) ZX_REPORT(s, W_MATCH_LIMIT, 1480, e.expression.c_str());
}

// A plain element's byte scan of a text of n bytes stands for its match:
// it is charged to s's call as one.  False once the budget is spent (the
// first time reported, as a match refused would be).
bool plain_scan_charge(zx_session_info_* s, const regexlib_element& e, size_t n) {
  if (!s) return true;
  rx::step_budget& budget = s->call.expressions;
  if (budget.spent) return false;
  if (rx::scan_charge(budget, n)) return true;
  report_limit(s, e);
  return false;
}

void report_truncation(zx_session_info_* s) {
  if (!s) return;
  if (s->options & ZX_OPT_TRUNCATE_ERROR)
    ZX_REPORT(s, E_TRUNCATED, 1481, static_cast<int>(substitution_max));
  else if (s->options & ZX_OPT_TRUNCATE_WARNING)
    ZX_REPORT(s, W_TRUNCATED, 1481, static_cast<int>(substitution_max));
}

}  // namespace

void text_upper_lengths(const char* text, const char* tag, int* length, int* upper_length) {
  size_t n = text ? std::strlen(text) : 0;
  size_t upper = 0;
  for (size_t i = 0; i < n;) {
    int len = 0;
    if (uchar_isupper(text + i, &len) || len <= 0) {
      len = std::max(len, 1);
      upper += static_cast<size_t>(len);  // upper case already, or not a character
    } else {
      char one[8] = {0}, mapped[32];
      std::memcpy(one, text + i, std::min<size_t>(static_cast<size_t>(len), 4));
      upper += uchar_upper_cs(tag, one, mapped, sizeof mapped);
    }
    i += static_cast<size_t>(len);
  }
  if (length) *length = static_cast<int>(std::min<size_t>(n, INT32_MAX));
  if (upper_length) *upper_length = static_cast<int>(std::min<size_t>(upper, INT32_MAX));
}

int regexlib_element_init(zx_session_info_* s, regexlib_element* e, const char* expression,
                          const char* substitution, const char* notes, int32_t options) {
  if (!e) {
    ZX_REPORT(s, E_ARG, 57, "'regex' is null.");
    return E_ARG;
  }
  if (!expression) {
    ZX_REPORT(s, E_ARG, 57, "'expr' is null.");
    return E_ARG;
  }
  if (!*expression) return E_BAD_FILE;
  size_t n = std::strlen(expression);
  if (n > rx::max_expression_bytes) {
    ZX_REPORT(s, E_BAD_FILE, 1482, static_cast<long long>(n), static_cast<int>(rx::max_expression_bytes));
    return E_BAD_FILE;
  }
  if (fault_hit()) return E_NO_MEMORY;
  try {
    regexlib_element fresh;
    fresh.expression = expression;
    fresh.substitution = substitution ? substitution : "";
    fresh.notes = notes ? notes : "";
    fresh.options = options;
    *e = std::move(fresh);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  return 0;
}

namespace {

// ASCII classes as the matcher's built-in tables have them, whatever the
// process locale.
bool ascii_alpha(unsigned char c) { return (c | 0x20u) >= 'a' && (c | 0x20u) <= 'z'; }
bool ascii_alnum(unsigned char c) { return ascii_alpha(c) || (c >= '0' && c <= '9'); }

bool plain_mark(unsigned char c) {
  return ascii_alnum(c) || (c != 0 && std::strchr(" '\",;:%&@!=<>~/-_#", c) != nullptr);
}

void plain_take(regexlib_plain& f, size_t item, unsigned char c, bool caseless) {
  f.items[item][c >> 6] |= 1ull << (c & 63);
  if (caseless && ascii_alpha(c)) {
    const unsigned char other = static_cast<unsigned char>(c ^ 0x20);
    f.items[item][other >> 6] |= 1ull << (other & 63);
  }
}

// A Latin-1 letter (U+00C0 to U+00FF: 0xC3 and a second byte): 2, else 0.
size_t latin1_letter(std::string_view x, size_t at) {
  if (at + 1 < x.size() && x[at] == '\xC3' && (static_cast<unsigned char>(x[at + 1]) & 0xC0) == 0x80) return 2;
  return 0;
}

void plain_take_latin(regexlib_plain& f, size_t item, unsigned char second, bool caseless) {
  const unsigned bit = second - 0x80u;
  f.latin[item] |= 1ull << bit;
  // U+00C0-U+00DE and U+00E0-U+00FE pair up by 0x20, but for the signs
  // U+00D7 and U+00F7; U+00DF and U+00FF have their other case elsewhere.
  if (caseless && bit != 0x17 && bit != 0x37 && bit != 0x1F && bit != 0x3F) f.latin[item] |= 1ull << (bit ^ 0x20u);
}

regexlib_plain plain_form(std::string_view x) {
  regexlib_plain f;
  size_t at = 0;
  const bool caseless = x.substr(0, 4) == "(?i)";
  if (caseless) at = 4;
  if (x.substr(at, 2) == "\\b") {
    f.boundary_before = true;
    at += 2;
  }
  while (at < x.size()) {
    if (x.substr(at) == "\\b") {
      f.boundary_after = true;
      break;
    }
    if (f.count == regexlib_plain::ITEMS_MAX) return regexlib_plain{};
    const size_t item = f.count++;
    const unsigned char c = static_cast<unsigned char>(x[at]);
    if (c == '[') {
      size_t k = at + 1;
      while (k < x.size() && x[k] != ']') {
        const unsigned char m = static_cast<unsigned char>(x[k]);
        if (latin1_letter(x, k)) {
          plain_take_latin(f, item, static_cast<unsigned char>(x[k + 1]), caseless);
          k += 2;
        } else if (ascii_alnum(m) || m == '\'') {
          plain_take(f, item, m, caseless);
          ++k;
        } else {
          return regexlib_plain{};
        }
      }
      if (k >= x.size() || k == at + 1) return regexlib_plain{};
      at = k + 1;
    } else if (latin1_letter(x, at)) {
      plain_take_latin(f, item, static_cast<unsigned char>(x[at + 1]), caseless);
      at += 2;
    } else if (c < 0x80 && plain_mark(c)) {
      plain_take(f, item, c, caseless);
      ++at;
    } else {
      return regexlib_plain{};
    }
  }
  if (f.count == 0) return regexlib_plain{};
  f.usable = true;
  size_t bytes = 0;
  for (size_t i = 0; i < f.count; ++i) {
    const bool ascii = f.items[i][0] || f.items[i][1];
    if (ascii == (f.latin[i] != 0)) return f;  // both (or neither): no fixed length
    bytes += ascii ? 1 : 2;
  }
  f.bytes = static_cast<uint8_t>(bytes);
  return f;
}

bool plain_word(unsigned char c) { return ascii_alnum(c) || c == '_'; }

// Every character past ASCII is no word character to the matcher.
bool plain_boundary(const char* t, size_t n, size_t at) {
  const bool before = at > 0 && plain_word(static_cast<unsigned char>(t[at - 1]));
  const bool after = at < n && plain_word(static_cast<unsigned char>(t[at]));
  return before != after;
}

// The bytes item i of f takes at t[at] (0: it does not match there).
size_t plain_item(const regexlib_plain& f, size_t i, const char* t, size_t n, size_t at) {
  const auto c = static_cast<unsigned char>(t[at]);
  if (c < 0x80) return (f.items[i][c >> 6] >> (c & 63)) & 1u;
  if (c == 0xC3 && at + 1 < n) {
    const auto second = static_cast<unsigned char>(t[at + 1]);
    if ((second & 0xC0) == 0x80 && ((f.latin[i] >> (second - 0x80u)) & 1u)) return 2;
  }
  return 0;
}

// The matches of f in a plain subject, as the search loop below finds them:
// the leftmost one, then the next from its end.  Items start only at the
// first byte of a character.
void plain_count(const regexlib_plain& f, const char* t, size_t n, long long& count,
                 std::vector<unsigned char>& inside) {
  for (size_t at = 0; at < n; ++at) {
    size_t end = at;
    size_t i = 0;
    for (; i < f.count && end < n; ++i) {
      const size_t len = plain_item(f, i, t, n, end);
      if (!len) break;
      end += len;
    }
    if (i < f.count) continue;
    if (f.boundary_before && !plain_boundary(t, n, at)) continue;
    if (f.boundary_after && !plain_boundary(t, n, end)) continue;
    ++count;
    std::fill(inside.begin() + static_cast<std::ptrdiff_t>(at), inside.begin() + static_cast<std::ptrdiff_t>(end), 1);
    at = end - 1;
  }
}

// Short texts (at most 63 bytes): every byte's positions as bits.
constexpr size_t WORD_TEXT_MAX = 63;

void positions_fill(regexlib_work& w, const char* t, size_t n) {
  std::memset(w.at_ascii, 0, sizeof w.at_ascii);
  std::memset(w.at_latin, 0, sizeof w.at_latin);
  w.words = 0;
  for (size_t k = 0; k < n; ++k) {
    const auto c = static_cast<unsigned char>(t[k]);
    if (c < 0x80) {
      w.at_ascii[c] |= 1ull << k;
      if (plain_word(c)) w.words |= 1ull << k;
    } else if (c == 0xC3 && k + 1 < n && (static_cast<unsigned char>(t[k + 1]) & 0xC0) == 0x80) {
      w.at_latin[static_cast<unsigned char>(t[k + 1]) - 0x80] |= 1ull << k;
    }
  }
}

uint64_t positions_of(const uint64_t* at, const uint64_t* set, size_t words) {
  uint64_t m = 0;
  for (size_t h = 0; h < words; ++h)
    for (uint64_t bits = set[h]; bits; bits &= bits - 1) m |= at[h * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
  return m;
}

// plain_count on a short text through the position bits: every start where
// each item stands at its offset, then the leftmost, the next past its end.
void plain_count_short(const regexlib_plain& f, const regexlib_work& w, size_t n, long long& count,
                       std::vector<unsigned char>& inside) {
  const size_t len = f.bytes;
  if (len > n) return;
  uint64_t starts = (len == n ? 1ull : (2ull << (n - len)) - 1);  // starts 0 .. n - len
  size_t offset = 0;
  for (size_t i = 0; i < f.count && starts; ++i) {
    const bool ascii = f.items[i][0] || f.items[i][1];
    starts &= (ascii ? positions_of(w.at_ascii, f.items[i], 2) : positions_of(w.at_latin, &f.latin[i], 1)) >> offset;
    offset += ascii ? 1 : 2;
  }
  // Word boundaries: bit k when a word character stands on one side of
  // position k only (k from 0 to n).
  const uint64_t edges = w.words ^ (w.words << 1);
  if (f.boundary_before) starts &= edges;
  if (f.boundary_after) starts &= edges >> len;
  while (starts) {
    const size_t at = static_cast<size_t>(__builtin_ctzll(starts));
    ++count;
    std::memset(inside.data() + at, 1, len);
    const size_t next = at + len;
    starts = next >= 64 ? 0 : starts & (~0ull << next);
  }
}

// 0: ASCII; 1: valid UTF-8 without a character whose other case is ASCII or
// Latin-1 while it is not (U+0130, U+0131, U+0178, U+017F, U+1E9E, U+212A,
// U+212B); 2: valid UTF-8 with one, left to the matcher; -1: not UTF-8.
int plain_subject(const char* t, size_t n) {
  uint64_t high = 0;
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    std::memcpy(&word, t + at, 8);
    high |= word;
  }
  for (; at < n; ++at) high |= static_cast<unsigned char>(t[at]);
  if (!(high & 0x8080808080808080ull)) return 0;
  if (!rx::utf8_valid(t, n)) return -1;
  const auto* u = reinterpret_cast<const unsigned char*>(t);
  for (size_t k = 0; k + 1 < n; ++k) {
    if (u[k] < 0xC4) continue;
    const unsigned char b = u[k + 1];
    if ((u[k] == 0xC4 && (b == 0xB0 || b == 0xB1)) || (u[k] == 0xC5 && (b == 0xB8 || b == 0xBF))) return 2;
    if (k + 2 < n && ((u[k] == 0xE1 && b == 0xBA && u[k + 2] == 0x9E) ||
                      (u[k] == 0xE2 && b == 0x84 && (u[k + 2] == 0xAA || u[k + 2] == 0xAB))))
      return 2;
  }
  return 1;
}

}  // namespace

int regexlib_element_compile(zx_session_info_* s, regexlib_element& e, bool jit) {
  e.code.reset();
  e.plain = regexlib_plain{};
  // The Turkish locales need no special bit: a standard build compiles the
  // same expression for every locale.
  rx::compile_error err;
  try {
    if (fault_hit()) throw std::bad_alloc();
    e.code = rx::compile(e.expression.data(), e.expression.size(), jit, err);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  const std::string& x = e.expression;
  if (!e.code) {
    ZX_REPORT(s, E_COMPILE, 51, e.expression.c_str(), static_cast<long long>(err.offset), err.text.c_str());
    return E_COMPILE;
  }
  const rx::pattern_bytes bytes = rx::bytes_of(*e.code);
  if (bytes.code > expression_code_max || bytes.machine > expression_machine_max) {
    ZX_REPORT(s, E_COMPILE, 1483, e.expression.c_str(), static_cast<long long>(bytes.code),
              static_cast<long long>(bytes.machine), static_cast<long long>(expression_code_max),
              static_cast<long long>(expression_machine_max));
    e.code.reset();
    return E_COMPILE;
  }
  e.anchored_only = !rx::search_serves_positions(*e.code);
  e.plain = plain_form(x);
  return 0;
}

int compiled_held_add(zx_session_info_* s, regexlib_held& held, const regexlib_element& e, int status, int msg,
                      const char* name, size_t number) {
  if (!e.code) return 0;
  const rx::pattern_bytes bytes = rx::bytes_of(*e.code);
  // Each part is at most its bound (one expression's is far below), so
  // the sums cannot wrap.
  if (held.code + bytes.code <= regexlib_code_max && held.machine + bytes.machine <= regexlib_machine_max) {
    held.code += bytes.code;
    held.machine += bytes.machine;
    return 0;
  }
  ZX_REPORT(s, status, msg, name, static_cast<long long>(number), e.expression.c_str(),
            static_cast<long long>(regexlib_code_max), static_cast<long long>(regexlib_machine_max));
  return status;
}

void compiled_held_remove(regexlib_held& held, const regexlib_element& e) {
  if (!e.code) return;
  const rx::pattern_bytes bytes = rx::bytes_of(*e.code);
  held.code -= std::min(held.code, bytes.code);
  held.machine -= std::min(held.machine, bytes.machine);
}

int regexlib_held_add(zx_session_info_* s, const char* name, size_t number, const regexlib_element& e,
                      regexlib_held& held) {
  return compiled_held_add(s, held, e, E_BAD_FILE, 1484, name, number);
}

int regexlib_compile_all(zx_session_info_* s, regexlib& r, const char* name) {
  regexlib_held held;
  for (size_t k = 0; k < r.elements.size(); ++k) {
    regexlib_element& e = r.elements[k];
    if (!e.code)
      if (int rc = regexlib_element_compile(s, e)) return rc;
    if (int rc = regexlib_held_add(s, name, k + 1, e, held)) return rc;
  }
  return 0;
}

void regexlib_element_free(regexlib_element& e) { e = regexlib_element{}; }

namespace {

// regexlib_element_match, for the loops of this unit.
inline rx::match_result element_match(zx_session_info_* s, const regexlib_element& e, const char* subject,
                                      size_t length, size_t start, unsigned flags, rx::captures& caps) {
  rx::step_budget own;
  if (!s) own.left = CALL_EXPRESSION_STEPS;
  rx::step_budget& budget = s ? s->call.expressions : own;
  const bool spent_before = budget.spent;
  const rx::match_result m = rx::match(*e.code, subject, length, start, flags, caps, budget);
  // The budget runs out once a call: the matches refused after it are not
  // reported again.
  if (m == rx::match_result::limit && !spent_before) report_limit(s, e);
  return m;
}

// Whether e may match anywhere in subject (its first bytes and prefix),
// the test charged to s's call when it rules the subject out: applying a
// library tests every element on the text.
bool element_may_match(zx_session_info_* s, const regexlib_element& e, const char* subject, size_t length) {
  if (!s) return rx::may_match(*e.code, subject, length, 0, 0);
  return call_going(*s) && rx::may_match(*e.code, subject, length, 0, 0, s->call.expressions);
}

// The first element that may match in text, or the count.
size_t first_may_match(zx_session_info_* s, const regexlib& r, const char* text, size_t length) {
  size_t k = 0;
  while (k < r.elements.size() && !(r.elements[k].code && element_may_match(s, r.elements[k], text, length))) ++k;
  return k;
}

}  // namespace

rx::match_result regexlib_element_match(zx_session_info_* s, const regexlib_element& e, const char* subject,
                                        size_t length, size_t start, unsigned flags, rx::captures& caps) {
  return element_match(s, e, subject, length, start, flags, caps);
}

int regexlib_element_exec(zx_session_info_* s, const regexlib_element& e, const char* subject, size_t length,
                          size_t start, unsigned flags, rx::captures& caps) {
  if (!e.code || !subject) return 0;
  return element_match(s, e, subject, length, start, flags, caps) == rx::match_result::matched ? 1 : 0;
}

namespace {

// Every match of e in subject replaced by its expansion, onto out (room for
// result_keep bytes): 1 when the element matched (out holds the result, at
// most 1024 bytes, cut at a character boundary), else 0.
int substitute_into(zx_session_info_* s, const regexlib_element& e, std::string_view subject, bounded& out,
                    bool& truncated, regexlib_work& w) {
  truncated = false;
  out.size = 0;
  if (!e.code || !element_may_match(s, e, subject.data(), subject.size()) ||
      !rx::utf8_valid(subject.data(), subject.size()))
    return 0;
  size_t off = 0;
  bool any = false;
  for (;;) {
    const rx::match_result m =
        element_match(s, e, subject.data(), subject.size(), off, rx::SUBJECT_CHECKED, w.caps);
    if (m != rx::match_result::matched) break;
    size_t ms = w.caps.start0(), me = w.caps.end0();
    if (ms < off || me < ms) break;  // cannot happen without \K tricks; stop safely
    any = true;
    out.add(subject.substr(off, ms - off));
    expand_template(e.substitution, subject, w.caps, out, w);
    if (me == ms) {
      // An empty match: keep the character there and search on after it.
      if (ms >= subject.size()) {
        off = ms;
        break;
      }
      size_t n = char_len_at(subject, ms);
      out.add(subject.substr(ms, n));
      off = ms + n;
    } else {
      off = me;
    }
    if (off >= subject.size() || out.size >= substitution_max) break;
  }
  if (!any) return 0;
  if (off < subject.size()) out.add(subject.substr(off));
  if (out.size > substitution_max) {
    out.size = cut_at_boundary(out.view(), substitution_max);
    truncated = true;
  }
  return 1;
}

}  // namespace

int regexlib_element_substitute(zx_session_info_* s, const regexlib_element& e, std::string_view subject,
                                std::string& out, bool& truncated) {
  regexlib_work w;
  return regexlib_element_substitute(s, e, subject, out, truncated, w);
}

int regexlib_element_substitute(zx_session_info_* s, const regexlib_element& e, std::string_view subject,
                                std::string& out, bool& truncated, regexlib_work& w) {
  bounded result(w.text[0], sizeof w.text[0]);
  if (!substitute_into(s, e, subject, result, truncated, w)) return 0;
  out.assign(result.data, result.size);
  return 1;
}

int regexlib_apply_text(zx_session_info_* s, const regexlib& r, std::string_view input, std::string& out) {
  std::string text(input);
  bool any = false, cut = false;
  regexlib_work w;
  std::string next;
  for (const regexlib_element& e : r.elements) {
    bool truncated = false;
    if (regexlib_element_substitute(s, e, text, next, truncated, w)) {
      any = true;
      cut = cut || truncated;
      text.swap(next);
    }
  }
  if (cut) report_truncation(s);
  out = std::move(text);
  return any ? 1 : 0;
}

int regexlib_apply_text(zx_session_info_* s, const regexlib& r, const char* input, char* out, regexlib_work& w) {
  w.cut = false;
  if (!input || !out) return E_ARG;
  try {
    // The text moves between the two buffers, each result into the other.
    int cur = 0;
    size_t len = uchar_cut_length(input, std::strlen(input), substitution_max);
    // No element before this one can match (their first bytes say so): the
    // text is the input until one does, and none at all leaves it the result
    // without a trip through the work buffers.
    const size_t first = first_may_match(s, r, input, len);
    if (first == r.elements.size()) {
      std::memmove(out, input, len);
      out[len] = 0;
      return 0;
    }
    std::memcpy(w.text[0], input, len);
    bool any = false, cut = false;
    for (size_t k = first; k < r.elements.size(); ++k) {
      const regexlib_element& e = r.elements[k];
      bool truncated = false;
      bounded next(w.text[1 - cur], sizeof w.text[0]);
      if (substitute_into(s, e, std::string_view(w.text[cur], len), next, truncated, w)) {
        any = true;
        cut = cut || truncated;
        cur = 1 - cur;
        len = next.size;
      }
    }
    std::memcpy(out, w.text[cur], len);
    out[len] = 0;
    w.cut = cut;
    if (cut) report_truncation(s);
    return any ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

bool regexlib_may_match_text(zx_session_info_* s, const regexlib& r, const char* text, size_t length) {
  return first_may_match(s, r, text, length) < r.elements.size();
}

int regexlib_workspace_create(zx_session_info_&, void** slot) {
  auto* w = new (std::nothrow) regexlib_work;
  if (!w) return E_NO_MEMORY;
  *slot = w;
  return 0;
}

void regexlib_workspace_free(zx_session_info_&, void* slot) { delete static_cast<regexlib_work*>(slot); }

int regexlib_apply(zx_session_info_* s, const regexlib* r, const char* input, char* output, int convert) {
  if (!s || !r || !input || !output) return 0;
  auto* w = static_cast<regexlib_work*>(session_part_use(*s, SP_REGEXLIB_WS));
  if (!w) return 0;
  try {
    char in[1025];
    if (api_text_in_1024(s, input, in, convert) < 0) return 0;
    char result[sizeof w->text[0]];
    const int matched = regexlib_apply_text(s, *r, in, result, *w);
    if (matched < 0) return 0;
    if (api_text_out_1028(s, result, output, convert) < 0) return 0;
    return matched;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int regexlib_any_match(zx_session_info_* s, const regexlib* r, const char* text, int convert) {
  if (!s || !r || !text) return 0;
  auto* w = static_cast<regexlib_work*>(session_part_use(*s, SP_REGEXLIB_WS));
  if (!w) return 0;
  try {
    char in[1025];
    if (api_text_in_1024(s, text, in, convert) < 0) return 0;
    return regexlib_any_match_text(s, *r, in, w->caps) == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int regexlib_any_match_text(zx_session_info_* s, const regexlib& r, const char* text, rx::captures& caps) {
  if (!text) return E_ARG;
  const size_t n = std::strlen(text);
  if (!rx::utf8_valid(text, n)) return 0;
  return regexlib_any_match_checked(s, r, text, n, caps);
}

int regexlib_any_match_checked(zx_session_info_* s, const regexlib& r, const char* text, size_t length,
                               rx::captures& caps) {
  try {
    for (const regexlib_element& e : r.elements)
      if (regexlib_element_exec(s, e, text, length, 0, rx::SUBJECT_CHECKED, caps)) return 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

int regexlib_match_count_text(zx_session_info_* s, const regexlib& r, const char* text, regexlib_work& w,
                              int* match_count, int* covered, int* length) {
  if (match_count) *match_count = 0;
  if (covered) *covered = 0;
  if (length) *length = 0;
  if (!text) return 0;
  size_t n = std::strlen(text);
  if (length) *length = static_cast<int>(std::min<size_t>(n, INT32_MAX));
  const bool short_text = n <= WORD_TEXT_MAX;
  int subject = 0;
  if (short_text && w.counted_length == n && std::memcmp(w.counted, text, n) == 0) {
    subject = w.counted_kind;
  } else {
    subject = plain_subject(text, n);
    w.counted_length = SIZE_MAX;
    if (short_text) {
      if (subject == 0 || subject == 1) positions_fill(w, text, n);
      std::memcpy(w.counted, text, n);
      w.counted_length = n;
      w.counted_kind = subject;
    }
  }
  if (subject < 0) return 0;
  const bool plain = subject != 2;
  try {
    if (w.inside.size() < n) w.inside.resize(n);
    std::fill(w.inside.begin(), w.inside.begin() + static_cast<std::ptrdiff_t>(n), 0);
    long long count = 0;
    for (const regexlib_element& e : r.elements) {
      if (plain && e.code && e.plain.usable) {
        if (!plain_scan_charge(s, e, n)) continue;
        if (short_text && e.plain.bytes)
          plain_count_short(e.plain, w, n, count, w.inside);
        else
          plain_count(e.plain, text, n, count, w.inside);
        continue;
      }
      size_t off = 0;
      while (off <= n && regexlib_element_exec(s, e, text, n, off, rx::SUBJECT_CHECKED, w.caps)) {
        size_t ms = w.caps.start0(), me = w.caps.end0();
        if (ms < off || me < ms || me > n) break;
        ++count;
        std::fill(w.inside.begin() + static_cast<std::ptrdiff_t>(ms), w.inside.begin() + static_cast<std::ptrdiff_t>(me),
                  1);
        if (me > ms)
          off = me;
        else if (ms < n)
          off = ms + char_len_at(std::string_view(text, n), ms);  // an empty match still moves on
        else
          break;
      }
    }
    if (match_count) *match_count = static_cast<int>(std::min<long long>(count, INT32_MAX));
    if (covered)
      *covered = static_cast<int>(std::count(w.inside.begin(), w.inside.begin() + static_cast<std::ptrdiff_t>(n), 1));
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int regexlib_match_count(zx_session_info_* s, const regexlib* r, const char* text, int* match_count, int* covered,
                         int* length) {
  if (match_count) *match_count = 0;
  if (covered) *covered = 0;
  if (length) *length = text ? static_cast<int>(std::min<size_t>(std::strlen(text), INT32_MAX)) : 0;
  if (!r || !text) return 0;
  try {
    auto w = std::make_unique<regexlib_work>();
    return regexlib_match_count_text(s, *r, text, *w, match_count, covered, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace zx

// ------------------------------------------------------------------
// Exports that work on a regexlib record held by the caller.

using namespace zx;

namespace {

bool element_index_ok(const regexlib& r, int index) {
  return index >= 0 && static_cast<size_t>(index) < r.elements.size();
}

}  // namespace

ZX_EXPORT int zx_aaaalc(zx_session_info_* session, zx_regexlib* record, int count) {
  ZX_RECORD_ENTRY(session, record);
  if (count < 0) {
    ZX_REPORT(session, E_ARG, 57, "'count' is negative.");
    return E_ARG;
  }
  if (count > ZX_REGEXLIB_ELEMENTS_MAX) {
    ZX_REPORT(session, E_ARG, 57, ("'count' is above " + std::to_string(ZX_REGEXLIB_ELEMENTS_MAX) + ".").c_str());
    return E_ARG;
  }
  return boundary([&] {
    if (fault_hit()) throw std::bad_alloc();
    std::vector<regexlib_element> fresh(static_cast<size_t>(count));
    for (regexlib_element& e : fresh) e.options = 1;
    record->elements.swap(fresh);
    return 0;
  });
}

ZX_EXPORT int zx_aaaald(zx_session_info_* session, zx_regexlib* record, int index, const char* expression,
                        const char* substitution, const char* notes) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(expression));
  if (!element_index_ok(*record, index)) return E_INDEX;
  // An empty expression could be saved but never read back.
  if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "expression", expression)) return rc;
  return boundary([&] {
    std::vector<char> expr(4097), subst(4097), note(4097);
    int warn = 0;
    auto take = [&](const char* text, char* buf) {
      if (!text) return 0;
      return warning_keep(api_text_in_4096(session, text, buf, 1), warn);
    };
    if (int rc = take(expression, expr.data())) return rc;
    if (int rc = take(substitution, subst.data())) return rc;
    if (int rc = take(notes, note.data())) return rc;
    if (!expr[0]) return check_not_empty(session, ZX_UNIT, __LINE__, "expression", "");
    regexlib_element e;
    if (int rc = regexlib_element_init(session, &e, expr.data(), subst.data(), note.data(), 1)) return rc;
    e.encoding = session->encoding;
    int rc = regexlib_element_compile(session, e);
    record->elements[static_cast<size_t>(index)] = std::move(e);
    return rc ? rc : warn;
  });
}

ZX_EXPORT int zx_aaaale(zx_session_info_* session, const char* expression) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(expression));
  return boundary([&] {
    std::vector<char> expr(4097);
    int warn = api_text_in_4096(session, expression, expr.data(), 1);
    if (warn < 0) return warn;
    regexlib_element e;
    e.expression = expr.data();
    int rc = regexlib_element_compile(session, e);
    return rc ? rc : warn;
  });
}

ZX_EXPORT int zx_regexlib_element_info_get(zx_session_info_* session, const zx_regexlib* record, int index,
                                           char* expression, char* substitution, char* notes) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(expression), ZX_ARG(substitution), ZX_ARG(notes));
  if (!element_index_ok(*record, index)) return E_INDEX;
  const regexlib_element& e = record->elements[static_cast<size_t>(index)];
  int warn = 0;
  for (auto [text, buf] : {std::pair{&e.expression, expression}, std::pair{&e.substitution, substitution},
                           std::pair{&e.notes, notes}}) {
    if (int rc = warning_keep(api_text_out_4096(session, text->c_str(), buf, 1), warn)) return rc;
  }
  return warn;
}

ZX_EXPORT int zx_aaaalh(zx_session_info_* session, const zx_regexlib* record, const char* text) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(text));
  return regexlib_any_match(session, record, text, 1);
}

ZX_EXPORT int zx_aaaali(zx_session_info_* session, const zx_regexlib* record, const char* text, char* out_text) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(text), ZX_ARG(out_text));
  return regexlib_apply(session, record, text, out_text, 1);
}

ZX_EXPORT int zx_aaaalf(zx_session_info_* session, char* internal_text, const char* text) {
  if (!internal_text) return E_NO_RECORD;
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  return api_text_in_4096(session, text, internal_text, 1);
}
