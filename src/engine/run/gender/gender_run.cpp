// The gender-analysis run, its decision and the session's gender work area.
#include "engine/run/gender/gender_run.h"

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
#include "engine/defn/dtyp.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/run/gender/gender_defn.h"
#include "engine/run/parse/pars_run.h"
#include "platform/pcre_adapter.h"
#include "platform/uchar.h"

namespace zx {

namespace {

using info_t = zx_gender_info;

// The counter of a value: its first byte, as an unsigned byte.
int32_t& counter(gender_workspace& ws, const std::string& value) {
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed: 0xC3
  // gives 195, not -61. "M" and "Male" share counter 77, and an empty value uses counter 0.
  return ws.votes[value.empty() ? 0 : static_cast<unsigned char>(value[0])];
}

void token_reset(zx_token_& t) {
  t.key = TOKEN_KEY_EMPTY;
  t.value[0] = 0;
}

// The name of datatype token key, "" outside the datatype.
const char* token_name(const datatype_record* dt, int32_t key) {
  // With no datatype, each key has the name "". The pointer returned points into the datatype
  // record and lasts no longer than its text there.
  if (!dt || key < 0 || static_cast<size_t>(key) >= dt->tokens.size()) return "";
  return dt->tokens[static_cast<size_t>(key)].value.c_str();
}

// The decision: a value that ties the best count so far removes the
// decision until a later value beats it.  1 with the winner when decided.
bool decide(const gender_defn_part& p, gender_workspace& ws, const char** winner, info_t* info) {
  // Counts 2, 2, 1 give no decision, since the second ties the first and 1 does not beat 2; counts
  // 2, 2, 3 give the third value. With no votes each count equals the starting 0, so nothing is
  // decided. *winner may have been set even when the answer is false, so use it only after true.
  bool decided = false;
  int32_t best = 0;
  for (size_t i = 0; i < p.values.size(); ++i) {
    const int32_t n = counter(ws, p.values[i].value);
    // Scores are recorded for the values whether or not a decision comes out.
    if (info && i < info->scores.size()) info->scores[i] = n;
    if (n == best) {
      decided = false;
    } else if (n > best) {
      decided = true;
      best = n;
      *winner = p.values[i].value.c_str();
    }
  }
  return decided;
}

bool any_votes(const gender_defn_part& p, gender_workspace& ws) {
  for (const gender_value& v : p.values)
    if (counter(ws, v.value) > 0) return true;
  return false;
}

// Expression steps of the substring categories, in the bytes of a scan
// (rx::scan_charge, a step per sixteen): each entry a vocabulary category is
// compared with (its name read beside an entry's text, mostly from memory
// not yet near), and each entry that votes: the count, and the records of
// the hit, whose texts and places may take fresh memory twice their size
// (at some 6 ns a byte: a step and a half).
constexpr size_t CATEGORY_PROBE_BYTES = 64;
// At sixteen bytes a step, one vote costs 64 steps before the records of info are added.
constexpr size_t CATEGORY_VOTE_BYTES = 1024;
// 24 bytes at sixteen a step make the step and a half named above.
constexpr size_t FRESH_BYTE = 24;
constexpr size_t RECORD_BYTES = 256;  // a record's place and its texts' own
constexpr int MSG_GENDER_CATEGORIES_LIMIT = 1496;  // the definition, the token

// Pays for bytes of the token's category pass from the call's expression
// steps: false once they are spent (the first time with warning 4101).
bool categories_charge(zx_session_info_& s, const defn_record& d, const defn_token& t, size_t bytes) {
  // The budget belongs to the whole call, so steps spent elsewhere count too. One that is already
  // spent is refused silently, which keeps the warning from being repeated for each later
  // category.
  rx::step_budget& budget = s.call.expressions;
  if (budget.spent) return false;
  if (rx::scan_charge(budget, bytes)) return true;
  ZX_REPORT(&s, W_MATCH_LIMIT, MSG_GENDER_CATEGORIES_LIMIT, d.name.c_str(), t.name.c_str());
  return false;
}

// One word of gender token t, as chopped.
int word_analyze(zx_session_info_& s, gender_workspace& ws, const defn_record& d, const gender_defn_part& p,
                 const defn_token& t, const gender_token_part& tp, const char* chopped, info_t* info,
                 info_t::token_info* ti) {
  // Two forms of the word are used. ws.word is the copy that is uppercased, trimmed and normalized
  // for the vocabularies, while chopped stays untouched for the regexlibs, which are tried only if
  // no category voted.
  char* word = ws.word;
  const size_t n = uchar_cut_length(chopped, std::strlen(chopped), GENDER_TEXT_MAX);
  std::memcpy(word, chopped, n);
  word[n] = 0;
  if (t.auto_uppercase) locale_uppercase(&s, word, sizeof ws.word);
  text_trim(word);
  info_t::word_info* wi = nullptr;
  if (ti) {
    ti->words.emplace_back();
    // The pointer stays good during this call because nothing else is appended to ti->words before
    // it returns.
    wi = &ti->words.back();
    wi->word = chopped;
    wi->upper = word;
    // Sized ahead so that a match can be stored at its regexlib's own position; the others stay
    // empty.
    wi->regexlib_values.resize(tp.regexlibs.size());
  }

  for (int32_t index : d.norm_regexlibs) {
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(&s, index, &lib)) return rc;
    // The word is both input and output, so each normalizing regexlib works on what the one before
    // it left, and their order matters.
    const int matched = regexlib_apply_text(&s, *lib, word, word, ws.rx);
    if (matched < 0) return matched;
    if (wi) {
      wi->norms.push_back({word, matched});
      if (matched) ti->any_norm_matched = 1;
    }
  }

