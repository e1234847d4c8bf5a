// The match-code run: the work area, the per-token pipeline, the code
// assembly, the scramble, exact codes and the runs over unparsed and parsed
// input.
#include "engine/run/match/match_run.h"

#include <cstring>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/library.h"
#include "engine/library/phonetics/phx.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/case/case.h"
#include "engine/run/match/match_defn.h"
#include "engine/run/match/match_info.h"
#include "engine/run/parse/pars_defn.h"
#include "engine/run/parse/pars_run.h"
#include "engine/run/scheme/sch_apply.h"

namespace zx {

namespace {

constexpr int32_t BLANK = 32;
constexpr char FILLER = '$';

void token_clear(zx_token_& t, int32_t key) {
  t.key = key;
  t.value[0] = 0;
}

void tokens_clear(zx_token_* tokens, size_t n = ZX_TOKENS_MAX) {
  for (size_t k = 0; k < n; ++k) token_clear(tokens[k], TOKEN_KEY_EMPTY);
}

bool in_range(const sens_range& r, uint32_t s) { return r.low <= s && s <= r.high; }


// The frame of one run, given back whatever way the run ends.
class frame_hold {
 public:
  explicit frame_hold(match_workspace& ws) : ws_(ws) {}
  ~frame_hold() {
    if (f_) --ws_.depth;
  }
  frame_hold(const frame_hold&) = delete;
  frame_hold& operator=(const frame_hold&) = delete;

  int take(zx_session_info_& s, const defn_record& d) {
    if (ws_.depth >= MATCH_FRAMES) {
      ZX_REPORT(&s, E_ARG, MSG_MATCH_NESTING, d.name.c_str(), MATCH_FRAMES);
      return E_ARG;
    }
    // A run inside a run (a keyed lookup) spends one of the call's keyed runs.
    if (ws_.depth > 0) {
      if (s.call.keyed_runs <= 0) {
        if (!s.call.keyed_reported) {
          s.call.keyed_reported = true;
          ZX_REPORT(&s, W_KEYED_RUNS_SPENT, MSG_MATCH_KEYED_RUNS, d.name.c_str(), CALL_KEYED_RUNS);
        }
        return W_KEYED_RUNS_SPENT;
      }
      --s.call.keyed_runs;
    }
    std::unique_ptr<match_frame>& slot = ws_.frames[ws_.depth];
    if (!slot) {
      if (fault_hit()) return E_NO_MEMORY;
      slot.reset(new (std::nothrow) match_frame());  // zeroed, as the first frame
      if (!slot) return E_NO_MEMORY;
      tokens_clear(slot->parse_tokens);
      tokens_clear(slot->match_tokens);
    }
    ++ws_.depth;
    f_ = slot.get();
    return 0;
  }
  match_frame& frame() { return *f_; }

