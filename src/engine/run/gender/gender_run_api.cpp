// The gender-analysis run exports and the accessors of their result record.
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/gender/gender_defn.h"
#include "engine/run/gender/gender_run.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// This kind goes into the lookup by name; the by-index exports skip that lookup and hand their
// index straight to the run.
constexpr uint32_t KIND = DK_GENDER;
constexpr size_t TEXT_OUT_MAX = ZX_TOKEN_VALUE_SIZE - 4;  // 1028-byte buffers, room for any terminator

// The caller's gender starts empty: an error leaves it so.
void gender_clear(zx_session_info_& s, char* gender) { api_text_out(&s, "", gender, GENDER_OUT_MAX, 1); }

// A null or empty name is "Name", taken as it is; any failure to find it is
// -1110, reported with the input.
int index_by_name(zx_session_info_& s, const char* defn_name, const char* input, int32_t* index, int& warning) {
  // The flag goes with the caller's own name: NAME_CONVERT for a given one, 0 for the built-in
  // "Name", which needs no conversion from the session encoding.
  const bool named = defn_name && *defn_name;
  const int rc = defn_index_get_by_name(&s, KIND, named ? defn_name : "Name", named ? NAME_CONVERT : 0, index);
  // Whatever negative status the lookup gave is replaced by one code, so callers cannot tell the
  // causes apart. A null input is reported as an empty text.
  if (rc < 0) {
    ZX_REPORT(&s, E_RUN_DEFN_NAME, MSG_GENDER_NOT_FOUND, input ? input : "");
    return E_RUN_DEFN_NAME;
  }
  // Callers end the run on a nonzero return, so a mere warning has to travel through the reference
  // argument instead.
  return warning_keep(rc, warning);
}

// Unparsed input: taken in, run into a buffer of internal text, handed out.
int determine(zx_session_info_& s, int32_t index, const char* name, char* gender, zx_gender_info* info,
              int warning) {
  // The input is converted before the run because gender_run_by_index expects internal text of at
  // most GENDER_TEXT_MAX bytes.
  host_text_in<GENDER_TEXT_MAX> in;
  if (int rc = in.take(&s, name, warning)) return rc;
  // Four bytes of value and a terminator, the size gender_run_by_index asks for. The caller's
  // buffer is not used here because the result still has to be converted.
  char result[GENDER_OUT_MAX + 1] = {0};
  const int rc = gender_run_by_index(s, index, in.c_str(), result, info);
  // Nothing has been written to gender at this point, so the empty text the export put there stays
  // on an error.
  if (rc < 0) return rc;
  warning_keep(rc, warning);
  const int out = api_text_out(&s, result, gender, GENDER_OUT_MAX, 1);
  if (out < 0) return out;
  // A warning collected earlier, from the lookup, the input or the run, outranks the one from
  // writing the result. With none collected, the status of the write is returned as it is.
  return warning ? warning : out;
}

// Unlike determine, this converts nothing itself: the tokens arrive in the session encoding and
// the run writes its result in that encoding straight into the caller's buffer.
int determine_parsed(zx_session_info_& s, int32_t index, const zx_token_* tokens, int count, char* gender,
                     zx_gender_info* info, int warning) {
  const int rc = gender_parsed_run_by_index(s, index, tokens, count, gender, info);
  if (rc < 0) {
    // The run had the caller's buffer to write into, so it is emptied once more to keep the rule
    // that an error leaves gender empty.
    gender_clear(s, gender);
    return rc;
  }
  return warning ? warning : rc;
}

// Serves all the index checks of the accessors. With a count of 3 it accepts 0, 1 and 2; with an
// empty list it accepts nothing, and a negative index is refused before the cast to an unsigned
// type.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// Writes one text and folds its status into the warning shared by an accessor's several texts. The
// default limit suits the 1028-byte buffers; gender values must pass GENDER_OUT_MAX, because their
// buffers are much smaller.
int text_out(zx_session_info_* s, const std::string& text, char* out, int& warning, size_t limit = TEXT_OUT_MAX) {
  return warning_keep(api_text_out(s, text.c_str(), out, limit, 1), warning);
}