  bool voted = false;
  for (size_t j = 0; j < d.vocabs.size(); ++j) {
    const vocab_ref& ref = d.vocabs[j];
    vocabulary* v = nullptr;
    if (int rc = vocab_get_by_index(&s, ref.index, &v)) return rc;
    int found = 0;
    if (int rc = vocab_word_lookup(&s, *v, word, p.fuzzy.enabled ? 1 : 0, p.fuzzy.threshold, found, &ws.hit))
      return rc;
    if (!found) continue;
    const int32_t at = static_cast<int32_t>(j);
    // Set only when the vocabulary answered with another word: looking up "JON" and hitting "JOHN"
    // gives "JOHN", while an exact hit gives "".
    const char* fuzzy_word = (p.fuzzy.enabled && ws.hit.word && std::strcmp(ws.hit.word, word) != 0) ? ws.hit.word : "";
    if (wi && *fuzzy_word && ws.hit.category_count > 0 && !tp.categories.empty())
      wi->fuzzy.push_back({at, fuzzy_word});
    for (int32_t c = 0; c < ws.hit.category_count; ++c) {
      const category_record* cat = ws.hit.items[c].category;
      if (!cat) continue;
      bool named = false;
      // The pass over the token's entries is paid for ahead; once the
      // steps are spent the category votes for nothing.
      const size_t name_length = std::strlen(cat->name);
      // The price of a vote is worked out once per category, as it is the same for each entry. The
      // additions apply only when info is collected, because only then are records made.
      size_t vote_bytes = CATEGORY_VOTE_BYTES;
      if (wi) vote_bytes += 2 * FRESH_BYTE * (RECORD_BYTES + name_length + GENDER_VALUE_MAX);
      if (info)
        vote_bytes += 2 * FRESH_BYTE *
                      (RECORD_BYTES + std::strlen(chopped) + std::strlen(word) + std::strlen(fuzzy_word) +
                       GENDER_VALUE_MAX);
      // With 10 entries and a category name of 4 bytes, the pass costs 10 * (64 + 4) = 680 bytes.
      // A refused category is skipped entirely and leaves no record in wi either.
      if (!tp.categories.empty() &&
          !categories_charge(s, d, t, tp.categories.size() * (CATEGORY_PROBE_BYTES + name_length)))
        continue;
      for (const gender_substring_category& sc : tp.categories) {
        // Comparing lengths first spares the text comparison for most names that differ. The loop
        // does not end at a match, so a category listed twice votes twice.
        if (sc.abbreviation.size() != name_length || sc.abbreviation != cat->name) continue;
        // Votes already counted stay when the steps run out here.
        if (!categories_charge(s, d, t, vote_bytes)) break;
        ++counter(ws, sc.value);
        voted = named = true;
        if (wi) wi->categories.push_back({at, cat->name, sc.value});
        if (info) info->hits.push_back({chopped, word, fuzzy_word, sc.value});
      }
      // A category that voted for nothing is still recorded, with an empty value, so the info
      // shows it was found.
      if (wi && !named) wi->categories.push_back({at, cat->name, ""});
    }
    // Reached only when the word was found, so a stop vocabulary without a hit does not block
    // those after it. The hit need not have voted.
    if (ref.stop) break;
  }

