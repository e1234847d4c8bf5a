// Scheme application: phrase lookups with the best pick among equal keys,
// element application over runs of words, and output casing.
#include "engine/run/scheme/sch_apply.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/call_budget.h"
#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/library/chopper/chop.h"
#include "engine/locale/locl.h"
#include "engine/run/case/case.h"
#include "engine/run/chop/chop_run.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Takes the next frame of the work area for one application and gives it
// back at scope end.
class frame_hold {
 public:
  explicit frame_hold(scheme_workspace& ws) : ws_(ws) {}
  ~frame_hold() {
    if (frame) --ws_.depth;
  }
  frame_hold(const frame_hold&) = delete;
  frame_hold& operator=(const frame_hold&) = delete;

  int take() {
    if (ws_.depth == static_cast<int32_t>(ws_.frames.size())) {
      if (fault_hit()) return E_NO_MEMORY;
      std::unique_ptr<scheme_frame> f(new (std::nothrow) scheme_frame);
      if (!f) return E_NO_MEMORY;
      try {
        ws_.frames.push_back(std::move(f));
      } catch (const std::bad_alloc&) {
        return E_NO_MEMORY;
      }
    }
    frame = ws_.frames[static_cast<size_t>(ws_.depth++)].get();
    return 0;
  }

  scheme_frame* frame = nullptr;

 private:
  scheme_workspace& ws_;
};

// Takes an array of a stack and gives it back at scope end.
class array_hold {
 public:
  explicit array_hold(scheme_output_stack& stack) : stack_(stack) {}
  ~array_hold() {
    if (array) scheme_output_stack_pop(stack_);
  }
  array_hold(const array_hold&) = delete;
  array_hold& operator=(const array_hold&) = delete;

  int take() {
    if (int rc = scheme_output_stack_push(stack_, &array)) return rc;
    array->slots[0][0] = 0;
    return 0;
  }

  scheme_output_array* array = nullptr;

 private:
  scheme_output_stack& stack_;
};

bool is_no_output(const char* standard) { return std::strcmp(standard, SCHEME_NO_OUTPUT) == 0; }
bool is_removal(const char* standard) {
  return std::strcmp(standard, "//Remove") == 0 || std::strcmp(standard, "//remove") == 0;
}

// An output put into the scheme's output case by the casing runs, without a
// case definition.
int output_case(zx_session_info_* s, uint32_t flags, char* text, size_t size) {
  auto run = (flags & SCH_OUT_PROPER) ? propercase_run
             : (flags & SCH_OUT_LOWER) ? lowercase_run
             : (flags & SCH_OUT_UPPER) ? uppercase_run
                                       : nullptr;
  if (!run || !text[0] || size < 2) return 0;
  // Plain ASCII is upper-cased here (the casing run's rules are those of the
  // current locale).
  if (run == uppercase_run && ascii_upper_in_place(case_locale_lang_tag_get(current_locale_code(s)), text)) return 0;
  char cased[CASE_TEXT_MAX + 1];
  const int rc = run(s, nullptr, text, cased, static_cast<int>(std::min(size - 1, CASE_TEXT_MAX)), 0, nullptr);
  if (rc < 0) return rc;
  text_buffer_copy(text, cased, size);
  return 0;
}

// Combines the accumulated outputs (*acc of them in results) with the new
// outputs news[0..t): output k * acc + c is output c, a blank and new output
// k (new output k alone when output c is empty, output c alone when new
// output k is empty or the two do not fit in cap - 1 bytes); at most 32.
// Written from the last down, so every accumulated output is read before
// its slot is reused.
int combine(scheme_output_array& results, int32_t* acc, const char* const* news, int32_t t, size_t cap) {
  const int32_t s = *acc;
  const int32_t total = std::min(s * t, SCHEME_OUTPUTS_MAX);
  for (int32_t idx = total - 1; idx >= 0; --idx) {
    const int32_t k = idx / s, c = idx % s;
    char* dst = scheme_output_slot(results, idx);
    if (!dst) return E_NO_MEMORY;
    const char* old = results.slots[c].get();
    const char* add = news[k];
    if (old[0] == 0) {
      text_buffer_copy(dst, add, cap);
      continue;
    }
    const size_t old_len = std::strlen(old), add_len = std::strlen(add);
    if (dst != old) std::memcpy(dst, old, old_len + 1);
    if (add_len == 0 || old_len + 1 + add_len > cap - 1) continue;
    dst[old_len] = ' ';
    std::memcpy(dst + old_len + 1, add, add_len + 1);
  }
  *acc = total;
  return 0;
}

}  // namespace

