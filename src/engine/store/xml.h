// Knowledge-base containers: the in-memory model, the plain and enciphered
// text forms, and reading and writing container files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <cstring>
#include <string>

#include "engine/core/status.h"
#include "tarvex82.h"
#include "tarvex82_xml.h"

struct zx_session_info_;

namespace zx {

enum xml_status : int {
  E_XML_NOT_WELL_FORMED = -5001,
  E_XML_OUT_OF_PLACE = -5002,
  E_XML_NO_CONTAINER = -5003,
  E_XML_NO_TYPE = -5004,
  E_XML_NO_VERSION = -5005,
  E_XML_PROPERTY_NAME = -5006,
  E_XML_INCLUDE_NAME = -5007,
  E_XML_COLUMN_TYPE = -5008,
  E_XML_RECORD_COUNT = -5009,
  E_XML_COLUMN_COUNT = -5010,
  E_XML_FIELD_COLUMN = -5011,
  E_XML_NOT_SORTED = -5012,
  E_XML_ENCIPHERED = -300,
  E_XML_WRITE = E_WRITE_FAILED,  // -6001, as every writer of a knowledge-base file
  W_XML_DEDUPED = 7000,
};

// Nesting limit for embedded containers and chains of references.
constexpr int XML_NEST_MAX = 32;
constexpr size_t XML_NAME_MAX = ZX_XML_NAME_SIZE - 1;
constexpr size_t XML_VERSION_MAX = ZX_XML_VERSION_SIZE - 1;
constexpr int XML_MSG_READ = 52;

// Well-formed UTF-8 that the container can write and read back unchanged:
// no U+FFFE/U+FFFF (not XML characters) and no code point from U+10FF00 on
// (that range carries escaped control bytes in files).
bool xml_text_ok(const char* text, size_t len);
inline bool xml_text_ok(const char* text) { return xml_text_ok(text, text ? std::char_traits<char>::length(text) : 0); }

// ---- model -----------------------------------------------------------
int xml_file_create(zx_session_info_* s, const char* type, const char* version, zx_xml_file** out);
int xml_file_free(zx_session_info_* s, zx_xml_file* f);
int xml_property_add(zx_session_info_* s, zx_xml_file& f, const char* name, const char* value);
const char* xml_property_get(zx_session_info_* s, const zx_xml_file& f, const char* name);
int xml_property_exists(zx_session_info_* s, const zx_xml_file& f, const char* name);
int xml_property_set(zx_session_info_* s, zx_xml_file& f, const char* name, const char* value);
int xml_property_bool_get(zx_session_info_* s, const zx_xml_file& f, const char* name, int dflt, int* flag,
                          const char** raw);
int xml_property_bool_add(zx_session_info_* s, zx_xml_file& f, const char* name, int flag, int short_form);
// Kind 1 takes ownership of arg (a zx_xml_file*) on success; kind 2 copies
// arg (a const char* reference).
int xml_include_add(zx_session_info_* s, zx_xml_file& f, const char* name, int kind, void* arg);
// The removed include's container (caller owns it), or null.
zx_xml_file* xml_include_remove(zx_session_info_* s, zx_xml_file& f, int index);
int xml_column_add(zx_session_info_* s, zx_xml_file& f, const char* name, int type);
int xml_column_index_get(zx_session_info_* s, const zx_xml_file& f, const char* name, int* index);
int xml_record_add(zx_session_info_* s, zx_xml_file& f, const char* key, const char* value,
                   const zx_xml_field* fields);
int xml_record_set(zx_session_info_* s, zx_xml_file& f, int index, const char* key, const char* value,
                   const zx_xml_field* fields);
int xml_record_set_text(zx_session_info_* s, zx_xml_file& f, int index, int column, const char* text);
int xml_records_append_empty(zx_session_info_* s, zx_xml_file& f, int count);
int xml_records_sort(zx_session_info_* s, zx_xml_file& f);
// Decides whether later is a duplicate of earlier (both have keys).
using xml_dup_test = std::function<bool(const zx_xml_record& earlier, const zx_xml_record& later)>;
int xml_records_dedupe(zx_session_info_* s, zx_xml_file& f, const xml_dup_test& is_duplicate);
int xml_file_copy(zx_session_info_* s, zx_xml_file** out, const zx_xml_file* src);
int xml_includes_move(zx_session_info_* s, zx_xml_file** out, zx_xml_file& src);
// Kind 2 include: the container read from the reference (owned by f).
void xml_include_file_attach(zx_xml_file& f, int index, zx_xml_file* file);
// The first include of that name that holds a container (a later one of the
// same name is not looked at); null when none.
zx_xml_file* xml_include_first(const zx_xml_file& f, const char* name);
// A text field's text; "" for any other field or a null text.
const char* xml_field_text(const zx_xml_field& f);
// A number field's value, else the leading decimal number of its text.
int32_t xml_field_number(const zx_xml_field& f);

// Owner of a container for C++ callers.
struct xml_file_deleter {
  void operator()(zx_xml_file* f) const { xml_file_free(nullptr, f); }
};

// ---- the text forms -------------------------------------------------
// Where written bytes go; false on a failed write.
struct xml_sink {
  virtual ~xml_sink() = default;
  virtual bool put(const char* data, size_t len) = 0;
};

// The whole document in the plain form (flags: only ZX_XML_SORT is used here;
// sorting changes f).  0, -1 for an include of unknown kind, -6001 when the
// sink refused bytes.
int xml_text_write(zx_session_info_* s, zx_xml_file& f, int flags, xml_sink& out);
// Appends the document to out, enciphered when flags has ZX_XML_ENCIPHERED.
int xml_document_build(zx_session_info_* s, zx_xml_file& f, int flags, std::string& out);

// Appends text as read from a file: the escaped control bytes (code points
// U+10FF00..U+10FFFF) turned back into bytes, other code points of that
// range and NUL dropped.
void xml_text_clean_append(std::string& out, const char* t, size_t n);
// The value of a parser attribute list's attribute, null when absent.
const char* xml_attr_get(const char** atts, const char* name);
// A decimal count (no sign, at most INT32_MAX); -1 when it is not one.
long long xml_count_of(const char* t);

// Where the reader takes its bytes; returns the count read, 0 at the end,
// negative on failure.
struct xml_source {
  virtual ~xml_source() = default;
  virtual long read(char* buf, size_t size) = 0;
  // The rest of the current line, its line end included (enciphered form).
  virtual void skip_line() = 0;
  // The bytes left to read when known, else -1: the reader's buffers are
  // sized by it, so that a small file does not take a large one.
  virtual long long size_hint() const { return -1; }
};

struct xml_source_memory : xml_source {
  const char* data;
  size_t size;
  size_t pos = 0;
  xml_source_memory(const char* d, size_t n) : data(d), size(n) {}
  long read(char* buf, size_t n) override;
  void skip_line() override;
  long long size_hint() const override { return static_cast<long long>(size - pos); }
};

// Files being read, outermost first (a reference back to one of them is a
// read error, as is a chain deeper than XML_NEST_MAX).
struct xml_read_chain {
  const xml_read_chain* outer = nullptr;
  std::string full_path;
  int depth() const { return outer ? outer->depth() + 1 : 1; }
};

// Reads one document from src.  name is the file name for messages; chain
// the files read around this one (may be null).  Records the failure with
// message 52; out is null after a failure.
int xml_document_read(zx_session_info_* s, xml_source& src, const char* name, int flags,
                      const xml_read_chain* chain, zx_xml_file** out);
// The same over text in memory.
int xml_document_parse(zx_session_info_* s, const char* data, size_t size, const char* name, int flags,
                       zx_xml_file** out);

// ---- the enciphered form ---------------------------------------------
struct rc4_state {
  uint8_t S[256];
  uint8_t i = 0, j = 0;
  void init(const uint8_t* key, size_t len);
  void apply(uint8_t* data, size_t len);
};

// base64 with "=" padding, at most size - 1 characters; the count written.
size_t base64_encode(const uint8_t* data, size_t len, char* out, size_t size);
// The reverse, stopping at the end of text or at CR/LF; -1 for a character
// outside the alphabet or a bad length, else the count of bytes (at most size - 1).
long base64_decode(const char* text, size_t len, uint8_t* out, size_t size);

constexpr size_t DATA_PIECE = 54;
constexpr size_t DATA_LINE = 72;

// Enciphers and cuts into base64 lines of 72 characters and CR LF.
struct data_line_codec {
  rc4_state rc4;
  uint8_t piece[DATA_PIECE];
  size_t fill = 0;
  void start(const zx_session_info_* s);
  // Takes bytes of text (null: flush); sets ready and fills line (at least
  // DATA_LINE + 3 bytes) when a line is complete.  Returns the bytes taken.
  size_t encode(const char* text, size_t len, char* line, size_t* line_len, bool* ready);
  // Deciphers one line of up to 72 characters; the byte count, -1 when the
  // line is not base64.
  long decode(const char* line, size_t len, uint8_t* out);
};

// A sink that enciphers into the sink below it.
struct xml_cipher_sink : xml_sink {
  xml_sink& below;
  data_line_codec codec;
  xml_cipher_sink(const zx_session_info_* s, xml_sink& b) : below(b) { codec.start(s); }
  bool put(const char* data, size_t len) override;
  bool flush();
};

// ---- files -------------------------------------------------------------
int xml_file_read(zx_session_info_* s, const char* name, int flags, zx_xml_file** out,
                  const xml_read_chain* chain = nullptr);
int xml_file_write(zx_session_info_* s, int32_t word, const char* name, int flags, zx_xml_file& f);
// Locks the file for the lock, then reads it.  A failed read releases only
// the hold this call added.  With locking off it reads by name.
int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out);
// Writes the lock's primary file: -10000 when the lock is not active (as
// with locking off), -10001 when it is another session's.
int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f);
// Makes sure the file exists in folder (null: the first search-path folder),
// creating it empty when absent, and locks it for lock when one is given.
int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock);

// A record field holding text (not copied: it must outlive the field's use)
// or a number, as the table writers pass them to the record calls.
inline zx_xml_field xml_text_field(const char* text) {
  zx_xml_field f;
  f.type = ZX_XML_TYPE_TEXT;
  f.value.text = const_cast<char*>(text);
  return f;
}
inline zx_xml_field xml_text_field(const std::string& text) { return xml_text_field(text.c_str()); }

// The first include whose container has exactly that type, or null.
inline const zx_xml_file* xml_include_of_type(const zx_xml_file& c, const char* type) {
  for (int i = 0; i < c.include_count; ++i)
    if (c.includes[i].file && !std::strcmp(c.includes[i].file->type, type)) return c.includes[i].file;
  return nullptr;
}

// The index of a table's column of that name, or -1 when it has none.
inline int xml_column_of(const zx_xml_file& t, const char* name) {
  int c = -1;
  return xml_column_index_get(nullptr, t, name, &c) == 0 ? c : -1;
}
inline zx_xml_field xml_int_field(int32_t n) {
  zx_xml_field f;
  f.type = ZX_XML_TYPE_INT;
  f.value.number = n;
  return f;
}

}  // namespace zx
