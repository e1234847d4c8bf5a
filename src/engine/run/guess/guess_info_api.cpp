// The accessors of the locale-guess result record.
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/guess/guess_run.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// The limit that the text accessors below hand to api_text_out, four less than ZX_GUESS_TEXT_SIZE.
// It isn't passed in by the caller, so every text buffer given to these accessors has to be sized
// for it.
constexpr size_t TEXT_OUT_MAX = ZX_GUESS_TEXT_SIZE - 4;

using candidate = zx_guess_info::candidate;
using pattern_result = zx_guess_info::pattern_result;
using phrase = zx_guess_info::phrase;

template <typename List>
auto at(const List& v, int i) -> decltype(&v[0]) {
  // The sign is tested before the cast, because -1 cast to size_t would become a huge number. With
  // three elements, 2 gives the last one, while 3 and -1 give null, as does any index into an
  // empty list.
  return i >= 0 && static_cast<size_t>(i) < v.size() ? &v[static_cast<size_t>(i)] : nullptr;
}

// First link of the lookup chain: candidate, pattern, phrase, solution. Each link calls the one
// before and passes its error on, so the outermost bad index decides the result. On a bad index
// out is left untouched.
int candidate_get(zx_guess_info& info, int l, candidate** out) {
  if (l < 0 || static_cast<size_t>(l) >= info.candidates.size()) return E_INDEX;
  *out = &info.candidates[static_cast<size_t>(l)];
  return 0;
}

int pattern_get(zx_guess_info& info, int l, int p, const pattern_result** out) {
  candidate* c = nullptr;
  if (int rc = candidate_get(info, l, &c)) return rc;
  *out = at(c->patterns, p);
  // A null from at() is the sign of a bad index; out has been overwritten with it by then.
  return *out ? 0 : E_INDEX;
}

// Phrase k of pattern p of candidate l; parsed: only a parsed pattern's
// (-7001 otherwise, once the indexes hold).
int phrase_get(zx_guess_info& info, int l, int p, int k, bool parsed, const phrase** out) {
  const pattern_result* pr = nullptr;
  if (int rc = pattern_get(info, l, p, &pr)) return rc;
  *out = at(pr->phrases, k);
  if (!*out) return E_INDEX;
  // Tested after the phrase index, so a bad index gives E_INDEX even when the pattern isn't
  // parsed.
  if (parsed && pr->type != GUESS_PHRASES_PARSED) return E_GUESS_NOT_PARSED;
  return 0;
}

int solution_get(zx_guess_info& info, int l, int p, int k, int s, parse_solution** out) {
  const phrase* ph = nullptr;
  // Asks for a parsed pattern, so the solution accessors give E_GUESS_NOT_PARSED for other
  // patterns instead of looking into their solution list.
  if (int rc = phrase_get(info, l, p, k, true, &ph)) return rc;
  // The list holds pointers, so at() gives a pointer to a pointer. It must be tested before it is
  // dereferenced for the caller.
  const auto* sol = at(ph->solutions, s);
  if (!sol) return E_INDEX;
  *out = *sol;
  return 0;
}

int text_out(zx_session_info_* s, const std::string& text, char* out) {
  // Passes the code from api_text_out through unchanged. Callers that want plain success turn
  // results above 0 into 0 themselves.
  return boundary([&] { return api_text_out(s, text.c_str(), out, TEXT_OUT_MAX, 1); });
}

}  // namespace

ZX_EXPORT int zx_guess_info_init(zx_session_info_* session, zx_guess_info** info) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info));
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_guess_info;
  // The nothrow form of new gives null when memory runs out, as does a fault_hit() that returns
  // true, and both become E_NO_MEMORY. The caller owns the record and gives it back through
  // zx_guess_info_free.
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_guess_info_free(zx_session_info_* session, zx_guess_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any);
  // Deleting null does nothing, so info isn't listed among the checked arguments as it is in the
  // accessors.
  delete info;
  return 0;
}

ZX_EXPORT int zx_guess_info_pruned_locales_count_get(zx_session_info_* session, zx_guess_info* info,
                                                     int* num_locales) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(num_locales));
  *num_locales = static_cast<int>(info->candidates.size());
  return 0;
}

ZX_EXPORT int zx_guess_info_language_guess_info_get(zx_session_info_* session, zx_guess_info* info, int l,
                                                    zx_lang_info** lang_info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(lang_info));
  candidate* c = nullptr;
  // A bad index returns here with lang_info unwritten, so the caller must look at the result
  // before using it.
  if (int rc = candidate_get(*info, l, &c)) return rc;
  *lang_info = c->lang;
  return 0;
}

