// Definitions of the ten kinds: the generic record (a common part and a kind
// part), the per-locale table of each kind, the inherited lists, the index
// scheme and the record-level operations.  A kind plugs in only through its
// row of callbacks (defn_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct zx_session_info_;
struct zx_xml_file;
struct default_category;

namespace zx {

constexpr uint32_t DEFN_KIND_FIRST = 1;
constexpr uint32_t DEFN_KIND_LAST = 10;
constexpr size_t DEFN_NAME_MAX = 320;

// Flags word of the name operations.
constexpr int NAME_CONVERT = 1;          // the caller's text is in the session encoding
constexpr int NAME_NONSURFACED = 2;      // definitions that are not surfaced may be found and named

// An index names (hops << 8) | position in an edit session.
constexpr int32_t EDIT_HOP_SHIFT = 8;
constexpr int32_t EDIT_POS_MASK = 255;

inline bool defn_kind_valid(uint32_t kind) { return kind >= DEFN_KIND_FIRST && kind <= DEFN_KIND_LAST; }

struct sens_range {
  uint32_t low = 0;
  uint32_t high = 0;
};

struct vocab_ref {
  int32_t index = -1;   // vocabulary slot; holds one use
  uint32_t stop = 0;
};

// A definition's settings for one token of its datatype.
struct defn_token {
  uint32_t kind = 0;
  std::string name;                       // at most 320 bytes
  int32_t key = -1;                       // key of the datatype token of that name
  std::vector<int32_t> regexlibs;         // each holds one use
  std::vector<sens_range> regexlib_ranges;
  uint32_t auto_uppercase = 1;
  std::vector<int32_t> schemes;           // each holds one use
  std::vector<sens_range> scheme_ranges;
  std::vector<uint32_t> scheme_flags;
  void* part = nullptr;                   // token kind part (kinds 2, 4, 5, 7), owned through the kind's callbacks

  defn_token() = default;
  defn_token(const defn_token&) = delete;
  defn_token& operator=(const defn_token&) = delete;
  defn_token(defn_token&&) noexcept = default;  // the array moves tokens; the part pointer moves with them
  defn_token& operator=(defn_token&&) noexcept = default;
};

// The generic definition record of every kind.
struct defn_record {
  uint32_t kind = 0;                      // 1..10; 0 in an emptied record
  uint64_t serial = 0;                    // unique to each record made (0 when emptied)
  std::string name;                       // at most 320 bytes; empty in an emptied record
  int32_t locale_code = -1;               // owning locale
  uint32_t surface = 1;
  int32_t datatype = -1;                  // as seen from the owning locale
  uint32_t valid = 0;
  uint32_t valid_info = 1;
  uint32_t reading = 0;                   // 1 while a locale load reads its parts; runs refuse it
  uint32_t editable = 0;
  std::vector<int32_t> preproc_regexlibs; // each holds one use
  int32_t parse_defn = -1;                // a parse definition as seen from the owning locale
  uint32_t allow_parsed_input = 0;
  int32_t chopper = -1;                   // holds one use
  std::vector<int32_t> norm_regexlibs;    // each holds one use
  uint32_t auto_uppercase = 1;
  std::vector<vocab_ref> vocabs;
  std::unique_ptr<std::vector<default_category*>> default_cats;  // created with the record
  int32_t postproc_regexlib = -1;         // holds one use
  std::vector<defn_token> tokens;
  zx_xml_file* comments = nullptr;        // owned
  zx_xml_file* layouts = nullptr;         // owned
  void* part = nullptr;                   // kind part, owned through the kind's callbacks

  defn_record() = default;
  defn_record(const defn_record&) = delete;
  defn_record& operator=(const defn_record&) = delete;
};

// One kind's own definitions of a locale.  Records keep their place (and
// their address: a deque never moves its elements on push or pop at the end).
struct defn_table {
  std::deque<defn_record> records;
  size_t count() const { return records.size(); }
};

// {locale slot, position} of a definition or datatype seen through a parent.
struct inherited_ref {
  uint32_t slot = 0;
  uint32_t position = 0;
};

// The inherited lists of a locale loaded outside an edit session: [0] the
// datatypes, [k] the definitions of kind k.
struct defn_inherited_table {
  std::vector<inherited_ref> lists[DEFN_KIND_LAST + 1];
};

// ---- record operations (no locale needed) ---------------------------------

// Defaults, then the kind's part initialiser.
int defn_record_init(zx_session_info_& s, defn_record& r, uint32_t kind);
// Appends an initialised record stamped with the owning locale's code.
int defn_table_alloc(zx_session_info_& s, uint32_t kind, defn_table& table, int32_t locale_code,
                     defn_record** out);
// Bumped whenever a definition's name may be seen differently from a
// locale: a record added, copied over, renamed or freed, a table emptied,
// an inherited list rebuilt.  The lookups by name keep their answers for as
// long as it stands (process-wide: sessions may share a knowledge base).
uint64_t defn_names_generation();
void defn_names_changed();
// Empties a record; with keep_uses no library use is released.
int defn_record_free(zx_session_info_& s, defn_record& r, bool keep_uses);
// Copies the common part, the kind part and the tokens into an allocated,
// initialised destination.  On failure the destination is emptied.
int defn_record_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
// Empties every record and clears the table.
void defn_table_free(zx_session_info_& s, defn_table& table);
// Removes the last record again (failed add or copy), releasing its uses.
void defn_table_drop_last(zx_session_info_& s, defn_table& table);

// The name rules: present, not empty, unique byte for byte among the table's
// records, no comma.
int defn_name_check(zx_session_info_* s, const defn_table* table, uint32_t kind, const char* name);
// Trims, checks and stores a name (at most 320 bytes).
int defn_name_apply(zx_session_info_& s, const defn_table& table, defn_record& r, const char* text);

// An index valid from a parent level stays valid from the level of a copy.
int32_t defn_index_rebase(int32_t source_index, int32_t ref);

// Effective flags under the session's options word.
bool defn_surfaced_effective(const zx_session_info_& s, const defn_record& r);
bool defn_parsed_input_allowed(const zx_session_info_& s, const defn_record& r);
// A caller's count of parsed tokens: 0, or -7000 recorded with message 57
// when it is negative or above ZX_TOKENS_MAX.
int defn_parsed_count_check(zx_session_info_& s, int32_t count);
// The definition's token count, at most ZX_TOKENS_MAX (what a run fills).
int32_t defn_token_count_capped(const defn_record& d);

// Tokens: initialised for a kind, emptied, copied (Part of the per-token settings).
int defn_token_init(zx_session_info_& s, defn_token& t, uint32_t kind);
void defn_token_free(zx_session_info_& s, defn_token& t, bool keep_uses);
int defn_token_copy(zx_session_info_& s, const defn_token& src, defn_token& dst, bool keep_uses);

// Internal text helpers shared with the datatypes.
std::string text_trim_blanks(const std::string& t);
// Cuts to at most max bytes at a character boundary.
void text_cut(std::string& t, size_t max);
// Case-insensitive comparison of internal (UTF-8) texts; true when equal.
bool text_iequal(const std::string& a, const std::string& b);

}  // namespace zx