 private:
  match_workspace& ws_;
  match_frame* f_ = nullptr;
};

// What one run works with.
struct run_ctx {
  zx_session_info_& s;
  const defn_record& d;
  match_frame& f;
  match_info_body* info;  // null without a record
  uint32_t code_length;
};

uint32_t code_length_of(const defn_record& d) {
  const match_defn_part* p = match_defn_part_of(d);
  return p ? p->code_length : MATCH_CODE_LENGTH_MIN;
}

// The bytes a code may take in a caller's buffer.
size_t code_limit(uint32_t code_length, size_t limit) {
  const size_t own = static_cast<size_t>(code_length) * 4;
  return (limit == 0 || limit > own) ? own : limit;
}

// text_buffer_copy, with a text that fits (every buffer here holds at least
// size bytes) copied as it is.
void copy_bounded(char* dst, const char* src, size_t size) {
  const size_t n = strnlen(src, size);
  if (n < size)
    std::memmove(dst, src, n + 1);
  else
    text_buffer_copy(dst, src, size);
}

void copy_text(char* dst, const char* src) { copy_bounded(dst, src, MATCH_TEXT_ROOM); }

// A definition refuses runs while it is not valid, and while it is still
// being read (its record is marked valid before its parts are in).
bool runnable(const defn_record& d) { return d.valid && !d.reading; }

// ---- the record ----

void info_tokens_make(run_ctx& c, size_t parse_count) {
  match_info_body& b = *c.info;
  b.parse_names.assign(parse_count, std::string());
  b.parse_values.assign(parse_count, std::string());
  const size_t t_count = static_cast<size_t>(defn_token_count_capped(c.d));
  b.tokens.assign(t_count, match_info_token());
  for (size_t t = 0; t < t_count; ++t) {
    const defn_token& dt = c.d.tokens[t];
    const match_token_part* tp = match_token_part_of(dt);
    match_info_token& it = b.tokens[t];
    it.entries[STAGE_REGEX].resize(dt.regexlibs.size());
    it.entries[STAGE_SCHEME].resize(dt.schemes.size());
    it.entries[STAGE_NOISE].resize(tp ? tp->noise.size() : 0);
    it.entries[STAGE_PHONETICS].resize(tp ? tp->phonetics.size() : 0);
  }
}

// Name of the datatype token with that key, seen from the definition's locale.
std::string datatype_token_name(run_ctx& c, int32_t key) {
  datatype_record* dt = nullptr;
  if (key < 0 || datatype_record_get_by_locale(&c.s, c.d.locale_code, c.d.datatype, &dt) < 0 || !dt) return {};
  for (const datatype_token& t : dt->tokens)
    if (t.key == key) return t.value;
  return static_cast<size_t>(key) < dt->tokens.size() ? dt->tokens[static_cast<size_t>(key)].value : std::string();
}

void info_entry_reset(match_info_token& it) {
  for (auto& list : it.entries)
    for (match_info_entry& e : list) e = match_info_entry();
  for (std::string& a : it.after) a.clear();
  it.noise_restored = 0;
}

// ---- the stages ----

// Drops the words of a vocabulary from value (in place): the first 64 words
// chopped at white space are looked at, words found are left out, the rest
// are joined by single blanks.  The words are read in value by their places,
// so no word list is made for them.
int noise_vocab_filter(run_ctx& c, int32_t vocab, char* value, match_info_token* it, size_t k) {
  vocabulary* v = nullptr;
  if (int rc = vocab_get_by_index(&c.s, vocab, &v); rc < 0) return rc;
  chop_places& places = c.f.noise_places;
  if (int rc = scheme_whitespace_places(&c.s, value, places); rc < 0) return rc;
  match_info_entry* e = it ? &it->entries[STAGE_NOISE][k] : nullptr;
  char* word = c.f.noise_word;
  char* out = c.f.stage_out;
  size_t len = 0;
  out[0] = 0;
  int32_t seen = 0;
  for (int32_t r = 0; r < places.count && seen < MATCH_NOISE_WORDS; ++r) {
    if (places.kind[r] != MARK_WORD) continue;
    ++seen;
    const size_t add = static_cast<size_t>(places.start[r + 1] - places.start[r]);
    std::memcpy(word, value + places.start[r], add);
    word[add] = 0;
    int found = 0;
    if (int rc = vocab_word_find(*v, word, found, nullptr); rc < 0) return rc;
    if (found) {
      if (e) {
        e->flag = 1;
        e->words.emplace_back(word);
      }
      continue;
    }
    const size_t gap = len ? 1 : 0;
    if (len + gap + add > MATCH_TEXT_MAX) break;
    if (gap) out[len++] = ' ';
    std::memcpy(out + len, word, add);
    len += add;
    out[len] = 0;
  }
  copy_text(value, out);
  if (e) {
    e->value = value;
    e->all_noise = value[0] == 0 ? 1 : 0;
  }
  return 0;
}

// One token's value through its stages at sensitivity s; the final value is
// left in one of the frame's work buffers and returned.
int token_stages(run_ctx& c, size_t t, uint32_t s, const char** result) {
  const defn_token& dt = c.d.tokens[t];
  const match_token_part* tp = match_token_part_of(dt);
  match_info_token* it = c.info ? &c.info->tokens[t] : nullptr;
  if (it) info_entry_reset(*it);
  match_frame& f = c.f;
  int cur = 0;
  copy_text(f.work[cur], f.match_tokens[t].value);

  for (size_t k = 0; k < dt.regexlibs.size(); ++k) {
    uint32_t matched = 0;
    regexlib* lib = nullptr;
    if (k < dt.regexlib_ranges.size() && in_range(dt.regexlib_ranges[k], s) && dt.regexlibs[k] >= 0 &&
        regexlib_get_by_index(&c.s, dt.regexlibs[k], &lib) == 0 && lib) {
      if (regexlib_apply_text(&c.s, *lib, f.work[cur], f.work[1 - cur], f.rx) == 1) {
        cur = 1 - cur;
        matched = 1;
      }
    }
    if (it) {
      it->entries[STAGE_REGEX][k].value = f.work[cur];
      it->entries[STAGE_REGEX][k].flag = matched;
    }
  }
  if (it) it->after[STAGE_REGEX] = f.work[cur];

  copy_text(f.pre_noise, f.work[cur]);
  if (tp)
    for (size_t k = 0; k < tp->noise.size(); ++k) {
      const match_lib_entry& e = tp->noise[k];
      if (e.index >= 0 && in_range(e.range, s)) {
        if (int rc = noise_vocab_filter(c, e.index, f.work[cur], it, k); rc < 0) return rc;
      } else if (it) {
        it->entries[STAGE_NOISE][k].value = f.work[cur];
        it->entries[STAGE_NOISE][k].all_noise = (f.work[cur][0] == 0 && f.pre_noise[0] != 0) ? 1 : 0;
      }
    }
  if (f.work[cur][0] == 0 && f.pre_noise[0] != 0) {
    copy_text(f.work[cur], f.pre_noise);  // a value of noise words only survives whole
    if (it) it->noise_restored = 1;
  }
  if (it) it->after[STAGE_NOISE] = f.work[cur];

  bool stop = false;
  for (size_t k = 0; k < dt.schemes.size(); ++k) {
    uint32_t matched = 0;
    scheme* r = nullptr;
    if (k < dt.scheme_ranges.size() && in_range(dt.scheme_ranges[k], s) && dt.schemes[k] >= 0 &&
        scheme_get_by_index(&c.s, dt.schemes[k], &r) == 0 && r) {
      // Element application with upper-cased output, whatever the scheme
      // was loaded with; the shared record is not touched.
      const uint32_t flags = (r->flags & ~(SCH_OUT_LOWER | SCH_OUT_PROPER)) | SCH_ELEMENT | SCH_OUT_UPPER;
      char* outs[1] = {f.work[1 - cur]};
      int32_t count = 0, found = 0;
      f.work[1 - cur][0] = 0;
      if (scheme_apply(&c.s, *r, flags, f.work[cur], 1, MATCH_TEXT_ROOM, 0, outs, &count, &found) >= 0) {
        cur = 1 - cur;
        if (found > 0) {
          matched = 1;
          if (k < dt.scheme_flags.size() && match_scheme_stop(dt, k)) stop = true;
        }
      }
    }
    if (it) {
      it->entries[STAGE_SCHEME][k].value = f.work[cur];
      it->entries[STAGE_SCHEME][k].flag = matched;
    }
  }
  if (it) it->after[STAGE_SCHEME] = f.work[cur];

  if (tp)
    for (size_t k = 0; k < tp->phonetics.size(); ++k) {
      const match_lib_entry& e = tp->phonetics[k];
      uint32_t changed = 0;
      rulesub* lib = nullptr;
      if (!stop && e.index >= 0 && in_range(e.range, s) && library_at<phonetics_kind>(c.s, e.index, lib) == 0 && lib) {
        f.work[1 - cur][0] = 0;
        if (sonvex_lib_apply(c.s, *lib, f.work[cur], f.work[1 - cur]) >= 0) {
          changed = std::strcmp(f.work[cur], f.work[1 - cur]) != 0 ? 1 : 0;
          cur = 1 - cur;
        }
      }
      if (it) {
        it->entries[STAGE_PHONETICS][k].value = f.work[cur];
        it->entries[STAGE_PHONETICS][k].flag = changed;
      }
    }
  if (it) it->after[STAGE_PHONETICS] = f.work[cur];
  *result = f.work[cur];
  return 0;
}

// Writes value into slots first..last when slot first is still free.  Only
// the slots below end make the code: none past it is written or read.
void place(int32_t* slots, int32_t first, int32_t last, int32_t end, const char* value) {
  if (first >= end || slots[first] != BLANK) return;
  if (last >= end) last = end - 1;
  const char* p = value;
  int32_t at = first;
  int32_t cp = 0;
  while (at <= last) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      if (b == 0) break;
      cp = b;
      ++p;
    } else {
      codepoint_next(&p, &cp);
      if (cp == 0) break;
    }
    slots[at++] = cp;
  }
  for (; at <= last; ++at) slots[at] = BLANK;
}

