// Gender-analysis definitions (kind 2): which of a few gender values a name
// most likely carries.  The kind part holds the gender values (value,
// description, default flag) and the fuzzy vocabulary lookup parameters;
// each token's part holds its substring categories (a vocabulary category
// and the value it votes for), its match regexlibs (a regexlib and the value
// a match votes for) and its stop flag.  The chopper, normalization
// regexlibs and vocabularies are the common settings (defn_record).
//
// Votes are counted per first byte of a value: two values sharing a first
// byte ("MA", "MO") always tie.  Adding such a value is refused; a file
// holding one still reads (the values are kept and written back) but the
// definition is marked not valid, so no run uses it.
//
// Default values: the first value flagged default answers an empty name and
// a name the embedded parse could not parse; the last one flagged answers a
// parsed name whose votes did not decide.
//
// Sizes: values at most 4 bytes, abbreviations 80, descriptions 1024, each
// cut at a character boundary.  Out buffers hold the limit plus the session
// encoding's terminator.
//
// Match regexlib entries keep the name they were given: one whose regexlib
// failed to load holds index -1 (runs skip it; the definition was marked not
// valid) and is written back under its name.  Every entry holding a loaded
// regexlib holds one use of it; the kind's callbacks take and give back
// those uses (with keep_uses they leave them alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/defn/optp.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t GENDER_VALUE_MAX = 4;
constexpr size_t GENDER_DESC_MAX = 1024;
constexpr size_t GENDER_ABBREV_MAX = 80;
constexpr size_t GENDER_REGEXLIB_NAME_MAX = 16384;

enum gender_defn_message : int {
  MSG_GENDER_NO_VALUES = 153,       // definition name
  MSG_GENDER_COLUMN = 154,          // column, definition name
  MSG_GENDER_REGEXLIB_COLUMN = 155, // column, definition name, token name
  MSG_GENDER_REGEXLIB_LOAD = 156,   // definition name, token name
  MSG_GENDER_NOT_FOUND = 160,       // the input of the run
};

struct gender_value {
  std::string value;        // 1..4 bytes
  std::string description;  // at most 1024 bytes
  uint32_t dflt = 0;
};

struct gender_defn_part {
  std::vector<gender_value> values;
  fuzzy_params fuzzy;
};

struct gender_substring_category {
  std::string abbreviation;  // a vocabulary category name, at most 80 bytes
  std::string value;
};

struct gender_match_regexlib {
  int32_t index = -1;  // the loaded regexlib (one use), -1 none
  std::string name;    // as given
  std::string value;
};

struct gender_token_part {
  std::vector<gender_substring_category> categories;
  std::vector<gender_match_regexlib> regexlibs;
  uint32_t stop = 0;
};

// The parts of a record of kind 2 and of one of its tokens; null otherwise.
gender_defn_part* gender_defn_part_of(const defn_record& r);
gender_token_part* gender_token_part_of(const defn_token& t);

// The value that shares its first byte with value (at the interface, values
// are never empty), or null.
const gender_value* gender_value_clash(const gender_defn_part& p, const std::string& value);
// The first / last value flagged default; "" when none is.
const char* gender_default_first(const gender_defn_part& p);
const char* gender_default_last(const gender_defn_part& p);

// Token t's match regexlib entry loaded by name (internal text): its index
// or the loader's failure (the entry then holds none).
int gender_regexlib_load(zx_session_info_& s, const std::string& name, int32_t* index);

// The kind's callbacks (defn_kinds.h).
int gender_defn_part_init(zx_session_info_& s, defn_record& r);
int gender_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int gender_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int gender_defn_token_part_init(zx_session_info_& s, defn_token& t);
int gender_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
int gender_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses);
// The file part (gender_defn_file.cpp).
int gender_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int gender_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int gender_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& container, defn_token& t);
int gender_defn_token_part_write(zx_session_info_& s, zx_xml_file& container, const defn_token& t);

}  // namespace zx
