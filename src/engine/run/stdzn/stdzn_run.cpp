// The standardization run: the work area, the per-token steps, the joining
// of token values, the whole-input casing and the runs over unparsed and
// parsed input.
#include "engine/run/stdzn/stdzn_run.h"

#include <cstdio>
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
#include "engine/library/scheme/sch.h"
#include "engine/run/case/case.h"
#include "engine/run/match/match_run.h"
#include "engine/run/parse/pars_run.h"
#include "engine/run/stdzn/stdzn_defn.h"

namespace zx {

namespace {

// Runs a standardization definition over text: the input is parsed into tokens, each token is
// trimmed, passed through its regexlibs and schemes and cased, and the values are joined again.
// Input that the parse cannot split is cased as a whole, while the parsed run starts from the
// caller's tokens. All runs of a session share one set of buffers, kept between runs, so each run
// must empty the token values it does not fill. An optional record collects the value after every
// step.
void tokens_clear(zx_token_* tokens) {
  for (size_t i = 0; i < ZX_TOKENS_MAX; ++i) {
    tokens[i].key = -1;
    tokens[i].value[0] = '\0';
  }
}

// The longest prefix of text of at most room bytes that ends on a
// character boundary (UTF-8 continuation bytes are never split off).
size_t boundary_prefix(const char* text, size_t length, size_t room) {
  // Text that fits returns here, so the loop below does not read beyond the terminator.
  if (length <= room) return length;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  // For "aé" (bytes 61 C3 A9) and room 2, text[2] is a continuation byte, so n drops to 1 and only
  // "a" is kept.
  return n;
}

}  // namespace

// Makes only the small work area; the text buffers wait until stdzn_buffers_get is first called.
int stdzn_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) stdzn_workspace();
  if (!ws) return E_NO_MEMORY;
  scheme_output_stack_init(ws->schemes);
  *slot = ws;
  return 0;
}

void stdzn_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<stdzn_workspace*>(slot);
  if (!ws) return;
  scheme_output_stack_free(ws->schemes);
  delete ws;
}

// Returns the session's buffers, the same ones on each call, so a second run overwrites what the
// first left in them. Null means memory ran out.
stdzn_buffers* stdzn_buffers_get(zx_session_info_& s) {
  auto* ws = static_cast<stdzn_workspace*>(session_part_use(s, SP_STDZN_WS));
  if (!ws) return nullptr;
  if (!ws->buffers) {
    if (fault_hit()) return nullptr;
    // Zeroed: a regular-expression engine may read past a text's end within
    // its buffer.
    ws->buffers.reset(new (std::nothrow) stdzn_buffers());
    if (!ws->buffers) return nullptr;
    // Zeroed memory would leave every key at 0, which is a real token key; -1 marks an unused
    // entry.
    tokens_clear(ws->buffers->parse_tokens);
    tokens_clear(ws->buffers->tokens);
  }
  return ws->buffers.get();
}

// A separator belongs to the token behind it and is written only when text already precedes it.
// With values "A", "" and "B" and the third token's separator "-", the result is "A-B": the empty
// token adds neither text nor separator.
void stdzn_tokens_join(const zx_token_* entries, int32_t count, const defn_record& d, char* out,
                       stand_info_body* info) {
  size_t n = 0;
  out[0] = '\0';
  for (int32_t j = 0; j < count && j < static_cast<int32_t>(ZX_TOKENS_MAX); ++j) {
    const char* value = entries[j].value;
    if (!value[0]) continue;
    // An entry beyond the definition's tokens has no part and is joined without a separator.
    const stdzn_token_part* tp =
        static_cast<size_t>(j) < d.tokens.size() ? stdzn_token_part_of(d.tokens[static_cast<size_t>(j)]) : nullptr;
    if (n > 0 && tp && tp->use_separator) {
      // An empty stored separator still divides the values, as one space.
      const char* sep = tp->separator[0] ? tp->separator : " ";
      const size_t len = std::strlen(sep);
      // Joining stops when the separator would leave no room for at least one byte of the value,
      // so the text does not end in a separator cut short.
      if (n + len >= STDZN_TEXT_MAX) break;
      std::memcpy(out + n, sep, len);
      n += len;
    }
    const size_t len = std::strlen(value);
    const size_t take = boundary_prefix(value, len, STDZN_TEXT_MAX - n);
    std::memcpy(out + n, value, take);
    n += take;
    // Once a value was cut or the text is full, later tokens are dropped; a shorter one must not
    // slip in behind the gap.
    if (take < len || n >= STDZN_TEXT_MAX) break;
  }
  // n can reach STDZN_TEXT_MAX, so out needs one byte more than that for the terminator.
  out[n] = '\0';
  if (info) info->joined = out;
}