ZX_EXPORT int zx_guess_info_morph_analyzer_info_get(zx_session_info_* session, zx_guess_info* info, int l,
                                                    zx_morph_analyzer_info** ma_info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(ma_info));
  candidate* c = nullptr;
  // On success the caller gets the pointer held in the candidate; no copy is made here.
  if (int rc = candidate_get(*info, l, &c)) return rc;
  *ma_info = c->morph;
  return 0;
}

ZX_EXPORT int zx_guess_info_chopped_word_get(zx_session_info_* session, zx_guess_info* info, int l, int w,
                                             char* word) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(word));
  // The buffer is emptied before the index checks, so a bad index leaves an empty string and not
  // old content. The other text accessors do the same.
  word[0] = 0;
  candidate* c = nullptr;
  if (int rc = candidate_get(*info, l, &c)) return rc;
  // The count is a signed number here, so w is compared directly, without the cast that at()
  // needs.
  if (w < 0 || w >= c->chopped.count()) return E_INDEX;
  // A null token is given out as empty text, not as an error.
  const word_token* t = word_list_word(c->chopped.list, w);
  // The code is returned as it comes, including one above 0, whereas the regexlib name and phrase
  // string accessors turn such a code into 0.
  return boundary([&] { return api_text_out(session, t ? t->text : "", word, TEXT_OUT_MAX, 1); });
}

ZX_EXPORT int zx_guess_info_known_regexlib_info_get(zx_session_info_* session, zx_guess_info* info, int l, int r,
                                                    char* name, int* likelihood, int* num_matches, double* score) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(name), ZX_ARG(likelihood), ZX_ARG(num_matches),
           ZX_ARG(score));
  name[0] = 0;
  candidate* c = nullptr;
  if (int rc = candidate_get(*info, l, &c)) return rc;
  // Checked before anything is written through the number pointers, so a bad index changes nothing
  // but the name, which is already empty.
  const zx_guess_info::known_result* k = at(c->known, r);
  if (!k) return E_INDEX;
  *likelihood = static_cast<int>(k->likelihood);
  *num_matches = static_cast<int>(k->covered);
  *score = k->score;
  const int rc = text_out(session, k->regexlib, name);
  // Maps a result above 0 to plain success and keeps negative codes. The three numbers are already
  // set by then, even if copying the name fails.
  return rc > 0 ? 0 : rc;
}

ZX_EXPORT int zx_guess_info_pattern_info_get(zx_session_info_* session, zx_guess_info* info, int l, int p,
                                             int* matched, int* stop, int* sol_type, double* score) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(matched), ZX_ARG(stop), ZX_ARG(sol_type), ZX_ARG(score));
  const pattern_result* pr = nullptr;
  // Both indexes are settled here, so the four outputs are written together or not at all.
  if (int rc = pattern_get(*info, l, p, &pr)) return rc;
  *matched = static_cast<int>(pr->matched);
  *stop = static_cast<int>(pr->stop);
  *sol_type = static_cast<int>(pr->type);
  *score = pr->score;
  return 0;
}

ZX_EXPORT int zx_guess_info_pattern_phrase_count_get(zx_session_info_* session, zx_guess_info* info, int l, int p,
                                                     int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(count));
  const pattern_result* pr = nullptr;
  // Stops at the pattern level, so phrases can be counted for a pattern of any type, parsed or
  // not.
  if (int rc = pattern_get(*info, l, p, &pr)) return rc;
  *count = static_cast<int>(pr->phrases.size());
  return 0;
}

ZX_EXPORT int zx_guess_info_pattern_phrase_string_get(zx_session_info_* session, zx_guess_info* info, int l, int p,
                                                      int k, char* str) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(str));
  str[0] = 0;
  const phrase* ph = nullptr;
  // Passing false skips the test for a parsed pattern, because a phrase's text can be read without
  // one.
  if (int rc = phrase_get(*info, l, p, k, false, &ph)) return rc;
  const int rc = text_out(session, ph->text, str);
  return rc > 0 ? 0 : rc;
}