  // Category votes take precedence: one is enough to keep the token's regexlibs from being tried
  // on this word.
  if (voted) {
    if (ti && !tp.regexlibs.empty()) ti->regexlibs_skipped = 1;
    return 0;
  }
  bool matched_any = false;
  for (size_t k = 0; k < tp.regexlibs.size(); ++k) {
    const gender_match_regexlib& e = tp.regexlibs[k];
    // An entry without a usable index has no regexlib to apply and casts no vote.
    if (e.index < 0) continue;
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(&s, e.index, &lib)) return rc;
    const int m = regexlib_any_match_text(&s, *lib, chopped, ws.rx.caps);
    if (m < 0) return m;
    if (!m) continue;
    matched_any = true;
    // There is no stop at the first match: each regexlib that matches adds a vote, and two may
    // vote for different values.
    ++counter(ws, e.value);
    if (wi) wi->regexlib_values[k] = e.value;
    if (info) info->hits.push_back({chopped, word, "", e.value});
  }
  // A word that led to no vote gets a hit with an empty value, so it still shows in the info.
  if (!matched_any && info) info->hits.push_back({chopped, word, "", ""});
  return 0;
}

// Releases the work area's word list on every exit.
struct words_hold {
  word_list& words;
  ~words_hold() { word_list_release(words); }
};

}  // namespace

