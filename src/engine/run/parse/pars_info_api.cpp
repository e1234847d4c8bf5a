// The parse result record's exports: create and free, and the accessors
// through two skeletons, one for those that check the session, the record
// and their outputs, one for those that answer a null record as empty.
#include <initializer_list>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars_info.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Gives the host read access to a parse record one item at a time, each accessor writing into
// memory the caller supplies. An accessor lists its text and number outputs in an outputs value
// and passes it with a lambda to one of the two skeletons. The skeleton checks the pointers,
// blanks the outputs and only then runs the lambda, so a bad index leaves an empty text or 0
// instead of an old answer. Rule handles and the word-analysis record do not fit that list, so
// their accessors deal with those outputs themselves.
struct outputs {
  std::initializer_list<char*> texts;
  std::initializer_list<int*> numbers;
};

// Only the first byte of a text is zeroed; the rest of the caller's buffer keeps its old bytes.
void clear(outputs out) {
  for (char* t : out.texts)
    if (t) t[0] = 0;
  for (int* n : out.numbers)
    if (n) *n = 0;
}

// Checked: the session (-101), the record and the outputs by name (-7000,
// recorded), the outputs cleared, then body on the record.
template <class Body>
int info_read_checked(zx_session_info_* s, zx_parse_info* info, int line, std::initializer_list<required_arg> named,
                      outputs out, Body&& body) {
  // The body dereferences the record and writes its outputs without testing them again, so an
  // accessor must name its record and each output here. A failed check returns before the clear.
  if (int rc = entry_checks(s, ZX_UNIT, line, edit_rule::any, named)) return rc;
  clear(out);
  return boundary([&] { return body(*info); });
}

// Unchecked: a null record reads as empty (0); a null output cannot take an
// answer (-7000, not recorded).
template <class Body>
int info_read_lenient(zx_parse_info* info, outputs out, Body&& body) {
  // All pointers are tested before the first write, so a null among several outputs leaves the
  // others untouched.
  for (char* t : out.texts)
    if (!t) return E_ARG;
  for (int* n : out.numbers)
    if (!n) return E_ARG;
  clear(out);
  // This test has to follow the clear: that is how a null record comes out as an empty text or a
  // count of 0.
  if (!info) return 0;
  return boundary([&] { return body(*info); });
}

// Texts go out through the 1028-byte conversion; only its failure is passed up.
int text_out(zx_session_info_* s, const char* text, char* out) {
  const int rc = api_text_out_1028(s, text, out, 1);
  return rc < 0 ? rc : 0;
}

// With a count of 3, the indexes 0 to 2 pass while -1 and 3 fail; with a count of 0 nothing
// passes.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// A null solution answers 0 without writing rule, so callers must have set it to null beforehand.
int handle_out(zx_session_info_* s, parse_solution* sol, zx_solution_rule** rule) {
  if (!sol) return 0;
  return solution_rule_get(*s, *sol, rule);
}

}  // namespace

ZX_EXPORT int zx_aaaahb(zx_parse_info** info) {
  // A record the caller's variable already holds is overwritten with null, not freed, so it has to
  // be freed first.
  if (!info) return E_ARG;
  *info = nullptr;
  return boundary([&] { return parse_info_create(info); });
}

ZX_EXPORT int zx_aaaahf(zx_parse_info* info) {
  ZX_RECORD_KINDS(info);
  // The pointer comes in by value, so the caller's own variable still holds the old address
  // afterwards and must not be used again.
  parse_info_free(info);
  return 0;
}

// ---- answered for a null record too ----

ZX_EXPORT int zx_aaaahg(zx_session_info_* session, zx_parse_info* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return info_read_lenient(info, {{text}, {}}, [&](zx_parse_info& r) { return text_out(session, r.text, text); });
}

ZX_EXPORT int zx_parse_info_abandoned_flag_get(zx_session_info_* session, zx_parse_info* info, int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  // Tested ahead of the record, so a null session is an error even when the record is null too.
  // The lambda itself does not use the session.
  if (!session) return E_NO_SESSION;
  return info_read_lenient(info, {{}, {flag}}, [&](zx_parse_info& r) {
    *flag = static_cast<int>(r.abandoned);
    return 0;
  });
}

ZX_EXPORT int zx_aaaahh(zx_parse_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  return info_read_lenient(info, {{}, {count}}, [&](zx_parse_info& r) {
    *count = r.chopped.count();
    return 0;
  });
}

ZX_EXPORT int zx_aaaahi(zx_session_info_* session, zx_parse_info* info, int i, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return info_read_lenient(info, {{text}, {}}, [&](zx_parse_info& r) {
    // Reached only with a record: for a null one any index, even -1, answers 0 with an empty text.
    if (!in_range(i, static_cast<size_t>(r.chopped.count()))) return E_INDEX;
    return text_out(session, word_list_word(r.chopped.list, i)->text, text);
  });
}

