// The casing engine, its work area and the case result record.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/case/case.h"
#include "platform/uchar.h"

namespace zx {

namespace {

constexpr size_t WORD_SIZE = CASE_WORD_MAX + 1;

// One result array of the work area's stack, given back on every exit.
struct array_hold {
  explicit array_hold(scheme_output_stack& stack) : stack_(stack) {}
  ~array_hold() {
    if (array) scheme_output_stack_pop(stack_);
  }
  array_hold(const array_hold&) = delete;
  array_hold& operator=(const array_hold&) = delete;
  int take() { return scheme_output_stack_push(stack_, &array); }
  scheme_output_array* array = nullptr;

 private:
  scheme_output_stack& stack_;
};

// Arrays of word buffers from the work area's stack, one slot a word, given
// back on every exit (in stack order, after the scheme's own arrays).
class word_slots {
 public:
  explicit word_slots(scheme_output_stack& stack) : stack_(stack) {}
  ~word_slots() {
    for (; taken_ > 0; --taken_) scheme_output_stack_pop(stack_);
  }
  word_slots(const word_slots&) = delete;
  word_slots& operator=(const word_slots&) = delete;
  // Buffers for n words (one word: the caller's own buffer).
  int take(int32_t n, char* single) {
    if (n == 1) {
      buffers_[0] = single;
      return 0;
    }
    for (int32_t k = 0; k < n; ++k) {
      const int32_t a = k / SCHEME_OUTPUTS_MAX;
      if (a == taken_) {
        if (int rc = scheme_output_stack_push(stack_, &arrays_[a])) return rc;
        ++taken_;
      }
      char* slot = scheme_output_slot(*arrays_[a], k % SCHEME_OUTPUTS_MAX);
      if (!slot) return E_NO_MEMORY;
      if (k < INLINE) buffers_[k] = slot;
    }
    return 0;
  }
  char* at(int32_t k) const {
    return k < INLINE ? buffers_[k] : arrays_[k / SCHEME_OUTPUTS_MAX]->slots[k % SCHEME_OUTPUTS_MAX].get();
  }

 private:
  static constexpr int32_t INLINE = 8;
  static constexpr int32_t ARRAYS = static_cast<int32_t>(CHOP_MARKS / SCHEME_OUTPUTS_MAX + 1);
  scheme_output_stack& stack_;
  // Set by take() before any read.
  scheme_output_array* arrays_[ARRAYS];
  char* buffers_[INLINE];
  int32_t taken_ = 0;
};

// A chop read in the text itself: the words' places and, between two
// words, the separators (trimmed runs; suppressed runs drop out).
struct chopped_text {
  const char* text = nullptr;
  chop_places places;
  int32_t count = 0;
  int16_t word[CHOP_MARKS];  // place of each word

