// What schemes keyed by match codes need from the match definitions and the
// match-code run, which live above the libraries; the wiring defines these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct zx_session_info_;

namespace zx {

// Index of the match definition (kind 4) of that name in the current locale.
// -601 without a current locale, -2002 when none has the name.
int scheme_match_defn_find(zx_session_info_* s, const char* name, int32_t* index);
// The name of the current locale's match definition at index; -601, -2001.
int scheme_match_defn_name_get(zx_session_info_* s, int32_t index, std::string& name);
// 0 when the current locale has a match definition at index; -601, -2001.
int scheme_match_defn_check(zx_session_info_* s, int32_t index);
// A run started from inside a run when the call's keyed runs are spent
// (call_budget.h) gives no code but this warning, reported once a call: the
// lookup counts as not found.
constexpr int W_KEYED_RUNS_SPENT = 4101;  // the match-limit warning

// The match code of internal text by the match definition at the
// sensitivity into out (size bytes with the terminator), as internal text.
// -411 for a definition that is not valid or still being read;
// W_KEYED_RUNS_SPENT; the run's other failures.  The caller reports with the
// scheme's name.
int scheme_matchcode_compute(zx_session_info_* s, int32_t match_defn, int32_t sensitivity, const char* text,
                             char* out, size_t size);

// Tests only: while alive, scheme_matchcode_compute answers through compute
// on this thread, so that the scheme tests need no match definition.  Not
// for engine code.
using scheme_matchcode_fn = int (*)(zx_session_info_* s, int32_t match_defn, int32_t sensitivity, const char* text,
                                    char* out, size_t size);
class scheme_matchcode_override {
 public:
  explicit scheme_matchcode_override(scheme_matchcode_fn compute);
  ~scheme_matchcode_override();
  scheme_matchcode_override(const scheme_matchcode_override&) = delete;
  scheme_matchcode_override& operator=(const scheme_matchcode_override&) = delete;

 private:
  scheme_matchcode_fn previous_;
};

}  // namespace zx
