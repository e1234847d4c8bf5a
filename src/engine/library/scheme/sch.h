// Standardization schemes in the loaded knowledge base: the scheme record,
// loading with reuse, preparation for lookups, editing and the "scheme" file.
//
// A scheme lives in a slot of zem_resources::schemes (the slot keeps its name
// and use count); its slot position is the scheme index that definitions and
// hosts keep.  A record is editable (SCH_EDITABLE: entries may change, it
// cannot be applied) or usable (prepared: keys trimmed, upper-cased when
// case-insensitive, sorted, runs of equal keys marked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library/head.h"
#include "engine/locale/zem_kinds.h"

struct zx_session_info_;
struct zx_lock;
struct zx_xml_file;

namespace zx {

// The flag word.
enum scheme_flag : uint32_t {
  SCH_ELEMENT = 0x1,        // element scheme ("element"); clear: phrase scheme
  SCH_CASELESS = 0x2,       // keys and lookups upper-cased
  SCH_MATCH_CODE = 0x4,     // keyed by match codes of a match definition
  SCH_EDITABLE = 0x8,       // being edited; cannot be applied
  SCH_DUPLICATES = 0x10,    // duplicate keys kept (never with SCH_MATCH_CODE)
  SCH_OUT_UPPER = 0x20,
  SCH_OUT_LOWER = 0x40,
  SCH_OUT_PROPER = 0x80,
  SCH_HOST = 0x100,         // loaded by the host (zx_transf_scheme_load)
  SCH_NO_TRIM = 0x200,      // keys not trimmed
  SCH_FROM_FILE = 0x80000000u,  // load request only: settings from the file
};

// The bits of a scheme load's option word a definition's host may choose;
// the others (keyed by match codes, editable, from file, ...) are the
// engine's own to set.
constexpr uint32_t SCHEME_OPTION_BITS = SCH_ELEMENT | SCH_CASELESS | SCH_OUT_UPPER | SCH_OUT_LOWER | SCH_OUT_PROPER;

enum scheme_status : int {
  W_SCHEME_REUSED = scheme_kind::already_loaded,
  W_SCHEME_DEDUPED = 7004,
  E_SCHEME_EXISTS = -7004,
  E_SCHEME_EDITABLE = -7009,      // applying an editable scheme
  E_SCHEME_NOT_EDITABLE = -7010,  // editing a usable scheme
  E_SCHEME_OPTIONS = -7011,
  E_SCHEME_NO_SENSITIVITY = -303,
};

// Messages of this unit.
enum scheme_message : int {
  MSG_SCH_MATCH_DEFN = 93,      // unknown match definition
  MSG_SCH_SENSITIVITY = 94,     // match definition without sensitivity
  MSG_SCH_OPTIONS = 95,         // duplicates together with match codes
  MSG_SCH_NOT_EDITABLE = 1700,
  MSG_SCH_EXISTS = 1701,
  MSG_SCH_MATCH_CODE = 1702,    // match codes cannot be computed
  MSG_SCH_INDEX = 1703,
  MSG_SCH_WRONG_FILE = 1705,
  MSG_SCH_TRIM = 1706,
  MSG_SCH_APPLY_EDITABLE = 1707,
  MSG_SCH_ONE_OUTPUT = 1708,
};

constexpr size_t SCHEME_NAME_MAX = 4096;
constexpr size_t SCHEME_TEXT_MAX = 1024;
constexpr size_t SCHEME_NOTE_MAX = 1024;
constexpr size_t SCHEME_MATCH_CODE_MAX = 1024;
// A lookup key: a text of at most 1024 bytes upper-cased (full case mappings
// can triple its bytes), or a match code, and the terminator.
constexpr size_t SCHEME_KEY_SIZE = 3 * SCHEME_TEXT_MAX + 1;
constexpr size_t SCHEME_INITIAL_CAPACITY = 128;
// The standard that gives no output.
constexpr const char* SCHEME_NO_OUTPUT = "%";
// Rows with an output a run of equal keys keeps ready for lookups that give
// every entry of the run (at least the most outputs of an application).
constexpr uint32_t SCHEME_RUN_OUTPUTS = 32;
constexpr const char* SCHEME_FILE_TYPE = "scheme";
constexpr const char* SCHEME_FILE_VERSION = "7.0";

// What the entry table is sorted by.  Lookups must search by this key.
enum class scheme_key { data, match_code };

}  // namespace zx