// ---- the white-space chop ----

int scheme_whitespace_places(zx_session_info_* s, const char* text, chop_places& out) {
  chopper* c = nullptr;
  if (text && text[0]) {
    out.count = 0;
    out.start[0] = 0;
    // Failing as the chop would when the chopper cannot be had.
    if (int rc = chopper_builtin_get(s, SCHEME_WHITESPACE_CHOPPER, &c)) return rc;
  }
  if (c && !c->table_edit && c->table.use_table && !c->rules.enabled && c->table.rows.size() >= CHOP_ASCII_ROWS &&
      c->table.matrix) {
    // The chop's table pass, for a text it cannot split: every character
    // used as it is, and no class change the matrix separates.
    const chop_table_row* rows = c->table.rows.data();
    const chop_matrix& matrix = *c->table.matrix;
    int32_t prev = CC_NULL;
    size_t len = 0;
    for (; len <= CHOP_TEXT_MAX; ++len) {
      const auto b = static_cast<unsigned char>(text[len]);
      if (b == 0 || b >= 0x80) break;
      const int32_t cl = rows[b].classification;
      if (rows[b].operation != CO_USE || static_cast<uint32_t>(cl) >= CC_COUNT) break;
      if (len > 0 && matrix[prev][cl]) break;
      prev = cl;
    }
    if (len <= CHOP_TEXT_MAX && text[len] == 0) {
      out.count = 1;
      out.start[0] = 0;
      out.start[1] = static_cast<uint16_t>(len);
      out.kind[0] = MARK_WORD;
      return 0;
    }
  }
  return chop_text_places(s, SCHEME_WHITESPACE_CHOPPER, text, out);
}

// ---- runs of equal keys ----

void scheme_run_bounds(const scheme& r, int32_t i, int32_t* first, int32_t* last) {
  *first = *last = i;
  const int32_t mark = r.entries.run_mark(static_cast<size_t>(i));
  if (mark == 0) return;
  if (const scheme_entries::run_span* run = r.entries.run_of(static_cast<size_t>(i))) {
    *first = static_cast<int32_t>(run->first);
    *last = static_cast<int32_t>(run->last);
    return;
  }
  const int32_t n = static_cast<int32_t>(r.entries.size());
  while (*first > 0 && r.entries.run_mark(static_cast<size_t>(*first - 1)) == mark) --*first;
  while (*last + 1 < n && r.entries.run_mark(static_cast<size_t>(*last + 1)) == mark) ++*last;
}

namespace {

// Similar-word steps of the comparisons of a pick, weighed as the search of
// a vocabulary weighs its own: a comparison, and each byte of both texts
// (twice where the comparison cases them through the character library; a
// byte compared as it is, a quarter).
constexpr uint64_t PICK_STEPS_COMPARE = 8;
constexpr uint64_t PICK_STEPS_CASED = 2;
constexpr uint64_t PICK_EXACT_BYTES = 4;  // bytes compared as they are, a step
constexpr size_t SIMILARITY_BYTES = 1024;  // what a similarity reads of a text at most

constexpr int MSG_SIMILAR_SPENT = 1486;  // steps of a call, the text

static_assert(SCHEME_OUTPUTS_MAX <= static_cast<int32_t>(SCHEME_RUN_OUTPUTS), "a run keeps every output one lookup gives");

// The similar-word steps of one call, for the comparisons of a pick: false
// once they are spent, said once a call.
class pick_meter {
 public:
  pick_meter(zx_session_info_* s, const char* text) : s_(s), text_(text), text_bytes_(std::strlen(text)) {}

