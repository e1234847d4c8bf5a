// The ten definition kinds: display names, the table names a locale file may
// embed them under, what the common part does differently per kind, and the
// one table of callbacks through which each kind's unit plugs its own part in.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/defn/defn.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum defn_kind : uint32_t {
  DK_CASE = 1,
  DK_GENDER = 2,
  DK_IDENT = 3,
  DK_MATCH = 4,
  DK_PARSE = 5,
  DK_PATTERN = 6,
  DK_STDZN = 7,
  DK_EXTRACT = 8,
  DK_GUESS = 9,
  DK_LANG = 10,
};

// When reading the common part wants at least one vocabulary.
enum class vocab_rule { never, always, when_use_parser };

// A kind's callbacks.  A null slot does nothing and answers 0: kinds whose
// unit has not been written yet have an all-null row.
struct defn_kind_callbacks {
  int (*part_init)(zx_session_info_& s, defn_record& r);
  int (*part_read)(zx_session_info_& s, zx_xml_file& container, defn_record& r);
  int (*part_write)(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
  int (*part_copy)(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
  int (*part_free)(zx_session_info_& s, defn_record& r, bool keep_uses);
  // Only for the kinds whose row says so (defn_kind_info):
  int (*after_copy)(zx_session_info_& s, defn_record& copy, int32_t source_index);
  // Fills name (at most 320 bytes and a terminator) or leaves it empty.
  int (*datatype_default)(zx_session_info_& s, const char* defn_name, char* name);
  int (*post_load_check)(zx_session_info_& s, defn_record& r);
  int (*token_part_init)(zx_session_info_& s, defn_token& t);
  int (*token_part_read)(zx_session_info_& s, const defn_record& r, zx_xml_file& container, defn_token& t);
  int (*token_part_write)(zx_session_info_& s, zx_xml_file& container, const defn_token& t);
  int (*token_part_copy)(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
  int (*token_part_free)(zx_session_info_& s, defn_token& t, bool keep_uses);
};

struct defn_kind_info {
  const char* display_name;
  // Definition table names accepted when reading; with prefix_len > 0 any
  // name whose first prefix_len bytes equal table_names[0] is accepted.
  const char* table_names[2];
  unsigned prefix_len;
  const char* datatype_property;  // "Datatype", or "Datatype1" for identification
  bool writes_allow_parsed_input;
  vocab_rule vocabulary;
  bool has_after_copy;
  bool has_default_datatype;
  bool has_post_load_check;
  bool has_token_part;
};

// The row of a kind, null outside 1..10.
const defn_kind_info* defn_kind_info_get(uint32_t kind);
// Display name of a kind; "" for 0 and anything outside 1..10.
const char* defn_type_name(uint32_t kind);
// The callbacks of a kind (all null until the kind's unit is written).
const defn_kind_callbacks& defn_kind_callbacks_get(uint32_t kind);

// Dispatchers.  A kind outside 1..10 gives -7000 with message 171, except the
// header check (0) and the token-part dispatchers (0).
int defn_header_check_by_type(zx_session_info_* s, uint32_t kind, const char* include_name);
int defn_part_init_by_type(zx_session_info_& s, defn_record& r);
int defn_read_by_type(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int defn_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int defn_part_copy_by_type(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int defn_part_free_by_type(zx_session_info_& s, defn_record& r, bool keep_uses);
int defn_after_copy_by_type(zx_session_info_& s, defn_record& copy, int32_t source_index);
int defn_datatype_default_by_type(zx_session_info_& s, uint32_t kind, const char* defn_name, char* name);
int defn_post_load_check_by_type(zx_session_info_& s, defn_record& r);
int defn_token_part_init_by_type(zx_session_info_& s, defn_token& t);
int defn_token_part_read_by_type(zx_session_info_* s, const defn_record& r, zx_xml_file* container,
                                 defn_token* t);
int defn_token_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_token& t);
int defn_token_part_copy_by_type(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
int defn_token_part_free_by_type(zx_session_info_& s, defn_token& t, bool keep_uses);

// Positions of the includes of a locale container that hold definitions of
// the kind (their names pass the kind's header check), in order.
std::vector<int> defn_includes_of_kind(zx_session_info_* s, uint32_t kind, const zx_xml_file& locale_container);

// Tests only: replaces one kind's callbacks on this thread while alive, so a
// test kind can watch the dispatch.  Not for engine code.
class defn_kind_override {
 public:
  defn_kind_override(uint32_t kind, const defn_kind_callbacks& cb);
  ~defn_kind_override();
  defn_kind_override(const defn_kind_override&) = delete;
  defn_kind_override& operator=(const defn_kind_override&) = delete;

 private:
  uint32_t kind_;
  const defn_kind_callbacks* previous_;
};

}  // namespace zx