// The stage entries of token t in range at s, one bit each in stage order;
// STAGE_SET_NONE when the token has more entries than bits.
uint64_t stage_set(const defn_record& d, size_t t, uint32_t s) {
  const defn_token& dt = d.tokens[t];
  const match_token_part* tp = match_token_part_of(dt);
  uint64_t set = 0;
  unsigned bit = 0;
  auto add = [&](bool on) {
    if (bit < 63 && on) set |= 1ull << bit;
    ++bit;
  };
  for (size_t k = 0; k < dt.regexlibs.size(); ++k) add(k < dt.regexlib_ranges.size() && in_range(dt.regexlib_ranges[k], s));
  if (tp)
    for (const match_lib_entry& e : tp->noise) add(in_range(e.range, s));
  for (size_t k = 0; k < dt.schemes.size(); ++k) add(k < dt.scheme_ranges.size() && in_range(dt.scheme_ranges[k], s));
  if (tp)
    for (const match_lib_entry& e : tp->phonetics) add(in_range(e.range, s));
  return bit < 63 ? set : STAGE_SET_NONE;
}

// Token t's final value at s: from the stages, or without a record from
// the value an earlier level of the same run got with the same entries in
// range (the stages depend on the sensitivity through their ranges alone).
int token_value(run_ctx& c, size_t t, uint32_t s, bool share, const char** value) {
  match_frame& f = c.f;
  if (!share || c.info || !f.stage_values) return token_stages(c, t, s, value);
  const uint64_t set = stage_set(c.d, t, s);
  char* kept = f.stage_values.get() + t * MATCH_TEXT_ROOM;
  if (set != STAGE_SET_NONE && f.stage_sets[t] == set) {
    *value = kept;
    return 0;
  }
  if (int rc = token_stages(c, t, s, value); rc < 0) return rc;
  copy_text(kept, *value);
  f.stage_sets[t] = set;
  return 0;
}

