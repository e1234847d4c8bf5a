// What schemes keyed by match codes need from the match definitions and the
// match-code run.  Until those units land, these hooks answer with a clear
// status, so that such a scheme fails to load instead of loading unkeyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct zx_session_info_;

namespace zx {

// Status of the match-code hook until the match-code run is in place: the
// match definition cannot be run.

// Index of the match definition (kind 4) of that name in the current locale.
// -601 without a current locale, -2002 when none has the name.
int scheme_match_defn_find(zx_session_info_* s, const char* name, int32_t* index);
// The name of the current locale's match definition at index; -601, -2001.
int scheme_match_defn_name_get(zx_session_info_* s, int32_t index, std::string& name);
// 0 when the current locale has a match definition at index; -601, -2001.
int scheme_match_defn_check(zx_session_info_* s, int32_t index);
// The match code of text by the match definition at the sensitivity into out
// (size bytes with the terminator).  Nothing is recorded here: the caller
// reports with the scheme's name.
int scheme_matchcode_compute(zx_session_info_* s, int32_t match_defn, int32_t sensitivity, const char* text,
                             char* out, size_t size);

// Tests only: while alive, scheme_matchcode_compute answers through compute
// on this thread, so that schemes keyed by match codes can be loaded and
// looked up before the match-code run exists.  Not for engine code.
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
