// The ten definition kinds, one row each: display name, the table names a
// locale file may embed them under, what the common part does differently
// per kind, the load flag and the reading and writing order, the session's
// work area of the kind's run, and the callbacks through which the kind's
// unit plugs its own part in.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

// The kinds by number, with the prefix of their exports (zx_<prefix>_defn_*).
#define ZX_DEFN_KINDS(X)                                                          \
  X(DK_CASE, 1, case)                                                             \
  X(DK_GENDER, 2, gender)                                                         \
  X(DK_IDENT, 3, identification)                                                  \
  X(DK_MATCH, 4, match)                                                           \
  X(DK_PARSE, 5, parse)                                                           \
  X(DK_PATTERN, 6, patrn)                                                         \
  X(DK_STDZN, 7, stdzn)                                                           \
  X(DK_EXTRACT, 8, extraction)                                                    \
  X(DK_GUESS, 9, guess)                                                           \
  X(DK_LANG, 10, lang)

#define ZX_DEFN_KIND_ENUM_ROW_(name, number, prefix) name = (number),
enum defn_kind : uint32_t { ZX_DEFN_KINDS(ZX_DEFN_KIND_ENUM_ROW_) };
#undef ZX_DEFN_KIND_ENUM_ROW_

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
  // A setter changed something a run's binding is made from (chopper,
  // regexlib lists, vocabularies, automatic uppercasing, default
  // categories): the kind binds afresh before its next run.
  void (*binding_stale)(zx_session_info_& s, defn_record& r);
};

// Names the type of the container a record is written as, for kinds whose
// type name carries the record's format version (null: the first table name).
using defn_container_type_fn = const char* (*)(const defn_record& r);

// The callbacks of the kinds whose units are written; each is defined in its
// kind's unit, above this layer.
extern const defn_kind_callbacks lang_defn_callbacks;
extern const defn_kind_callbacks parse_defn_callbacks;
extern const defn_kind_callbacks identification_defn_callbacks;

// What sets a kind apart, named where its row is written.
enum defn_kind_trait : uint32_t {
  KT_PARSED_INPUT = 0x1,      // writes "Allow Parsed Input"
  KT_AFTER_COPY = 0x2,        // a copy runs the kind's after_copy
  KT_DEFAULT_DATATYPE = 0x4,  // a new definition may take the kind's default datatype
  KT_POST_LOAD_CHECK = 0x8,   // a read definition runs the kind's post_load_check
  KT_TOKEN_PART = 0x10,       // each token carries a kind part
  KT_BARE_FORWARDS = 0x20,    // its generic exports add no entry checks of their own
  // Its unit exports a token delete (a kept token follows its rule), which
  // needs an edit session when the second bit is set too.
  KT_TOKEN_DELETE = 0x40,
  KT_TOKEN_DELETE_IN_EDIT = 0x80,
};

struct defn_kind_info {
  defn_kind_info(defn_kind kind, const char* display_name, const char* table_name, const char* table_name_2,
                 unsigned prefix_len, const char* datatype_property, vocab_rule vocabulary, uint32_t traits,
                 uint32_t load_flag, int load_rank, int write_rank, session_part_id work_area,
                 const char* work_area_name, const defn_kind_callbacks* callbacks = nullptr,
                 int (*work_area_create)(zx_session_info_&, void**) = nullptr,
                 void (*work_area_free)(zx_session_info_&, void*) = nullptr,
                 void (*datatype_token_removed)(zx_session_info_&, defn_record&, int32_t) = nullptr,
                 defn_container_type_fn container_type = nullptr)
      : kind(kind),
        display_name(display_name),
        table_names{table_name, table_name_2},
        prefix_len(prefix_len),
        datatype_property(datatype_property),
        writes_allow_parsed_input(traits & KT_PARSED_INPUT),
        vocabulary(vocabulary),
        has_after_copy(traits & KT_AFTER_COPY),
        has_default_datatype(traits & KT_DEFAULT_DATATYPE),
        has_post_load_check(traits & KT_POST_LOAD_CHECK),
        has_token_part(traits & KT_TOKEN_PART),
        bare_forwards(traits & KT_BARE_FORWARDS),
        token_delete(traits & KT_TOKEN_DELETE),
        token_delete_in_edit(traits & KT_TOKEN_DELETE_IN_EDIT),
        load_flag(load_flag),
        load_rank(load_rank),
        write_rank(write_rank),
        work_area(work_area),
        work_area_part{work_area_name, work_area_create, work_area_free},
        callbacks(callbacks),
        datatype_token_removed(datatype_token_removed),
        container_type(container_type) {}