// Writes through each pointer without a test, so callers have to refuse null arguments first. One
// zero byte per buffer is enough to make it an empty text.
void clear_texts(std::initializer_list<char*> outs) {
  for (char* o : outs) o[0] = 0;
}

// The token info of a record, or -2001.
int token_of(const zx_gender_info& info, int token, const zx_gender_info::token_info** out) {
  // On failure the out pointer is left as it was, which is why callers start it at null. On
  // success it points into the record's own vector and holds until that record is changed, run
  // again or freed.
  if (!in_range(token, info.tokens.size())) return E_INDEX;
  *out = &info.tokens[static_cast<size_t>(token)];
  return 0;
}

// A number kept per token: 0 for a null record, -2001 outside the tokens.
int token_number_get(const zx_gender_info* info, int token, int32_t zx_gender_info::token_info::*field, int* out) {
  *out = 0;
  // A null record is answered before the token is looked at, so any token number gives 0 and
  // success here.
  if (!info) return 0;
  const zx_gender_info::token_info* t = nullptr;
  // The number was zeroed above, so a token out of range returns -2001 and leaves 0 behind.
  if (int rc = token_of(*info, token, &t)) return rc;
  *out = t->*field;
  return 0;
}

// Checks the token before the word, since the range of words depends on the token. Either index
// out of range gives the same -2001, so the status does not show which one was wrong.
int word_of(const zx_gender_info& info, int token, int word, const zx_gender_info::word_info** out) {
  const zx_gender_info::token_info* t = nullptr;
  if (int rc = token_of(info, token, &t)) return rc;
  if (!in_range(word, t->words.size())) return E_INDEX;
  *out = &t->words[static_cast<size_t>(word)];
  return 0;
}

// Word `word` of token `token`, with vocabulary position `vocab` below the
// token's vocabulary count.
int vocab_word_of(const zx_gender_info& info, int token, int word, int vocab,
                  const zx_gender_info::word_info** out) {
  // The token is fetched here for its vocab_count and again inside word_of. A valid vocabulary in
  // which the word had no hit still passes; the callers deal with that case themselves.
  const zx_gender_info::token_info* t = nullptr;
  if (int rc = token_of(info, token, &t)) return rc;
  if (!in_range(vocab, static_cast<size_t>(t->vocab_count))) return E_INDEX;
  return word_of(info, token, word, out);
}

// The two-text accessors of the embedded-parse tokens and the mappings.
int named_get(zx_session_info_* s, const std::vector<zx_gender_info::named>& list, int index, char* name,
              char* value) {
  // Lists are the record's own vectors, so an index is valid from 0 to size - 1 and an empty list
  // refuses each index with -2001.
  if (!in_range(index, list.size())) return E_INDEX;
  int warning = 0;
  if (int rc = text_out(s, list[static_cast<size_t>(index)].name, name, warning)) return rc;
  // If this write fails, the name written just before it stays in the caller's buffer.
  if (int rc = text_out(s, list[static_cast<size_t>(index)].value, value, warning)) return rc;
  return warning;
}

}  // namespace

// ---- runs ----

ZX_EXPORT int zx_aaaatd(zx_session_info_* session, const char* defn_name, const char* name, char* gender,
                        zx_gender_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(gender));
  // Emptied before the lookup, so a definition that is not found leaves an empty gender rather
  // than what the buffer held before.
  gender_clear(*session, gender);
  return boundary([&] {
    int warning = 0;
    int32_t index = -1;
    // The input is passed along for the error report alone; it plays no part in finding the
    // definition.
    if (int rc = index_by_name(*session, defn_name, name, &index, warning)) return rc;
    return determine(*session, index, name, gender, info, warning);
  });
}

ZX_EXPORT int zx_gender_determine(zx_session_info_* session, const char* defn_name, const char* name, char* gender) {
  // The null record means that the words, votes and scores of the run are not kept.
  return zx_aaaatd(session, defn_name, name, gender, nullptr);
}

ZX_EXPORT int zx_gender_determine_by_index(zx_session_info_* session, int index, const char* name, char* gender) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(gender));
  gender_clear(*session, gender);
  // No name is looked up, so there is no earlier warning to carry and the count starts at 0.
  return boundary([&] { return determine(*session, index, name, gender, nullptr, 0); });
}