ZX_EXPORT int zx_guess_info_pattern_phrase_solution_count_get(zx_session_info_* session, zx_guess_info* info, int l,
                                                              int p, int k, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(count));
  const phrase* ph = nullptr;
  // For a pattern that isn't parsed this gives E_GUESS_NOT_PARSED rather than a count of 0, so
  // callers can tell "not parsed" from "parsed without a solution".
  if (int rc = phrase_get(*info, l, p, k, true, &ph)) return rc;
  *count = static_cast<int>(ph->solutions.size());
  return 0;
}

ZX_EXPORT int zx_guess_info_pattern_phrase_solution_score_get(zx_session_info_* session, zx_guess_info* info, int l,
                                                              int p, int k, int s, int* score) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(score));
  parse_solution* sol = nullptr;
  // Checks all four indexes and the parsed state in one call; score is written only if they hold.
  if (int rc = solution_get(*info, l, p, k, s, &sol)) return rc;
  *score = sol->score;
  return 0;
}

ZX_EXPORT int zx_guess_info_pattern_phrase_solution_rule_get(zx_session_info_* session, zx_guess_info* info, int l,
                                                             int p, int k, int s, zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(rule));
  *rule = nullptr;
  parse_solution* sol = nullptr;
  // On an error here rule is already null, so the caller doesn't see a leftover pointer.
  if (int rc = solution_get(*info, l, p, k, s, &sol)) return rc;
  return boundary([&] { return solution_rule_get(*session, *sol, rule); });
}

// Does the work of the solution rule accessor without a solution index: it picks the solution by
// score and asks for that one's rule.
ZX_EXPORT int zx_guess_info_pattern_best_phrase_solution_rule_get(zx_session_info_* session, zx_guess_info* info,
                                                                  int l, int p, int k, zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(rule));
  *rule = nullptr;
  const phrase* ph = nullptr;
  if (int rc = phrase_get(*info, l, p, k, true, &ph)) return rc;
  // A phrase without solutions is no error. The result is 0 with rule left null, so callers must
  // test the pointer as well as the code. This also guards front() below, which needs a non-empty
  // list.
  if (ph->solutions.empty()) return 0;
  // Highest score, the first of equal ones (the copies are kept best first).
  parse_solution* best = ph->solutions.front();
  // The strict comparison keeps the earlier of equal scores: 5, 7, 7 gives the second solution,
  // where >= would give the third. The scan covers the whole list, so the result doesn't depend on
  // its order.
  for (parse_solution* sol : ph->solutions)
    if (sol->score > best->score) best = sol;
  return boundary([&] { return solution_rule_get(*session, *best, rule); });
}

// The number fields of a candidate, one row each.
#define ZX_GUESS_INFO_FIELD(export_name, type, arg, expr)                                        \
  ZX_EXPORT int export_name(zx_session_info_* session, zx_guess_info* info, int l, type* arg) { \
  ZX_RECORD_KINDS_S(session, info); \
    ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(arg));                              \
    candidate* c = nullptr;                                                                    \
    if (int rc = candidate_get(*info, l, &c)) return rc;                                       \
    *arg = static_cast<type>(expr);                                                            \
    return 0;                                                                                  \
  }
// Each row expands to a whole exported function. The expression reads the local c that the macro
// declares, so a row has to use that name. The cast brings sizes and other number types to the
// output type, and a bad candidate index returns before the output is written.
ZX_GUESS_INFO_FIELD(zx_guess_info_pruned_locale_get, int, locale, c->code)
ZX_GUESS_INFO_FIELD(zx_guess_info_chopped_word_list_count_get, int, count, c->chopped.count())
ZX_GUESS_INFO_FIELD(zx_guess_info_score_get, double, score, c->score)
ZX_GUESS_INFO_FIELD(zx_guess_info_known_regexlib_count_get, int, count, c->known.size())
ZX_GUESS_INFO_FIELD(zx_guess_info_pattern_count_get, int, count, c->patterns.size())
ZX_GUESS_INFO_FIELD(zx_guess_info_language_guess_score_get, double, score, c->lang_score)
ZX_GUESS_INFO_FIELD(zx_guess_info_known_regexlib_score_get, double, score, c->known_score)
ZX_GUESS_INFO_FIELD(zx_guess_info_known_vocab_score_get, double, score, c->vocab_score)
ZX_GUESS_INFO_FIELD(zx_guess_info_pattern_score_get, double, score, c->pattern_score)
ZX_GUESS_INFO_FIELD(zx_guess_info_discarded_get, int, discarded, c->discarded)
#undef ZX_GUESS_INFO_FIELD
