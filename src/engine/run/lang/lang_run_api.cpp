// The language-guess run exports and the accessors of their result record.
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/lang/lang_run.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Lets a host program score text against a definition, chosen by index or by name, and read back
// how the score came about. A name is resolved to an index first, so both kinds of run end in
// score_by_index, and the forms without a record just pass a null one. A record is made by the
// init export, filled by a run, read through getters whose index starts at 0, and released by the
// free export. Exports check their arguments through the entry macros before touching them, and
// work that may throw is wrapped in boundary.
constexpr uint32_t KIND = DK_LANG;

// Takes the text in (an error is returned, a warning dropped) and runs
// definition index; only negative codes come back.
int score_by_index(zx_session_info_& s, int index, const char* data, int* score, zx_lang_info* info) {
  int warning = 0;
  // Sized to LANG_TEXT_MAX, the longest text the workspace buffers hold besides their terminator.
  host_text_in<LANG_TEXT_MAX> in;
  if (int rc = in.take(&s, data, warning)) return rc;
  defn_record* r = nullptr;
  // Only negative codes stop here; a positive one still lets the run go ahead with the record
  // found.
  if (int rc = defn_record_get(&s, KIND, index, &r); rc < 0) return rc;
  // The run writes to a local, so the caller's score stays untouched when the run fails.
  int32_t result = 0;
  if (int rc = lang_guess_run(s, *r, index, in.c_str(), &result, info)) return rc;
  *score = result;
  return 0;
}

int score_by_name(zx_session_info_& s, const char* name, const char* data, int* score, zx_lang_info* info) {
  int32_t index = -1;
  // Resolved on each call and not kept, so a caller scoring many texts saves this lookup by using
  // the index form.
  if (int rc = defn_index_get_by_name(&s, KIND, name, NAME_CONVERT, &index); rc < 0) return rc;
  return score_by_index(s, index, data, score, info);
}

// A negative index is refused before the cast to the unsigned type, and one equal to the count is
// refused too: with 3 entries, 0 to 2 pass.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

}  // namespace

// ---- runs ----

ZX_EXPORT int zx_language_guess_score_by_index_with_info(zx_session_info_* session, int index, const char* data,
                                                         int* score, zx_lang_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  // info is left out of the checked arguments on purpose, because null is allowed and means that
  // no record is wanted.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(score));
  return boundary([&] { return score_by_index(*session, index, data, score, info); });
}

// Takes the same path as the form with a record, so the score is the same; only the storing of the
// steps falls away.
ZX_EXPORT int zx_language_guess_score_by_index(zx_session_info_* session, int index, const char* data, int* score) {
  return zx_language_guess_score_by_index_with_info(session, index, data, score, nullptr);
}

ZX_EXPORT int zx_language_guess_score_with_info(zx_session_info_* session, const char* name, const char* data,
                                                int* score, zx_lang_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  // name is checked here as well, since it is used before the text is even taken in.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(score));
  return boundary([&] { return score_by_name(*session, name, data, score, info); });
}

ZX_EXPORT int zx_language_guess_score(zx_session_info_* session, const char* name, const char* data, int* score) {
  return zx_language_guess_score_with_info(session, name, data, score, nullptr);
}

// ---- the result record ----

ZX_EXPORT int zx_language_guess_info_init(zx_session_info_* session, zx_lang_info** info) {
  // Once the arguments pass, the caller's pointer is always written, with null on failure, so it
  // never keeps an old value.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info));
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_lang_info;
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_language_guess_info_free(zx_session_info_* session, zx_lang_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  // info is not a required argument here: deleting null does nothing, so freeing a null record
  // succeeds.
  ZX_ENTRY(session, edit_rule::any);
  delete info;
  return 0;
}

// One step is kept for each report from the preprocessing, matched or not, so this is not the
// number of regexlibs that matched.
ZX_EXPORT int zx_language_guess_info_preproc_regexlibs_count_get(zx_session_info_* session, zx_lang_info* info,
                                                                 int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(count));
  *count = static_cast<int>(info->steps.size());
  return 0;
}

ZX_EXPORT int zx_language_guess_info_preproc_info_get(zx_session_info_* session, zx_lang_info* info, int i,
                                                      char* result, int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(result), ZX_ARG(matched));
  // Both outputs are cleared before the range check, so a bad index leaves an empty string and 0
  // rather than old contents.
  result[0] = 0;
  *matched = 0;
  if (!in_range(i, info->steps.size())) return E_INDEX;
  const zx_lang_info::preproc_step& step = info->steps[static_cast<size_t>(i)];
  *matched = static_cast<int>(step.matched);
  return boundary([&] { return api_text_out_1028(session, step.text.c_str(), result, 1); });
}

