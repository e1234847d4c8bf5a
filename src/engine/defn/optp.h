// Parse-optimisation and fuzzy-lookup parameters: the records that parsing
// definitions and extraction patterns carry, their property and table-row
// forms, and the effective values under the session's defaults.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/sess.h"

struct zx_xml_file;

namespace zx {

constexpr int32_t OPT_LEVELS_MIN = 5;
constexpr int32_t OPT_LEVELS_MAX = 10;
constexpr int32_t OPT_LEVELS_RECORD_DEFAULT = 5;
constexpr int32_t OPT_LEVELS_SESSION_DEFAULT = 6;
constexpr int32_t OPT_LIMIT_DEFAULT = 2800;
constexpr int32_t FUZZY_THRESHOLD_DEFAULT = 80;
constexpr int32_t FUZZY_THRESHOLD_MAX = 100;

enum opt_message : int { MSG_OPT_LEVELS = 128, MSG_OPT_LIMIT = 129, MSG_OPT_LENGTH = 1359 };

struct fuzzy_params {
  uint32_t enabled = 0;
  int32_t threshold = FUZZY_THRESHOLD_DEFAULT;  // kept while lookup is off
};

// Value checks shared by the setters and the readers: -7000 with the
// message (128, 129, 1359) when the value is out of range.
int opt_levels_check(zx_session_info_* s, int32_t levels);
int opt_limit_check(zx_session_info_* s, int32_t limit);
int opt_length_check(zx_session_info_* s, int32_t length);

// Session settings at start: defaults and overrides 6 / 2800 / 0, no override set.
void opt_params_session_init(zx_session_info_& s);

// A record's own defaults: override off, 5 / 2800 / 0.
void opt_params_init(zx_session_info_& s, opt_params& p);
void opt_params_copy(zx_session_info_& s, const opt_params& src, opt_params& dst);
int32_t opt_params_scoring_levels_effective(const zx_session_info_& s, const opt_params& p);
int32_t opt_params_resource_limit_effective(const zx_session_info_& s, const opt_params& p);
int32_t opt_params_input_length_effective(const zx_session_info_& s, const opt_params& p);
void opt_params_effective_get(const zx_session_info_& s, const opt_params& p, int32_t* override_flag,
                              int32_t* levels, int32_t* limit, int32_t* length);
void opt_params_effective_copy(const zx_session_info_& s, const opt_params& src, opt_params& dst);
// Switching the override on from off starts the record from the session defaults.
void opt_params_override_set(zx_session_info_& s, opt_params& p, int32_t flag);

// "Short", "Long", "Automatic"; reading gives 1 for "Long", 0 for "Short", else 2.
const char* opt_input_length_name(int32_t length);
int32_t opt_input_length_from_name(const char* name);

// Property form ("Levels To Score", "Resource Limit", "Input Length"), written
// only with the override on.  Reading: any of them present switches the
// override on; a value outside the setters' ranges is refused (-320 with the
// setter's message) and the record keeps its value for it.
int opt_params_write(zx_session_info_& s, zx_xml_file& f, const opt_params& p);
int opt_params_read(zx_session_info_& s, const zx_xml_file& f, opt_params& p);

// Table-row form: "Opt Param Override", "Levels To Score", "Resource Limit",
// "Input Length" from column first.  column_types grows to first + 4.
int opt_params_columns_add(zx_session_info_& s, zx_xml_file& table, int first, std::vector<int32_t>& column_types,
                           int* added);
// Fields first..first+3 of a row being written; texts point at static names.
int opt_params_row_fill(zx_session_info_& s, const opt_params& p, zx_xml_field* fields, int first);
// All four columns are required; "Yes" switches the override on and takes the
// values (range-checked as by opt_params_read), anything else switches it off.
int opt_params_row_read(zx_session_info_& s, const zx_xml_file& table, int row, opt_params& p);

void fuzzy_params_init(fuzzy_params& p);
// The threshold only when enabled (else *threshold is untouched).
void fuzzy_params_get(const fuzzy_params& p, uint32_t* enabled, int32_t* threshold);
void fuzzy_params_set(fuzzy_params& p, uint32_t enabled, int32_t threshold);
// "Fuzzy Vocab Threshold", only when enabled.
int fuzzy_params_write(zx_session_info_& s, zx_xml_file& f, const fuzzy_params& p);
// Missing or empty: lookup off, threshold kept.  Else the leading decimal
// number enables it; no number or one outside 0..100 is refused (-320,
// recorded) and the record stays as it was.
int fuzzy_params_read(zx_session_info_& s, const zx_xml_file& f, fuzzy_params& p);

// Hooks of the compatibility exports into the units above: the locale-guess
// runs (defined with their exports, run/guess; the score is written only on
// success) and the parse
// definitions' parameters (defined with their exports, run/parse), which
// find the definition by name and call the current exports.
int guess_locale_forward(zx_session_info_* s, const char* name, int32_t index, bool by_index, const char* data,
                         const int* locales, const unsigned* min_scores, int count, int* guessed);
int guess_locale_score_forward(zx_session_info_* s, const char* name, int32_t index, bool by_index, const char* data,
                               int locale_code, double* score);
int parse_defn_opt_params_forward_get(zx_session_info_* s, const char* name, int* override_flag, int* levels,
                                      int* limit);
int parse_defn_opt_params_forward_set(zx_session_info_* s, const char* name, int levels, int limit);
int parse_defn_opt_params_forward_remove(zx_session_info_* s, const char* name);

}  // namespace zx
