// Pattern analysis: a definition (kind 6) that turns a text into its shape
// by running it through one regexlib, whose result is the pattern ("Aaaa",
// "(999) 999-9999").  The definition holds only that regexlib besides the
// common fields; in a locale file it is the property "Regexlib".
//
// How to use: the kinds table (defn_kinds.cpp) plugs patrn_defn_callbacks
// into kind 6 and the pattern-analysis work area into the session.  A run
// takes internal text of at most 1024 bytes and gives a pattern of at most
// 1024 bytes, cut at a character boundary.  Runs work in the session's work
// area: once it is warm (the regexlib's first run sized its match data) a
// run takes nothing from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/defn/defn.h"
#include "engine/library/regexlib/regx.h"

struct zx_session_info_;
struct zx_xml_file;
struct zx_patrn_info;

namespace zx {

constexpr size_t PATTERN_MAX = 1024;          // internal bytes of input and of pattern
constexpr size_t PATRN_REGEXLIB_NAME_MAX = 4096;

enum patrn_message : int {
  MSG_PATRN_REGEXLIB_LOAD = 201,  // regexlib name, kind name, definition name
  MSG_PATRN_NO_REGEXLIB = 213,    // definition name
};

// The kind part of a pattern-analysis definition.
struct patrn_defn_part {
  int32_t regexlib = -1;  // regexlib slot; holds one use; -1 none
};

// The kind part of a kind-6 record; null for a record of another kind or an
// emptied one.
patrn_defn_part* patrn_part_of(const defn_record& r);

int patrn_defn_part_init(zx_session_info_& s, defn_record& r);
int patrn_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int patrn_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int patrn_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int patrn_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);

// The session's work area of the run.
struct patrn_workspace {
  regexlib_work rx;
};

// The regexlib of the definition at index of the current locale, by name
// (internal text, 4096 bytes and a terminator; "" when it has none).
int patrn_regexlib_name_get(zx_session_info_& s, int32_t index, char* name);
// Sets the regexlib by internal name: the new one is loaded first, so a
// name that cannot be loaded leaves the old one in place.  Returns the
// load's status.
int patrn_regexlib_set(zx_session_info_& s, int32_t index, const char* name);

// The run over internal text: pattern (PATTERN_MAX bytes and a terminator)
// is cleared, then filled.  -1122 when the current locale has no pattern-
// analysis definition at index, -415 when it is not valid; a definition
// without regexlib gives an empty pattern and 0 and leaves info alone;
// otherwise info (may be null) says whether the regexlib matched.  A
// pattern cut at PATTERN_MAX gives -9002 or 9002 as the options word says
// for cut text (the pattern stays in the buffer).  -1001 when the work
// area's match data cannot be had.
int pattern_analyze_run(zx_session_info_& s, int32_t index, const char* input, char* pattern);
int pattern_analyze_run_with_info(zx_session_info_& s, int32_t index, const char* input, char* pattern,
                                  zx_patrn_info* info);

}  // namespace zx
