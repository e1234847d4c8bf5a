// The match-code run exports: by name or index, one or several
// sensitivities, unparsed or parsed input, with or without a record, and
// the exact codes.  Each checks its arguments and hands on to the run.
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/match/match_run.h"
#include "engine/run/match/match_info.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Turns each exported C call into one of two run functions or the exact-code builder. The exports
// differ in how the definition is named, how many sensitivities they take, whether the input is
// parsed, and whether a record is filled; the four run helpers below absorb these differences.
// Named calls first resolve the name to an index and then join the same path as indexed ones. The
// exact codes need no definition and take a path of their own, with text conversion in and out
// done here. No state is kept between calls except what the session holds.
constexpr uint32_t KIND = DK_MATCH;

// A positive status of the lookup is dropped to 0, because the callers stop on any nonzero result
// and would otherwise give up a run whose name was found.
int index_of(zx_session_info_& s, const char* name, int32_t* index) {
  *index = -1;
  const int rc = defn_index_get_by_name(&s, KIND, name, NAME_CONVERT, index);
  return rc < 0 ? rc : 0;
}

// Dereferences s, so an export must have checked the session before coming here. Convert 1 marks
// data and codes as host text; limit 0 lets the definition size each code, so with a code length
// of 10 a buffer needs 40 bytes and the terminator.
int run(zx_session_info_* s, int32_t index, const unsigned* sens, int n, const char* data, char* const* codes,
        zx_match_info_* info) {
  return boundary([&] { return matchcode_run_by_index(*s, index, sens, n, data, 1, codes, 0, info); });
}

int run_named(zx_session_info_* s, const char* name, const unsigned* sens, int n, const char* data,
              char* const* codes, zx_match_info_* info) {
  // The name is resolved inside the same boundary as the run. A failed lookup returns before the
  // run is given the code buffers.
  return boundary([&] {
    int32_t index = -1;
    if (int rc = index_of(*s, name, &index)) return rc;
    return matchcode_run_by_index(*s, index, sens, n, data, 1, codes, 0, info);
  });
}

// Takes no convert or limit argument: token values are host text by contract.
int run_parsed(zx_session_info_* s, int32_t index, const unsigned* sens, int n, const zx_token_* tokens, int count,
               char* const* codes, zx_match_info_* info) {
  return boundary([&] { return matchcode_parsed_run_by_index(*s, index, sens, n, tokens, count, codes, info); });
}

int run_parsed_named(zx_session_info_* s, const char* name, const unsigned* sens, int n, const zx_token_* tokens,
                     int count, char* const* codes, zx_match_info_* info) {
  return boundary([&] {
    int32_t index = -1;
    if (int rc = index_of(*s, name, &index)) return rc;
    return matchcode_parsed_run_by_index(*s, index, sens, n, tokens, count, codes, info);
  });
}

int exact(zx_session_info_* s, const char* data, int length, char* code, bool no_pad) {
  // The session has to pass its check before call_begin dereferences it; the other pointers are
  // tested only after that.
  if (int rc = check_session(s)) return rc;
  call_begin(*s);  // its own budgets, as every export's
  if (!data || !code) return E_ARG;
  return boundary([&] {
    int in_warning = 0;
    host_text_in<MATCH_TEXT_MAX> in;
    // Any nonzero status here ends the call. A conversion warning comes back through in_warning
    // instead, so the code is still built.
    if (int rc = in.take(s, data, in_warning)) return rc;
    char out[MATCH_TEXT_ROOM];
    // Only a negative status stops the call. A length of 0 is refused here, before the output
    // limit is worked out.
    if (int rc = matchcode_exact_build(s, length, in.c_str(), out, no_pad); rc < 0) return rc;
    // Four bytes for each code point, with the length capped as the builder caps it: length 10
    // gives 40, length 300 gives 1024, which out holds with its terminator.
    const size_t limit = static_cast<size_t>(length < 256 ? length : 256) * 4;
    const int rc = api_text_out(s, out, code, limit, 1);
    if (rc < 0) return rc;
    // The input's conversion warning wins over the output's; either way the code has been handed
    // to api_text_out already.
    return in_warning ? in_warning : rc;
  });
}

}  // namespace

// The single sensitivity and buffer are passed by address as arrays of one, so single and multiple
// calls share one run.
ZX_EXPORT int zx_match(zx_session_info_* session, const char* match_defn, unsigned sensitivity, const char* data,
                       char* matchcode) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(match_defn), ZX_ARG(data), ZX_ARG(matchcode));
  return run_named(session, match_defn, &sensitivity, 1, data, &matchcode, nullptr);
}

ZX_EXPORT int zx_match_by_index(zx_session_info_* session, int index, unsigned sensitivity, const char* data,
                                char* matchcode) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(matchcode));
  return run(session, index, &sensitivity, 1, data, &matchcode, nullptr);
}