// One entry of a scheme: offsets of its texts in the scheme's text store.
struct scheme_entry {
  uint32_t data = 0;        // the key text
  uint32_t standard = 0;
  uint32_t match_code = 0;  // only in schemes keyed by match code
  int32_t run_mark = 0;     // 0, or the number of its run of equal keys
};

// The entries of a scheme: small rows over one text store per scheme, so
// that a scheme of many short entries costs no heap block per text.  Texts
// hold no zero byte; offset 0 is the empty text.  Pointers into the store
// stay valid until the next change of a text or of the table.
class scheme_entries {
 public:
  scheme_entries() = default;
  scheme_entries(const scheme_entries& o);
  scheme_entries& operator=(const scheme_entries& o);
  scheme_entries(scheme_entries&& o) noexcept;
  scheme_entries& operator=(scheme_entries&& o) noexcept;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const char* text(uint32_t at) const { return at ? text_.data() + at : ""; }
  const char* data(size_t i) const { return text(rows_[i].data); }
  const char* standard(size_t i) const { return text(rows_[i].standard); }
  const char* match_code(size_t i) const { return text(rows_[i].match_code); }
  int32_t run_mark(size_t i) const { return rows_[i].run_mark; }
  void set_run_mark(size_t i, int32_t mark) {
    rows_[i].run_mark = mark;
    runs_ready_ = false;
  }

  // A hash of the keys, so that a lookup by key costs one probe instead of
  // a binary search.  Built for one key kind (data or match code) over a
  // table sorted by it; every change of the table drops it.  8 bytes a
  // slot, two to four slots an entry.  Throws std::bad_alloc.
  void key_index_build(bool by_match_code);
  // Whether the index holds the keys of that kind.
  bool key_index_ready(bool by_match_code) const { return index_by_ == (by_match_code ? 2 : 1); }
  // With the index ready for that kind: the first row whose key is key
  // (len bytes), or -1.
  int32_t key_index_find(const char* key, size_t len, bool by_match_code) const;

  // The runs of equal keys as marked, ready for lookups: for each run its
  // rows, the first row of each distinct data text of the run in row order,
  // and its first SCHEME_RUN_OUTPUTS rows whose standard gives an output.
  // Built from the run marks; every change of the table drops it, as it
  // drops the key index.  Throws std::bad_alloc.
  struct run_span {
    uint32_t first = 0, last = 0;
    uint32_t data_at = 0, data_count = 0;  // into run_rows
    uint32_t outs_at = 0, outs_count = 0;  // into run_rows
  };
  void runs_build();
  bool runs_ready() const { return runs_ready_; }
  // With the runs ready: the run of row i, or null when it is in none.
  const run_span* run_of(size_t i) const {
    const int32_t mark = rows_[i].run_mark;
    return runs_ready_ && mark > 0 && static_cast<size_t>(mark) <= runs_.size() ? &runs_[mark - 1] : nullptr;
  }
  const uint32_t* run_rows(uint32_t at) const { return run_rows_.data() + at; }

