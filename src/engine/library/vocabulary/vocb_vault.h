// The vault form of vocabulary files: a header of four hexadecimal fields,
// fixed-width category and word records, and a trailer with the locale, the
// text encoding and the notes.  This unit turns file content into vault bytes
// and back, and holds a vault's raw form for renaming without decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/library/vocabulary/vocb.h"

struct zx_session_info_;

namespace zx {

constexpr size_t VAULT_HEADER = 32;
constexpr size_t VAULT_ISO_FIELD = 87;
constexpr size_t VAULT_NOTE = 1024;

// Vault flag bits: 1 encode on writing / decode on reading.
constexpr int VAULT_CODED = 1;

// 8 upper-case hexadecimal digits; reading counts any other byte as 0.
void hex_field_put(std::string& out, uint32_t value);
uint32_t hex_field_get(const unsigned char* p);

// Standard base64 with "=" padding (the container unit's codec).
std::string base64_encode_text(const char* text, size_t len);
// The decoded text cut to limit bytes at a character boundary; -305 when the
// text is not base64 (a damaged record).
int base64_decode_text(const char* text, size_t len, size_t limit, std::string& out);

// The byte map of a stored text encoding (in pairs 0/7, 2/8, ..., 6/12);
// -9001 for encoding 1 or any number above 12.
int vocab_bytemap_apply(zx_session_info_* s, int encoding, std::string& text);
// The vault substitution table of the ISO code (its own inverse).
void vault_substitute(std::string& text);

// File content into vault bytes; -1 when a record cannot be laid out.
int vault_format(const vocab_file& f, int flags, std::string& out);
// Vault bytes into file content: -305 for a damaged header or record, -105 for
// a missing trailer field before the encoding.  Every count and width is
// checked against the size before it sizes anything; no record text may run
// past its record.  encoding receives the file's text encoding.
int vault_parse(zx_session_info_* s, const unsigned char* data, size_t size, int flags, vocab_file& out,
                int& encoding);
// The same into the compact form a load builds its vocabulary from.
int vault_parse_load(zx_session_info_* s, const unsigned char* data, size_t size, int flags, vocab_load& out,
                     int& encoding);

// Builds v straight from a vault's records, read through read_at(ctx, offset,
// buffer, size: bytes read, fewer only at the end, or -1) a window at a time,
// so that neither the file nor its words are held whole: size is the file's.
// The words must come in byte order, as every written vault has them.  Gives
// VAULT_DECLINED, with v cleared and nothing reported, for every vault this
// reading does not serve (damaged, words out of order, a word with too many
// or an unknown category, records wider than the window): the whole-file
// reading then decides as before.  -1001 when memory runs out.
constexpr int VAULT_DECLINED = 1;
using vault_read_at = long (*)(void* ctx, long long offset, void* buf, size_t size);
int vault_load_straight(zx_session_info_* s, long long size, vault_read_at read_at, void* ctx, int flags,
                        vocabulary& v);

// A vault as stored: header, body and trailer, for editing its notes.
struct vault_object {
  zx_session_info_* session = nullptr;
  uint32_t category_count = 0;
  uint32_t word_count = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  std::vector<unsigned char> body;
  std::string file_name;
  int open_flags = 0;
  int32_t locale_code = 0;
  uint32_t reserved = 0;
  unsigned char iso_field[VAULT_ISO_FIELD] = {0};
  int32_t encoding = 13;
  char vault_object_name[VAULT_NOTE + 1] = {0};
  char description[VAULT_NOTE + 1] = {0};
  int mark = 8;  // 8 current kind, 7 older kind
};

// -305 / -105 as vault_parse; the body is kept byte for byte.
int vault_object_parse(const unsigned char* data, size_t size, vault_object& obj);
void vault_object_format(const vault_object& obj, std::string& out);

}  // namespace zx