  const char* word_text(int32_t k) const { return text + places.start[word[k]]; }
  size_t word_length(int32_t k) const { return places.start[word[k] + 1] - places.start[word[k]]; }
  // Separators between word k - 1 and word k: sep(text, length) each.
  template <class Sep>
  void separators_before(int32_t k, Sep sep) const {
    for (int32_t i = word[k - 1] + 1; i < word[k]; ++i)
      if (places.kind[i] == MARK_TRIM) sep(text + places.start[i], size_t{places.start[i + 1]} - places.start[i]);
  }
};

// Appends texts to a buffer; the first piece that does not fit whole is cut
// at a character boundary and ends the text, so it never has a hole.
struct text_out {
  char* p;
  size_t room;  // bytes before the terminator
  size_t n = 0;
  bool full = false;
  text_out(char* buffer, size_t size) : p(buffer), room(size - 1) { p[0] = 0; }
  void add(const char* t, size_t len) {
    if (full) return;
    const size_t k = uchar_cut_length(t, len, room - n);
    std::memcpy(p + n, t, k);
    n += k;
    p[n] = 0;
    full = k < len;
  }
};

// The text of words [p, q] with the separators between them, each word's
// text given by word(k).
template <class Word>
void run_text(const chopped_text& c, int32_t p, int32_t q, Word word, char* buffer) {
  text_out o(buffer, WORD_SIZE);
  for (int32_t k = p; k <= q; ++k) {
    if (k > p) c.separators_before(k, [&o](const char* t, size_t n) { o.add(t, n); });
    const char* t = word(k);
    o.add(t, std::strlen(t));
  }
}

// The same of the words as chopped.
void source_text(const chopped_text& c, int32_t p, int32_t q, char* buffer) {
  text_out o(buffer, WORD_SIZE);
  for (int32_t k = p; k <= q; ++k) {
    if (k > p) c.separators_before(k, [&o](const char* t, size_t n) { o.add(t, n); });
    o.add(c.word_text(k), c.word_length(k));
  }
}

// Characters of well-formed UTF-8.
size_t characters(const char* t, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80;
  return count;
}

bool is_ascii(const char* t) {
  for (; *t; ++t)
    if (static_cast<unsigned char>(*t) >= 0x80) return false;
  return true;
}

// Letters of plain ASCII case alike under the general and Lithuanian rules;
// Turkish and Azeri case "i" and "I" their own way.
bool ascii_rules(const char* tag, const char* t) { return (!tag || tag[0] == 'l') && is_ascii(t); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// First character upper case, the rest lower case.  The rest is lower-cased
// together with the first character where that keeps the first character's
// own lower case (so a word's last sigma is seen at the word's end); where
// the rules join them differently, the rest is lower-cased alone.
void proper_word(const char* tag, char* text) {
  if (ascii_rules(tag, text)) {
    if (!text[0]) return;
    text[0] = ascii_upper(text[0]);
    for (char* p = text + 1; *p; ++p) *p = ascii_lower(*p);
    return;
  }
  // Under the general rules an ASCII first letter cases alone, whatever
  // follows it: one lower-casing of the word gives the rest.
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  if (!tag && lead != 0 && lead < 0x80) {
    char lower_all[WORD_SIZE];
    uchar_lower_cs(nullptr, text, lower_all, sizeof lower_all);
    text[0] = ascii_upper(static_cast<char>(lead));
    uchar_bufcopy(lower_all + 1, text + 1, WORD_SIZE - 1);
    return;
  }
  int len = 0;
  if (uchar_toint(text, &len) <= 0 || len <= 0) return;
  char first[8] = {0};
  std::memcpy(first, text, std::min<size_t>(static_cast<size_t>(len), sizeof first - 1));
  char upper[64], lower_first[64], lower_all[WORD_SIZE], out[WORD_SIZE];
  const size_t nu = uchar_upper_cs(tag, first, upper, sizeof upper);
  const size_t nf = uchar_lower_cs(tag, first, lower_first, sizeof lower_first);
  uchar_lower_cs(tag, text, lower_all, sizeof lower_all);
  const char* rest = std::strncmp(lower_all, lower_first, nf) == 0 ? lower_all + nf : nullptr;
  char rest_alone[WORD_SIZE];
  if (!rest) {
    uchar_lower_cs(tag, text + len, rest_alone, sizeof rest_alone);
    rest = rest_alone;
  }
  std::memcpy(out, upper, nu);
  uchar_bufcopy(rest, out + nu, sizeof out - nu);
  std::memcpy(text, out, std::strlen(out) + 1);
}

// A word (WORD_SIZE buffer) put into the mode's case in place.
void mode_case(const char* tag, int mode, char* text) {
  switch (mode) {
    case CASE_UPPER:
      if (ascii_rules(tag, text))
        for (char* p = text; *p; ++p) *p = ascii_upper(*p);
      else
        uchar_upper_cs(tag, text, text, WORD_SIZE);
      break;
    case CASE_LOWER:
      if (ascii_rules(tag, text))
        for (char* p = text; *p; ++p) *p = ascii_lower(*p);
      else
        uchar_lower_cs(tag, text, text, WORD_SIZE);
      break;
    case CASE_PROPER:
      proper_word(tag, text);
      break;
    default:
      break;
  }
}

size_t blanks_in(const char* t, size_t n) { return static_cast<size_t>(std::count(t, t + n, ' ')); }

// The last word of the longest run from word p whose text holds fewer than
// limit blanks: a key of b blanks equals no run holding more.
int32_t last_word_within(const chopped_text& c, int32_t p, int32_t limit) {
  size_t blanks = blanks_in(c.word_text(p), c.word_length(p));
  int32_t last = p;
  for (int32_t k = p + 1; k < c.count; ++k) {
    c.separators_before(k, [&blanks](const char* t, size_t n) { blanks += blanks_in(t, n); });
    blanks += blanks_in(c.word_text(k), c.word_length(k));
    if (limit <= 0 || blanks >= static_cast<size_t>(limit)) break;
    last = k;
  }
  return last;
}

struct engine_run {
  zx_session_info_* s;
  case_workspace* w;
  int mode;
  const char* tag;
  zx_case_info* info;
  const chopped_text& c;
  const scheme* sch = nullptr;
  uint32_t skip = 0;
  const regexlib* known = nullptr;

  // Words [p, q] take the standard character by character: each word the
  // characters at its own place in the run.
  void split(const word_slots& words, int32_t p, int32_t q, const char* standard) const {
    size_t at = 0;  // characters of the run before the next piece
    for (int32_t k = p; k <= q; ++k) {
      if (k > p) c.separators_before(k, [&at](const char* t, size_t n) { at += characters(t, n); });
      char* t = words.at(k - p);
      const size_t n = characters(t, std::strlen(t));
      const char* from = uchar_seek(standard, at);
      const char* to = uchar_seek(from, n);
      const size_t bytes = std::min(static_cast<size_t>(to - from), CASE_WORD_MAX);
      std::memcpy(t, from, bytes);
      t[bytes] = 0;
      at += n;
    }
  }

  // One entry: word p alone (p == q) or the run of words p to q that the
  // known-word scheme lists, cased into words (the words as chopped on
  // entry).  listed: whether the scheme may list a text that begins with
  // word p.
  int entry(const word_slots& words, int32_t p, int32_t q, bool listed) {
    char chopped_copy[WORD_SIZE], scheme_text[WORD_SIZE], regex_text[WORD_SIZE];
    scheme_text[0] = regex_text[0] = 0;
    auto word = [&words, p](int32_t k) -> const char* { return words.at(k - p); };
    // A word alone is its own text; it is copied only when the record needs
    // it after the word is cased.
    const char* chopped = chopped_copy;
    if (p == q && !info)
      chopped = words.at(0);
    else
      source_text(c, p, q, chopped_copy);
    if (!chopped[0]) return 0;
    bool by_scheme = false, by_regexlib = false;
    // A phrase lookup of a text no key can begin with finds nothing; an
    // element lookup of a word may look up pieces of it.
    if (sch && (listed || (p == q && (sch->flags & SCH_ELEMENT)))) {
      array_hold out(w->stack);
      if (int rc = out.take()) return rc;
      char* first = out.array->slots[0].get();
      char* const outputs[1] = {first};
      // A run is looked up as one phrase; a word as the scheme says.
      const uint32_t flags = p == q ? sch->flags : (sch->flags & ~SCH_ELEMENT);
      int32_t count = 0, found = 0;
      if (int rc = scheme_apply(s, *sch, flags, chopped, 1, SCHEME_OUTPUT_SIZE, 0, outputs, &count, &found); rc < 0)
        return rc;
      if (found > 0 && p == q) {
        text_buffer_copy(words.at(0), first, WORD_SIZE);
        by_scheme = true;
      } else if (found > 0 && uchar_length(first) == uchar_length(chopped)) {
        split(words, p, q, first);
        by_scheme = true;
      }
      if (by_scheme && info) {
        run_text(c, p, q, word, scheme_text);
        info->scheme_matched = 1;
      }
    }
    if (known && (!skip || !by_scheme)) {
      char result[WORD_SIZE];
      for (int32_t k = p; k <= q; ++k) {
        char* t = words.at(k - p);
        const size_t n = std::strlen(t);
        // Most words cannot begin a known pattern: no trip through the library.
        if (n <= CASE_WORD_MAX && !regexlib_may_match_text(s, *known, t, n)) continue;
        const int rc = regexlib_apply_text(s, *known, t, result, w->rx);
        if (rc < 0) return rc;
        if (rc == 0) continue;
        text_buffer_copy(words.at(k - p), result, WORD_SIZE);
        by_regexlib = true;
      }
      if (by_regexlib && info) {
        run_text(c, p, q, word, regex_text);
        info->regex_matched = 1;
      }
    }
    if (info)
      if (int rc = case_info_word_add(info, chopped, by_scheme ? 1 : 0, scheme_text, regex_text)) return rc;
    if (!by_scheme && !by_regexlib)
      for (int32_t k = p; k <= q; ++k) mode_case(tag, mode, words.at(k - p));
    return 0;
  }

  // The longest run from word p that the scheme lists as one key, or p.
  int longest_run(int32_t p, bool listed, int32_t* q) {
    *q = p;
    if (!sch || !listed || p + 1 >= c.count) return 0;
    // Start at the longest run that could still be a key (codes say nothing
    // of the words of a key).
    const int32_t last = sch->sorted_by == scheme_key::data ? last_word_within(c, p, sch->key_words_max) : c.count - 1;
    char text[WORD_SIZE];
    for (int32_t r = last; r > p; --r) {
      source_text(c, p, r, text);
      const int hit = scheme_entry_find(s, *sch, text, nullptr);
      if (hit < 0) return hit;
      if (hit > 0) {
        *q = r;
        return 0;
      }
    }
    return 0;
  }
};

const regexlib* regexlib_of(zx_session_info_* s, int32_t index) {
  regexlib* lib = nullptr;
  return index >= 0 && regexlib_get_by_index(s, index, &lib) == 0 ? lib : nullptr;
}

}  // namespace

// ---- the result record ----

void case_info_clear(zx_case_info& info) {
  info.preprocessed[0] = 0;
  info.entries.clear();
  info.preprocessing_matched = info.scheme_matched = info.regex_matched = info.postprocessing_matched = 0;
  info.joined[0] = 0;
}

int case_info_word_add(zx_case_info* info, const char* chopped, uint32_t scheme_matched, const char* scheme_text,
                       const char* regex_text) {
  if (!info) return 0;
  auto copy = [](const char* t) {
    std::unique_ptr<char[]> b(fault_hit() ? nullptr : new (std::nothrow) char[WORD_SIZE]);
    if (b) text_buffer_copy(b.get(), t ? t : "", WORD_SIZE);
    return b;
  };
  case_info_entry e;
  e.chopped = copy(chopped);
  e.scheme = copy(scheme_text);
  e.regex = copy(regex_text);
  e.scheme_matched = scheme_matched;
  if (!e.chopped || !e.scheme || !e.regex) return E_NO_MEMORY;
  return boundary([&] {
    info->entries.push_back(std::move(e));
    return 0;
  });
}

// ---- the work area ----

int case_workspace_create(zx_session_info_&, void** slot) {
  auto* w = fault_hit() ? nullptr : new (std::nothrow) case_workspace();
  if (!w) return E_NO_MEMORY;
  scheme_output_stack_init(w->stack);
  w->initialized = 1;
  *slot = w;
  return 0;
}

void case_workspace_free(zx_session_info_&, void* slot) {
  auto* w = static_cast<case_workspace*>(slot);
  if (!w) return;
  if (w->initialized) scheme_output_stack_free(w->stack);
  delete w;
}

case_workspace* case_workspace_of(zx_session_info_* s) {
  return s ? static_cast<case_workspace*>(session_part_use(*s, SP_CASE_WS)) : nullptr;
}

// ---- the engine ----

int case_engine_run(zx_session_info_* s, const defn_record* d, case_workspace* w, int mode, const char* input,
                    size_t max_len, char* output, zx_case_info* info) {
  if (!s) return E_NO_SESSION;
  output[0] = 0;
  if (!w) return E_NO_MEMORY;
  const size_t cap = max_len + 1;
  const char* tag = case_locale_lang_tag_get(current_locale_code(s));
  char work[CASE_TEXT_MAX + 1];

  // Upper and lower case without words to look up: the whole text at once,
  // which equals casing it word by word after a white-space chop.
  if (!d && !info && mode != CASE_PROPER) {
    text_buffer_copy(work, input, std::min(cap, sizeof work));
    if (mode == CASE_UPPER)
      uchar_upper_cs(tag, work, output, cap);
    else if (mode == CASE_LOWER)
      uchar_lower_cs(tag, work, output, cap);
    else
      text_buffer_copy(output, work, cap);
    return 0;
  }

  // Words are chopped from at most CASE_WORK_MAX bytes.
  const size_t work_cap = std::min(max_len, CASE_WORK_MAX) + 1;
  const case_defn_part* part = d ? case_part_of(*d) : nullptr;
  const regexlib* pre = d && !d->preproc_regexlibs.empty() ? regexlib_of(s, d->preproc_regexlibs[0]) : nullptr;
  int pre_matched = 0;
  if (pre) {
    pre_matched = regexlib_apply_text(s, *pre, input, work, w->rx);
    if (pre_matched < 0) return pre_matched;
    work[uchar_cut_length(work, std::strlen(work), work_cap - 1)] = 0;
  } else {
    text_buffer_copy(work, input, work_cap);
  }
  if (info) {
    text_buffer_copy(info->preprocessed, work, sizeof info->preprocessed);
    info->preprocessing_matched = pre_matched > 0 ? 1 : 0;
  }

  chopped_text c;
  c.text = work;
  if (int rc = chop_text_places(s, d ? d->chopper : -1, work, c.places)) return rc;
  for (int32_t i = 0; i < c.places.count; ++i)
    if (c.places.kind[i] == MARK_WORD) c.word[c.count++] = static_cast<int16_t>(i);

  engine_run run{s, w, mode, tag, info, c};
  if (part) {
    run.skip = part->skip;
    run.known = regexlib_of(s, part->regexlib);
    if (part->scheme >= 0) {
      scheme* sch = nullptr;
      if (int rc = scheme_get_by_index(s, part->scheme, &sch)) return rc;
      if (scheme_editable(*sch)) {
        ZX_REPORT(s, E_SCHEME_EDITABLE, MSG_SCH_APPLY_EDITABLE, scheme_name_of(s, *sch));
        return E_SCHEME_EDITABLE;
      }
      run.sch = sch;
    }
  }

  // The output: a separator at the very start, the words cased entry by
  // entry with the separators between them, and the last separator when it
  // follows the last word.
  text_out joined(output, cap);
  if (c.places.count > 0 && c.places.kind[0] == MARK_TRIM) joined.add(c.text, c.places.start[1]);
  for (int32_t p = 0; p < c.count;) {
    int32_t q = p;
    const bool listed = run.sch && scheme_key_may_begin(*run.sch, c.word_text(p), c.word_length(p));
    if (int rc = run.longest_run(p, listed, &q)) return rc;
    char single[WORD_SIZE];
    word_slots words(w->stack);
    if (int rc = words.take(q - p + 1, single)) return rc;
    for (int32_t k = p; k <= q; ++k) {
      char* t = words.at(k - p);
      std::memcpy(t, c.word_text(k), c.word_length(k));
      t[c.word_length(k)] = 0;
    }
    if (int rc = run.entry(words, p, q, listed)) return rc;
    for (int32_t k = p; k <= q; ++k) {
      if (k > 0) c.separators_before(k, [&joined](const char* t, size_t n) { joined.add(t, n); });
      const char* t = words.at(k - p);
      joined.add(t, std::strlen(t));
    }
    p = q + 1;
  }
  if (c.count > 0) {
    int32_t last = c.places.count - 1;
    while (last > c.word[c.count - 1] && c.places.kind[last] != MARK_TRIM) --last;
    if (last > c.word[c.count - 1])
      joined.add(c.text + c.places.start[last], size_t{c.places.start[last + 1]} - c.places.start[last]);
  }
  if (info) text_buffer_copy(info->joined, output, sizeof info->joined);

  if (const regexlib* post = d ? regexlib_of(s, d->postproc_regexlib) : nullptr) {
    char result[WORD_SIZE];
    const int rc = regexlib_apply_text(s, *post, output, result, w->rx);
    if (rc < 0) return rc;
    if (rc > 0) {
      text_buffer_copy(output, result, cap);
      if (info) info->postprocessing_matched = 1;
    }
  }
  return 0;
}

}  // namespace zx
