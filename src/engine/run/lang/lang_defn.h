// Language-guess definitions (kind 10): the kind part of the definition
// record, its part of the locale file ("Rerovadove"), the training that turns
// the training schemes into the definition's n-gram profile, and the editing
// the zx_lang_defn_* exports do.
//
// Every non-negative library index in the part holds one use of its library.
// The profile lives as long as the part.  Outside an edit session the
// training schemes are released once the definition is read: only the
// trained profile stays.  The trained flag says the profile was built from
// the current training schemes, window and options; a run of an untrained
// definition trains it (edit session) or fails (otherwise).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/run/lang/ngram.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum lang_option : uint32_t {
  LANG_CASE_SENSITIVE = 0x1,
  LANG_USE_BOOKENDS = 0x2,
  LANG_SQUASH_WHITESPACE = 0x4,
};

// Messages of this unit.
enum lang_message : int {
  MSG_LANG_SCHEME = 148,  // a training scheme could not be loaded
  MSG_LANG_KEY = 200,     // a key is missing or holds a bad value
  MSG_LANG_VALUE = 1351,  // a table column holds a bad value
};

constexpr int32_t LANG_WINDOW_DEFAULT = 3;
constexpr int32_t LANG_WINDOW_SET_MIN = 2;  // what the setter accepts
constexpr int32_t LANG_WINDOW_SET_MAX = 4;
constexpr uint32_t LANG_BIAS_EQUAL = 3;
constexpr uint32_t LANG_LIKELIHOOD_MEDIUM = 2;
constexpr size_t LANG_SCHEME_NAME_MAX = 4096;
constexpr size_t LANG_REGEXLIB_NAME_IN_MAX = 16384;
constexpr size_t LANG_LIBRARY_NAME_OUT_MAX = 4096;

struct lang_known_regexlib {
  int32_t regexlib = -1;      // holds one use
  uint32_t likelihood = LANG_LIKELIHOOD_MEDIUM;  // 0..5 by name; stored as given
};

struct lang_defn_part {
  std::vector<int32_t> training_schemes;  // each holds one use
  uint32_t trained = 0;
  std::vector<lang_known_regexlib> known;
  int32_t window = LANG_WINDOW_DEFAULT;
  uint32_t bias = LANG_BIAS_EQUAL;        // 0..6 by name; stored as given
  uint32_t options = 0;
  ngram_profile* profile = nullptr;       // owned
};

// The kind part of a language-guess record (null for any other record).
lang_defn_part* lang_part(defn_record& r);
const lang_defn_part* lang_part(const defn_record& r);

// The scheme flags training schemes load with: keys kept as they are, and
// case-insensitive unless the definition is case-sensitive.
uint32_t lang_scheme_flags(uint32_t options);

// Names of the stored values ("Equal" and "Medium" for values outside the
// tables, as they are written); their value by exact name, -1 when none.
const char* lang_bias_name(uint32_t bias);
const char* lang_likelihood_name(uint32_t likelihood);
int32_t lang_bias_value(const char* name);
int32_t lang_likelihood_value(const char* name);

// Training: the profile cleared, set to the window, filled with every
// training-scheme entry whose key has window code points (weight: the
// standard's number, at least 1), finalised; then trained.  A failure is
// returned and the trained flag keeps its value.
int lang_defn_profile_train(zx_session_info_& s, defn_record& r);

// ---- editing (internal text; each leaves the definition untrained where
// the profile depends on what changed) ----
// Loads a training scheme with the definition's flags; *index is -1 after a
// failure.
int lang_training_scheme_load(zx_session_info_& s, const lang_defn_part& p, const char* name, int32_t* index);
// Replaces training scheme i by the scheme of name loaded with the current
// flags; nothing is reloaded when both are unchanged.  A failed load keeps
// the old scheme.
int lang_training_scheme_reload(zx_session_info_& s, lang_defn_part& p, size_t i, const char* name);
int lang_training_scheme_append(zx_session_info_& s, lang_defn_part& p, const char* name);
void lang_training_schemes_release(zx_session_info_& s, lang_defn_part& p);
// A changed Case Sensitive bit reloads every training scheme, in order,
// stopping at the first failure.
int lang_options_change(zx_session_info_& s, lang_defn_part& p, uint32_t options);
int lang_known_regexlib_append(zx_session_info_& s, lang_defn_part& p, uint32_t likelihood, const char* name);
int lang_known_regexlib_replace(zx_session_info_& s, lang_defn_part& p, size_t i, uint32_t likelihood,
                                const char* name);
void lang_known_regexlib_delete(zx_session_info_& s, lang_defn_part& p, size_t i);
void lang_known_regexlibs_release(zx_session_info_& s, lang_defn_part& p);

// ---- the kind callbacks (the row of defn_kinds.cpp) ----
int lang_defn_part_init(zx_session_info_& s, defn_record& r);
int lang_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int lang_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int lang_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int lang_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);

}  // namespace zx