  // Room for that many entries in all and that many more text bytes
  // (terminators included), so that a table of known size grows once.
  void reserve(size_t rows, size_t text_bytes);
  // The texts may lie in this table's own store.  Throw std::bad_alloc.
  void push_back(std::string_view data, std::string_view standard);
  void insert(size_t at, std::string_view data, std::string_view standard);
  void erase(size_t at);
  // No entries and no store.
  void clear();
  void set_data(size_t i, std::string_view data);
  void set_match_code(size_t i, std::string_view code);
  void match_codes_clear();
  // The key text of row i, written in place (its length stays; null for an
  // empty one).
  char* data_in_place(size_t i) {
    prepared_drop();
    return rows_[i].data ? &text_[rows_[i].data] : nullptr;
  }
  // The rows, for sorting and dropping; dropped rows' texts are counted by
  // rows_dropped.
  std::vector<scheme_entry>& rows() {
    prepared_drop();
    return rows_;
  }
  const std::vector<scheme_entry>& rows() const { return rows_; }
  void rows_dropped(size_t text_bytes);
  // Bytes of the store that no row uses (texts replaced or dropped).
  size_t dead_bytes() const { return dead_; }
  size_t store_bytes() const { return text_.size(); }
  size_t store_capacity() const { return text_.capacity(); }
  // The bytes of row i's texts with their terminators.
  size_t row_bytes(const scheme_entry& e) const;

 private:
  // Makes room for extra more bytes; a and b (may be null) are moved along
  // when they lie in the store.
  void room(size_t extra, std::string_view* a, std::string_view* b);
  uint32_t put(std::string_view t);
  void compact_if_sparse();
  // The key index and the runs are no longer those of the table.
  void prepared_drop() {
    index_by_ = 0;
    runs_ready_ = false;
  }

  std::vector<scheme_entry> rows_;
  std::vector<char> text_;  // text_[0] is a terminator: offset 0 is ""
  size_t dead_ = 0;
  // Open addressing, a power of two of slots, at most half full: each slot
  // the key's hash (high half) and its first row + 1 (low half; 0: free).
  std::vector<uint64_t> index_;
  uint8_t index_by_ = 0;  // 0 none, 1 data, 2 match code
  std::vector<run_span> runs_;  // by run mark - 1
  std::vector<uint32_t> run_rows_;
  bool runs_ready_ = false;
};

struct scheme {
  zx::library_head head;
  int32_t sorted = 0;
  zx::scheme_key sorted_by = zx::scheme_key::data;
  uint32_t flags = 0;
  int32_t match_defn = -1;    // match definition (kind 4) of the current locale
  int32_t match_locale = -1;  // locale code current when the codes were computed
  int32_t sensitivity = 0;
  // Most words of a key (blank-separated) in a usable scheme keyed by data:
  // an element application never looks up a longer phrase.
  int32_t key_words_max = 0;
  // The first bytes of the keys, one bit a byte, set whenever the entries
  // are sorted by data: no key begins with a text whose first byte is not
  // here.
  uint64_t key_first_bytes[4] = {0, 0, 0, 0};
  scheme_entries entries;
};