// The clear code at sensitivity s into out (MATCH_TEXT_ROOM bytes); *ascii
// set when it is plain ASCII.
int matchcode_token_build(run_ctx& c, uint32_t s, char* out, bool share, bool* ascii) {
  int32_t* slots = c.f.slots;
  const size_t end = c.code_length < MATCH_SLOTS ? c.code_length : MATCH_SLOTS - 1;
  for (size_t i = 0; i < end; ++i) slots[i] = BLANK;
  const size_t level = sens_level_index(s);
  const size_t t_count = static_cast<size_t>(defn_token_count_capped(c.d));
  for (size_t t = 0; t < t_count; ++t) {
    const match_token_part* tp = match_token_part_of(c.d.tokens[t]);
    int32_t first = MATCH_NO_SLOT, last = MATCH_NO_SLOT;
    if (tp) sens_level_positions_get(tp->windows[level].start, tp->windows[level].end, &first, &last);
    const bool placed = first != MATCH_NO_SLOT && last != MATCH_NO_SLOT;
    if (!placed && !c.info) continue;
    const char* value = nullptr;
    if (int rc = token_value(c, t, s, share, &value); rc < 0) return rc;
    if (placed) place(slots, first, last, static_cast<int32_t>(end), value);
  }
  // At most 255 code points: plain ASCII always fits the buffer.
  size_t i = 0;
  for (; i < end && slots[i] > 0 && slots[i] < 0x80; ++i) out[i] = static_cast<char>(slots[i]);
  *ascii = i == end;
  if (*ascii) {
    out[end] = 0;
    return 0;
  }
  int32_t cps[MATCH_SLOTS + 1];
  std::memcpy(cps, slots, end * sizeof(int32_t));
  cps[end] = 0;
  codepoints_to_text(cps, out, MATCH_TEXT_ROOM);
  return 0;
}

// Plain ASCII text scrambled in place, as matchcode_scramble does it.
void scramble_ascii(char* text) {
  for (; *text; ++text) *text = static_cast<char>(match_scramble_table[static_cast<unsigned char>(*text)]);
}

