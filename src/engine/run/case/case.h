// Casing: case definitions (kind 1), the casing engine with its work area
// and result record, and the upper, lower and proper casing runs that every
// part of the engine changes the case of a text through.
//
// How to use: the kinds table plugs case_defn_callbacks into kind 1 and the
// case work area into the session.  Hosts reach the runs through the
// zx_uppercase*, zx_lowercase* and zx_propercase* exports; engine code calls
// uppercase_run, lowercase_run or propercase_run with internal text
// (convert 0) and, outside a case definition, no definition and no record.
// Match codes, when they land, upper-case their exact codes the same way.
//
// Sizes: a run takes and gives at most its limit (1028 upper, 1024 lower and
// proper); words are chopped from the first CASE_WORK_MAX bytes of the text
// and cased, alone or as runs, in buffers of 1024 bytes and a terminator.
// Without a definition and a record, upper and lower case take the whole
// text.
//
// Cost: without a definition and without a record, upper and lower case are
// one whole-text locale casing (the same result as casing word by word after
// a white-space chop), so hot callers such as text similarity pay no chop.
// Otherwise, once the work area is warm, a run takes nothing from the heap
// per word; only a record's entries allocate their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/scheme/sch_apply.h"
#include "engine/run/run_record.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t CASE_WORK_MAX = CHOP_TEXT_MAX;  // bytes of a text the engine cases
constexpr size_t CASE_TEXT_MAX = 1028;           // bytes of a run's internal input and output
constexpr size_t CASE_WORD_MAX = 1024;           // bytes of a word or a run of words
constexpr size_t CASE_LIBRARY_NAME_MAX = 4096;
constexpr size_t CASE_INFO_TEXT_MAX = 1027;      // the record's two texts

enum case_mode : int { CASE_NONE = 0, CASE_UPPER = 1, CASE_LOWER = 2, CASE_PROPER = 3 };


enum case_message : int {
  MSG_CASE_UNKNOWN = 90,           // value, kind name, definition name
  MSG_CASE_PROPER_MISMATCH = 126,  // definition name
  MSG_CASE_LOWER_MISMATCH = 139,
  MSG_CASE_SCHEME_LOAD = 148,      // scheme name, kind name, definition name
  MSG_CASE_REGEXLIB_LOAD = 201,    // regexlib name, kind name, definition name
  MSG_CASE_ENTRY_LENGTH = 202,     // entry key, scheme name, definition name
  MSG_CASE_UPPER_MISMATCH = 203,
};

// ---- the case-type table ----

// 0 and the id of the row whose name agrees with name over at most six
// bytes; -1 when none does.
int case_type_id_get_by_name(const char* name, int32_t* id);
// 0 and the row's name (at most 6 characters and a terminator); -1 for an id
// outside the table.
int case_type_name_get_by_id(int32_t id, char* name);
bool case_type_id_is_valid(int32_t id);

// ---- definitions ----

struct case_defn_part {
  uint32_t target = CASE_NONE;
  int32_t scheme = -1;    // known-word scheme slot; holds one use
  int32_t regexlib = -1;  // known-pattern regexlib slot; holds one use
  uint32_t skip = 0;      // a word the scheme changed skips the regexlib
};

// The kind part of a kind-1 record; null for another kind or an emptied one.
case_defn_part* case_part_of(const defn_record& r);

int case_defn_part_init(zx_session_info_& s, defn_record& r);
int case_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int case_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int case_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int case_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);

// The part of the definition at index of the current locale: the lookup's
// status, -2001 for an unloaded definition (it has no part).
int case_part_at(zx_session_info_& s, int32_t index, defn_record** r, case_defn_part** part);
// Library setters on internal names: the new library is loaded first and
// replaces the held one only when it loaded (-1132 regexlib, -1133 scheme,
// the old one kept); an empty name removes it.  A library loaded already
// gives its reuse status (101 regexlib, 100 scheme).
int case_regexlib_set(zx_session_info_& s, case_defn_part& part, const char* name);
int case_scheme_set(zx_session_info_& s, case_defn_part& part, const char* name, uint32_t flags);

}  // namespace zx

// ---- the result record ----

struct case_info_entry {
  std::unique_ptr<char[]> chopped;  // each text CASE_WORD_MAX + 1 bytes
  std::unique_ptr<char[]> scheme;   // empty: the scheme did not change it
  std::unique_ptr<char[]> regex;    // empty: the regexlib did not change it
  uint32_t scheme_matched = 0;
};

struct zx_case_info {
  zx::record_kind<zx::RECORD_CASE> kind;  // first: see run_record.h
  char preprocessed[zx::CASE_INFO_TEXT_MAX + 1] = {0};
  std::vector<case_info_entry> entries;
  uint32_t preprocessing_matched = 0;
  uint32_t scheme_matched = 0;
  uint32_t regex_matched = 0;
  uint32_t postprocessing_matched = 0;
  char joined[zx::CASE_INFO_TEXT_MAX + 1] = {0};
};

namespace zx {

// Empties a record: no entries, empty texts, flags 0.
void case_info_clear(zx_case_info& info);
// Appends an entry, each text copied into its own buffer (cut at 1024 bytes
// on a character boundary); a null info does nothing.  -1001 when memory runs
// out, the earlier entries kept.
int case_info_word_add(zx_case_info* info, const char* chopped, uint32_t scheme_matched, const char* scheme_text,
                       const char* regex_text);

// ---- the engine ----

// The session's case work area: the result arrays of the known-word lookups
// and the regexlib work buffers.
struct case_workspace {
  scheme_output_stack stack;
  regexlib_work rx;
  uint32_t initialized = 0;
};

int case_workspace_create(zx_session_info_& s, void** slot);
void case_workspace_free(zx_session_info_& s, void* slot);
case_workspace* case_workspace_of(zx_session_info_* s);

// Cases input (internal text) in mode as the definition d (null: none)
// directs, into output: at most max_len bytes and a terminator.  A record
// given is filled (the run emptied it).  0, -101 without session, or the
// failures of chopping, scheme application and memory.
int case_engine_run(zx_session_info_* s, const defn_record* d, case_workspace* w, int mode, const char* input,
                    size_t max_len, char* output, zx_case_info* info);

// ---- the runs ----

// The casing runs.  out gets at most max_len bytes (negative or above the
// run's limit: the limit; 0: -7000) and a terminator; convert 1: in and out
// are host texts in the session's encoding, 0: internal text.  d: null or a
// case definition, which must be valid (-412) and of the run's case (-313).
// info: null or a record, emptied and filled.  The first warning of the
// text conversions.
int uppercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                  zx_case_info* info);
int lowercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                  zx_case_info* info);
int propercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                   zx_case_info* info);

}  // namespace zx
