// The common fields of every definition: generic accessors that each kind's
// exports wrap with its kind number, and the common part of a definition in
// a locale file.
//
// Entry points for the locale loader and writer:
//   defn_read_all(s, code, kind, locale container): every definition of the
//     kind in a locale file, with the locale already current; 520 when any
//     definition met a problem (it stays, invalid, valid-info bit 0 set);
//     a critical status ends the reading with that status.
//   defn_read_common(code, s, kind, definition container, out record): the
//     common part of one definition into a new record of the locale.
//   defn_write_common(s, definition container, record): the whole definition
//     (common part, kind part, tokens, comments, layouts) into the container
//     the writer created under the kind's table name; -2110 for a record that
//     is not valid.
// Datatypes are read before the definitions with datatype_read_all (dtyp.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/defn/defn.h"
#include "engine/defn/defn_hooks.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum common_message : int {
  MSG_DEFN_NAME = 186,
  MSG_DEFN_NO_DATATYPE = 183,
  MSG_DEFN_DATATYPE_UNKNOWN = 152,
  MSG_DEFN_REGEXLIB = 187,
  MSG_DEFN_CHOPPER = 188,
  MSG_DEFN_NORM_REGEXLIB = 189,
  MSG_DEFN_NO_VOCABULARY = 191,
  MSG_DEFN_VOCABULARY = 192,
  MSG_DEFN_PARSE_DEFN = 193,
};

// Notes a status met while reading: any non-zero status is kept in *holder
// and marks the record invalid (valid 0, valid-info bit 0); only a critical
// status is returned.
int defn_load_status_note(zx_session_info_* s, defn_record* r, int status, int* holder);

// A name from the interface (at most limit bytes, converted with flags bit 0)
// into out; returns the conversion's status, out holding what was converted.
int defn_text_in(zx_session_info_* s, const char* name, std::string& out, size_t limit, int flags);
// The same for the name of a library: taken whole or refused (api_name_in).
int defn_library_name_in(zx_session_info_* s, const char* name, std::string& out, size_t limit, int flags);

// Loads the library named internal (a name of at most limit bytes) into
// slot, giving back the use of the one it held; that one stays when the load
// fails.
int defn_library_replace(zx_session_info_& s, lib_kind kind, int32_t& slot, const char* internal, size_t limit);

// The current locale's record, where any lookup failure but a missing
// session reads as -2001 (E_INDEX).
int defn_record_get_marked(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** r);

// ---- generic accessors: session, kind, definition index of the current locale ----
int defn_valid_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag);
int defn_valid_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag);
int defn_valid_info_get(zx_session_info_* s, uint32_t kind, int32_t index, uint32_t* word);
int defn_valid_info_set(zx_session_info_* s, uint32_t kind, int32_t index, uint32_t word);
int defn_editable_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag);
// The definition's datatype, by name, as an index from the current locale.
int defn_datatype_index_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* datatype);
int defn_datatype_index_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t datatype);
int defn_parse_defn_index_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* parse_defn);
int defn_parse_defn_index_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t parse_defn);
// name: 320 bytes plus terminator.
int defn_parse_defn_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
int defn_parsed_input_flag_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag);
int defn_parsed_input_flag_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag);
int defn_auto_uppercase_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag);
int defn_auto_uppercase_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag);

// Library lists: which = preprocessing or normalization.  Names (4096 bytes
// plus terminator) cross in the session encoding with flags bit 0.  A replace
// that fails to load keeps the old library in place.
enum class regexlib_list { preproc, norm };
int defn_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t* count);
int defn_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, const char* name,
                      int flags);
int defn_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which);
int defn_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t position,
                           int flags, char* name);
int defn_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, regexlib_list which, int32_t position,
                           int flags, const char* name);
// The named forms the kinds' exports call.
inline int defn_preproc_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* count) {
  return defn_regexlib_count_get(s, kind, index, regexlib_list::preproc, count);
}
inline int defn_preproc_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  return defn_regexlib_add(s, kind, index, regexlib_list::preproc, name, flags);
}
inline int defn_preproc_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index) {
  return defn_regexlibs_clear(s, kind, index, regexlib_list::preproc);
}
inline int defn_preproc_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position,
                                          int flags, char* name) {
  return defn_regexlib_name_get(s, kind, index, regexlib_list::preproc, position, flags, name);
}
inline int defn_preproc_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position,
                                          int flags, const char* name) {
  return defn_regexlib_name_set(s, kind, index, regexlib_list::preproc, position, flags, name);
}
inline int defn_norm_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* count) {
  return defn_regexlib_count_get(s, kind, index, regexlib_list::norm, count);
}
// An empty name clears the list (and resets automatic uppercasing).
inline int defn_norm_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  return defn_regexlib_add(s, kind, index, regexlib_list::norm, name, flags);
}
inline int defn_norm_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index) {
  return defn_regexlibs_clear(s, kind, index, regexlib_list::norm);
}
inline int defn_norm_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags,
                                       char* name) {
  return defn_regexlib_name_get(s, kind, index, regexlib_list::norm, position, flags, name);
}
inline int defn_norm_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags,
                                       const char* name) {
  return defn_regexlib_name_set(s, kind, index, regexlib_list::norm, position, flags, name);
}
int defn_preproc_regexlib_single_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
int defn_preproc_regexlib_single_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
int defn_postproc_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
int defn_postproc_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
// Chopper names come in through 16384 bytes and go out through 4096.
int defn_chopper_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
int defn_chopper_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
int defn_vocab_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* count);
int defn_vocab_add(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int32_t stop, int flags);
int defn_vocabs_clear(zx_session_info_* s, uint32_t kind, int32_t index);
int defn_vocab_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags, char* name,
                        int32_t* stop);
int defn_vocab_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags,
                        const char* name, int32_t stop);
// name: 16384 bytes plus terminator.
int defn_vocab_single_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
int defn_vocab_single_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
int defn_comments_get(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file** block);
int defn_layouts_get(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file** block);
// Frees the old block; keeps the new one (owned from then on) only when it
// has at least one include, else it stays the caller's.
int defn_comments_set(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* block);
int defn_layouts_set(zx_session_info_* s, uint32_t kind, int32_t index, zx_xml_file* block);

// ---- the file part ----
int defn_read_common(int32_t code, zx_session_info_* s, uint32_t kind, zx_xml_file* container, defn_record** out);
int defn_read_all(zx_session_info_* s, int32_t code, uint32_t kind, zx_xml_file* locale_container);
int defn_write_common(zx_session_info_* s, zx_xml_file* container, const defn_record* r);

}  // namespace zx