// Every code: the tokens' values upper-cased and trimmed once, then per
// sensitivity the clear code, scrambled and written out.
int matchcode_build_all_sens(run_ctx& c, const uint32_t* sens, int32_t n, const match_codes_out& out, int& warning) {
  const size_t t_count = static_cast<size_t>(defn_token_count_capped(c.d));
  for (size_t t = 0; t < t_count; ++t) {
    char* value = c.f.match_tokens[t].value;
    if (c.d.tokens[t].auto_uppercase) locale_uppercase(&c.s, value, MATCH_TEXT_ROOM);
    text_trim(value);
    if (c.info) c.info->tokens[t].upper = value;
  }
  // Several levels without a record share the stages of equal entry sets.
  const bool share = n > 1 && !c.info;
  if (share) {
    if (!c.f.stage_values)
      c.f.stage_values.reset(new (std::nothrow) char[static_cast<size_t>(ZX_TOKENS_MAX) * MATCH_TEXT_ROOM]());
    for (uint64_t& set : c.f.stage_sets) set = STAGE_SET_NONE;
  }
  for (int32_t i = 0; i < n; ++i) {
    bool ascii = false;
    if (int rc = matchcode_token_build(c, sens[i], c.f.code, share, &ascii); rc < 0) return rc;
    if (c.info) c.info->clear_code = c.f.code;
    if (ascii)
      scramble_ascii(c.f.code);
    else
      matchcode_scramble(c.f.code, sizeof c.f.code);
    if (int rc = warning_keep(api_text_out(&c.s, c.f.code, out.codes[i], out.limit, out.convert), warning)) return rc;
  }
  return 0;
}

// Every buffer must be there before any is written.
int codes_check(zx_session_info_& s, char* const* codes, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!codes[i]) {
      char name[32];
      std::snprintf(name, sizeof name, "matchcodes[%d]", static_cast<int>(i));
      return check_not_null(&s, ZX_UNIT, __LINE__, name, nullptr);
    }
  return 0;
}

// The scrambled filler in every buffer, so a run that fails leaves no stale
// code behind.
int filler_write(run_ctx& c, int32_t n, const match_codes_out& out) {
  size_t len = static_cast<size_t>(c.code_length) * 4;
  if (len > MATCH_TEXT_MAX) len = MATCH_TEXT_MAX;
  // The same for every run of a code length: made once per frame.
  if (c.f.filler_len != len) {
    std::memset(c.f.filler, FILLER, len);
    c.f.filler[len] = 0;
    matchcode_scramble(c.f.filler, sizeof c.f.filler);
    c.f.filler_len = len;
  }
  for (int32_t i = 0; i < n; ++i)
    if (int rc = api_text_out(&c.s, c.f.filler, out.codes[i], out.limit, out.convert); rc < 0) return rc;
  return 0;
}

// Applies the preprocessing schemes to the frame's input.
int matchcode_preprocess(run_ctx& c) {
  const match_defn_part* p = match_defn_part_of(c.d);
  if (!p) return 0;
  match_frame& f = c.f;
  for (size_t k = 0; k < p->preproc.size(); ++k) {
    const match_scheme_entry& e = p->preproc[k];
    if (e.index < 0) continue;
    scheme* r = nullptr;
    if (int rc = scheme_get_by_index(&c.s, e.index, &r); rc < 0) return rc;
    char* outs[1] = {f.stage_out};
    int32_t count = 0, found = 0;
    f.stage_out[0] = 0;
    if (int rc = scheme_apply(&c.s, *r, r->flags, f.input, 1, MATCH_TEXT_ROOM, 0, outs, &count, &found); rc < 0)
      return rc;
    if (found > 0) copy_text(f.input, f.stage_out);
    if (c.info) {
      c.info->preproc_texts[k] = f.input;
      c.info->preproc_matched[k] = found > 0 ? 1 : 0;
    }
  }
  return 0;
}

// The exact code of the input in every buffer.
int exact_fallback(run_ctx& c, int32_t n, const match_codes_out& out, int& warning) {
  locale_uppercase(&c.s, c.f.input, MATCH_TEXT_ROOM);
  if (int rc = matchcode_exact_build(&c.s, static_cast<int32_t>(c.code_length), c.f.input, c.f.code, false); rc < 0)
    return rc;
  for (int32_t i = 0; i < n; ++i)
    if (int rc = warning_keep(api_text_out(&c.s, c.f.code, out.codes[i], out.limit, out.convert), warning)) return rc;
  return 0;
}