ZX_EXPORT int zx_aaaate(zx_session_info_* session, const char* defn_name, const zx_token_* tokens, int count,
                        char* gender, zx_gender_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(tokens), ZX_ARG(gender));
  gender_clear(*session, gender);
  return boundary([&] {
    int warning = 0;
    int32_t index = -1;
    // Tokens have no single input text to report, hence the empty string where zx_aaaatd passes
    // the name.
    if (int rc = index_by_name(*session, defn_name, "", &index, warning)) return rc;
    return determine_parsed(*session, index, tokens, count, gender, info, warning);
  });
}

ZX_EXPORT int zx_gender_determine_parsed(zx_session_info_* session, const char* defn_name, const zx_token_* tokens,
                                         int count, char* gender) {
  return zx_aaaate(session, defn_name, tokens, count, gender, nullptr);
}

ZX_EXPORT int zx_gender_determine_parsed_by_index(zx_session_info_* session, int index, const zx_token_* tokens,
                                                  int count, char* gender) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(tokens), ZX_ARG(gender));
  gender_clear(*session, gender);
  // The index and count go on unchecked by this export; judging them is left to the run.
  return boundary([&] { return determine_parsed(*session, index, tokens, count, gender, nullptr, 0); });
}

// ---- the result record ----

ZX_EXPORT int zx_aaaasw(zx_gender_info** info) {
  // The pointer is nulled before the allocation, so a failed call hands back null and not a stale
  // address. A true fault_hit() takes the same path as a failed allocation, and the nothrow form
  // gives null instead of an exception. The record belongs to the caller, who frees it with
  // zx_aaaasx.
  if (!info) return E_ARG;
  *info = nullptr;
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_gender_info;
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_aaaasx(zx_gender_info* info) {
  ZX_RECORD_KINDS(info);
  // Deleting null does nothing, so a null record is accepted.
  delete info;
  return 0;
}

// Reads the first word of a run record: a gender record's stopped-early flag.
ZX_EXPORT int zx_aaaath(const zx_gender_info* info, int* flag) {
  ZX_RECORD_KINDS(info);
  // A missing output is an error, while a missing record counts as an empty one and reads as 0.
  // The plain count and flag accessors below follow the same rule.
  if (!flag) return E_ARG;
  *flag = info ? info->stopped_early : 0;
  return 0;
}

ZX_EXPORT int zx_aaaaxn(const zx_gender_info* info, int* flag) {
  ZX_RECORD_KINDS(info);
  if (!flag) return E_ARG;
  *flag = info ? info->parse_failed : 0;
  return 0;
}

ZX_EXPORT int zx_aaaasz(const zx_gender_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? static_cast<int>(info->parse_tokens.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_aaaata(zx_session_info_* session, const zx_gender_info* info, int index, char* name, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  if (!name || !value) return E_ARG;
  // Both texts are emptied before the session is checked, so even a refused session leaves them
  // empty. That is why the null test on the two pointers has to come first.
  clear_texts({name, value});
  if (int rc = check_session(session)) return rc;
  // Success with both texts empty; the index is not checked when there is no record.
  if (!info) return 0;
  return boundary([&] { return named_get(session, info->parse_tokens, index, name, value); });
}

ZX_EXPORT int zx_aaaatf(const zx_gender_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? static_cast<int>(info->mappings.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_aaaatg(zx_session_info_* session, const zx_gender_info* info, int index, char* name, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(value));
  clear_texts({name, value});
  if (!info) return 0;
  // Same reading as for the parse tokens, with -2001 for an index outside the mappings.
  return boundary([&] { return named_get(session, info->mappings, index, name, value); });
}

ZX_EXPORT int zx_aaaatb(const zx_gender_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? static_cast<int>(info->hits.size()) : 0;
  return 0;
}

// value: ZX_GENDER_VALUE_SIZE bytes; the others 1028.
ZX_EXPORT int zx_aaaatc(zx_session_info_* session, const zx_gender_info* info, int index, char* word,
                        char* normalized, char* fuzzy, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(word), ZX_ARG(normalized), ZX_ARG(fuzzy), ZX_ARG(value));
  clear_texts({word, normalized, fuzzy, value});
  if (!info) return 0;
  return boundary([&] {
    if (!in_range(index, info->hits.size())) return E_INDEX;
    const zx_gender_info::vote_hit& h = info->hits[static_cast<size_t>(index)];
    int warning = 0;
    // The four texts are written in turn, and the first failure ends the call: those already
    // written stay, the rest remain empty from the clearing above.
    if (int rc = text_out(session, h.word, word, warning)) return rc;
    if (int rc = text_out(session, h.normalized, normalized, warning)) return rc;
    if (int rc = text_out(session, h.fuzzy, fuzzy, warning)) return rc;
    // The limit is 4 bytes here because this buffer is the small one; the default would allow far
    // more than it holds.
    if (int rc = text_out(session, h.value, value, warning, GENDER_OUT_MAX)) return rc;
    return warning;
  });
}

ZX_EXPORT int zx_gender_info_word_count_per_token_get(const zx_gender_info* info, int token, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = 0;
  // The count is already 0, so a null record is a success with no words, while a wrong token below
  // is -2001 with the same 0.
  if (!info) return 0;
  const zx_gender_info::token_info* t = nullptr;
  if (int rc = token_of(*info, token, &t)) return rc;
  *count = static_cast<int>(t->words.size());
  return 0;
}

ZX_EXPORT int zx_gender_info_word_get_by_token(zx_session_info_* session, const zx_gender_info* info, int token,
                                               int word, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  if (!info) return 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = word_of(*info, token, word, &w)) return rc;
    // With a single text there are no statuses to merge, so a conversion warning is returned
    // directly.
    return api_text_out(session, w->word.c_str(), text, TEXT_OUT_MAX, 1);
  });
}