// Copies the tokens into ws.local, matches them by name to the definition's tokens, chops each
// value into words and lets word_analyze count votes. convert governs the text conversion of both
// the input tokens and the answer. out is written only at the end, so an earlier error leaves it
// alone.
int gender_run(zx_session_info_& s, gender_workspace& ws, const zx_token_* tokens, int32_t count, defn_record& d,
               bool convert, char* out, zx_gender_info* info) {
  if (info) gender_info_clear(*info);
  if (!d.valid) return E_GENDER_DEFN_INVALID;
  const gender_defn_part* p = gender_defn_part_of(d);
  if (!p) return E_GENDER_DEFN_INVALID;
  // count indexes ws.local in the copy below, so a refused count must end the run before that.
  if (int rc = defn_parsed_count_check(s, count)) return rc;
  // The work area is reused, so counts of the last run must go. Clearing the counters of this
  // definition's values is enough, as any_votes and decide read no others.
  for (const gender_value& v : p->values) counter(ws, v.value) = 0;
  const char* result = gender_default_last(*p);

  int in_warning = 0;
  for (int32_t k = 0; k < count; ++k) {
    ws.local[k].key = tokens[k].key;
    if (convert) {
      const int rc = api_text_in_n(&s, tokens[k].value, ZX_TOKEN_VALUE_SIZE, ws.local[k].value, GENDER_TEXT_MAX, 1);
      if (rc < 0) return rc;
      // A conversion warning does not stop the run; the last one is kept for the return value.
      if (rc > 0) in_warning = rc;
    } else {
      const size_t n = uchar_cut_length(tokens[k].value, std::strlen(tokens[k].value), GENDER_TEXT_MAX);
      std::memcpy(ws.local[k].value, tokens[k].value, n);
      ws.local[k].value[n] = 0;
    }
  }

  if (d.parse_defn == -1) return E_PARSE_DEFN_NAME;
  defn_record* pd = nullptr;
  if (int rc = defn_record_get_by_locale(&s, DK_PARSE, d.locale_code, d.parse_defn, &pd)) return rc;
  datatype_record* dt = nullptr;
  // A datatype that cannot be read is no error. The parsed tokens then have no names, so a gender
  // token with a name is given empty text.
  if (datatype_record_get_by_locale(&s, pd->locale_code, pd->datatype, &dt) != 0) dt = nullptr;

  if (info) {
    for (int32_t k = 0; k < count; ++k) info->parse_tokens.push_back({token_name(dt, ws.local[k].key), ws.local[k].value});
    // Sized once, before pointers to its elements are taken in the loop below; growing it later
    // would invalidate them.
    info->tokens.resize(d.tokens.size());
    info->scores.assign(p->values.size(), 0);
  }

  words_hold hold{ws.words};
  const char* winner = nullptr;
  bool stopped = false;
  for (size_t ti = 0; ti < d.tokens.size(); ++ti) {
    const defn_token& t = d.tokens[ti];
    const gender_token_part* tp = gender_token_part_of(t);
    if (!tp) continue;
    const char* value = "";
    for (int32_t k = 0; k < count; ++k) {
      if (ws.local[k].key == TOKEN_KEY_EMPTY) continue;
      // The first parsed token with the name wins; further ones of the same name are ignored.
      if (t.name == token_name(dt, ws.local[k].key)) {
        value = ws.local[k].value;
        break;
      }
    }
    info_t::token_info* tinfo = info ? &info->tokens[ti] : nullptr;
    if (info) {
      info->mappings.push_back({t.name, value});
      tinfo->norm_count = static_cast<int32_t>(d.norm_regexlibs.size());
      tinfo->vocab_count = static_cast<int32_t>(d.vocabs.size());
      tinfo->regexlib_count = static_cast<int32_t>(tp->regexlibs.size());
    }
    word_list_release(ws.words);
    if (int rc = chop_text(&s, d.chopper, value, ws.words)) return rc;
    for (int32_t w = 0; w < word_list_count(ws.words); ++w) {
      const word_token* wt = word_list_word(ws.words, w);
      const size_t n = strnlen(wt->text, sizeof ws.chopped - 1);  // the word, not the whole buffer
      std::memcpy(ws.chopped, wt->text, n);
      ws.chopped[n] = 0;
      // Only a negative status ends the run; a positive one ends just the word it came from.
      if (int rc = word_analyze(s, ws, d, *p, t, *tp, ws.chopped, info, tinfo); rc < 0) return rc;
    }
    // Votes add up over the tokens. After a stop token, counts of 2 and 1 settle the answer and
    // later tokens are not read, while 1 and 1 let the run go on to the next token.
    if (tp->stop && any_votes(*p, ws) && decide(*p, ws, &winner, info)) {
      if (info) info->stopped_early = 1;
      result = winner;
      stopped = true;
      break;
    }
  }
  // Without an early stop the votes of the whole run decide; a tie or no votes leaves the default
  // in result.
  if (!stopped && decide(*p, ws, &winner, info)) result = winner;

  const int out_rc = api_text_out(&s, result, out, GENDER_OUT_MAX, convert ? 1 : 0);
  if (out_rc < 0) return out_rc;
  // A warning from converting the input hides a positive status of the output.
  return in_warning > 0 ? in_warning : out_rc;
}

// ---- the work area ----