namespace zx {

inline bool scheme_editable(const scheme& r) { return (r.flags & SCH_EDITABLE) != 0; }

// Throws std::bad_alloc when the test allocation-failure injection says so
// (marks the allocation steps of this unit).
void scheme_alloc_check();

// The part of a key that text_trim keeps, as a view into text; scratch is
// the work copy, kept between calls so that a table's keys take no block
// each.
std::string_view scheme_key_trimmed(const char* text, std::string& scratch);

// Empty name, no entries, flags 0, unsorted, no match definition.
void scheme_record_init(scheme& r);

// The record at index: -2001 (recorded) for an index outside the table or a
// free slot.  The name is optional.
int scheme_get_by_index(zx_session_info_* s, int32_t index, scheme** out, const std::string** name = nullptr);
// As scheme_get_by_index, then -7010 (recorded) unless the scheme is editable.
int scheme_get_editable(zx_session_info_* s, int32_t index, scheme** out);

// Loads the scheme file "name.sch" (name a bare name, internal text unless
// convert, taken whole: api_name_in) or reuses a loaded record of the same name (library_names_agree)
// and the same settings: usable records only, never with SCH_FROM_FILE or
// SCH_EDITABLE in flags.  A reuse adds one use and gives 100.  With a lock the
// file is read under it.  *index is -1 after a failure, and nothing is kept.
int scheme_load(zx_session_info_* s, const char* name, uint32_t flags, int32_t match_defn, int32_t sensitivity,
                zx_lock* lock, int convert, int32_t* index);
// Gives one use back; the last frees the record.
int scheme_release(zx_session_info_* s, int32_t index);

// Makes a loaded record ready for lookups (nothing for an editable one).
// name is for messages.  A failure leaves the entries as they were built.
int scheme_prepare(zx_session_info_* s, scheme& r, const char* name);

// 0x10 with 0x4: -7011 (recorded with message 95).
int scheme_options_check(zx_session_info_* s, uint32_t flags, const char* name);
// The settings of a "scheme" container into r (flags other than the file's
// own bits are kept).
int scheme_settings_read(zx_session_info_* s, const zx_xml_file& f, scheme& r, const char* name);
// One entry per record of f (key = data, value = standard); empty keys are
// skipped and keys are trimmed unless SCH_NO_TRIM.
void scheme_entries_build(scheme& r, const zx_xml_file& f);

// Stable sort by the key, byte for byte; sets the sorted flag and key.
void scheme_entries_sort(scheme& r, scheme_key key);
// Sorts by key, then within each run of equal keys drops every entry that a
// later entry of the run repeats (same data when keyed by match code, same
// standard in a case-insensitive scheme, else any): the entry added last
// survives.  Returns the number dropped.
size_t scheme_entries_dedup(scheme& r, scheme_key key);
// Marks runs of adjacent equal keys with run numbers from 1; others get 0.
void scheme_runs_mark(scheme& r, scheme_key key);

// Data texts as stored: trimmed unless SCH_NO_TRIM.
std::string scheme_data_text(const scheme& r, const char* text);
// The first entry whose data equals text byte for byte (the table is sorted
// by data first when it is not), or -1.
int32_t scheme_entry_exact_find(scheme& r, const std::string& data);

// The one key search of every lookup.  The key of text (its first 1024
// bytes) goes into key (key_size bytes, SCHEME_KEY_SIZE for any text): in a
// scheme sorted by match codes the text's match code, computed with the
// scheme's match-code locale current (the caller's current locale is made
// current again on every exit); otherwise the text, upper-cased by the rules
// of the scheme's own locale in a usable case-insensitive scheme.  *at is the
// first entry with that key, or -1.  0, or the failure of switching locale or
// computing the code (recorded with the scheme's name).
int scheme_entry_key_search(zx_session_info_* s, const scheme& r, const char* text, char* key, size_t key_size,
                            int32_t* at);

// Longest word scheme_key_may_begin rules on.
constexpr size_t SCHEME_PREFIX_MAX = 256;
// False only when no key of the usable scheme r begins with the key that
// scheme_entry_key_search would make of word (len bytes, no terminator
// needed): then no text that begins with the word finds an entry by key.
// True whenever that cannot be told cheaply: keys by match code, an empty
// or long word, white space in the word.
bool scheme_key_may_begin(const scheme& r, const char* word, size_t len);

// Lookup in a usable scheme through scheme_entry_key_search: 1 and the
// standard of the first entry with the text's key, 0 when there is none,
// negative when the key could not be made.
int scheme_entry_find(zx_session_info_* s, const scheme& r, const char* text, std::string* standard);

// Upper-cases text by the rules of the scheme's own locale (its locale
// header), so that keys and lookups agree whatever locale is current; the
// result may be longer than the text and is never cut.
void scheme_text_upper(const scheme& r, std::string& text);

// The name a loaded record is kept under, for messages ("" when it is no
// loaded scheme).
const char* scheme_name_of(zx_session_info_* s, const scheme& r);

// The "scheme" container of a record.
int scheme_container_build(zx_session_info_* s, const scheme& r, const char* name, zx_xml_file** out);

// File name of a scheme: ".sch" added unless the name ends in ".sch" or has
// ".sch" before a four-character storage extension.
std::string scheme_file_name(const std::string& name);

}  // namespace zx