  // A comparison of data with the text byte for byte.
  bool exact(const char* data) {
    return take(PICK_STEPS_COMPARE + strnlen(data, text_bytes_ + 1) / PICK_EXACT_BYTES);
  }
  // A comparison without regard to case.
  bool caseless(const char* data) {
    return take(PICK_STEPS_COMPARE + PICK_STEPS_CASED * (std::strlen(data) + text_bytes_));
  }
  // A similarity of other with the text, cased (case_flag 0) or not.
  bool similarity(const char* other, int case_flag) {
    const uint64_t bytes = strnlen(other, SIMILARITY_BYTES) + std::min(text_bytes_, SIMILARITY_BYTES);
    return take(PICK_STEPS_COMPARE + (case_flag == 0 ? PICK_STEPS_CASED : 1) * bytes);
  }

 private:
  bool take(uint64_t n) {
    uint64_t& left = s_->call.similar_steps;
    if (n <= left) {
      left -= n;
      return true;
    }
    left = 0;
    if (!s_->call.similar_reported) {
      s_->call.similar_reported = true;
      ZX_REPORT(s_, W_SIMILAR_SPENT, MSG_SIMILAR_SPENT, static_cast<long long>(CALL_SIMILAR_STEPS), text_);
    }
    return false;
  }

  zx_session_info_* s_;
  const char* text_;
  size_t text_bytes_;
};

}  // namespace

int32_t scheme_run_best_pick(zx_session_info_* s, const scheme& r, int32_t i, const char* text) {
  int32_t first = i, last = i;
  scheme_run_bounds(r, i, &first, &last);
  auto data = [&r](int32_t e) { return r.entries.data(static_cast<size_t>(e)); };
  // The first row of each distinct data text of the run, as prepared; else
  // every row.  Rows of one data text compare alike, so the first of them
  // stands for all.
  const scheme_entries::run_span* run = r.entries.run_of(static_cast<size_t>(i));
  const uint32_t* distinct = run ? r.entries.run_rows(run->data_at) : nullptr;
  const int32_t n = run ? static_cast<int32_t>(run->data_count) : last - first + 1;
  auto row = [&](int32_t k) { return distinct ? static_cast<int32_t>(distinct[k]) : first + k; };
  pick_meter meter(s, text);
  for (int32_t k = 0; k < n; ++k) {
    if (!meter.exact(data(row(k)))) return -1;
    if (std::strcmp(data(row(k)), text) == 0) return row(k);
  }
  // A text equal but for case to one data text only is the pick whatever
  // its similarity: similarities are made once a second one is met.
  int32_t best = -1;
  double best_similarity = -1.0;
  for (int32_t k = 0; k < n; ++k) {
    if (!meter.caseless(data(row(k)))) return -1;
    if (uchar_icomp(data(row(k)), text) != 0) continue;
    if (best < 0) {
      best = k;
      continue;
    }
    if (best_similarity < 0.0) {
      if (!meter.similarity(data(row(best)), 0)) return -1;
      best_similarity = text_similarity(s, 0, data(row(best)), text);
    }
    if (!meter.similarity(data(row(k)), 0)) return -1;
    const double sim = text_similarity(s, 0, data(row(k)), text);
    if (sim > best_similarity) {
      best = k;
      best_similarity = sim;
    }
  }
  if (best >= 0) return row(best);
  best = i;
  best_similarity = 0.0;
  for (int32_t e = first; e <= last; ++e) {
    const char* standard = r.entries.standard(static_cast<size_t>(e));
    if (!meter.similarity(standard, 1)) return -1;
    const double sim = text_similarity(s, 1, standard, text);
    if (sim > best_similarity) {
      best = e;
      best_similarity = sim;
    }
  }
  return best;
}

// ---- phrase lookup ----

namespace {

// The rows of entry e's run that a lookup of text gives: [*first, *last],
// or where *outs is set the rows outs[*first..*last] (the rows with an
// output of a run whose entries all count, as prepared).  Kept out of the
// lookup, which most texts leave without meeting a run.
__attribute__((noinline)) void run_rows(zx_session_info_* s, const scheme& r, int32_t e, const char* text,
                                        int32_t* first, int32_t* last, const uint32_t** outs) {
  const scheme_entries::run_span* run = r.entries.run_of(static_cast<size_t>(e));
  if ((r.flags & SCH_DUPLICATES) && run) {
    *outs = r.entries.run_rows(run->outs_at);
    *first = 0;
    *last = static_cast<int32_t>(run->outs_count) - 1;
  } else if (r.flags & SCH_DUPLICATES) {
    scheme_run_bounds(r, e, first, last);
  } else {
    // A pick the call's similar-word steps cannot pay finds nothing.
    const int32_t pick = scheme_run_best_pick(s, r, e, text);
    *first = pick < 0 ? 0 : pick;
    *last = pick < 0 ? -1 : pick;
  }
}

}  // namespace