// Splits the preprocessed input into the match tokens: through the embedded
// parse definition, else the whole input to the first token.  *fallback is
// set when the input takes the exact code instead; *parse_status gets 201 or
// 202 when the parse found no solution.
int matchcode_tokenize(run_ctx& c, bool* fallback, int* parse_status) {
  match_frame& f = c.f;
  *fallback = false;
  *parse_status = 0;
  if (c.d.parse_defn == -1) {
    tokens_clear(f.match_tokens);
    token_clear(f.match_tokens[0], 0);
    copy_text(f.match_tokens[0].value, f.input);
    if (c.info) {
      info_tokens_make(c, 1);
      const std::string first = c.d.tokens.empty() ? std::string() : c.d.tokens[0].name;
      c.info->parse_names[0] = first;
      c.info->parse_values[0] = f.input;
      for (size_t t = 0; t < c.info->tokens.size(); ++t) c.info->tokens[t].name = c.d.tokens[t].name;
      if (!c.info->tokens.empty()) c.info->tokens[0].entering = f.input;
    }
    return 0;
  }
  defn_record* p = nullptr;
  if (int rc = defn_record_get_by_locale(&c.s, DK_PARSE, c.d.locale_code, c.d.parse_defn, &p); rc < 0) return rc;
  if (!p) return E_DEFN_NOT_AT_INDEX;
  // Only the parse's own tokens are read after it (its token count).
  tokens_clear(f.parse_tokens, static_cast<size_t>(defn_token_count_capped(*p)));
  int32_t count = 0;
  const int parsed = parse_run(c.s, *p, f.input, f.parse_tokens, &count, nullptr);
  if (parsed < 0) return parsed;
  const parse_workspace* pw = parse_workspace_of(c.s);
  const bool unsolved = parsed == W_PARSE_NO_SOLUTION || (parsed == W_PARSE_ABANDONED && pw && !pw->solved);
  if (unsolved) {
    *parse_status = parsed;
    if (!parse_defn_nosol_present(*p)) {
      tokens_clear(f.match_tokens);
      *fallback = true;
      return 0;
    }
  }
  if (count < 0) count = 0;
  if (count > static_cast<int32_t>(ZX_TOKENS_MAX)) count = ZX_TOKENS_MAX;
  defn_tokens_map_by_key(f.parse_tokens, count, c.d, f.match_tokens);
  if (c.info) {
    info_tokens_make(c, static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
      const int32_t key = static_cast<size_t>(j) < p->tokens.size() ? p->tokens[static_cast<size_t>(j)].key : j;
      c.info->parse_names[static_cast<size_t>(j)] = datatype_token_name(c, key);
      c.info->parse_values[static_cast<size_t>(j)] = f.parse_tokens[j].value;
    }
    for (size_t t = 0; t < c.info->tokens.size(); ++t) {
      c.info->tokens[t].name = c.d.tokens[t].name;
      c.info->tokens[t].entering = f.match_tokens[t].value;
    }
  }
  return 0;
}

// The record emptied and its preprocessing lists made.
void info_begin(zx_match_info_* info, const defn_record& d) {
  if (!info) return;
  match_info_clear(*info);
  const match_defn_part* p = match_defn_part_of(d);
  const size_t n = p ? p->preproc.size() : 0;
  info->head.count = static_cast<uint32_t>(n);
  info->body->preproc_matched.assign(n, 0);
  info->body->preproc_texts.assign(n, std::string());
}

int definition_get(zx_session_info_& s, int32_t index, defn_record** d) {
  *d = nullptr;
  if (int rc = defn_record_get(&s, DK_MATCH, index, d); rc < 0) return rc;
  return *d ? 0 : E_DEFN_NOT_AT_INDEX;
}

}  // namespace

// ---- the work area ----

int match_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) match_workspace();
  if (!ws) return E_NO_MEMORY;
  // Zeroed: a regular-expression engine may read past a text's end within
  // its buffer.
  ws->frames[0].reset(new (std::nothrow) match_frame());
  if (!ws->frames[0]) {
    delete ws;
    return E_NO_MEMORY;
  }
  tokens_clear(ws->frames[0]->parse_tokens);
  tokens_clear(ws->frames[0]->match_tokens);
  *slot = ws;
  return 0;
}

void match_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<match_workspace*>(slot);
  if (!ws) return;
  delete ws;
}

match_workspace* match_workspace_of(zx_session_info_& s) {
  return static_cast<match_workspace*>(session_part_use(s, SP_MATCH_WS));
}

// ---- the steps ----

size_t sens_level_index(uint32_t sensitivity) {
  for (size_t i = 0; i < MATCH_LEVELS; ++i)
    if (sensitivity >= match_level_values[i]) return i;
  return MATCH_LEVELS - 1;
}