int stdzn_whole_input_case(zx_session_info_& s, const char* input, char* out, const defn_record* d) {
  if (!d || !input || !out) return E_ARG;
  out[0] = '\0';
  const stdzn_defn_part* p = stdzn_defn_part_of(*d);
  if (!p) return E_ARG;
  // The fallback for input that gets no casing: copied unchanged, cut at a character boundary when
  // it is too long.
  auto copy = [&] {
    const size_t len = boundary_prefix(input, std::strlen(input), STDZN_TEXT_MAX);
    std::memcpy(out, input, len);
    out[len] = '\0';
    return 0;
  };
  if (d->tokens.empty()) return copy();
  const stdzn_token_part* first = stdzn_token_part_of(d->tokens[0]);
  if (!first) return copy();
  bool same_defn = true;
  for (const defn_token& t : d->tokens) {
    const stdzn_token_part* tp = stdzn_token_part_of(t);
    if (!tp || tp->case_type != first->case_type) return copy();
    if (tp->case_defn != first->case_defn) same_defn = false;
  }
  // Tokens with different case definitions, say 3 and 5, fall back on the definition's own index.
  // With -1, cd stays null and the locale's rules apply.
  const int32_t cd_index = same_defn ? first->case_defn : p->case_defn;
  defn_record* cd = nullptr;
  if (cd_index != -1)
    if (int rc = defn_record_get_by_locale(&s, DK_CASE, d->locale_code, cd_index, &cd)) return rc;
  const int max = static_cast<int>(STDZN_TEXT_MAX);
  switch (first->case_type) {
    case CASE_NONE: return copy();
    case CASE_UPPER: return uppercase_run(&s, cd, input, out, max, 0, nullptr);
    case CASE_LOWER: return lowercase_run(&s, cd, input, out, max, 0, nullptr);
    case CASE_PROPER: return propercase_run(&s, cd, input, out, max, 0, nullptr);
    default: return 0;
  }
}

// ---- the per-token steps ----

namespace {


void copy_text(char* dst, const char* src) { text_buffer_copy(dst, src, STDZN_TEXT_ROOM); }

// The token lists of a record made for the definition's tokens.
void info_tokens_make(stand_info_body& info, const defn_record& d) {
  const size_t t_count = static_cast<size_t>(defn_token_count_capped(d));
  // The lists get their full size here because the steps store their results by index and append
  // nothing.
  info.tokens.assign(t_count, stand_info_token());
  for (size_t t = 0; t < t_count; ++t) {
    info.tokens[t].name = d.tokens[t].name;
    info.tokens[t].regexlibs.resize(d.tokens[t].regexlibs.size());
    info.tokens[t].schemes.resize(d.tokens[t].schemes.size());
  }
}

// A result array of the work area's scheme stack, given back whatever way
// the steps end.
class scheme_array_hold {
 public:
  explicit scheme_array_hold(scheme_output_stack& stack) : stack_(stack) {}
  // Pops only what was really pushed: a failed push leaves array_ null. This covers the early
  // returns in token_schemes.
  ~scheme_array_hold() {
    if (array_) scheme_output_stack_pop(stack_);
  }
  scheme_array_hold(const scheme_array_hold&) = delete;
  scheme_array_hold& operator=(const scheme_array_hold&) = delete;
  int take() { return scheme_output_stack_push(stack_, &array_); }
  // May be called only after take has returned 0; before that array_ is null.
  scheme_output_array& array() { return *array_; }

