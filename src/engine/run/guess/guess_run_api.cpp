// The locale-guess run exports and the compatibility forwards that reach them.
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/optp.h"
#include "engine/run/guess/guess_run.h"
#include "tarvex82.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Takes a host's text and candidate locale codes, finds a guess definition of the current locale
// by index or by name, and hands both to guess_locale_run. Two families share that path: one
// returns the chosen code, the other scores a single locale by passing it as a list of one. The
// name forms resolve the name to an index and then join the index forms in guess_by_index, which
// writes the results once the run has succeeded. The forms without a record call their with-info
// twins with a null record, and the forwards at the end pick the name or index form from a flag.
constexpr uint32_t KIND = DK_GUESS;

// Takes the text in (an error is returned, a warning dropped), finds the
// definition at index of the current locale and runs; negative codes only.
int guess_by_index(zx_session_info_& s, int index, const char* data, const int* locales, const unsigned* minimums,
                   int count, int* guessed, int* score, zx_guess_info* info) {
  int warning = 0;
  // The run reads the text through in.c_str(), so this local has to stay in scope until
  // guess_locale_run returns.
  host_text_in<GUESS_TEXT_MAX> in;
  // The text comes before the definition, so a call with both a bad text and a bad index reports
  // the text.
  if (int rc = in.take(&s, data, warning)) return rc;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(&s, KIND, index, &r); rc < 0) return rc;
  // A run without a winner is still a success: -1 and 0 go out with status 0.
  int32_t chosen = -1, best = 0;
  if (int rc = guess_locale_run(s, *r, in.c_str(), locales, minimums, count, &chosen, &best, info)) return rc;
  // Each family passes null for the result it has no use for: the guess exports for the score, the
  // score exports for the code.
  if (guessed) *guessed = chosen;
  if (score) *score = best;
  return 0;
}

int index_of(zx_session_info_& s, const char* name, int32_t* index) {
  const int rc = defn_index_get_by_name(&s, KIND, name, NAME_CONVERT, index);
  // The callers leave on any nonzero status, so a positive lookup code has to become 0 or the run
  // would be skipped.
  return rc < 0 ? rc : 0;
}

}  // namespace

ZX_EXPORT int zx_guess_locale_by_index_with_info(zx_session_info_* session, int index, const char* data,
                                                 const int* locales, const unsigned* min_scores, int count,
                                                 int* guessed, zx_guess_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(locales), ZX_ARG(guessed));
  return boundary(
      [&] { return guess_by_index(*session, index, data, locales, min_scores, count, guessed, nullptr, info); });
}

ZX_EXPORT int zx_guess_locale_by_index(zx_session_info_* session, int index, const char* data, const int* locales,
                                       const unsigned* min_scores, int count, int* guessed) {
  return zx_guess_locale_by_index_with_info(session, index, data, locales, min_scores, count, guessed, nullptr);
}

ZX_EXPORT int zx_guess_locale_with_info(zx_session_info_* session, const char* name, const char* data,
                                        const int* locales, const unsigned* min_scores, int count, int* guessed,
                                        zx_guess_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(locales), ZX_ARG(guessed));
  return boundary([&] {
    int32_t index = -1;
    // Here the name is resolved before the text is taken in, so an unknown name is reported ahead
    // of a bad text.
    if (int rc = index_of(*session, name, &index)) return rc;
    return guess_by_index(*session, index, data, locales, min_scores, count, guessed, nullptr, info);
  });
}

ZX_EXPORT int zx_guess_locale(zx_session_info_* session, const char* name, const char* data, const int* locales,
                              const unsigned* min_scores, int count, int* guessed) {
  return zx_guess_locale_with_info(session, name, data, locales, min_scores, count, guessed, nullptr);
}

ZX_EXPORT int zx_guess_locale_score_by_index_with_info(zx_session_info_* session, int index, const char* data,
                                                       int locale_code, int* score, zx_guess_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(score));
  return boundary([&] {
    // One code and no minimums: a score of 3 comes back as 3 however low it is, and a locale
    // without evidence gives 0.
    const int code = locale_code;
    return guess_by_index(*session, index, data, &code, nullptr, 1, nullptr, score, info);
  });
}

ZX_EXPORT int zx_guess_locale_score_by_index(zx_session_info_* session, int index, const char* data,
                                             int locale_code, int* score) {
  return zx_guess_locale_score_by_index_with_info(session, index, data, locale_code, score, nullptr);
}

ZX_EXPORT int zx_guess_locale_score_with_info(zx_session_info_* session, const char* name, const char* data,
                                              int locale_code, int* score, zx_guess_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(score));
  return boundary([&] {
    int32_t index = -1;
    if (int rc = index_of(*session, name, &index)) return rc;
    const int code = locale_code;
    return guess_by_index(*session, index, data, &code, nullptr, 1, nullptr, score, info);
  });
}

ZX_EXPORT int zx_guess_locale_score(zx_session_info_* session, const char* name, const char* data, int locale_code,
                                    int* score) {
  return zx_guess_locale_score_with_info(session, name, data, locale_code, score, nullptr);
}

// ---- the compatibility forwards (optp.h) ----

namespace zx {

int guess_locale_forward(zx_session_info_* s, const char* name, int32_t index, bool by_index, const char* data,
                         const int* locales, const unsigned* min_scores, int count, int* guessed) {
  return by_index ? zx_guess_locale_by_index(s, index, data, locales, min_scores, count, guessed)
                  : zx_guess_locale(s, name, data, locales, min_scores, count, guessed);
}

int guess_locale_score_forward(zx_session_info_* s, const char* name, int32_t index, bool by_index, const char* data,
                               int locale_code, double* score) {
  int local = 0;
  // The export writes an int while the caller wants a double, so a local stands between them. A
  // null score is passed on as null and left to the export's own argument check.
  int* out = score ? &local : nullptr;
  const int rc = by_index ? zx_guess_locale_score_by_index(s, index, data, locale_code, out)
                          : zx_guess_locale_score(s, name, data, locale_code, out);
  // A failed call leaves the caller's score as it was; after a successful one 850 goes out as
  // 850.0.
  if (rc >= 0 && score) *score = local;
  return rc;
}

}  // namespace zx