  uint32_t kind;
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
  bool bare_forwards;
  bool token_delete;
  bool token_delete_in_edit;
  uint32_t load_flag;       // the ZX_LOAD_* bit that selects the kind
  int load_rank;            // place in the reading order (0 first): a kind may name kinds read before it
  int write_rank;           // place in the order a locale file embeds the kinds
  session_part_id work_area;  // the session's slot of the kind's run; SP_COUNT for none
  // The slot's name and create and free hooks (null until the kind's run is
  // written; a run kind declares its hooks here and defines them in its unit).
  session_part work_area_part;
  // The kind unit's callbacks; null until that unit is written.
  const defn_kind_callbacks* callbacks;
  // A kind whose part names datatype tokens by position hears of a removed
  // one (the generic token keys are refreshed by name); null for the others.
  void (*datatype_token_removed)(zx_session_info_& s, defn_record& r, int32_t position);
  // The kind's namer of a record's container type (locale writer, the
  // kind's write export); null: table_names[0].
  defn_container_type_fn container_type;
};

// The kinds' own parts (run/<kind>/), declared here for their rows.
// Casing (run/case): its callbacks and its work area's hooks.
extern const defn_kind_callbacks case_defn_callbacks;
int case_workspace_create(zx_session_info_& s, void** slot);
void case_workspace_free(zx_session_info_& s, void* slot);
// Gender analysis (run/gender): its callbacks and its work area's hooks.
extern const defn_kind_callbacks gender_defn_callbacks;
int gender_workspace_create(zx_session_info_& s, void** slot);
void gender_workspace_free(zx_session_info_& s, void* slot);
// Standardization (run/stdzn): its callbacks and its work area's hooks.
extern const defn_kind_callbacks stdzn_defn_callbacks;
int stdzn_workspace_create(zx_session_info_& s, void** slot);
void stdzn_workspace_free(zx_session_info_& s, void* slot);
// Match codes (run/match): its callbacks and its work area's hooks.
extern const defn_kind_callbacks match_defn_callbacks;
int match_workspace_create(zx_session_info_& s, void** slot);
void match_workspace_free(zx_session_info_& s, void* slot);
// Pattern analysis (run/patrn): its callbacks and its work area's hooks.
extern const defn_kind_callbacks patrn_defn_callbacks;
int patrn_workspace_create(zx_session_info_& s, void** slot);
void patrn_workspace_free(zx_session_info_& s, void* slot);
// Identification (run/ident): the container type of a record's version and
// its work area's hooks.
const char* ident_container_type(const defn_record& r);
int ident_workspace_create(zx_session_info_& s, void** slot);
void ident_workspace_free(zx_session_info_& s, void* slot);
// Extraction (run/extract): its callbacks and its hook for removed datatype tokens.
extern const defn_kind_callbacks extraction_defn_callbacks;
void extraction_defn_datatype_token_removed(zx_session_info_& s, defn_record& r, int32_t position);
int extract_workspace_create(zx_session_info_& s, void** slot);
void extract_workspace_free(zx_session_info_& s, void* slot);
// Locale guessing (run/guess): its callbacks, the container type of a
// record's version and its work area's hooks.
extern const defn_kind_callbacks guess_defn_callbacks;
const char* guess_container_type(const defn_record& r);
int guess_workspace_create(zx_session_info_& s, void** slot);
void guess_workspace_free(zx_session_info_& s, void* slot);
// Parsing (run/parse): its work area's hooks.
int parse_workspace_create(zx_session_info_& s, void** slot);
void parse_workspace_free(zx_session_info_& s, void* slot);
// Language guessing (run/lang): its work area's hooks.
int lang_workspace_create(zx_session_info_& s, void** slot);
void lang_workspace_free(zx_session_info_& s, void* slot);

// The row of a kind, null outside 1..10.
const defn_kind_info* defn_kind_info_get(uint32_t kind);
// The kinds in reading order and in writing order.
const std::array<uint32_t, DEFN_KIND_LAST>& defn_kinds_load_order();
const std::array<uint32_t, DEFN_KIND_LAST>& defn_kinds_write_order();
// The type name a record's container is written under: the kind's callback,
// else its first table name; null for a kind outside 1..10.
const char* defn_container_type(const defn_record& r);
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
// After a successful change of what a binding uses; no-op for kinds without one.
void defn_binding_stale(zx_session_info_& s, defn_record& r);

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