ZX_EXPORT int zx_aaaahp(zx_parse_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  // This count is the upper bound for the index that zx_aaaahq and zx_aaaahr accept.
  return info_read_lenient(info, {{}, {count}}, [&](zx_parse_info& r) {
    *count = static_cast<int>(r.solutions.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaaic(zx_session_info_* session, zx_parse_info* info, int i, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return info_read_lenient(info, {{text}, {}}, [&](zx_parse_info& r) {
    if (!in_range(i, r.token_names.size())) return E_INDEX;
    return text_out(session, r.token_names[static_cast<size_t>(i)].c_str(), text);
  });
}

// ---- checked ----

ZX_EXPORT int zx_parse_info_any_preprocessing_regexlib_matched_get(zx_session_info_* session,
                                                                   zx_parse_info* parse_info, int* matched) {
  ZX_RECORD_KINDS_S(session, parse_info);
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(matched)}, {{}, {matched}},
                           [&](zx_parse_info& r) {
                             *matched = static_cast<int>(r.any_matched);
                             return 0;
                           });
}

ZX_EXPORT int zx_parse_info_preprocessed_info_get(zx_session_info_* session, zx_parse_info* parse_info, int k,
                                                  char* preprocessed_string, int* matched) {
  ZX_RECORD_KINDS_S(session, parse_info);
  return info_read_checked(session, parse_info, __LINE__,
                           {ZX_ARG(parse_info), ZX_ARG(preprocessed_string), ZX_ARG(matched)},
                           {{preprocessed_string}, {matched}}, [&](zx_parse_info& r) {
                             // Index 0 of a record without preprocessing steps is a success, with
                             // the empty text and 0 left by the clear, while index 1 gives
                             // E_INDEX. With two steps, 0 and 1 are valid and 2 is not.
                             if (k == 0 && r.preproc.empty()) return 0;
                             if (!in_range(k, r.preproc.size())) return E_INDEX;
                             const preproc_record& p = r.preproc[static_cast<size_t>(k)];
                             *matched = static_cast<int>(p.matched);
                             // matched is already written here, so it stays valid even when the
                             // text conversion fails.
                             return text_out(session, p.text.c_str(), preprocessed_string);
                           });
}

ZX_EXPORT int zx_parse_info_morph_analyzer_info_get(zx_session_info_* session, zx_parse_info* parse_info,
                                                    zx_morph_analyzer_info** morph_info) {
  ZX_RECORD_KINDS_S(session, parse_info);
  if (int rc = entry_checks(session, ZX_UNIT, __LINE__, edit_rule::any, {ZX_ARG(parse_info), ZX_ARG(morph_info)}))
    return rc;
  *morph_info = parse_info->morph;
  return 0;
}

ZX_EXPORT int zx_aaaahq(zx_session_info_* session, zx_parse_info* parse_info, int i, int* score) {
  ZX_RECORD_KINDS_S(session, parse_info);
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(score)}, {{}, {score}},
                           [&](zx_parse_info& r) {
                             if (!in_range(i, r.solutions.size())) return E_INDEX;
                             *score = r.solutions[static_cast<size_t>(i)]->score;
                             return 0;
                           });
}

ZX_EXPORT int zx_aaaahr(zx_session_info_* session, zx_parse_info* parse_info, int i, zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, parse_info);
  // Done by hand because outputs has no place for a handle, and before the checks, so that a
  // refused call also leaves a null handle.
  if (rule) *rule = nullptr;
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(rule)}, {{}, {}},
                           [&](zx_parse_info& r) {
                             if (!in_range(i, r.solutions.size())) return E_INDEX;
                             return handle_out(session, r.solutions[static_cast<size_t>(i)], rule);
                           });
}

ZX_EXPORT int zx_aaaahs(zx_session_info_* session, zx_parse_info* parse_info, int* score) {
  ZX_RECORD_KINDS_S(session, parse_info);
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(score)}, {{}, {score}},
                           [&](zx_parse_info& r) {
                             // Without a best solution the cleared 0 stands and the call succeeds.
                             // It cannot be mistaken for a real best score, which is above 0.
                             if (r.best) *score = r.best->score;
                             return 0;
                           });
}

ZX_EXPORT int zx_aaaaht(zx_session_info_* session, zx_parse_info* parse_info, zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, parse_info);
  if (rule) *rule = nullptr;
  // With no best solution the answer is 0 and a null handle, so the host has to test the handle,
  // not just the status.
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(rule)}, {{}, {}},
                           [&](zx_parse_info& r) { return handle_out(session, r.best, rule); });
}

ZX_EXPORT int zx_aaaahw(zx_session_info_* session, zx_parse_info* parse_info, zx_solution_rule* rule,
                        char* rule_string) {
  ZX_RECORD_KINDS_S(session, parse_info, rule);
  return info_read_checked(session, parse_info, __LINE__, {ZX_ARG(parse_info), ZX_ARG(rule), ZX_ARG(rule_string)},
                           {{rule_string}, {}}, [&](zx_parse_info& r) {
                             // The rule is rendered over this record's analysed words, so the
                             // handle should come from the same record.
                             char text[PARSE_INFO_TEXT_ROOM];
                             // Three bytes of the buffer are held back from the limit, which makes
                             // it 1025 of 1028. Any nonzero status, positive ones included, ends
                             // the call with rule_string still empty.
                             if (int rc = solution_rule_string_get(*session, *rule, r.analysed.list, text,
                                                                   sizeof text - 3))
                               return rc;
                             return text_out(session, text, rule_string);
                           });
}
