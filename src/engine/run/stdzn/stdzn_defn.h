// Standardization definitions (kind 7): the embedded parse definition splits
// the input into tokens; each token passes its normalization regexlibs and
// schemes (the common token settings), gets an output case and is joined
// again behind its separator.  The kind part holds the output case and a
// case definition; each token's part its separator and, when it has its own
// case, the case and case definition that replace the definition's.
//
// Case definition indices are seen from the definition's owning locale
// (-1 = none, casing by the locale's rules); a copy into another level of
// the locale chain rebases them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/defn/defn.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t STDZN_SEPARATOR_MAX = 16;  // bytes of internal text

enum stdzn_defn_message : int {
  MSG_STDZN_CASE = 90,         // text, kind display name, definition name
  MSG_STDZN_CASE_DEFN = 91,    // case definition name, kind display name, definition name
  MSG_STDZN_TOKEN_CASE_DEFN = 92,  // case definition name, token name, kind display name
};

struct stdzn_defn_part {
  uint32_t output_case = 1;  // upper
  int32_t case_defn = -1;
};

struct stdzn_token_part {
  int32_t use_separator = 1;
  char separator[STDZN_SEPARATOR_MAX + 1] = " ";
  int32_t own_case = 0;
  uint32_t case_type = 0;
  int32_t case_defn = -1;
};

// The parts of a record of kind 7 and of one of its tokens; null otherwise.
stdzn_defn_part* stdzn_defn_part_of(const defn_record& r);
stdzn_token_part* stdzn_token_part_of(const defn_token& t);

// A token's effective case and case definition.
uint32_t stdzn_token_case(const stdzn_defn_part& p, const stdzn_token_part& tp);
int32_t stdzn_token_case_defn(const stdzn_defn_part& p, const stdzn_token_part& tp);

// Stores text (internal) as a separator, cut at a character boundary.
void stdzn_separator_store(stdzn_token_part& tp, const char* text);

// The kind's callbacks (defn_kinds.h).
int stdzn_defn_part_init(zx_session_info_& s, defn_record& r);
int stdzn_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int stdzn_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int stdzn_defn_copy_fixup(zx_session_info_& s, defn_record& copy, int32_t source_index);
int stdzn_defn_token_part_init(zx_session_info_& s, defn_token& t);
int stdzn_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
int stdzn_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses);
// The file part (stdzn_defn_file.cpp).
int stdzn_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int stdzn_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int stdzn_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& container, defn_token& t);
int stdzn_defn_token_part_write(zx_session_info_& s, zx_xml_file& container, const defn_token& t);

}  // namespace zx
