// Interface text conversion: host text in the session's encoding to and from
// internal UTF-8 text, always into fixed-size buffers with explicit limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarvex82.h"

struct zx_session_info_;

namespace zx {

// The sixteen interface encodings.  13 is UTF-8, the internal form.
struct encoding_row {
  int32_t id;
  const char* name;
  int32_t charset;  // character-set code of the character layer (platform/uchar.h)
};
constexpr int ENCODING_COUNT = 16;
constexpr int32_t ENCODING_UTF8 = 13;
constexpr size_t ENCODING_NAME_MAX = ZX_ENCODING_NAME_SIZE - 1;  // bytes of a name
extern const encoding_row encoding_table[ENCODING_COUNT];

// Exact, case-sensitive lookup by name: 0 and the id, or -1 and id -1.
int encoding_id_get_by_name(const char* name, int32_t* id);
// The name into out (at least 321 bytes): 0, or -1 and an empty text.
int encoding_name_get_by_id(int32_t id, char* out);
// 1 when the id is a row of the table, else 0.
int encoding_id_known(int32_t id);
// Minimum bytes of one character of the encoding (1, or 2 for UCS-2);
// -9001 for an id outside the table or one the character layer lacks.
int encoding_char_size_min(const zx_session_info_& s, int32_t id, int* size);
// Text in encoding id into internal text; out holds limit + 1 bytes.
// 0, -9001 (unknown id) or -9002 (cut or not convertible; out keeps a
// terminated prefix of whole characters).
int encoding_text_to_internal(const zx_session_info_& s, int32_t id, const char* text, char* out, size_t limit);
// The same for the len bytes of text (ending earlier at a terminator): no
// byte past them is read, whatever the encoding.
int encoding_bytes_to_internal(const zx_session_info_& s, int32_t id, const char* text, size_t len, char* out,
                               size_t limit);
// Internal text into encoding id; out holds limit plus the encoding's
// minimum character size (its terminator).  0, -9001, or for a cut or failed
// conversion -9002 / 9002 / 0 as the options word says.
int encoding_internal_to_text(const zx_session_info_& s, int32_t id, const char* text, char* out, size_t limit);
// The code point of the one-byte text in encoding id, or -1 when the byte is
// not a character there.  In UCS-2 the byte is taken as a unit 0x00nn.
int32_t encoding_char_to_codepoint(unsigned char byte, int32_t id);

// Host text into an internal buffer that holds limit + 1 bytes.  With bit 1
// of convert the text is converted from the session's encoding; otherwise it
// is copied as internal text (at most limit bytes, whole characters).  A cut
// or failed conversion leaves a terminated whole-character prefix and returns
// -9002 (options 0x40000), 9002 (0x80000) or 0.  -101 without a session,
// -7000 for a null text or buffer, -9001 for an encoding the character layer
// lacks.
int api_text_in(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert);
// The same for a host text held in a fixed buffer of len bytes (a token's
// value, say): no byte past them is read, and a text ending earlier at its
// terminator is read no further.
int api_text_in_n(zx_session_info_* s, const char* src, size_t len, char* dst, size_t limit, int convert);
// Internal text into the host's buffer, which holds limit plus a terminator
// of the session encoding's minimum character size.  Results as api_text_in;
// without conversion at most limit bytes are copied.
int api_text_out(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert);

// Host text that names a file, folder, library or definition, taken in
// whole or not at all: a cut name names something else, so whatever the
// truncation options a text longer than limit (or one the session's encoding
// cannot convert whole) gives -9002, reported with what the text names
// ("file name", "library name"...) and the limit, and dst is left empty.
// Otherwise as api_text_in, without warnings: 0, -101, -7000, -9001.
int api_name_in(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert, const char* what);
int api_name_in(zx_session_info_* s, const char* src, size_t limit, int convert, const char* what, std::string& out);

// The same with conversion, into and out of std::string, keeping the first
// warning of a sequence of calls in warning: the failure, else 0.
int api_text_in_kept(zx_session_info_* s, const char* host, size_t limit, std::string& out, int& warning);
int api_text_out_kept(zx_session_info_* s, const std::string& text, char* out, size_t limit, int& warning);

inline int api_text_in_1024(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_in(s, src, dst, 1024, convert);
}
inline int api_text_in_4096(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_in(s, src, dst, 4096, convert);
}
inline int api_text_in_16384(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_in(s, src, dst, 16384, convert);
}
inline int api_text_out_1028(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_out(s, src, dst, 1028, convert);
}
inline int api_text_out_4096(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_out(s, src, dst, 4096, convert);
}
inline int api_text_out_16384(zx_session_info_* s, const char* src, char* dst, int convert) {
  return api_text_out(s, src, dst, 16384, convert);
}

}  // namespace zx