 private:
  scheme_output_stack& stack_;
  scheme_output_array* array_ = nullptr;
};

// The token's regexlibs, each on the value the one before left.
void token_regexlibs(zx_session_info_& s, stdzn_buffers& b, const defn_token& dt, char* value,
                     stand_info_token* it) {
  for (size_t k = 0; k < dt.regexlibs.size(); ++k) {
    uint32_t matched = 0;
    regexlib* lib = nullptr;
    // A regexlib that cannot be found or does not match leaves the value as it is for the next
    // one. The result goes to b.work first, since value is being read during the call.
    if (dt.regexlibs[k] >= 0 && regexlib_get_by_index(&s, dt.regexlibs[k], &lib) == 0 && lib &&
        regexlib_apply_text(&s, *lib, value, b.work, b.rx) == 1) {
      copy_text(value, b.work);
      matched = 1;
    }
    // Recorded for a regexlib without a match too, with flag 0, so entry k belongs to regexlib k.
    if (it) it->regexlibs[k] = {value, matched};
  }
}

// The token's schemes, each as it was loaded; the first output replaces the
// value.
int token_schemes(zx_session_info_& s, stdzn_workspace& ws, const defn_token& dt, char* value, stand_info_token* it) {
  // Leaves before an array is taken, so tokens without schemes cost no memory.
  if (dt.schemes.empty()) return 0;
  scheme_array_hold hold(ws.schemes);
  if (int rc = hold.take(); rc < 0) return rc;
  char* first = scheme_output_slot(hold.array(), 0);
  if (!first) return E_NO_MEMORY;
  for (size_t k = 0; k < dt.schemes.size(); ++k) {
    uint32_t changed = 0;
    scheme* r = nullptr;
    if (dt.schemes[k] >= 0 && scheme_get_by_index(&s, dt.schemes[k], &r) == 0 && r) {
      // The flags the scheme was loaded with (element or phrase, output
      // case); the token's flag word is the match runs' stop flag.
      const uint32_t flags = r->flags;
      char* outs[1] = {first};
      int32_t count = 0, found = 0;
      // The slot is reused between schemes, tokens and runs, so old text has to go before each
      // call.
      first[0] = '\0';
      const int rc = scheme_apply(&s, *r, flags, value, 1, STDZN_TEXT_ROOM, 0, outs, &count, &found);
      // Only lack of memory ends the run. After any other error the value stays and the next
      // scheme is tried.
      if (rc == E_NO_MEMORY) return rc;
      if (rc >= 0) {
        // Compared before the copy, because afterwards both texts are equal.
        changed = std::strcmp(first, value) != 0 ? 1 : 0;
        copy_text(value, first);
      }
    }
    if (it) it->schemes[k] = {value, changed};
  }
  return 0;
}

// The case definition the last token used: tokens of a definition mostly
// share one, found once a run.
struct case_defn_seen {
  int32_t index = -1;
  defn_record* record = nullptr;
};

// Cases value in place by the token's effective case and case definition.
int token_case(zx_session_info_& s, stdzn_buffers& b, const defn_record& d, const defn_token& dt, char* value,
               stand_info_token* it, case_defn_seen& seen) {
  const stdzn_defn_part* p = stdzn_defn_part_of(d);
  const stdzn_token_part* tp = stdzn_token_part_of(dt);
  // Without one of the parts there is no case to apply, and the value passes through unchanged.
  const uint32_t c = (p && tp) ? stdzn_token_case(*p, *tp) : static_cast<uint32_t>(CASE_NONE);
  const int32_t cd_index = (p && tp) ? stdzn_token_case_defn(*p, *tp) : -1;
  if (c >= CASE_UPPER && c <= CASE_PROPER) {
    defn_record* cd = nullptr;
    // The test for -1 is needed because seen also starts at -1, where no record has been found
    // yet.
    if (cd_index != -1 && cd_index == seen.index) {
      cd = seen.record;
    } else if (cd_index != -1) {
      if (int rc = defn_record_get_by_locale(&s, DK_CASE, d.locale_code, cd_index, &cd); rc < 0) return rc;
      seen = {cd_index, cd};
    }
    // An empty value cases to itself: no casing run for it.
    if (value[0]) {
      const int max = static_cast<int>(STDZN_TEXT_MAX);
      int rc = 0;
      if (c == CASE_UPPER) rc = uppercase_run(&s, cd, value, b.work, max, 0, nullptr);
      if (c == CASE_LOWER) rc = lowercase_run(&s, cd, value, b.work, max, 0, nullptr);
      if (c == CASE_PROPER) rc = propercase_run(&s, cd, value, b.work, max, 0, nullptr);
      if (rc < 0) return rc;
      // The casing functions read value and write b.work, so the result is copied back only after
      // they succeeded.
      copy_text(value, b.work);
    }
  }
  if (it) {
    it->cased = value;
    // Says that a case was due, not that the text changed: it is 1 for an empty value as well.
    it->case_applied = c != CASE_NONE ? 1 : 0;
  }
  return 0;
}

}  // namespace

