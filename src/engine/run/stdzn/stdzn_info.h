// The standardization result record: the trace of one run.  The record is
// the common head every run record starts with (here its first word is the
// token count T) and a body that owns the texts.
//
// Per definition token: its name and its value as it entered, after
// trimming and upper-casing, after each regexlib (with the matched flag) and
// all of them, after each scheme (with a flag set when the scheme changed
// the value) and all of them, and cased (with a flag set when the token's
// case was not none); then the joined output.  A run empties the record
// first, so a record given to a second run holds that run's trace only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/run_record.h"

namespace zx {

struct stand_info_entry {
  std::string value;  // the token's value after this regexlib or scheme
  uint32_t flag = 0;  // matched (regexlib) or changed the value (scheme)
};

struct stand_info_token {
  std::string name;
  std::string entering;
  std::string upper;         // after trimming and upper-casing
  std::string normalized;    // after all regexlibs
  std::string standardized;  // after all schemes
  std::string cased;
  uint32_t case_applied = 0;
  std::vector<stand_info_entry> regexlibs;
  std::vector<stand_info_entry> schemes;
};

struct stand_info_body {
  std::vector<stand_info_token> tokens;
  std::string joined;
};

}  // namespace zx

// Standard layout: the kind is the record's first word.
struct zx_stand_info_ {
  zx::record_kind<zx::RECORD_STDZN> kind;  // first: see run_record.h
  zx::run_record_head head;
  zx::stand_info_body* body;
};

namespace zx {

// Empties a record: count 0, every list and text gone.
void stand_info_clear(zx_stand_info_& info);

}  // namespace zx
