// Datatypes: a named kind of data and its tokens.  Token keys are positions
// (at most 32 tokens, the width of every run's token array); definitions take
// their token keys from their datatype's tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tarvex82.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t DATATYPE_NAME_MAX = ZX_DATATYPE_NAME_SIZE - 1;
constexpr size_t DATATYPE_EXAMPLE_MAX = 1024;
constexpr size_t DATATYPE_TOKEN_NAME_MAX = 1024;
constexpr size_t DATATYPE_TOKENS_MAX = 32;


struct datatype_token {
  int32_t key = -1;    // its position
  std::string value;   // the token's name, at most 1024 bytes
};

struct datatype_record {
  std::string name;                   // at most 320 bytes
  std::string example;                // at most 1024 bytes
  int32_t index = -1;                 // position in its locale's array; -1 once unloaded
  std::vector<datatype_token> tokens; // at most 32
  uint32_t editable = 0;
  zx_xml_file* comments = nullptr;    // owned

  datatype_record() = default;
  datatype_record(const datatype_record&) = delete;
  datatype_record& operator=(const datatype_record&) = delete;
};

// A locale's own datatypes; records keep their address while the locale lives.
struct datatype_table {
  std::deque<datatype_record> records;
  size_t count() const { return records.size(); }
};

// Name rules: present, not empty, not byte-equal to an own datatype's name, no comma.
int datatype_name_check(zx_session_info_* s, const datatype_table* table, const char* name);
// Cuts to 320 bytes, trims, checks and stores.
int datatype_name_apply(zx_session_info_& s, const datatype_table& table, datatype_record& d, const char* text);
// Appends a new editable datatype under a checked name; out its position.
int datatype_table_add(zx_session_info_& s, datatype_table& table, const char* name, int32_t* out_index);
// Removes the last datatype again (a failed copy).
void datatype_table_drop_last(datatype_table& table);
void datatype_table_free(datatype_table& table);

// Token name rules: no other token of the datatype has the name (ignoring
// case): -316; no comma: -345.
int datatype_token_name_check(zx_session_info_& s, const datatype_record& d, size_t position, const std::string& name);
// Stores the name (cut to 1024 bytes, trimmed), then checks it: a rejected
// name stays stored.
int datatype_token_name_set(zx_session_info_& s, datatype_record& d, int32_t position, const char* text);
int datatype_token_append(zx_session_info_& s, datatype_record& d, int32_t* out_position);
// Removes a token; the later tokens move down and take their new positions as keys.
int datatype_token_remove(zx_session_info_& s, datatype_record& d, int32_t position);
// Empties in place: name, example and tokens gone, index -1; the position,
// the editable flag and the comments block stay.
void datatype_unload(datatype_record& d);
// The example and every token of src into dst.
int datatype_copy_contents(const datatype_record& src, datatype_record& dst);

// The datatype as a "Datatype" container embedded in a locale container.
int datatype_write(zx_session_info_& s, zx_xml_file& locale_container, const datatype_record& d);
// Every include named "Datatype" of a locale container into the locale's
// datatypes, in order.  A token rule broken in a file (a 33rd token, a
// duplicate or a comma) ends the reading with its status; what was read stays.
int datatype_read_all(zx_session_info_* s, int32_t code, zx_xml_file* container);
// Takes the block (null: none); an empty block (no records) is freed and the
// datatype is left without one.
void datatype_comments_set(datatype_record& d, zx_xml_file* block);

}  // namespace zx
