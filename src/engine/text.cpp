// Placeholder converters: bounded copies until the encoding layer lands.
#include "engine/text.h"

#include <cstring>

namespace zx {

static int bounded(const char* src, char* dst, size_t limit) {
  size_t n = std::strlen(src);
  if (n > limit) n = limit;
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return 0;
}

int api_text_in(zx_session_info_*, const char* src, char* dst, size_t limit, int) { return bounded(src, dst, limit); }
int api_text_out(zx_session_info_*, const char* src, char* dst, size_t limit, int) { return bounded(src, dst, limit); }

}  // namespace zx
