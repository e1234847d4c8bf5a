// Vocabularies: words with the categories they belong to and a likelihood
// per category, the neutral file content both storage forms map to, and the
// record operations (build, sort, read from and write to file content).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Pieces of zero-filled chunks of 8192 bytes, packed byte to byte and named
// by 32-bit offsets (the chunk above the low 13 bits, the place in it
// below), so that a word table holds offsets, not pointers.  A piece larger
// than a chunk gets a chunk of its own.  Offset 0 is never handed out.
// Pieces never move; freed as a whole.
class chunk_store {
 public:
  static constexpr uint32_t CHUNK_BITS = 13;
  static constexpr size_t CHUNK = size_t{1} << CHUNK_BITS;
  // Throws std::bad_alloc when memory or offsets run out.
  uint32_t put(size_t bytes);
  uint32_t put_text(const char* text, size_t len);
  unsigned char* at(uint32_t offset) const {
    return chunks_[offset >> CHUNK_BITS].get() + (offset & (CHUNK - 1));
  }
  void clear() { chunks_.clear(); used_ = 0; }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  size_t used_ = 0;  // of the last chunk
};

// A word: the offset of its text and its categories in 8 bytes.  Most words
// have one category, which the word then holds itself: the top bit of cats
// set, the likelihood in the 8 bits below it and the category index plus one
// in the low 23 bits.  Otherwise cats is 0 for a word without entries, or
// the offset of a count byte in the entry store, followed by that many
// 5-byte entries (category index, likelihood).  Read them through the
// accessors below.
struct vocab_word {
  uint32_t text = 0;  // into the word-text store; 0 while unset
  uint32_t cats = 0;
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
  // The exact lookups and the forms of the similar-word search, made when
  // the words are read from a file or sorted; dropped by every other change
  // of the word table, after which the first similar-word search makes them
  // and its call pays for them (so does the first search under a set of
  // casing rules whose forms differ).  A cache of the lookups, so it changes
  // under a const record.
  mutable zx::vocab_similar_index_ptr similar;
};

namespace zx {

constexpr uint32_t VOCAB_CATS_HELD = 0x80000000u;
constexpr int32_t VOCAB_HELD_CATEGORY_MAX = (1 << 23) - 2;
constexpr size_t VOCAB_ENTRY_BYTES = 5;

// The word's text, null while unset; stable while the vocabulary lives.
inline const char* vocab_word_text(const vocabulary& v, const vocab_word& w) {
  return w.text ? reinterpret_cast<const char*>(v.texts.at(w.text)) : nullptr;
}
inline int32_t vocab_word_category_count(const vocabulary& v, const vocab_word& w) {
  if (w.cats & VOCAB_CATS_HELD) return 1;
  return w.cats ? *v.entries.at(w.cats) : 0;
}
// Entry k of the word (k below its count).
inline vocab_entry vocab_word_entry(const vocabulary& v, const vocab_word& w, int32_t k) {
  if (w.cats & VOCAB_CATS_HELD)
    return {static_cast<int32_t>(w.cats & 0x7FFFFFu) - 1, static_cast<uint8_t>(w.cats >> 23)};
  const unsigned char* p = v.entries.at(w.cats) + 1 + VOCAB_ENTRY_BYTES * static_cast<size_t>(k);
  int32_t c;
  std::memcpy(&c, p, sizeof c);
  return {c, p[4]};
}
// Gives the word its text and count entries, copied from entries or, when
// null, unfilled (category -1).  Throws std::bad_alloc.
void vocab_word_set(vocabulary& v, vocab_word& w, const char* text, size_t len, const vocab_entry* entries,
                    int32_t count);
// Sets entry k of the word (k below its count).  Throws std::bad_alloc.
void vocab_word_entry_set(vocabulary& v, vocab_word& w, int32_t k, vocab_entry e);

// Builds the lookup index (vocb_find.cpp): the exact lookups and the forms
// of the similar-word search by the general casing rules and those of the
// vocabulary's locale.  -1001 when memory runs out (exact lookups then
// search the sorted table, and the first similar-word search makes what is
// missing, charged to its call).
int vocab_similar_prepare(vocabulary& v);

// Fresh stores, zeroed tables of the given sizes.
int vocab_record_init(vocabulary& v, size_t word_count, size_t category_count);
void vocab_clear(vocabulary& v);
// Sorts the category table by name, remapping every entry's category index,
// then the word table by word text (byte order), and makes its lookups as a
// load does (vocab_similar_prepare).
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