// The run of zx_match with info handed through to be filled; info goes through a macro of its own
// ahead of the entry checks, not through ZX_ARG.
ZX_EXPORT int zx_aaaagd(zx_session_info_* session, const char* match_defn, unsigned sensitivity, const char* data,
                        char* matchcode, zx_match_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(match_defn), ZX_ARG(data), ZX_ARG(matchcode));
  return run_named(session, match_defn, &sensitivity, 1, data, &matchcode, info);
}

ZX_EXPORT int zx_aaaagf(zx_session_info_* session, int index, unsigned sensitivity, const char* data,
                        char* matchcode, zx_match_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(matchcode));
  return run(session, index, &sensitivity, 1, data, &matchcode, info);
}

// Both arrays must have count entries, a buffer for each sensitivity. For example, sensitivities
// 95, 87 and 50 need three buffers and run at levels 95, 85 and 50. Only the array pointers are
// named in the entry checks, not the buffers inside.
ZX_EXPORT int zx_match_multiple_sens(zx_session_info_* session, const char* match_defn, const unsigned* sensitivities,
                                     int count, const char* data, char* const* matchcodes) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(match_defn), ZX_ARG(sensitivities), ZX_ARG(data), ZX_ARG(matchcodes));
  return run_named(session, match_defn, sensitivities, count, data, matchcodes, nullptr);
}

ZX_EXPORT int zx_match_multiple_sens_by_index(zx_session_info_* session, int index, const unsigned* sensitivities,
                                              int count, const char* data, char* const* matchcodes) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(sensitivities), ZX_ARG(data), ZX_ARG(matchcodes));
  return run(session, index, sensitivities, count, data, matchcodes, nullptr);
}

// The values in input_array skip the embedded parse and are matched to the definition's tokens by
// key, so their order matters only when a key occurs twice: the later one counts.
ZX_EXPORT int zx_match_parsed(zx_session_info_* session, const char* match_defn, unsigned sensitivity,
                              const zx_token_* input_array, int num_tokens, char* matchcode) {
  if (int rc = check_session(session)) return rc;
  call_begin(*session);  // its own budgets, as every export's
  if (!match_defn || !input_array || !matchcode) return E_ARG;
  return run_parsed_named(session, match_defn, &sensitivity, 1, input_array, num_tokens, &matchcode, nullptr);
}

ZX_EXPORT int zx_match_parsed_by_index(zx_session_info_* session, int index, unsigned sensitivity,
                                       const zx_token_* input_array, int num_tokens, char* matchcode) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input_array), ZX_ARG(matchcode));
  return run_parsed(session, index, &sensitivity, 1, input_array, num_tokens, &matchcode, nullptr);
}

ZX_EXPORT int zx_aaaaoz(zx_session_info_* session, const char* match_defn, unsigned sensitivity,
                        const zx_token_* input_array, int num_tokens, char* matchcode, zx_match_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(match_defn), ZX_ARG(input_array), ZX_ARG(matchcode));
  return run_parsed_named(session, match_defn, &sensitivity, 1, input_array, num_tokens, &matchcode, info);
}

ZX_EXPORT int zx_match_multiple_sens_parsed(zx_session_info_* session, const char* match_defn,
                                            const unsigned* sensitivities, int count, const zx_token_* token_array,
                                            int num_tokens, char* const* matchcodes) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(match_defn), ZX_ARG(sensitivities), ZX_ARG(token_array),
           ZX_ARG(matchcodes));
  return run_parsed_named(session, match_defn, sensitivities, count, token_array, num_tokens, matchcodes, nullptr);
}

ZX_EXPORT int zx_match_multiple_sens_parsed_by_index(zx_session_info_* session, int index,
                                                     const unsigned* sensitivities, int count,
                                                     const zx_token_* token_array, int num_tokens,
                                                     char* const* matchcodes) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(sensitivities), ZX_ARG(token_array), ZX_ARG(matchcodes));
  return run_parsed(session, index, sensitivities, count, token_array, num_tokens, matchcodes, nullptr);
}

// Checks are left to the helper. With length 10, "ab c" becomes "ABC", gets seven blanks and is
// then scrambled, so the padding passes through the scramble too.
ZX_EXPORT int zx_match_exact(zx_session_info_* session, const char* data, int length, char* matchcode) {
  return exact(session, data, length, matchcode, false);
}

// The same input gives a code of three code points here, since nothing is added before the
// scramble; the buffer must still be sized by length.
ZX_EXPORT int zx_match_exact_no_pad(zx_session_info_* session, const char* data, int length, char* matchcode) {
  return exact(session, data, length, matchcode, true);
}