// Works in place on b.tokens, which the caller must have filled in the definition's token order.
// Each step reads what the one before left, and the record takes a copy in between. A negative
// code ends the loop at once, with later tokens untouched.
int stdzn_tokens_run(zx_session_info_& s, stdzn_buffers& b, const defn_record& d, stand_info_body* info) {
  auto* ws = static_cast<stdzn_workspace*>(session_part_use(s, SP_STDZN_WS));
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  const stdzn_defn_part* p = stdzn_defn_part_of(d);
  if (info) info_tokens_make(*info, d);
  const int32_t t_count = defn_token_count_capped(d);
  case_defn_seen seen;
  for (int32_t t = 0; t < t_count; ++t) {
    const defn_token& dt = d.tokens[static_cast<size_t>(t)];
    const stdzn_token_part* tp = stdzn_token_part_of(dt);
    stand_info_token* it = info ? &info->tokens[static_cast<size_t>(t)] : nullptr;
    char* value = b.tokens[t].value;
    if (it) it->entering = value;
    text_trim(value);
    // Skipped when the effective case is none: nothing later sets the case of such a token, so the
    // upper-casing would show in the output.
    if (dt.auto_uppercase && p && tp && stdzn_token_case(*p, *tp) != CASE_NONE)
      locale_uppercase(&s, value, STDZN_TEXT_ROOM);
    if (it) it->upper = value;
    token_regexlibs(s, b, dt, value, it);
    // Trimmed again because a regexlib's replacement can leave blanks at the ends, and the schemes
    // should see the bare value.
    text_trim(value);
    if (it) it->normalized = value;
    if (int rc = token_schemes(s, *ws, dt, value, it); rc < 0) return rc;
    if (it) it->standardized = value;
    if (int rc = token_case(s, b, d, dt, value, it, seen); rc < 0) return rc;
  }
  return 0;
}

// ---- the runs ----

namespace {

// A definition refuses runs while it is not valid, and while it is still
// being read (its record is marked valid before its parts are in).
bool runnable(const defn_record& d) { return d.valid && !d.reading; }

// The statuses after which the parse tokens are not used and the input is treated as one piece.
bool unsplit(int parse_status) { return parse_status == W_PARSE_NO_SOLUTION || parse_status == W_PARSE_ABANDONED; }

void info_begin(zx_stand_info_* info) {
  if (info) stand_info_clear(*info);
}

// The count is taken from the token list, so it is 0 when the run ended before the list was made.
void info_end(zx_stand_info_* info) {
  if (info && info->body) info->head.count = static_cast<uint32_t>(info->body->tokens.size());
}

int definition_get(zx_session_info_& s, int32_t index, defn_record** d) {
  *d = nullptr;
  // Whatever the lookup returns, the caller sees one code for a missing definition.
  if (defn_record_get(&s, DK_STDZN, index, d) != 0 || !*d) return E_STDZN_DEFN;
  return 0;
}

// The parsed run once the tokens are in b.parse_tokens (internal text).
int stdzn_parsed_run(zx_session_info_& s, int32_t count, char* out, stdzn_buffers& b, zx_stand_info_* info,
                     const defn_record& d) {
  info_begin(info);
  out[0] = '\0';
  if (!runnable(d)) return E_STDZN_DEFN_INVALID;
  if (!defn_parsed_input_allowed(s, d)) return E_PARSED_INPUT;
  stand_info_body* body = info ? info->body : nullptr;
  // Moves the caller's values, given in any order by key, to the places of the definition's
  // tokens.
  defn_tokens_map_by_key(b.parse_tokens, count, d, b.tokens);
  const int rc = stdzn_tokens_run(s, b, d, body);
  // Set before the error test, so the record of a failed run still tells how many tokens it lists.
  info_end(info);
  if (rc < 0) return rc;
  stdzn_tokens_join(b.tokens, defn_token_count_capped(d), d, out, body);
  return 0;
}

}  // namespace

