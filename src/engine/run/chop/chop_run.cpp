// The chop engine.  A chop runs in the work area of the session that asks for
// it, not of the session that loaded the chopper: a clone may outlive the
// session that loaded a shared chopper, and that session's work area is gone
// with it.
#include "engine/run/chop/chop_run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/regexlib/regx.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "platform/uchar.h"
#include "engine/run/run_record.h"

namespace zx {

namespace {

constexpr size_t NO_FAULT = static_cast<size_t>(-1);

inline uint8_t priority(uint8_t mark) {
  return mark == MARK_WORD ? 1 : (mark == MARK_TRIM || mark == MARK_SUPPRESS) ? 2 : 0;
}

// Checks text[0, len) as UTF-8 once per chop (no overlong forms, no
// surrogates, nothing above U+10FFFF) and marks where characters start.  The
// offset of the first bad byte, or NO_FAULT.
size_t utf8_scan(const unsigned char* p, size_t len, uint8_t* starts, bool* ascii) {
  *ascii = false;
  bool high = false;
  size_t i = 0;
  while (i < len) {
    // Eight plain ASCII bytes at a time: each starts a character.
    if (len - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        std::memset(starts + i, 1, 8);
        i += 8;
        continue;
      }
    }
    const unsigned c = p[i];
    starts[i] = 1;
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    } else {
      return i;
    }
    if (n > len - i) return i;
    for (size_t k = 1; k < n; ++k) {
      const unsigned b = p[i + k];
      if ((b & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b & 0x3F);
      starts[i + k] = 0;
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return i;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return i;
    i += n;
  }
  starts[len] = 1;
  *ascii = !high;
  return NO_FAULT;
}

// The code point at p of text already checked by utf8_scan.
inline int32_t decode(const unsigned char* p, int& n) {
  const unsigned c = p[0];
  if (c < 0x80) {
    n = 1;
    return static_cast<int32_t>(c);
  }
  if (c < 0xE0) {
    n = 2;
    return static_cast<int32_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
  }
  if (c < 0xF0) {
    n = 3;
    return static_cast<int32_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  }
  n = 4;
  return static_cast<int32_t>(((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
}

inline size_t next_start(const chop_workspace& ws, size_t pos, size_t len) {
  do ++pos;
  while (pos < len && !ws.boundary[pos]);
  return pos;
}

// ---- table pass ---------------------------------------------------------

// One character of the table pass: the run kind under way and the class of
// its last character move on; the mark the character takes (MARK_GOES_ON:
// none).
inline uint8_t table_step(const chop_matrix& matrix, uint8_t& kind, int32_t& prev, int32_t cl, int32_t op) {
  if (op == CO_TRIM) {
    const uint8_t mark = kind != MARK_TRIM ? MARK_TRIM : MARK_GOES_ON;
    kind = MARK_TRIM;
    return mark;
  }
  if (op == CO_SUPPRESS) {
    uint8_t mark = MARK_GOES_ON;
    if (kind != MARK_SUPPRESS) {
      mark = MARK_SUPPRESS;
      if (kind == MARK_WORD) prev = cl;
    }
    kind = MARK_SUPPRESS;
    return mark;
  }
  if (kind == MARK_WORD && !matrix[prev][cl]) {
    prev = cl;
    return MARK_GOES_ON;
  }
  prev = cl;
  kind = MARK_WORD;
  return MARK_WORD;
}

// The table pass with sources (a record asked for them): it also keeps the
// last separator seen.
int table_pass_traced(zx_session_info_& s, const chopper& c, const unsigned char* text, size_t len, uint8_t* marks,
                      chop_source* src) {
  const chop_matrix& matrix = *c.table.matrix;
  const bool implicit = c.table.implicit_separation != 0;
  uint8_t kind = MARK_GOES_ON;
  int32_t prev = CC_NULL;
  int32_t last_sep = 0;
  for (size_t i = 0; i < len;) {
    int n = 1;
    const int32_t cp = decode(text + i, n);
    int32_t cl = 0, op = 0;
    if (int rc = chop_table_char_lookup(&s, &c, cp, &cl, &op)) return rc;
    // The classification indexes the separation matrix.
    if (static_cast<uint32_t>(cl) >= CC_COUNT || static_cast<uint32_t>(op) >= CO_COUNT) return E_CHOP_RECORD;
    if (cl == CC_LEAD_SEP || cl == CC_FULL_SEP) last_sep = cp;
    const uint8_t was = kind;
    const uint8_t mark = table_step(matrix, kind, prev, cl, op);
    if (mark != MARK_GOES_ON) marks[i] = mark;
    if (mark == MARK_WORD) {
      if (was == MARK_WORD && implicit)
        src[i] = {3, cp};
      else if (last_sep != 0)
        src[i] = {1, last_sep};
    }
    if (cl == CC_TRAIL_SEP || cl == CC_FULL_SEP) last_sep = cp;
    i += static_cast<size_t>(n);
  }
  return 0;
}

// The table pass without sources as a state machine: a state is the kind of
// the run under way and the class of its last character (kind index * 8 +
// class), an input a packed row.  An entry holds the next state and the mark
// the character takes (MARK_GOES_ON: none), so each character costs two
// reads and a store.  One machine per separation matrix.
constexpr int TABLE_STATES = 4 * CC_COUNT;
constexpr int TABLE_INPUTS = CO_COUNT << CHOP_CODE_CLASS_BITS;
constexpr int STATE_BITS = 5;
static_assert(TABLE_STATES <= (1 << STATE_BITS) && MARK_GOES_ON < (1 << (8 - STATE_BITS)), "an entry is one byte");
using table_machine = uint8_t[TABLE_STATES][TABLE_INPUTS];

constexpr uint8_t kind_of_index[4] = {MARK_GOES_ON, MARK_WORD, MARK_TRIM, MARK_SUPPRESS};
inline int kind_index(uint8_t kind) { return kind == MARK_WORD ? 1 : kind == MARK_TRIM ? 2 : kind == MARK_SUPPRESS ? 3 : 0; }
constexpr int MACHINE_START = CC_NULL;  // no run yet, no class

void table_machine_build(const chop_matrix& matrix, table_machine& m) {
  for (int st = 0; st < TABLE_STATES; ++st)
    for (int in = 0; in < TABLE_INPUTS; ++in) {
      uint8_t kind = kind_of_index[st / CC_COUNT];
      int32_t prev = st % CC_COUNT;
      const int32_t cl = in & ((1 << CHOP_CODE_CLASS_BITS) - 1), op = in >> CHOP_CODE_CLASS_BITS;
      const uint8_t mark = table_step(matrix, kind, prev, cl, op);
      m[st][in] = static_cast<uint8_t>((mark << STATE_BITS) | (kind_index(kind) * CC_COUNT + prev));
    }
}

// The machine of a matrix (a table's matrix is always one of the two).
const table_machine* table_machine_of(const chop_matrix* matrix) {
  static const struct machines {
    table_machine on, off;
    machines() {
      table_machine_build(chop_matrix_on, on);
      table_machine_build(chop_matrix_off, off);
    }
  } both;
  return matrix == &chop_matrix_on ? &both.on : matrix == &chop_matrix_off ? &both.off : nullptr;
}

int table_pass_machine(zx_session_info_& s, const chopper& c, const table_machine& m, const unsigned char* text,
                       size_t len, uint8_t* marks) {
  const uint8_t* const codes =
      !c.table_edit && c.table.rows.size() >= CHOP_ASCII_ROWS ? c.table.ascii_codes : nullptr;
  unsigned st = MACHINE_START;
  size_t i = 0;
  while (i < len) {
    if (codes) {
      for (; i < len && text[i] < CHOP_ASCII_ROWS; ++i) {
        const uint8_t e = m[st][codes[text[i]]];
        marks[i] = static_cast<uint8_t>(e >> STATE_BITS);
        st = e & ((1u << STATE_BITS) - 1);
      }
      if (i == len) break;
    }
    int n = 1;
    const int32_t cp = decode(text + i, n);
    int32_t cl = 0, op = 0;
    if (int rc = chop_table_char_lookup(&s, &c, cp, &cl, &op)) return rc;
    if (static_cast<uint32_t>(cl) >= CC_COUNT || static_cast<uint32_t>(op) >= CO_COUNT) return E_CHOP_RECORD;
    const uint8_t e = m[st][(op << CHOP_CODE_CLASS_BITS) | cl];
    marks[i] = static_cast<uint8_t>(e >> STATE_BITS);
    st = e & ((1u << STATE_BITS) - 1);
    i += static_cast<size_t>(n);
  }
  return 0;
}

int table_pass(zx_session_info_& s, const chopper& c, const unsigned char* text, size_t len, uint8_t* marks,
               chop_source* src) {
  if (src) return table_pass_traced(s, c, text, len, marks, src);
  const table_machine* m = table_machine_of(c.table.matrix);
  if (!m) return E_CHOP_RECORD;
  return table_pass_machine(s, c, *m, text, len, marks);
}

// ---- rules pass ---------------------------------------------------------

// Upper-cases the whole text once per chop, character by character, keeping
// the offset maps both ways: a vocabulary rule looks words up in the
// upper-cased text but measures what it recognised in the original, so that
// under Turkish rules ("i" becomes two-byte "İ") a boundary never falls
// inside a character.
void upper_text(zx_session_info_& s, chop_workspace& ws, const char* text, size_t len) {
  const char* tag = case_locale_lang_tag_get(current_locale_code(&s));
  // Turkish and Azeri map "i" to "İ"; every other ASCII letter maps plainly.
  const bool dotted_i = tag && (tag[0] == 't' || tag[0] == 'a');
  size_t u = 0;
  for (size_t i = 0; i < len;) {
    size_t n = 1;
    while (i + n < len && !ws.boundary[i + n]) ++n;
    ws.upper_at[i] = static_cast<int16_t>(u);
    ws.original_at[u] = static_cast<int16_t>(i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (n == 1 && !(dotted_i && c == 'i')) {
      ws.upper[u++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else {
      char one[8];
      std::memcpy(one, text + i, n);
      one[n] = 0;
      size_t w = uchar_upper_cs(tag, one, ws.upper + u, CHOP_UPPER_MAX + 1 - u);
      // Upper-casing at most triples a character, so there is always room;
      // should a character case to nothing, it keeps its own bytes.
      if (w == 0 && u + n <= CHOP_UPPER_MAX) {
        std::memcpy(ws.upper + u, one, n);
        w = n;
      }
      for (size_t k = 1; k < w; ++k) ws.original_at[u + k] = -1;
      u += w;
    }
    i += n;
  }
  ws.upper_at[len] = static_cast<int16_t>(u);
  ws.original_at[u] = static_cast<int16_t>(len);
  ws.upper[u] = 0;
  ws.upper_len = static_cast<int32_t>(u);
}

bool hit_has(const vocab_hit& hit, const category_record* want) {
  for (int32_t k = 0; k < hit.category_count; ++k)
    if (hit.items[k].category == want) return true;
  return false;
}

// Expression steps of a vocabulary rule's lookups, in the bytes of a scan
// (rx::scan_charge): each word a halving compares, beside the bytes of the
// prefix it compares (a word's text is mostly a read from memory not yet
// near).
constexpr size_t VOCAB_PROBE_BYTES = 64;
constexpr int MSG_VOCAB_RULE_LIMIT = 1489;  // the vocabulary

// The longest upper-cased prefix from pos that is a word of the rule's
// vocabulary (of its category, when it has one), measured in original bytes.
// Each lookup of a growing prefix is paid from the call's expression steps:
// once they are spent the rule matches nowhere (warning 4101, said once).
int vocab_rule_match(zx_session_info_& s, chop_workspace& ws, const chop_rule& rule, const char* text, size_t len,
                     size_t pos, int32_t* out) {
  *out = 0;
  if (rule.vocab < 0) return 0;
  rx::step_budget& budget = s.call.expressions;
  if (budget.spent) return 0;
  vocabulary* v = nullptr;
  if (int rc = vocab_get_by_index(&s, rule.vocab, &v)) return rc;
  const category_record* want = nullptr;
  if (rule.category >= 0) {
    if (static_cast<size_t>(rule.category) >= v->categories.size()) return 0;
    want = &v->categories[static_cast<size_t>(rule.category)];
  }
  if (ws.upper_len < 0) upper_text(s, ws, text, len);
  const int32_t from = ws.upper_at[pos];
  vocab_prefix_range range;
  vocab_prefix_range_init(*v, range);
  for (int32_t n = 1; from + n <= ws.upper_len; ++n) {
    ws.prefix[n - 1] = ws.upper[from + n - 1];
    ws.prefix[n] = 0;
    // The halving of the range compares at most its bit length and two
    // more words.
    const uint64_t words = static_cast<uint64_t>(std::max(range.high - range.low + 1, 0));
    const size_t probes = static_cast<size_t>(64 - __builtin_clzll(words | 1) + 2);
    if (!rx::scan_charge(budget, probes * (static_cast<size_t>(n) + VOCAB_PROBE_BYTES))) {
      ZX_REPORT(&s, W_MATCH_LIMIT, MSG_VOCAB_RULE_LIMIT, vocab_name_get(&s, rule.vocab));
      *out = 0;
      return 0;
    }
    int found = 0, stop = 0;
    vocab_prefix_lookup(*v, range, ws.prefix, found, stop, want ? &ws.hit : nullptr);
    if (found) {
      const int32_t end = ws.original_at[from + n];
      if (end >= 0 && (!want || hit_has(ws.hit, want))) *out = end - static_cast<int32_t>(pos);
    }
    if (stop) break;
  }
  return 0;
}

// A rule matched anchored at each position from pos on: where its match
// may start is found as it goes (see anchored_rule_match).
void anchored_rule_begin(zx_session_info_& s, chop_workspace::rule_seen& seen, const regexlib_element& e,
                         const char* text, size_t len, size_t pos) {
  seen.from = pos;
  seen.anchored_only = true;
  seen.held = false;
  seen.last = e.code ? rx::anchored_last(*e.code, text, len, s.call.expressions, &seen.held) : SIZE_MAX;
  seen.at = e.code ? rx::anchored_next(*e.code, text, len, pos, seen.last, s.call.expressions) : SIZE_MAX;
  if (seen.at == SIZE_MAX) seen.at = len + 1;
}

// The rule's match anchored at pos: tried only where the scan of its first
// bytes, literal prefix and held bytes leaves a start (*next: the next
// such position, the text's length + 1 for none).  Each anchored match
// reads what it may from its position on, and pays for it; the scans
// serve every position up to what they find, and are paid once.
bool anchored_rule_match(zx_session_info_& s, chop_workspace& ws, chop_workspace::rule_seen& seen,
                         const regexlib_element& e, const char* text, size_t len, size_t pos, size_t* b, size_t* end,
                         size_t* next) {
  *next = pos;
  if (!e.code) {
    *next = len + 1;  // matches nowhere
    return false;
  }
  if (seen.at < pos) {
    seen.at = rx::anchored_next(*e.code, text, len, pos, seen.last, s.call.expressions);
    if (seen.at == SIZE_MAX) seen.at = len + 1;
  }
  if (seen.at != pos) {
    *next = seen.at;
    return false;
  }
  // The try's own cost, paid first: a budget it empties leaves the match
  // short, which warns.
  rx::step_budget& budget = s.call.expressions;
  budget.left -= std::min(budget.left, ws.anchored_try_steps);
  const unsigned flags = rx::ANCHORED | rx::SUBJECT_CHECKED | (seen.held ? unsigned{rx::HELD_CHECKED} : 0u);
  if (regexlib_element_exec(&s, e, text, len, pos, flags, ws.caps)) {
    *b = ws.caps.start0();
    *end = ws.caps.end0();
    return true;
  }
  if (!s.call.expressions.spent) {
    const size_t after = next_start(ws, pos, len);
    seen.at = rx::anchored_next(*e.code, text, len, after, seen.last, s.call.expressions);
    if (seen.at == SIZE_MAX) seen.at = len + 1;
    // Due again at the next character: tried there as if it had not waited.
    *next = seen.at == after ? pos : seen.at;
  }
  return false;
}

// Whether expression rule k matches at pos, and its match (start and end
// in ws.caps' terms).  The leftmost match at or after a position is the
// match anchored at its start, and no anchored match lies before it, so one
// search serves every position up to it.  A search that reaches the step
// limit at some position leaves the rule to the anchored match at each
// position; once the call's step budget is spent, the rule matches nowhere
// further.
inline bool expression_rule_match(zx_session_info_& s, chop_workspace& ws, size_t k, const regexlib_element& e,
                                  const char* text, size_t len, size_t pos, size_t* b, size_t* end, size_t* next) {
  constexpr size_t NONE = static_cast<size_t>(-1);
  *next = pos;  // matched anchored: the next position may match
  chop_workspace::rule_seen* seen = &ws.seen[k];
  if (seen->from == NONE) {
    seen->anchored_only = !e.code || e.anchored_only;
    if (seen->anchored_only) anchored_rule_begin(s, *seen, e, text, len, pos);
  }
  if (seen->anchored_only && !s.call.expressions.spent)
    return anchored_rule_match(s, ws, *seen, e, text, len, pos, b, end, next);
  if (seen->anchored_only || seen->from == NONE || seen->from > pos || seen->at < pos) {
    const rx::match_result m = seen->anchored_only ? rx::match_result::limit
                                                   : regexlib_element_match(&s, e, text, len, pos, rx::SUBJECT_CHECKED,
                                                                            ws.caps);
    if (m == rx::match_result::matched) {
      *seen = {pos, ws.caps.start0(), ws.caps.start0(), ws.caps.end0(), false, 0, false};
    } else if (m == rx::match_result::limit && !s.call.expressions.spent) {
      anchored_rule_begin(s, *seen, e, text, len, pos);
      return anchored_rule_match(s, ws, *seen, e, text, len, pos, b, end, next);
    } else {
      *seen = {pos, len + 1, 0, 0, false, 0, false};
    }
  }
  *next = seen->at;
  if (seen->at != pos) return false;
  *b = seen->start;
  *end = seen->end;
  return true;
}

// Marks where rules start runs.  The marks are cleared at the first rule
// that wins; *marked tells whether one did (else they are left as they were).
//
// At each position the first rule (in order) that applies and matches
// wins.  In a chopper of many rules only the rules that can win there are
// tried: an expression rule whose next match lies further on waits for it
// (rules win nowhere between positions without a winner, and past a
// winner's end its search is done again), a rule that does not apply sleeps
// until a winner changes the flags, and one without a further match is done
// with.  Such a chopper is thus tried at each winning position in about the
// time of the few rules that match there; a small one tries them all.
int rules_pass(zx_session_info_& s, const chopper& c, chop_workspace& ws, const char* text, size_t len,
               uint8_t* marks, chop_source* src, bool* marked) {
  *marked = false;
  std::memcpy(ws.flags, c.rules.initial, sizeof ws.flags);
  ws.upper_len = -1;
  // The text stays as it is through the pass: the rules matched at each
  // position read its runs once.
  struct subject_marked {
    rx::captures& caps;
    ~subject_marked() { caps.subject_mark(0); }
  } marked_text{ws.caps};
  ws.caps.subject_mark(++ws.subject_marks);
  const size_t count = c.rules.list.size();
  if (ws.seen.size() < count) ws.seen.resize(count);
  // A rule matched anchored at a position costs the pass some 40 ns
  // besides its match (its data brought in, the library called, its next
  // start sought), and more as a chopper's rules outgrow the caches: some
  // 220 ns a try among 4,000 rules.
  ws.anchored_try_steps = std::min<uint64_t>(64, 6 + count / 64);
  for (size_t k = 0; k < count; ++k) ws.seen[k].from = static_cast<size_t>(-1);
  const bool many = count > 64;
  const size_t words = (count + 63) / 64;
  const auto later = std::greater<std::pair<size_t, uint32_t>>();
  if (many) {
    ws.due.assign(words, ~0ull);
    if (count % 64) ws.due[words - 1] = (1ull << (count % 64)) - 1;
    ws.waiting.clear();
    ws.asleep.clear();
  }
  size_t pos = 0;
  // Positions inside a character recognise nothing (expressions match in
  // UTF-8 mode, vocabulary words are whole characters): only character
  // starts are tried.
  // Each position counts its rules toward the call's time backstop; a call
  // stopped there leaves the rest of the text unmarked.
  const uint32_t position_rounds = static_cast<uint32_t>(std::min<size_t>(count, CALL_CLOCK_ROUNDS));
  while (pos < len && call_going(s, position_rounds)) {
    // Where the next match of any rule that applies can start, when every
    // such rule is an expression searched ahead: nothing changes the flags
    // before a rule wins, so no rule wins before then.
    size_t skip_to = len;
    const chop_rule* won = nullptr;
    size_t length = 0;
    // Tries rule k at pos: 1 when it wins there (won and length set), 0
    // when not, or a failure.
    auto try_rule = [&](size_t k) __attribute__((always_inline)) -> int {
      const uint64_t bit = 1ull << (k % 64);
      const chop_rule& r = *c.rules.list[k];
      if (r.errors || (r.method == 0 && !r.element) || (r.method != 0 && r.method != 1)) {
        if (many) ws.due[k / 64] &= ~bit;  // never wins
        return 0;
      }
      int applicable = 0;
      if (int rc = chop_rule_prereq_eval(ws.eval_stack, ws.flags, r, &applicable)) return rc;
      if (!applicable) {
        if (many) {
          ws.due[k / 64] &= ~bit;
          ws.asleep.push_back(static_cast<uint32_t>(k));
        }
        return 0;
      }
      if (r.method == 0) {
        size_t b = 0, e = 0, next = 0;
        const bool hit = expression_rule_match(s, ws, k, *r.element, text, len, pos, &b, &e, &next);
        skip_to = std::min(skip_to, next);
        if (!hit) {
          if (many && next > pos) {  // else it is tried at every position
            ws.due[k / 64] &= ~bit;
            if (next < len) {
              ws.waiting.emplace_back(next, static_cast<uint32_t>(k));
              std::push_heap(ws.waiting.begin(), ws.waiting.end(), later);
            }
          }
          return 0;
        }
        length = e > b ? e - b : 0;
      } else {
        skip_to = pos;
        int32_t n = 0;
        if (int rc = vocab_rule_match(s, ws, r, text, len, pos, &n)) return rc;
        if (n < 1) return 0;
        length = static_cast<size_t>(n);
      }
      won = &r;
      return 1;
    };
    int tried = 0;
    if (!many) {
      for (size_t k = 0; k < count && tried == 0; ++k) tried = try_rule(k);
    } else {
      while (!ws.waiting.empty() && ws.waiting.front().first <= pos) {
        const uint32_t k = ws.waiting.front().second;
        ws.due[k / 64] |= 1ull << (k % 64);
        std::pop_heap(ws.waiting.begin(), ws.waiting.end(), later);
        ws.waiting.pop_back();
      }
      if (!ws.waiting.empty()) skip_to = std::min(skip_to, ws.waiting.front().first);
      for (size_t w = 0; w < words && tried == 0; ++w)
        for (uint64_t bits = ws.due[w]; bits && tried == 0; bits &= bits - 1)
          tried = try_rule(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
    }
    if (tried < 0) return tried;
    if (!won) {
      pos = next_start(ws, pos, len);
      // Plain ASCII text starts a character at every byte.
      if (ws.ascii && pos < skip_to) pos = std::min(skip_to, len);
      while (pos < skip_to && pos < len) pos = next_start(ws, pos, len);
      continue;
    }
    if (many && !ws.asleep.empty() && std::memcmp(ws.flags, won->output, sizeof ws.flags) != 0) {
      for (uint32_t k : ws.asleep) ws.due[k / 64] |= 1ull << (k % 64);
      ws.asleep.clear();
    }
    std::memcpy(ws.flags, won->output, sizeof ws.flags);
    if (!*marked) {
      chop_marks_clear(marks, len);
      *marked = true;
    }
    if (length > len - pos) length = len - pos;
    // A match reported from a later start (\K) is measured from pos; its end
    // is kept on a character edge.
    size_t end = pos + length;
    while (end < len && !ws.boundary[end]) ++end;
    if (won->options & 1) {
      marks[pos] = MARK_WORD;
      if (src) src[pos] = {2, won->id};
    }
    if (won->options & 2) {
      marks[end] = MARK_WORD;
      if (src) src[end] = {2, won->id};
    }
    // A rule that matched the empty string still lets the scan go on.
    pos = end > pos ? end : next_start(ws, pos, len);
  }
  return 0;
}

// ---- split ----------------------------------------------------------------

// Most runs are a few bytes long.
inline void copy_run(char* dst, const char* src, size_t n) {
  if (n > 16)
    std::memcpy(dst, src, n);
  else
    uchar_copy_short(dst, src, n);
}

// The runs of the marks as tokens.  The list's text is the source without
// its suppressed runs: the source as it is until a run is suppressed.
int chop_split(chop_workspace& ws, const char* text, size_t len, bool ascii, const uint8_t* marks, word_list& out,
               zx_chop_info* info) {
  bool copying = false;  // a run was suppressed: kept runs are copied one by one
  size_t kept = 0;
  size_t start = 0;
  // Ends the list's text where the split stops.
  auto text_end = [&](size_t upto) {
    if (!copying) {
      std::memcpy(out.text, text, upto);
      kept = upto;
    }
    out.text[kept] = 0;
  };
  for (size_t at = 1; at <= len; ++at) {
    if (marks[at] == MARK_GOES_ON) continue;
    const uint8_t kind = marks[start];
    auto* t = static_cast<word_token*>(block_pool_alloc(ws.tokens));
    if (!t) {
      text_end(start);
      return E_NO_MEMORY;
    }
    t->pool = ws.tokens;
    t->block = t;
    t->offset = static_cast<int32_t>(start);
    const size_t w = at - start;
    t->length = static_cast<int32_t>(w);
    if (ascii) {
      copy_run(t->text, text + start, w);
      t->characters = static_cast<int32_t>(w);
    } else if (ws.boundary[at]) {  // the run ends on a character edge: one copy
      copy_run(t->text, text + start, w);
      int32_t chars = 0;
      for (size_t q = start; q < at; ++q) chars += ws.boundary[q];
      t->characters = chars;
    } else {
      // The run would end inside a character.
      block_pool_free(ws.tokens, t);
      text_end(start);
      return E_CHOP_RUN_DECODE;
    }
    t->text[w] = 0;
    if (kind == MARK_SUPPRESS) {
      if (!copying) {
        std::memcpy(out.text, text, start);
        kept = start;
        copying = true;
      }
    } else if (copying) {
      copy_run(out.text + kept, text + start, w);
      kept += w;
    }
    ptr_vector* v = kind == MARK_TRIM ? &out.separators : kind == MARK_SUPPRESS ? &out.suppressed : &out.words;
    if (ptr_vector_push(v, t)) {
      block_pool_free(ws.tokens, t);
      text_end(at);
      return E_NO_MEMORY;
    }
    if (info && kind == MARK_WORD && info->word_count < static_cast<int32_t>(CHOP_MARKS))
      info->word_sources[info->word_count++] = info->merged_sources[start];
    start = at;
  }
  text_end(len);
  return 0;
}

void sources_clear(chop_source* src, size_t len) {
  for (size_t i = 0; i <= len; ++i) src[i] = chop_source{};
}

// The merged marks of a chop of text (len bytes) with chopper c, in the work
// area of s; *marks stays null when the chop has no runs.
int chop_marks_make(zx_session_info_& s, const chopper* c, const char* text, size_t len, zx_chop_info* info,
                    chop_workspace** workspace, const uint8_t** marks_out) {
  *marks_out = nullptr;
  if (info) {
    info->word_count = 0;
    info->table_marks = nullptr;
    info->rules_marks = nullptr;
  }
  const bool use_table = c->table.use_table != 0;
  const bool use_rules = c->rules.enabled != 0;
  if (!use_table && !use_rules) return 0;
  // An empty text has no runs (empty tokens are chopped often); a record
  // still sees the passes.
  if (len == 0 && !info) return 0;
  if (len > CHOP_TEXT_MAX) {
    ZX_REPORT(&s, E_CHOP_TOO_LONG, MSG_CHOP_TOO_LONG, static_cast<int>(CHOP_TEXT_MAX));
    return E_CHOP_TOO_LONG;
  }
  chop_workspace* ws = chop_workspace_of(&s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  const size_t bad = utf8_scan(reinterpret_cast<const unsigned char*>(text), len, ws->boundary, &ws->ascii);
  if (bad != NO_FAULT) {
    ZX_REPORT(&s, E_CHOP_RUN_DECODE, MSG_CHOP_BAD_UTF8, static_cast<int>(bad));
    return E_CHOP_RUN_DECODE;
  }
  if (info) {
    sources_clear(info->table_sources, len);
    sources_clear(info->rules_sources, len);
    sources_clear(info->merged_sources, len);
  }
  if (use_table) {
    chop_marks_clear(ws->table_marks, len);
    if (int rc = table_pass(s, *c, reinterpret_cast<const unsigned char*>(text), len, ws->table_marks,
                            info ? info->table_sources : nullptr))
      return rc;
  }
  bool rules_marked = false;
  if (use_rules) {
    if (int rc = rules_pass(s, *c, *ws, text, len, ws->rules_marks, info ? info->rules_sources : nullptr,
                            &rules_marked))
      return rc;
    if (!rules_marked && (info || !use_table)) chop_marks_clear(ws->rules_marks, len);
  }
  if (info) {
    info->table_marks = use_table ? ws->table_marks : nullptr;
    info->rules_marks = use_rules ? ws->rules_marks : nullptr;
  }
  const uint8_t* marks = nullptr;
  if (use_table && use_rules && !rules_marked && !info) {
    // Rules that mark nothing leave the table's marks as they are.
    marks = ws->table_marks;
  } else if (use_table && use_rules) {
    chop_marks_merge(ws->table_marks, ws->rules_marks, len, info ? info->table_sources : nullptr,
                     info ? info->rules_sources : nullptr, info ? info->merged_sources : nullptr);
    marks = ws->table_marks;
  } else {
    marks = use_table ? ws->table_marks : ws->rules_marks;
    if (info)
      std::memcpy(info->merged_sources, use_table ? info->table_sources : info->rules_sources,
                  (len + 1) * sizeof(chop_source));
  }
  *workspace = ws;
  *marks_out = marks;
  return 0;
}

int chop_run_steps(zx_session_info_& s, int32_t index, const char* text, word_list& out, zx_chop_info* info) {
  chopper* c = nullptr;
  if (int rc = chopper_resolve(&s, index, &c)) return rc;
  if (!text) return E_ARG;
  const size_t len = strnlen(text, CHOP_TEXT_MAX + 1);
  if (int rc = word_list_init(&s, out, len)) return rc;
  chop_workspace* ws = nullptr;
  const uint8_t* marks = nullptr;
  if (int rc = chop_marks_make(s, c, text, len, info, &ws, &marks)) return rc;
  return marks ? chop_split(*ws, text, len, ws->ascii, marks, out, info) : 0;
}

// The runs' places from the marks: the split's runs, without their tokens.
// A run that would end inside a character fails as the split does.
// Keeps a built-in chopper's places of text for the same text chopped again.
void places_memo_keep(zx_session_info_& s, int32_t index, const char* text, size_t len, const chop_places& p) {
  if (index >= 0 || len > CHOP_TEXT_MAX) return;
  auto* ws = static_cast<chop_workspace*>(s.parts[SP_CHOP_WS]);  // not made for a memo
  if (!ws) return;
  std::memcpy(ws->memo_text, text, len);
  ws->memo_len = len;
  ws->memo_count = p.count;
  std::memcpy(ws->memo_start, p.start, (static_cast<size_t>(p.count) + 1) * sizeof p.start[0]);
  std::memcpy(ws->memo_kind, p.kind, static_cast<size_t>(p.count));
  ws->memo_index = index;
}

bool places_memo_find(zx_session_info_& s, int32_t index, const char* text, size_t len, chop_places& out) {
  if (index >= 0) return false;
  const auto* ws = static_cast<const chop_workspace*>(s.parts[SP_CHOP_WS]);
  if (!ws || ws->memo_index != index || ws->memo_len != len || std::memcmp(ws->memo_text, text, len) != 0)
    return false;
  out.count = ws->memo_count;
  std::memcpy(out.start, ws->memo_start, (static_cast<size_t>(ws->memo_count) + 1) * sizeof out.start[0]);
  std::memcpy(out.kind, ws->memo_kind, static_cast<size_t>(ws->memo_count));
  return true;
}

int chop_places_steps(zx_session_info_& s, int32_t index, const char* text, chop_places& out) {
  chopper* c = nullptr;
  if (int rc = chopper_resolve(&s, index, &c)) return rc;
  if (!text) return E_ARG;
  const size_t len = strnlen(text, CHOP_TEXT_MAX + 1);
  if (places_memo_find(s, index, text, len, out)) return 0;
  chop_workspace* ws = nullptr;
  const uint8_t* marks = nullptr;
  if (int rc = chop_marks_make(s, c, text, len, nullptr, &ws, &marks)) return rc;
  if (!marks) {
    places_memo_keep(s, index, text, len, out);
    return 0;
  }
  int32_t n = 0;
  size_t start = 0;
  for (size_t at = 1; at <= len; ++at) {
    if (marks[at] == MARK_GOES_ON) continue;
    if (!ws->boundary[at]) {
      out.count = 0;
      return E_CHOP_RUN_DECODE;
    }
    out.start[n] = static_cast<uint16_t>(start);
    out.kind[n++] = marks[start];
    start = at;
  }
  out.start[n] = static_cast<uint16_t>(len);
  out.count = n;
  places_memo_keep(s, index, text, len, out);
  return 0;
}

}  // namespace

// ---- work area and word lists ---------------------------------------------

int chop_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) chop_workspace();
  if (!ws) return E_NO_MEMORY;
  if (block_pool_create(&ws->tokens, sizeof(word_token)) != 0) {
    delete ws;
    return E_NO_MEMORY;
  }
  *slot = ws;
  return 0;
}

void chop_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<chop_workspace*>(slot);
  if (!ws) return;
  block_pool_destroy(ws->tokens);
  delete ws;
}

chop_workspace* chop_workspace_of(zx_session_info_* s) {
  return s ? static_cast<chop_workspace*>(session_part_use(*s, SP_CHOP_WS)) : nullptr;
}

int word_list_init(zx_session_info_* s, word_list& list, size_t text_length) {
  list.text[0] = 0;
  // A text has at most as many runs as bytes: the larger blocks (1024
  // slots) hold any chop, the smaller ones (80) a short text.  The list's
  // own slots come first; a vector that fills them moves to such a block.
  block_pool* pool = s ? (text_length <= VECTOR_SLOTS_SMALL ? s->pool_320 : s->pool_4096) : nullptr;
  if (pool) {
    ptr_vector_init_borrowed(&list.words, list.inline_slots[0], word_list::INLINE_SLOTS, pool);
    ptr_vector_free_hook_set(&list.words, nullptr);
    // The other two alike, each in its own slots.
    list.separators = list.words;
    list.separators.items = list.inline_slots[1];
    list.suppressed = list.words;
    list.suppressed.items = list.inline_slots[2];
    return 0;
  }
  for (ptr_vector* v : {&list.words, &list.separators, &list.suppressed}) {
    if (ptr_vector_init(pool, v)) return E_NO_MEMORY;
    ptr_vector_free_hook_set(v, nullptr);
  }
  return 0;
}

void word_list_release(word_list& list) {
  for (ptr_vector* v : {&list.words, &list.separators, &list.suppressed}) {
    for (int32_t i = 0; i < v->count; ++i) {
      auto* t = static_cast<word_token*>(v->items[i]);
      if (t) block_pool_free(t->pool, t);
    }
    v->count = 0;
    ptr_vector_destroy(v);
  }
  list.text[0] = 0;
}

void chop_marks_clear(uint8_t* marks, size_t len) {
  std::memset(marks, MARK_GOES_ON, len);
  marks[0] = MARK_WORD;
  marks[len] = MARK_WORD;
}

namespace {

// The merge, with the sources copied or not (the loop stays free of the
// test when no record asks for them).
template <bool with_sources>
void marks_merge_as(uint8_t* t, const uint8_t* r, size_t len, const chop_source* tsrc, const chop_source* rsrc,
                    chop_source* merged) {
  uint8_t last = MARK_GOES_ON;
  bool rules_own = false;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t tm = t[i], rm = r[i];
    if (tm == MARK_GOES_ON && rm == MARK_GOES_ON && last != MARK_GOES_ON) {
      // Neither side marks here: after a mark the run goes on, whoever owns it.
      if (with_sources) merged[i] = rules_own ? rsrc[i] : tsrc[i];
      continue;
    }
    uint8_t m;
    if (tm == MARK_GOES_ON && !rules_own) {
      if (priority(last) > priority(rm)) {
        m = MARK_GOES_ON;
      } else {
        m = rm;
        rules_own = true;
        last = rm;
      }
    } else if (rm == MARK_GOES_ON && rules_own) {
      if (priority(last) > priority(tm)) {
        m = MARK_GOES_ON;
      } else {
        m = tm;
        rules_own = false;
        last = tm;
      }
    } else if (priority(rm) > priority(tm)) {  // a tie goes to the table
      m = rm;
      rules_own = true;
      last = rm;
    } else {
      m = tm;
      rules_own = false;
      last = tm;
    }
    if (with_sources) merged[i] = rules_own ? rsrc[i] : tsrc[i];
    t[i] = m;
  }
}

}  // namespace

void chop_marks_merge(uint8_t* t, const uint8_t* r, size_t len, const chop_source* tsrc, const chop_source* rsrc,
                      chop_source* merged) {
  if (merged && tsrc && rsrc)
    marks_merge_as<true>(t, r, len, tsrc, rsrc, merged);
  else
    marks_merge_as<false>(t, r, len, nullptr, nullptr, nullptr);
}

int chop_text_places(zx_session_info_* s, int32_t index, const char* text, chop_places& out) {
  out.count = 0;
  out.start[0] = 0;
  if (!s) return E_NO_SESSION;
  try {
    return chop_places_steps(*s, index, text, out);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

int chop_run(zx_session_info_* s, int32_t index, const char* text, word_list& out, zx_chop_info* info) {
  // Whatever fails below, the caller can release the list.
  out.text[0] = 0;
  out.words = ptr_vector{};
  out.separators = ptr_vector{};
  out.suppressed = ptr_vector{};
  if (!s) return E_NO_SESSION;
  try {
    return chop_run_steps(*s, index, text, out, info);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

}  // namespace zx

// ---- exports ----------------------------------------------------------------

using namespace zx;

namespace {

// Releases a word list however an export leaves.
struct word_list_guard {
  word_list list;
  word_list_guard() {
    list.text[0] = 0;
    list.words = ptr_vector{};
    list.separators = ptr_vector{};
    list.suppressed = ptr_vector{};
  }
  ~word_list_guard() { word_list_release(list); }
};

int chop_string_export(zx_session_info_& session, int index, const char* text, char (*words)[ZX_CHOP_WORD_SIZE],
                       int* count, zx_chop_info* info) {
  if (int rc = check_false(&session, ZX_UNIT, __LINE__, "count > 0", *count <= 0)) return rc;
  const int room = *count;
  *count = 0;
  return boundary([&] {
    char in[CHOP_TEXT_MAX + 1];
    int conv = api_text_in_1024(&session, text, in, 1);
    if (conv < 0) return conv;
    // A word buffer holds the word and the session encoding's terminator
    // (two bytes in UCS-2).
    int term = 1;
    if (int rc = encoding_char_size_min(session, session.encoding, &term)) return rc;
    const size_t limit = ZX_CHOP_WORD_SIZE - static_cast<size_t>(term);
    word_list_guard g;
    if (int rc = chop_run(&session, index, in, g.list, info)) return rc;
    const int n = std::min(room, static_cast<int>(word_list_count(g.list)));
    for (int i = 0; i < n; ++i) {
      if (int rc = warning_keep(api_text_out(&session, word_list_word(g.list, i)->text, words[i], limit, 1), conv))
        return rc;
      *count = i + 1;
    }
    return conv;
  });
}

int info_word_check(zx_session_info_& session, const zx_chop_info* info, int word) {
  if (word >= 0 && word < info->word_count) return 0;
  ZX_REPORT(&session, E_INDEX, MSG_CHOP_WORD_INDEX, word, static_cast<int>(info->word_count));
  return E_INDEX;
}

}  // namespace

ZX_EXPORT int zx_chop_string_with_info(zx_session_info_* session, int index, const char* text,
                                       char (*words)[ZX_CHOP_WORD_SIZE], int* count, zx_chop_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(words), ZX_ARG(count));
  return chop_string_export(*session, index, text, words, count, info);
}

ZX_EXPORT int zx_aaaaxb(zx_session_info_* session, int index, const char* text, char (*words)[ZX_CHOP_WORD_SIZE],
                        int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(words), ZX_ARG(count));
  return chop_string_export(*session, index, text, words, count, nullptr);
}

ZX_EXPORT int zx_chop_info_init(zx_session_info_* session, zx_chop_info** info) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info));
  *info = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *info = new (std::nothrow) zx_chop_info();
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_chop_info_free(zx_session_info_* session, zx_chop_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any);
  delete info;
  return 0;
}

ZX_EXPORT int zx_chop_info_source_type_get(zx_session_info_* session, zx_chop_info* info, int word, int* type) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(type));
  if (int rc = info_word_check(*session, info, word)) return rc;
  *type = info->word_sources[word].type;
  return 0;
}

ZX_EXPORT int zx_chop_info_source_data_get(zx_session_info_* session, zx_chop_info* info, int word, int* data) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(data));
  if (int rc = info_word_check(*session, info, word)) return rc;
  *data = info->word_sources[word].data;
  return 0;
}
