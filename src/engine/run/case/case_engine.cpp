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
#include "engine/run/morph/morph_words.h"
#include "platform/uchar.h"

namespace zx {

namespace {

constexpr size_t WORD_SIZE = CASE_WORD_MAX + 1;

struct word_list_hold {
  word_list list{};
  ~word_list_hold() { word_list_release(list); }
};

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

word_token& word_at(word_list& l, int32_t i) { return *static_cast<word_token*>(ptr_vector_get(&l.words, i)); }
const word_token& sep_at(const word_list& l, int32_t i) {
  return *static_cast<const word_token*>(ptr_vector_get(&l.separators, i));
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

// Walks words [p, q] in text order with the separators between them:
// sep(text) for each separator, word(k, token) for each word.
template <class Sep, class Word>
void run_walk(const word_list& l, int32_t p, int32_t q, Sep sep, Word word) {
  const int32_t seps = l.separators.count;
  int32_t at = 0;
  for (int32_t k = p; k <= q; ++k) {
    const word_token& w = *static_cast<const word_token*>(ptr_vector_get(&l.words, k));
    if (k > p) {
      const word_token& before = *static_cast<const word_token*>(ptr_vector_get(&l.words, k - 1));
      const int32_t lo = before.offset + before.length;
      while (at < seps && sep_at(l, at).offset < lo) ++at;
      for (; at < seps && sep_at(l, at).offset < w.offset; ++at) sep(sep_at(l, at).text);
    }
    word(k, w);
  }
}

// The text of words [p, q] with the separators between them.
void run_text(const word_list& l, int32_t p, int32_t q, char* buffer) {
  word_list_text_range_get(buffer, WORD_SIZE, l, p, q + 1);
}

int32_t blanks_in(const char* t) { return static_cast<int32_t>(std::count(t, t + std::strlen(t), ' ')); }

// The last word of the longest run from word p whose text holds fewer than
// limit blanks: a key of b blanks equals no run holding more.
int32_t last_word_within(const word_list& l, int32_t p, int32_t limit) {
  const int32_t n = word_list_count(l), seps = l.separators.count;
  int32_t blanks = blanks_in(static_cast<const word_token*>(ptr_vector_get(&l.words, p))->text);
  int32_t at = 0, last = p;
  for (int32_t k = p + 1; k < n; ++k) {
    const word_token& before = *static_cast<const word_token*>(ptr_vector_get(&l.words, k - 1));
    const word_token& w = *static_cast<const word_token*>(ptr_vector_get(&l.words, k));
    while (at < seps && sep_at(l, at).offset < before.offset + before.length) ++at;
    for (; at < seps && sep_at(l, at).offset < w.offset; ++at) blanks += blanks_in(sep_at(l, at).text);
    blanks += blanks_in(w.text);
    if (blanks >= limit) break;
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
  const scheme* sch = nullptr;
  uint32_t skip = 0;
  const regexlib* known = nullptr;

  // Words [p, q] take the standard character by character: each word the
  // characters at its own place in the run.
  void split(word_list& l, int32_t p, int32_t q, const char* standard) {
    size_t at = 0;  // characters of the run before the next piece
    auto sep = [&at](const char* t) { at += uchar_length(t); };
    run_walk(l, p, q, sep, [&](int32_t k, const word_token&) {
      word_token& t = word_at(l, k);
      const size_t n = uchar_length(t.text);
      const char* from = uchar_seek(standard, at);
      const char* to = uchar_seek(from, n);
      const size_t bytes = std::min(static_cast<size_t>(to - from), CASE_WORD_MAX);
      std::memcpy(t.text, from, bytes);
      t.text[bytes] = 0;
      at += n;
    });
  }

  // One entry: word p alone (p == q) or the run of words p to q that the
  // known-word scheme lists.  listed: whether the scheme may list a text
  // that begins with word p.
  int entry(word_list& l, int32_t p, int32_t q, bool listed) {
    char chopped_copy[WORD_SIZE], scheme_text[WORD_SIZE], regex_text[WORD_SIZE];
    scheme_text[0] = regex_text[0] = 0;
    // A word alone is its own text; it is copied only when the record needs
    // it after the word is cased.
    const char* chopped = chopped_copy;
    if (p == q && !info)
      chopped = word_at(l, p).text;
    else
      run_text(l, p, q, chopped_copy);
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
        text_buffer_copy(word_at(l, p).text, first, WORD_SIZE);
        by_scheme = true;
      } else if (found > 0 && uchar_length(first) == uchar_length(chopped)) {
        split(l, p, q, first);
        by_scheme = true;
      }
      if (by_scheme && info) {
        run_text(l, p, q, scheme_text);
        info->scheme_matched = 1;
      }
    }
    if (known && (!skip || !by_scheme)) {
      char result[WORD_SIZE];
      for (int32_t k = p; k <= q; ++k) {
        const int rc = regexlib_apply_text(s, *known, word_at(l, k).text, result, w->rx);
        if (rc < 0) return rc;
        if (rc == 0) continue;
        text_buffer_copy(word_at(l, k).text, result, WORD_SIZE);
        by_regexlib = true;
      }
      if (by_regexlib && info) {
        run_text(l, p, q, regex_text);
        info->regex_matched = 1;
      }
    }
    if (int rc = case_info_word_add(info, chopped, by_scheme ? 1 : 0, scheme_text, regex_text)) return rc;
    if (!by_scheme && !by_regexlib)
      for (int32_t k = p; k <= q; ++k) mode_case(tag, mode, word_at(l, k).text);
    return 0;
  }

  // The longest run from word p that the scheme lists as one key, or p.
  int longest_run(const word_list& l, int32_t p, bool listed, int32_t* q) {
    *q = p;
    const int32_t n = word_list_count(l);
    if (!sch || !listed || p + 1 >= n) return 0;
    // Start at the longest run that could still be a key (codes say nothing
    // of the words of a key).
    const int32_t last = sch->sorted_by == scheme_key::data ? last_word_within(l, p, sch->key_words_max) : n - 1;
    char text[WORD_SIZE];
    for (int32_t r = last; r > p; --r) {
      run_text(l, p, r, text);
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

  engine_run run{s, w, mode, tag, info};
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

  word_list_hold words;
  if (int rc = chop_text(s, d ? d->chopper : -1, work, words.list)) return rc;
  for (int32_t p = 0; p < word_list_count(words.list);) {
    int32_t q = p;
    const char* first = word_list_word(words.list, p)->text;
    const bool listed = run.sch && scheme_key_may_begin(*run.sch, first, std::strlen(first));
    if (int rc = run.longest_run(words.list, p, listed, &q)) return rc;
    if (int rc = run.entry(words.list, p, q, listed)) return rc;
    p = q + 1;
  }

  word_list_text_get(output, cap, words.list);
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