int stdzn_run(zx_session_info_& s, const char* input, char* out, stdzn_buffers& b, zx_stand_info_* info,
              const defn_record& d) {
  info_begin(info);
  out[0] = '\0';
  if (!runnable(d)) return E_STDZN_DEFN_INVALID;
  stand_info_body* body = info ? info->body : nullptr;
  // The buffers still hold the last run's values; a token the parse does not fill would otherwise
  // bring old text into the output.
  for (zx_token_& t : b.tokens) t.value[0] = '\0';

  int parse_status = 0;
  if (d.parse_defn != -1) {
    defn_record* p = nullptr;
    // The index counts from the definition's own locale, so that locale is used for the lookup and
    // not the session's current one.
    if (int rc = defn_record_get_by_locale(&s, DK_PARSE, d.locale_code, d.parse_defn, &p); rc < 0) return rc;
    if (!p) return E_PARSE_DEFN_NAME;
    int32_t count = 0;
    const int rc = parse_run(s, *p, input, b.parse_tokens, &count, nullptr);
    if (rc < 0) return rc;
    parse_status = rc;
    if (count < 0) count = 0;
    if (!unsplit(parse_status)) defn_tokens_map_by_key(b.parse_tokens, count, d, b.tokens);
  }
  const bool whole = d.parse_defn == -1 || unsplit(parse_status);
  if (whole) {
    // The whole input becomes token 0. Without a parse definition that token then goes through the
    // steps below, and the others stay empty.
    b.tokens[0].key = 0;
    copy_text(b.tokens[0].value, input);
  }
  // After a parse without a result the token steps are skipped, and the record keeps no tokens.
  if (!unsplit(parse_status)) {
    const int rc = stdzn_tokens_run(s, b, d, body);
    info_end(info);
    if (rc < 0) return rc;
  }
  // Joined into a buffer of its own because the whole-input casing reads this text while it writes
  // out.
  stdzn_tokens_join(b.tokens, defn_token_count_capped(d), d, b.joined, body);
  if (unsplit(parse_status)) {
    if (int rc = stdzn_whole_input_case(s, b.joined, out, &d); rc < 0) return rc;
  } else {
    copy_text(out, b.joined);
  }
  // With a record, a parse that could not split the input says so even when
  // the input comes back unchanged; without one, unchanged comes first.
  if (info && parse_status > 0) return parse_status;
  // Compared with the input as it was given, before trimming: " A" that becomes "A" counts as
  // changed.
  if (std::strcmp(out, input) == 0) return W_STDZN_UNCHANGED;
  return parse_status > 0 ? parse_status : 0;
}

int stdzn_run_by_index(zx_session_info_& s, int32_t index, const char* input, char* output, int convert,
                       zx_stand_info_* info) {
  // The output is emptied before anything can fail, so the caller does not read old text after an
  // error.
  api_text_out(&s, "", output, STDZN_TEXT_MAX, convert);
  defn_record* d = nullptr;
  if (int rc = definition_get(s, index, &d)) return rc;
  stdzn_buffers* b = stdzn_buffers_get(s);
  if (!b) return E_NO_MEMORY;
  const int in_warning = api_text_in(&s, input, b->input, STDZN_TEXT_MAX, convert);
  if (in_warning < 0) return in_warning;
  const int ran = stdzn_run(s, b->input, b->standard, *b, info, *d);
  if (ran < 0) return ran;
  const int out_warning = api_text_out(&s, b->standard, output, STDZN_TEXT_MAX, convert);
  if (out_warning < 0) return out_warning;
  // A warning about the input comes first, then the run's status, then the output warning. If the
  // input was cut and the result is also unchanged, only the cut is reported.
  if (in_warning) return in_warning;
  return ran ? ran : out_warning;
}

int stdzn_parsed_run_by_index(zx_session_info_& s, int32_t index, const zx_token_* tokens, int32_t count,
                              char* output, zx_stand_info_* info) {
  api_text_out(&s, "", output, STDZN_TEXT_MAX, 1);
  defn_record* d = nullptr;
  if (int rc = definition_get(s, index, &d)) return rc;
  // Must come before the loop, which uses count as the limit for writing into parse_tokens.
  if (int rc = defn_parsed_count_check(s, count)) return rc;
  stdzn_buffers* b = stdzn_buffers_get(s);
  if (!b) return E_NO_MEMORY;
  // The caller's values, each read no further than its 1028 bytes.
  int in_warning = 0;
  // Entries beyond count would otherwise keep the keys and values of an earlier run.
  tokens_clear(b->parse_tokens);
  for (int32_t j = 0; j < count; ++j) {
    b->parse_tokens[j].key = tokens[j].key;
    const int rc = api_text_in_n(&s, tokens[j].value, ZX_TOKEN_VALUE_SIZE, b->parse_tokens[j].value, STDZN_TEXT_MAX, 1);
    if (rc < 0) return rc;
    // The last warning wins: if tokens 0 and 2 both give one, the caller gets that of token 2. An
    // error stops at once, with the output still empty.
    if (rc > 0) in_warning = rc;
  }
  if (int rc = stdzn_parsed_run(s, count, b->standard, *b, info, *d); rc < 0) return rc;
  const int out_warning = api_text_out(&s, b->standard, output, STDZN_TEXT_MAX, 1);
  if (out_warning < 0) return out_warning;
  // There is no "unchanged" status here, because the input is a set of tokens and no single text
  // to compare with.
  return in_warning ? in_warning : out_warning;
}

}  // namespace zx