ZX_EXPORT int zx_gender_info_word_uppercased_get_by_token(zx_session_info_* session, const zx_gender_info* info,
                                                          int token, int word, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  // The record is listed among the required arguments and dereferenced below without a null test.
  // Its neighbours accept a null record as empty; this accessor does not.
  const zx_gender_info* gender_info = info;
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(gender_info), ZX_ARG(value));
  value[0] = 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = word_of(*info, token, word, &w)) return rc;
    return api_text_out(session, w->upper.c_str(), value, TEXT_OUT_MAX, 1);
  });
}

ZX_EXPORT int zx_gender_info_norm_regexlib_count_get(zx_session_info_* session, const zx_gender_info* info,
                                                     int token, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  // The count is kept on the token, so it can be read without naming a word. The member pointer
  // lets one function serve the counts and flags of a token.
  return token_number_get(info, token, &zx_gender_info::token_info::norm_count, count);
}

ZX_EXPORT int zx_gender_info_any_norm_regexlib_matched_get(zx_session_info_* session, const zx_gender_info* info,
                                                           int token, int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return token_number_get(info, token, &zx_gender_info::token_info::any_norm_matched, flag);
}

ZX_EXPORT int zx_gender_info_word_norm_get_by_token(zx_session_info_* session, const zx_gender_info* info,
                                                    int token, int word, int regexlib, char* text, int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(matched));
  text[0] = 0;
  *matched = 0;
  if (!info) return 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = word_of(*info, token, word, &w)) return rc;
    // The bound is the number of steps stored for this word, not the token's norm_count.
    if (!in_range(regexlib, w->norms.size())) return E_INDEX;
    const zx_gender_info::norm_step& n = w->norms[static_cast<size_t>(regexlib)];
    const int rc = api_text_out(session, n.text.c_str(), text, TEXT_OUT_MAX, 1);
    // The flag is handed out only together with its text; when the text cannot be written, matched
    // stays 0. A positive warning still counts as written.
    if (rc >= 0) *matched = n.matched;
    return rc;
  });
}

ZX_EXPORT int zx_gender_info_vocab_count_get(zx_session_info_* session, const zx_gender_info* info, int token,
                                             int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return token_number_get(info, token, &zx_gender_info::token_info::vocab_count, count);
}