int scheme_phrase_lookup(zx_session_info_* s, const scheme& r, uint32_t flags, scheme_frame& frame,
                         const char* text, bool no_trim, int32_t m, size_t size, scheme_output_array& slots,
                         int32_t* count, int32_t* found) {
  *count = 0;
  *found = 0;
  const size_t cap = std::min(size, SCHEME_OUTPUT_SIZE);
  const char* what = text;
  if (r.sorted_by != scheme_key::match_code && !no_trim) {
    text_buffer_copy(frame.trimmed, text, sizeof frame.trimmed);
    text_trim(frame.trimmed);
    what = frame.trimmed;
  }
  int32_t e = -1;
  if (int rc = scheme_entry_key_search(s, r, what, frame.key, sizeof frame.key, &e)) return rc;
  int32_t made = 0;
  if (e >= 0) {
    int32_t first = e, last = e;
    const uint32_t* outs = nullptr;
    if (r.entries.run_mark(static_cast<size_t>(e)) != 0) run_rows(s, r, e, text, &first, &last, &outs);
    for (int32_t k = first; k <= last && made < m; ++k) {
      const int32_t i = outs ? static_cast<int32_t>(outs[k]) : k;
      const char* standard = r.entries.standard(static_cast<size_t>(i));
      if (is_no_output(standard)) continue;
      char* out = scheme_output_slot(slots, made);
      if (!out) return E_NO_MEMORY;
      if (is_removal(standard))
        out[0] = 0;
      else
        text_buffer_copy(out, standard, cap);
      ++made;
    }
  }
  if (made == 0) {
    text_buffer_copy(slots.slots[0].get(), text, cap);
    return 0;
  }
  for (int32_t k = 0; k < made; ++k) {
    char* out = slots.slots[k].get();
    text_trim(out);
    if (int rc = output_case(s, flags, out, cap)) return rc;
  }
  *count = made;
  *found = 1;
  return 0;
}

// ---- element application ----

int scheme_element_apply(zx_session_info_* s, const scheme& r, uint32_t flags, scheme_frame& frame,
                         const char* input, int32_t m, size_t size, scheme_output_array& results, int32_t* count,
                         int32_t* found) {
  *count = 0;
  *found = 0;
  scheme_workspace* ws = scheme_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  const size_t cap = std::min(size, SCHEME_OUTPUT_SIZE);
  array_hold lookup(ws->lookups);
  if (int rc = lookup.take()) return rc;
  results.slots[0][0] = 0;
  int32_t acc = 1;
  int32_t runs = 0;

  chop_places& places = frame.places;
  if (int rc = scheme_whitespace_places(s, input, places)) return rc;
  int32_t n = 0;
  for (int32_t r = 0; r < places.count; ++r)
    if (places.kind[r] == MARK_WORD) frame.word_run[n++] = static_cast<uint16_t>(r);
  auto word_at = [&](int32_t w) { return input + places.start[frame.word_run[w]]; };
  auto word_length = [&](int32_t w) {
    const int32_t r = frame.word_run[w];
    return static_cast<size_t>(places.start[r + 1] - places.start[r]);
  };
  const int32_t applied = std::min(n, SCHEME_ELEMENT_WORDS);
  // A scheme keyed by data holds no key longer than its longest; codes say
  // nothing of length.
  const int32_t span = r.sorted_by == scheme_key::match_code ? applied : r.key_words_max;

  for (int32_t i = 0; i < n;) {
    bool hit = false;
    if (i < applied && span > 0) {
      const int32_t last = std::min(applied - 1, i + span - 1);
      // The phrase of words i..last, joined by single blanks, once; each
      // shorter run ends it early.
      size_t len = 0;
      for (int32_t w = i; w <= last; ++w) {
        const char* t = word_at(w);
        const size_t tl = word_length(w);
        const size_t blank = w > i ? 1 : 0;
        if (len + blank + tl <= SCHEME_TEXT_MAX) {
          if (blank) frame.phrase[len++] = ' ';
          std::memcpy(frame.phrase + len, t, tl);
          len += tl;
        }
        frame.word_end[w - i] = static_cast<int32_t>(len);
      }
      frame.phrase[len] = 0;
      for (int32_t j = last; j >= i; --j) {
        char& end = frame.phrase[frame.word_end[j - i]];
        const char kept = end;
        end = 0;
        int32_t t = 0, f = 0;
        int rc = scheme_phrase_lookup(s, r, flags, frame, frame.phrase, true, m, size, *lookup.array, &t, &f);
        end = kept;
        if (rc < 0) return rc;
        if (f == 0) continue;
        const char* news[SCHEME_OUTPUTS_MAX];
        for (int32_t k = 0; k < t; ++k) news[k] = lookup.array->slots[k].get();
        if (int crc = combine(results, &acc, news, t, cap)) return crc;
        ++runs;
        i = j + 1;
        hit = true;
        break;
      }
    }
    if (!hit) {
      const size_t wl = word_length(i);
      std::memcpy(frame.word, word_at(i), wl);
      frame.word[wl] = 0;
      const char* word = frame.word;
      if (int crc = combine(results, &acc, &word, 1, cap)) return crc;
      ++i;
    }
  }

  if (runs > 0) {
    for (int32_t k = 0; k < acc; ++k) text_trim(results.slots[k].get());
  } else {
    text_buffer_copy(results.slots[0].get(), input, cap);
    acc = 1;
  }
  *count = acc;
  *found = runs;
  return 0;
}