ZX_EXPORT int zx_language_guess_info_any_preproc_regexlib_matched_get(zx_session_info_* session, zx_lang_info* info,
                                                                      int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(matched));
  *matched = static_cast<int>(info->any_matched);
  return 0;
}

ZX_EXPORT int zx_language_guess_info_cased_string_get(zx_session_info_* session, zx_lang_info* info, char* result) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(result));
  const int rc = boundary([&] { return api_text_out_1028(session, info->cased, result, 1); });
  // A positive code from the text conversion is turned into 0 here, whereas the getters of single
  // entries return what boundary gives them.
  return rc > 0 ? 0 : rc;
}

// Counts distinct n-grams, not occurrences; these are told apart by each entry's frequency. It is
// 0 after a run with the bias at "Regex Only", which never cuts the text.
ZX_EXPORT int zx_language_guess_info_ngram_count_get(zx_session_info_* session, zx_lang_info* info, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(count));
  *count = static_cast<int>(info->ngrams.size());
  return 0;
}

ZX_EXPORT int zx_language_guess_info_input_ngram_info_get(zx_session_info_* session, zx_lang_info* info, int i,
                                                          char* ngram, int* first_pos, int* frequency, int* weight) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(ngram), ZX_ARG(first_pos), ZX_ARG(frequency),
           ZX_ARG(weight));
  // Unlike in the preprocessing getter, the outputs keep their former values when the index is out
  // of range.
  if (!in_range(i, info->ngrams.size())) return E_INDEX;
  // Inside boundary because working out the training weight builds strings and may throw. The
  // numbers are set before the text is converted, so they are filled in even if that last step
  // fails.
  return boundary([&] {
    const size_t at = static_cast<size_t>(i);
    *first_pos = lang_info_first_position(*info, at);
    *frequency = static_cast<int>(info->ngrams[at].frequency);
    *weight = lang_info_training_weight(*session, *info, at);
    return api_text_out_1028(session, info->ngrams[at].text.c_str(), ngram, 1);
  });
}

// This is 0 after a run with the bias at "Scheme Only", since the known patterns are then not
// tried.
ZX_EXPORT int zx_language_guess_info_known_regexlib_count_get(zx_session_info_* session, zx_lang_info* info,
                                                              int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(count));
  *count = static_cast<int>(info->known.size());
  return 0;
}

ZX_EXPORT int zx_language_guess_info_known_regexlib_info_get(zx_session_info_* session, zx_lang_info* info, int i,
                                                             char* regexlib, int* likelihood, int* num_matches,
                                                             double* score) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(regexlib), ZX_ARG(likelihood), ZX_ARG(num_matches),
           ZX_ARG(score));
  if (!in_range(i, info->known.size())) return E_INDEX;
  // num_matches receives the bytes covered by the matches, not how many matches there were. score
  // is this regexlib's own term before averaging and capping, so covering 5 of 10 bytes at weight
  // 4 shows as 2000, and a negative likelihood gives a negative score.
  const zx_lang_info::known_result& k = info->known[static_cast<size_t>(i)];
  *likelihood = static_cast<int>(k.likelihood);
  *num_matches = static_cast<int>(k.covered);
  *score = k.score;
  return boundary([&] { return api_text_out_1028(session, k.regexlib.c_str(), regexlib, 1); });
}

// The scores and factors, one row each.
#define ZX_LANG_INFO_DOUBLE(export_name, arg, field)                                  \
  ZX_EXPORT int export_name(zx_session_info_* session, zx_lang_info* info, double* arg) { \
  ZX_RECORD_KINDS_S(session, info); \
    ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(arg));                      \
    *arg = info->field;                                                                \
    return 0;                                                                          \
  }
// A raw score is the value before its bias factor, and the weighted one is the product of the two.
// A score that the bias switches off reads 0 because it was never worked out. The final score is
// clamped but keeps its fraction: where the run returns 499, this may read 499.7.
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_ngram_raw_score_get, score, ngram_raw)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_regex_raw_score_get, score, regex_raw)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_ngram_weighted_score_get, score, ngram_weighted)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_regex_weighted_score_get, score, regex_weighted)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_ngram_bias_get, bias, ngram_bias)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_regex_bias_get, bias, regex_bias)
ZX_LANG_INFO_DOUBLE(zx_language_guess_info_regex_final_score_get, score, final_score)
#undef ZX_LANG_INFO_DOUBLE
