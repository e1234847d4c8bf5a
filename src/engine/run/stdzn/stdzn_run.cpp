// The standardization work area and the joining of token values.
#include "engine/run/stdzn/stdzn_run.h"

#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_kinds.h"
#include "engine/run/stdzn/stdzn_defn.h"

namespace zx {

namespace {

void tokens_clear(zx_token_* tokens) {
  for (size_t i = 0; i < ZX_TOKENS_MAX; ++i) {
    tokens[i].key = -1;
    tokens[i].value[0] = '\0';
  }
}

// The longest prefix of text of at most room bytes that ends on a
// character boundary (UTF-8 continuation bytes are never split off).
size_t boundary_prefix(const char* text, size_t length, size_t room) {
  if (length <= room) return length;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  return n;
}

}  // namespace

int stdzn_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) stdzn_workspace;
  if (!ws) return E_NO_MEMORY;
  tokens_clear(ws->parse_tokens);
  tokens_clear(ws->tokens);
  *slot = ws;
  return 0;
}

void stdzn_workspace_free(zx_session_info_&, void* slot) { delete static_cast<stdzn_workspace*>(slot); }

void stdzn_tokens_join(const zx_token_* entries, int32_t count, const defn_record& d, char* out) {
  size_t n = 0;
  out[0] = '\0';
  for (int32_t j = 0; j < count && j < static_cast<int32_t>(ZX_TOKENS_MAX); ++j) {
    const char* value = entries[j].value;
    if (!value[0]) continue;
    const stdzn_token_part* tp =
        static_cast<size_t>(j) < d.tokens.size() ? stdzn_token_part_of(d.tokens[static_cast<size_t>(j)]) : nullptr;
    if (n > 0 && tp && tp->use_separator) {
      const char* sep = tp->separator[0] ? tp->separator : " ";
      const size_t len = std::strlen(sep);
      if (n + len >= STDZN_TEXT_MAX) break;
      std::memcpy(out + n, sep, len);
      n += len;
    }
    const size_t len = std::strlen(value);
    const size_t take = boundary_prefix(value, len, STDZN_TEXT_MAX - n);
    std::memcpy(out + n, value, take);
    n += take;
    if (take < len || n >= STDZN_TEXT_MAX) break;
  }
  out[n] = '\0';
}

}  // namespace zx
