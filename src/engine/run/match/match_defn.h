// Match definitions (kind 4): what counts when two names or addresses are
// compared.  The kind part holds the preprocessing schemes applied to the
// whole input and the match-code length; each token's part holds the ten
// windows that place its processed value in the code (one per sensitivity
// level), its noise vocabularies and its phonetics libraries, each entry
// active inside a sensitivity range.  The token's normalization regexlibs
// and standardization schemes are the common token settings (defn_token);
// a scheme entry's flag word there is the match run's stop flag
// (match_scheme_stop).
//
// Levels: index 0..9 names the sensitivities 95, 90, ..., 50, always in
// that order.  Windows are 1-based code-point positions, 0 = not set, and
// hold 0 <= start <= end <= MATCH_WINDOW_MAX.
//
// Entries keep the name they were given: one whose library failed to load
// holds index -1 (runs skip it; the definition was marked not valid) and is
// written back under its name, so a definition read while a library is
// missing saves without loss.
//
// Ownership: every entry that holds a loaded library holds one use of it;
// the kind's callbacks take and give back those uses (with keep_uses they
// leave them alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/defn/defn_hooks.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t MATCH_LEVELS = 10;
constexpr uint32_t match_level_values[MATCH_LEVELS] = {95, 90, 85, 80, 75, 70, 65, 60, 55, 50};
constexpr uint32_t MATCH_CODE_LENGTH_MIN = 15;  // code points of a new definition's codes
constexpr int32_t MATCH_WINDOW_MAX = 1024;
constexpr size_t MATCH_LIB_NAME_MAX = 4096;       // library names at the interface and in token entries
constexpr size_t MATCH_SCHEME_NAME_MAX = 16384;   // preprocessing scheme names read from a file

// Statuses of the match part.

enum match_defn_message : int {
  MSG_MATCH_COLUMN_PREPROC = 131,  // column, definition name
  MSG_MATCH_PREPROC_SCHEME = 132,  // scheme name, definition name
  MSG_MATCH_NOISE_VOCAB = 133,     // vocabulary name, token name, kind display name
  MSG_MATCH_PHONETICS = 134,       // library name, token name, kind display name
  MSG_MATCH_SENS_COUNT = 135,      // token name, definition name, 10, records found
  MSG_MATCH_SENS_COLUMN = 136,     // column
  MSG_MATCH_WINDOW = 138,          // token name, start, end
  MSG_MATCH_LEVEL = 214,           // token name, level
};

// Scheme flag bits of a preprocessing entry (the scheme loader's own word).
constexpr uint32_t MATCH_PREPROC_ELEMENT = 0x1;
constexpr uint32_t MATCH_PREPROC_CASELESS = 0x2;

struct match_window {
  int32_t start = 0;
  int32_t end = 0;
};

// A preprocessing scheme: the loaded scheme (one use; -1 none), the name it
// was given and the flag word it was loaded with.
struct match_scheme_entry {
  int32_t index = -1;
  std::string name;
  uint32_t flags = 0;
};

// A noise vocabulary or phonetics library of a token: the loaded library
// (one use; -1 none), the name it was given and its sensitivity range.
struct match_lib_entry {
  int32_t index = -1;
  std::string name;
  sens_range range{0, 100};
};

struct match_defn_part {
  std::vector<match_scheme_entry> preproc;
  uint32_t code_length = MATCH_CODE_LENGTH_MIN;
};

struct match_token_part {
  match_window windows[MATCH_LEVELS];
  std::vector<match_lib_entry> noise;      // vocabularies
  std::vector<match_lib_entry> phonetics;  // phonetics libraries
};

// The two library lists of a token, by what sets them apart.
struct match_lib_list {
  std::vector<match_lib_entry> match_token_part::*entries;
  lib_kind kind;
  const char* table;       // container type and include name in the file
  int load_message;        // a failed load while reading or editing
  bool report_edit_load;   // editing reports a failed load (vocabularies)
  const char* list_memory;  // message 29's text when the list cannot be made (token name)
};
extern const match_lib_list match_noise_list;
extern const match_lib_list match_phonetics_list;

// The parts of a record of kind 4 and of one of its tokens; null otherwise
// (another kind, an emptied record).
match_defn_part* match_defn_part_of(const defn_record& r);
match_token_part* match_token_part_of(const defn_token& t);

// Token t's scheme entry k says whether the scheme ends the token's
// processing when it matched (files: "Disable Sonvex").
inline uint32_t match_scheme_stop(const defn_token& t, size_t k) { return t.scheme_flags[k]; }

// The largest window end over every token and level, never below the minimum.
uint32_t match_code_length_compute(const defn_record& r);

// Loads a preprocessing scheme (internal name) with the entry's flag word;
// the scheme loader's status (100 when it was loaded already).
int match_preproc_load(zx_session_info_& s, const char* name, uint32_t flags, int32_t* index);
// The flag word of an entry: the loaded scheme's, else the one it was given.
uint32_t match_preproc_flags(zx_session_info_& s, const match_scheme_entry& e);

// The kind's callbacks (defn_kinds.h).
int match_defn_part_init(zx_session_info_& s, defn_record& r);
int match_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int match_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int match_defn_token_part_init(zx_session_info_& s, defn_token& t);
int match_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
int match_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses);
// The file part (match_defn_file.cpp).
int match_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int match_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int match_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& container, defn_token& t);
int match_defn_token_part_write(zx_session_info_& s, zx_xml_file& container, const defn_token& t);

}  // namespace zx
