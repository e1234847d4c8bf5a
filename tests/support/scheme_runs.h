// Schemes whose entries form long runs of equal keys, built through the
// exports at any size: what the pick among equal keys is tested on
// (tests/engine/bounds_test.cpp, tests/engine/sch_apply_test.cpp) and
// measured on (bench/bounds_bench.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvex82.h"

namespace scheme_runs {

// The letters of word, each upper-cased where bit j of the row number says
// so (letters past bit 63 stay as they are): distinct case variants of one
// word for the first 2^letters rows.  Letters are ASCII or two-byte UTF-8
// pairs of a lower- and an upper-case form.
inline std::string case_variant(const std::vector<std::pair<std::string, std::string>>& letters, uint64_t row) {
  std::string w;
  for (size_t j = 0; j < letters.size(); ++j)
    w += (j < 64 && ((row >> j) & 1u)) ? letters[j].second : letters[j].first;
  return w;
}

// n letters a..z over and over, as (lower, upper) pairs.
inline std::vector<std::pair<std::string, std::string>> ascii_letters(size_t n) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t j = 0; j < n; ++j) {
    const char c = static_cast<char>('a' + j % 26);
    out.push_back({std::string(1, c), std::string(1, static_cast<char>(c - 32))});
  }
  return out;
}

// n accented letters (a with grave to y with acute, lower and upper), over
// and over: each case comparison goes through the character library.
inline std::vector<std::pair<std::string, std::string>> accented_letters(size_t n) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t j = 0; j < n; ++j) {
    // U+00E0..U+00F6 and their upper-case forms U+00C0..U+00D6.
    const int k = static_cast<int>(j % 23);
    std::string lower = {static_cast<char>(0xC3), static_cast<char>(0xA0 + k)};
    std::string upper = {static_cast<char>(0xC3), static_cast<char>(0x80 + k)};
    out.push_back({lower, upper});
  }
  return out;
}

// A usable in-memory scheme of the rows (data, standard) in that order,
// with the flags; a match-code scheme (ZX_SCHEME_MATCH_CODE) is keyed by the
// match definition at match_defn at sensitivity 50.  0, or the first status
// of an export that failed.
inline int make(zx_session_info_* s, const char* name, uint32_t flags,
                const std::vector<std::pair<std::string, std::string>>& rows, int* index, int match_defn = -1) {
  *index = -1;
  int rc = zx_scheme_create_in_memory(s, name, flags & ~ZX_SCHEME_MATCH_CODE, index);
  if (rc) return rc;
  if ((flags & ZX_SCHEME_MATCH_CODE) && (rc = zx_transf_scheme_options_set(s, *index, flags, match_defn, 50)) < 0)
    return rc;
  if ((rc = zx_scheme_import_begin(s, *index)) < 0) return rc;
  for (const auto& r : rows)
    if ((rc = zx_scheme_import_record(s, *index, r.first.c_str(), r.second.c_str())) < 0) return rc;
  if ((rc = zx_scheme_import_end(s, *index)) < 0) return rc;
  rc = zx_scheme_finalize_in_memory(s, *index);
  return rc < 0 ? rc : 0;
}

// n rows of one data text with the standards S0..S<n-1>, each followed by
// tail.
inline std::vector<std::pair<std::string, std::string>> one_key(const std::string& data, size_t n,
                                                                const std::string& tail = "") {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) rows.push_back({data, "S" + std::to_string(i) + tail});
  return rows;
}

// n rows, the case variants 0..n-1 of the letters, with the standards
// S0..S<n-1>.
inline std::vector<std::pair<std::string, std::string>> case_variants(
    const std::vector<std::pair<std::string, std::string>>& letters, size_t n) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) rows.push_back({case_variant(letters, i), "S" + std::to_string(i)});
  return rows;
}

}  // namespace scheme_runs