void sens_level_positions_get(int32_t start, int32_t end, int32_t* first, int32_t* last) {
  const uint32_t a = static_cast<uint32_t>(start) & 0xFFFFu;
  const uint32_t b = static_cast<uint32_t>(end) & 0xFFFFu;
  auto slot = [](uint32_t p) { return (p >= 1 && p <= MATCH_SLOTS) ? static_cast<int32_t>(p - 1) : MATCH_NO_SLOT; };
  if (a > b) {
    *first = *last = MATCH_NO_SLOT;
    return;
  }
  *first = slot(a);
  *last = slot(b);
}

void matchcode_scramble(char* text, size_t size) {
  if (!text || size == 0) return;
  // The table keeps ASCII within ASCII, so plain ASCII that fits is
  // scrambled byte by byte in place.
  size_t len = 0;
  while (len < size && len <= MATCH_TEXT_MAX && text[len] && static_cast<unsigned char>(text[len]) < 0x80) ++len;
  if (len < size && len <= MATCH_TEXT_MAX && !text[len]) {
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>(match_scramble_table[static_cast<unsigned char>(text[i])]);
    return;
  }
  char out[MATCH_TEXT_MAX + 1];
  char* w = out;
  size_t space = MATCH_TEXT_MAX;
  const char* p = text;
  int32_t cp = 0;
  for (;;) {
    codepoint_next(&p, &cp);
    if (cp == 0) break;
    if (cp >= 0 && cp < static_cast<int32_t>(MATCH_SCRAMBLE_SIZE)) cp = match_scramble_table[cp];
    if (codepoint_put(cp, &w, &space) == 0) break;
  }
  *w = 0;
  text_buffer_copy(text, out, size < MATCH_TEXT_ROOM ? size : MATCH_TEXT_ROOM);
}

void defn_tokens_map_by_key(const zx_token_* tokens, int32_t count, const defn_record& d, zx_token_* out) {
  const zx_token_* by_key[ZX_TOKENS_MAX] = {};
  for (int32_t j = 0; j < count && j < static_cast<int32_t>(ZX_TOKENS_MAX); ++j) {
    const int32_t key = tokens[j].key;
    if (key < 0 || key >= static_cast<int32_t>(ZX_TOKENS_MAX)) continue;
    by_key[key] = &tokens[j];
  }
  const size_t t_count = static_cast<size_t>(defn_token_count_capped(d));
  for (size_t t = 0; t < ZX_TOKENS_MAX; ++t) {
    zx_token_& e = out[t];
    token_clear(e, TOKEN_KEY_EMPTY);
    if (t >= t_count) continue;
    const int32_t key = d.tokens[t].key;
    const zx_token_* from = (key >= 0 && key < static_cast<int32_t>(ZX_TOKENS_MAX)) ? by_key[key] : nullptr;
    if (!from) continue;
    e.key = key;
    copy_bounded(e.value, from->value, TOKEN_VALUE_MAX + 1);
  }
}

int matchcode_exact_build(zx_session_info_* s, int32_t n, const char* input, char* out, bool no_pad) {
  if (int rc = check_session(s)) return rc;
  if (!input || !out || n <= 0) return E_ARG;
  if (n > static_cast<int32_t>(MATCH_SLOTS)) n = MATCH_SLOTS;
  char upper[CASE_TEXT_MAX + 4];
  if (int rc = uppercase_run(s, nullptr, input, upper, static_cast<int>(MATCH_TEXT_MAX), 0, nullptr); rc < 0)
    return rc;
  size_t budget = static_cast<size_t>(n) * 4;
  if (budget > MATCH_TEXT_MAX) budget = MATCH_TEXT_MAX;
  char* w = out;
  const char* p = upper;
  int32_t written = 0;
  bool over = false;
  int32_t cp = 0;
  while (written < n) {
    codepoint_next(&p, &cp);
    if (cp == 0) break;
    if (codepoint_is_space(cp)) continue;
    if (codepoint_put(cp, &w, &budget) == 0) {
      over = true;
      break;
    }
    ++written;
  }
  if (!no_pad && !over)
    for (; written < n && budget > 0; ++written, --budget) *w++ = ' ';
  *w = 0;
  matchcode_scramble(out, MATCH_TEXT_ROOM);
  return 0;
}

// ---- the runs ----