ZX_EXPORT int zx_gender_info_vocab_cat_by_token_count_get(zx_session_info_* session, const zx_gender_info* info,
                                                          int token, int word, int vocab, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  if (!info) return 0;
  const zx_gender_info::word_info* w = nullptr;
  if (int rc = vocab_word_of(*info, token, word, vocab, &w)) return rc;
  // Hits of all vocabularies share one list in the word, so they are counted by filtering. With
  // hits from vocabularies 0, 1, 0 the count is 2 for vocabulary 0 and 1 for vocabulary 1.
  for (const zx_gender_info::category_hit& c : w->categories)
    if (c.vocab == vocab) ++*count;
  return 0;
}

// n counts the word's hits in that vocabulary; past the word's hits in all
// vocabularies -2001, otherwise an n with no such hit leaves both empty.
ZX_EXPORT int zx_gender_info_vocab_cat_by_token_get(zx_session_info_* session, const zx_gender_info* info, int token,
                                                    int word, int n, int vocab, char* category, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category), ZX_ARG(value));
  clear_texts({category, value});
  if (!info) return 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = vocab_word_of(*info, token, word, vocab, &w)) return rc;
    // The bound covers the hits of all vocabularies. With hits from vocabularies 0, 1, 0 and vocab
    // 1, n = 1 passes this test but finds nothing and returns 0 with empty texts, while n = 3 is
    // -2001.
    if (!in_range(n, w->categories.size())) return E_INDEX;
    int seen = 0;
    for (const zx_gender_info::category_hit& c : w->categories) {
      // The order of the two tests matters: seen advances only on hits of the wanted vocabulary.
      // With hits from 0, 1, 0, vocab 0 and n 1, the first hit is passed over as number 0, the
      // second is not counted, and the third is number 1 and is written.
      if (c.vocab != vocab || seen++ != n) continue;
      int warning = 0;
      if (int rc = text_out(session, c.category, category, warning)) return rc;
      if (int rc = text_out(session, c.value, value, warning, GENDER_OUT_MAX)) return rc;
      return warning;
    }
    return 0;
  });
}

ZX_EXPORT int zx_gender_info_fuzzy_match_by_token_get(zx_session_info_* session, const zx_gender_info* info,
                                                      int token, int word, int vocab, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  if (!info) return 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = vocab_word_of(*info, token, word, vocab, &w)) return rc;
    const std::string* found = nullptr;
    // The loop does not stop at a match, so when a vocabulary has several entries for the word the
    // last one is returned.
    for (const zx_gender_info::fuzzy_match& f : w->fuzzy)
      if (f.vocab == vocab) found = &f.word;
    // A word without a fuzzy match in this vocabulary is a success with an empty text, not an
    // index error.
    return found ? api_text_out(session, found->c_str(), text, TEXT_OUT_MAX, 1) : 0;
  });
}

ZX_EXPORT int zx_gender_info_cat_regexlib_info_by_token_get(zx_session_info_* session, const zx_gender_info* info,
                                                            int token, int word, int regexlib, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  if (!info) return 0;
  return boundary([&] {
    const zx_gender_info::word_info* w = nullptr;
    if (int rc = word_of(*info, token, word, &w)) return rc;
    // Bounded by the values stored for this word rather than by the token's regexlib_count.
    if (!in_range(regexlib, w->regexlib_values.size())) return E_INDEX;
    // A stored value is a gender value, hence the 4-byte limit. An empty text for a valid index
    // means that this regexlib did not match.
    return api_text_out(session, w->regexlib_values[static_cast<size_t>(regexlib)].c_str(), text, GENDER_OUT_MAX, 1);
  });
}

ZX_EXPORT int zx_gender_info_cat_regexlibs_skipped_by_token_get(zx_session_info_* session,
                                                                const zx_gender_info* info, int token, int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return token_number_get(info, token, &zx_gender_info::token_info::regexlibs_skipped, flag);
}

ZX_EXPORT int zx_gender_info_gender_value_count_get(zx_session_info_* session, const zx_gender_info* info,
                                                    int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = info ? static_cast<int>(info->scores.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_gender_info_score_get(zx_session_info_* session, const zx_gender_info* info, int value, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  if (!info) return 0;
  // The argument is a position in the list of scores, one per gender value, and not the value
  // itself.
  if (!in_range(value, info->scores.size())) return E_INDEX;
  *count = info->scores[static_cast<size_t>(value)];
  return 0;
}