// ---- application ----

int scheme_apply(zx_session_info_* s, const scheme& r, uint32_t flags, const char* input, int32_t n, size_t size,
                 int convert, char* const* outputs, int32_t* count, int32_t* found) {
  *count = 0;
  *found = 0;
  n = std::max(0, std::min(n, SCHEME_OUTPUTS_MAX));
  int char_size = 1;
  if (convert) {
    if (int rc = encoding_char_size_min(*s, s->encoding, &char_size)) return rc;
  }
  if (size < static_cast<size_t>(char_size)) {
    ZX_REPORT(s, E_ARG, 57, "'size' is smaller than one character.");
    return E_ARG;
  }
  for (int32_t k = 0; k < n; ++k) std::memset(outputs[k], 0, static_cast<size_t>(char_size));
  if (scheme_editable(r)) {
    ZX_REPORT(s, E_SCHEME_EDITABLE, MSG_SCH_APPLY_EDITABLE, scheme_name_of(s, r));
    return static_cast<int>(E_SCHEME_EDITABLE);
  }
  if (!input) return 0;
  scheme_workspace* ws = scheme_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made

  frame_hold frame(*ws);
  if (int rc = frame.take()) return rc;
  scheme_frame& f = *frame.frame;
  const int in_status = api_text_in(s, input, f.input, SCHEME_TEXT_MAX, convert ? 1 : 0);
  if (in_status < 0) return in_status;

  array_hold results(ws->results);
  if (int rc = results.take()) return rc;
  const uint32_t applied = (r.flags & ~SCHEME_APPLY_BITS) | (flags & SCHEME_APPLY_BITS);
  int32_t made = 0, hits = 0;
  int rc = (applied & SCH_ELEMENT)
               ? scheme_element_apply(s, r, applied, f, f.input, n, size, *results.array, &made, &hits)
               : scheme_phrase_lookup(s, r, applied, f, f.input, false, n, size, *results.array, &made, &hits);
  if (rc < 0) return rc;

  // A text that matched nothing comes back unchanged, as one output.
  const int32_t produced = std::min(std::max(made, 1), n);
  const size_t limit = size - static_cast<size_t>(char_size);
  int out_status = 0;
  for (int32_t k = 0; k < produced; ++k) {
    int orc = api_text_out(s, results.array->slots[k].get(), outputs[k], limit, convert ? 1 : 0);
    if (orc < 0) return orc;
    if (orc > 0) out_status = orc;
  }
  *count = produced;
  *found = hits;
  return in_status > 0 ? in_status : out_status;
}

}  // namespace zx
