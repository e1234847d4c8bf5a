// Vocabularies: words with the categories they belong to and a likelihood
// per category, the neutral file content both storage forms map to, and the
// record operations (build, sort, read from and write to file content).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library/head.h"
#include "tarvex82.h"
#include "engine/library/vocabulary/vocb_util.h"

struct zx_session_info_;

namespace zx {

enum vocab_status : int {
  E_VOCAB_FILE = -305,      // bad vocabulary file (messages 83, 84, 85)
  E_VOCAB_LIST_NAME = -320, // empty name in a vocabulary list
  E_VOCAB_NOT_LOADABLE = -1131,
  I_VOCAB_LOADED = 102,     // internal load of a loaded vocabulary: one more use
  W_DUPLICATES = 7000,      // duplicate word/category records dropped on writing
};

// Message numbers of this unit.
enum vocab_msg : int {
  MSG_NO_MEMORY = 29,
  MSG_WORD_TOO_MANY_CATS = 83,
  MSG_WORD_UNKNOWN_CAT = 84,
  MSG_CAT_NO_FIELD = 85,
  MSG_VAULT_OPEN = 97,
  MSG_VOCAB_LIST_LOAD = 192,
  MSG_VOCAB_NOT_LOADABLE = 1404,
};

constexpr int VOCAB_MAX_WORD_CATS = ZX_VOCAB_WORD_CATEGORIES_MAX;
constexpr size_t CAT_NAME_MAX = 128;
constexpr size_t CAT_DESC_MAX = 256;
constexpr size_t VOCAB_TEXT_MAX = 1024;  // words and descriptions in vault files

// Likelihood levels (index, name, value).
struct likelihood_level {
  const char* name;
  int value;
};
extern const likelihood_level likelihood_levels[5];
// The level name of one of the five values, or null.
const char* likelihood_name(int value);
// The value of a level name (exact match), 0 when unknown.
int likelihood_value(const char* name);

// One category of a word: index into the category table and likelihood.
struct vocab_entry {
  int32_t category = 0;
  uint8_t likelihood = 0;
};

struct vocab_word {
  const char* text = nullptr;  // into the word-text store; null while unset
  int32_t category_count = 0;
  vocab_entry* entries = nullptr;  // into the entry store
};

// Zero-filled chunks of 8192 bytes handed out in pieces; freed as a whole.
// take gives 8-aligned pieces; texts are packed byte to byte.
class chunk_store {
 public:
  void* take(size_t bytes);
  const char* copy_text(const char* text, size_t len);
  void clear() { chunks_.clear(); used_ = 0; cap_ = 0; }

 private:
  void* carve(size_t bytes);

  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  size_t used_ = 0;
  size_t cap_ = 0;
};

// The upper-cased forms of the words and the index of the similar-word
// search (vocb_find.cpp).
struct vocab_similar_index;
struct vocab_similar_index_free {
  void operator()(vocab_similar_index* x) const noexcept;
};
using vocab_similar_index_ptr = std::unique_ptr<vocab_similar_index, vocab_similar_index_free>;

}  // namespace zx

// A vocabulary in a slot of the loaded knowledge base (the slot keeps its
// name and use count).  Word texts and entries live in the two stores.
struct vocabulary {
  zx::library_head head{locale_header{0}, {}};  // a new vocabulary has locale code 0
  zx::chunk_store texts;
  zx::chunk_store entries;
  std::vector<zx::vocab_word> words;
  std::vector<category_record> categories;  // sorted by name
  // Built when the words are read from a file (general casing rules) and for
  // other rules on first use; dropped by every change of the word table.  A
  // cache of the lookups, so it changes under a const record.
  mutable zx::vocab_similar_index_ptr similar;
};

namespace zx {

// Builds the similar-word index with the general casing rules (vocb_find.cpp);
// -1001 when memory runs out (the search then builds it on first use).
int vocab_similar_prepare(vocabulary& v);

// Fresh stores, zeroed tables of the given sizes.
int vocab_record_init(vocabulary& v, size_t word_count, size_t category_count);
void vocab_clear(vocabulary& v);
// Sorts the category table by name, remapping every entry's category index,
// then the word table by word text (byte order).
void vocab_sort(vocabulary& v);
// Index of the category with exactly that name (table sorted), -1 when none.
int vocab_category_index_get(const vocabulary& v, const char* name);

// Builder steps (bounds checked by the callers' exports).
int vocab_category_table_alloc(vocabulary& v, size_t count);   // -1 when present
int vocab_word_table_alloc(vocabulary& v, size_t count);       // -1 when present
int vocab_category_fill(zx_session_info_* s, vocabulary& v, size_t index, const char* name, const char* desc);
int vocab_word_fill(vocabulary& v, size_t index, const char* word, int category_count);
// -1 when the name is not in the (sorted) category table.
int vocab_entry_fill(vocabulary& v, size_t word, size_t entry, const char* category_name, int likelihood);

// A vocabulary file's content, whatever its storage form; texts are internal.
struct vocab_file_category {
  std::string name;
  std::string description;  // the "CategoryName" field
};
struct vocab_file_word {
  std::string word;
  int32_t likelihood = 0;  // first field, whole
  std::string category;    // second field
};
struct vocab_file {
  std::vector<vocab_file_category> categories;
  std::vector<vocab_file_word> words;
  std::string locale_code;  // decimal text as the "Locale Code" property
  std::string locale_iso;
  std::string locale_description;
  std::string vault_object_name;
  std::string description;
};

// File content as a load reads it: the words' texts, each followed by a
// zero byte, in one buffer, so that a vocabulary of many words costs no
// string of its own per word.
struct vocab_load {
  struct word {
    uint32_t word = 0;  // offsets into texts
    uint32_t word_len = 0;
    uint32_t category = 0;
    uint32_t category_len = 0;
    int32_t likelihood = 0;
  };
  std::vector<vocab_file_category> categories;
  std::vector<word> words;
  std::string texts;
  std::string locale_code;
  std::string locale_iso;
  std::string locale_description;
  std::string vault_object_name;
  std::string description;
  std::string_view word_of(const word& w) const { return {texts.data() + w.word, w.word_len}; }
  std::string_view category_of(const word& w) const { return {texts.data() + w.category, w.category_len}; }
};

// Fills an initialised-or-empty record from file content (reading steps 4 to
// 8); file_name only names the file in messages.  On failure the record is
// cleared.
int vocab_from_file(zx_session_info_* s, vocabulary& v, vocab_file& f, const char* file_name);
int vocab_from_file(zx_session_info_* s, vocabulary& v, const vocab_load& f, const char* file_name);
// The file content of a record (writing steps 1 to 3): sorted by word, then
// duplicates of word and category dropped (7000 when any were).
int vocab_to_file(const vocabulary& v, vocab_file& f);

}  // namespace zx