int matchcode_run_by_index(zx_session_info_& s, int32_t index, const uint32_t* sens, int32_t n, const char* input,
                           int convert, char* const* codes, size_t limit, zx_match_info_* info) {
  if (n < 0) return E_ARG;
  defn_record* d = nullptr;
  if (int rc = definition_get(s, index, &d)) return rc;
  if (!runnable(*d)) return E_MATCH_CODE_UNAVAILABLE;
  if (int rc = codes_check(s, codes, n)) return rc;
  match_workspace* ws = match_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  frame_hold hold(*ws);
  if (int rc = hold.take(s, *d)) return rc;
  match_frame& f = hold.frame();
  const int in_warning = api_text_in(&s, input, f.input, MATCH_TEXT_MAX, convert);
  if (in_warning < 0) return in_warning;

  run_ctx c{s, *d, f, info ? info->body : nullptr, code_length_of(*d)};
  const match_codes_out out{codes, code_limit(c.code_length, limit), convert};
  if (int rc = filler_write(c, n, out)) return rc;
  info_begin(info, *d);
  if (int rc = matchcode_preprocess(c); rc < 0) {
    ZX_REPORT(&s, rc, MSG_MATCH_PREPROCESS, d->name.c_str());
    return rc;
  }
  if (c.info) c.info->preprocessed = f.input;
  bool fallback = false;
  int parse_status = 0;
  if (int rc = matchcode_tokenize(c, &fallback, &parse_status)) return rc;
  int out_warning = 0;
  if (fallback) {
    if (int rc = exact_fallback(c, n, out, out_warning)) return rc;
  } else if (int rc = matchcode_build_all_sens(c, sens, n, out, out_warning)) {
    return rc;
  }
  if (in_warning) return in_warning;
  if (out_warning) return out_warning;
  return parse_status;
}

int matchcode_parsed_run_by_index(zx_session_info_& s, int32_t index, const uint32_t* sens, int32_t n,
                                  const zx_token_* tokens, int32_t count, char* const* codes, zx_match_info_* info) {
  if (n < 0) return E_ARG;
  defn_record* d = nullptr;
  if (int rc = definition_get(s, index, &d)) return rc;
  if (!runnable(*d)) return E_MATCH_CODE_UNAVAILABLE;
  if (!defn_parsed_input_allowed(s, *d)) return E_PARSED_INPUT;
  if (int rc = defn_parsed_count_check(s, count)) return rc;
  if (int rc = codes_check(s, codes, n)) return rc;
  match_workspace* ws = match_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  frame_hold hold(*ws);
  if (int rc = hold.take(s, *d)) return rc;
  match_frame& f = hold.frame();

  // The caller's values, each read no further than its 1028 bytes.
  int in_warning = 0;
  tokens_clear(f.parse_tokens);
  for (int32_t j = 0; j < count; ++j) {
    f.parse_tokens[j].key = tokens[j].key;
    const int rc = api_text_in_n(&s, tokens[j].value, ZX_TOKEN_VALUE_SIZE, f.parse_tokens[j].value, TOKEN_VALUE_MAX, 1);
    if (rc < 0) return rc;
    if (rc > 0) in_warning = rc;
  }

  run_ctx c{s, *d, f, info ? info->body : nullptr, code_length_of(*d)};
  const match_codes_out out{codes, code_limit(c.code_length, 0), 1};
  if (int rc = filler_write(c, n, out)) return rc;
  info_begin(info, *d);
  f.input[0] = 0;
  defn_tokens_map_by_key(f.parse_tokens, count, *d, f.match_tokens);
  if (c.info) {
    info_tokens_make(c, static_cast<size_t>(count));
    for (int32_t j = 0; j < count && static_cast<size_t>(j) < d->tokens.size(); ++j) {
      const std::string& name = d->tokens[static_cast<size_t>(j)].name;
      c.info->parse_names[static_cast<size_t>(j)] = name;
      c.info->parse_values[static_cast<size_t>(j)] = f.match_tokens[j].value;
    }
    for (size_t t = 0; t < c.info->tokens.size(); ++t) {
      c.info->tokens[t].name = d->tokens[t].name;
      c.info->tokens[t].entering = f.match_tokens[t].value;
    }
  }
  int out_warning = 0;
  if (int rc = matchcode_build_all_sens(c, sens, n, out, out_warning)) return rc;
  return in_warning ? in_warning : out_warning;
}

}  // namespace zx
