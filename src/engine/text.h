// Interface text conversion: host text in the session's encoding to and from
// internal UTF-8 text, always into fixed-size buffers with explicit limits.
#pragma once

#include <cstddef>

struct zx_session_info_;

namespace zx {

// Host text into an internal buffer that holds limit + 1 bytes.  With bit 1
// of convert the text is converted from the session's encoding; otherwise it
// is copied as internal text.  Returns 0, 9002 or -9002 by the options word.
int api_text_in(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert);
// Internal text into the host's buffer, which holds limit plus a terminator
// of the session encoding's minimum character size.
int api_text_out(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert);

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