int gender_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) gender_workspace();
  if (!ws) return E_NO_MEMORY;
  for (size_t k = 0; k < ZX_TOKENS_MAX; ++k) {
    token_reset(ws->tokens[k]);
    token_reset(ws->local[k]);
  }
  // Zeroes the whole array once, whereas gender_run clears only the counters it is going to read.
  std::memset(ws->votes, 0, sizeof ws->votes);
  ws->word[0] = ws->chopped[0] = 0;
  *slot = ws;
  return 0;
}

// The word list is released before the area that holds it is deleted. A null slot is accepted.
void gender_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<gender_workspace*>(slot);
  if (!ws) return;
  word_list_release(ws->words);
  delete ws;
}

// Callers must test for null. Runs in one session share this area, so each overwrites the words,
// tokens and votes of the one before.
gender_workspace* gender_workspace_of(zx_session_info_& s) {
  return static_cast<gender_workspace*>(session_part_use(s, SP_GENDER_WS));
}

void gender_info_clear(zx_gender_info& info) { info = zx_gender_info{}; }

int gender_run_by_index(zx_session_info_& s, int32_t index, const char* input, char* out, zx_gender_info* info) {
  // Emptied first, so an error return before an answer is written leaves an empty string.
  out[0] = 0;
  if (info) gender_info_clear(*info);
  defn_record* d = nullptr;
  if (defn_record_get(&s, DK_GENDER, index, &d) != 0) {
    ZX_REPORT(&s, E_RUN_DEFN_INDEX, MSG_GENDER_NOT_FOUND, input);
    return E_RUN_DEFN_INDEX;
  }
  const gender_defn_part* p = gender_defn_part_of(*d);
  // Tested here although gender_run tests it too, because the default answers below need the part
  // without reaching that call.
  if (!p || !d->valid) return E_GENDER_DEFN_INVALID;
  gender_workspace* ws = gender_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  const char* first_default = gender_default_first(*p);
  // The default is the answer until the run decides otherwise.
  auto answer_default = [&] { return api_text_out(&s, first_default, out, GENDER_OUT_MAX, 0); };
  // Comes before the test for empty input, so a definition without a parse definition is an error
  // even for "".
  if (d->parse_defn == -1) return E_PARSE_DEFN_NAME;
  if (!*input) return answer_default();
  defn_record* pd = nullptr;
  if (int rc = defn_record_get_by_locale(&s, DK_PARSE, d->locale_code, d->parse_defn, &pd)) return rc;
  tokens_reset(ws->tokens);
  int32_t count = 0;
  const int parsed = parse_run(s, *pd, input, ws->tokens, &count, nullptr);
  if (parsed < 0) return parsed;
  // A positive status means the text did not parse, which is answered with the default and is not
  // passed on as the status; parse_failed tells the two apart in the info.
  if (parsed > 0) {
    if (info) info->parse_failed = 1;
    return answer_default();
  }
  // The parser's tokens stay in ws->tokens while gender_run works on its copy in ws.local, so the
  // two arrays must remain separate.
  return gender_run(s, *ws, ws->tokens, count, *d, false, out, info);
}

int gender_parsed_run_by_index(zx_session_info_& s, int32_t index, const zx_token_* tokens, int32_t count,
                               char* out, zx_gender_info* info) {
  if (info) gender_info_clear(*info);
  defn_record* d = nullptr;
  if (defn_record_get(&s, DK_GENDER, index, &d) != 0) {
    ZX_REPORT(&s, E_RUN_DEFN_INDEX, MSG_GENDER_NOT_FOUND, "");
    return E_RUN_DEFN_INDEX;
  }
  // Tokens supplied by the caller bypass parse_run, so the definition must allow parsed input.
  // Whether it is valid is left to gender_run.
  if (!defn_parsed_input_allowed(s, *d)) return E_PARSED_INPUT;
  gender_workspace* ws = gender_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  return gender_run(s, *ws, tokens, count, *d, true, out, info);
}

}  // namespace zx
