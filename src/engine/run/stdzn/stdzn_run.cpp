// The standardization work area and the joining of token values.
#include "engine/run/stdzn/stdzn_run.h"

#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/case/case.h"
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

int stdzn_whole_input_case(zx_session_info_& s, const char* input, char* out, const defn_record* d) {
  if (!d || !input || !out) return E_ARG;
  out[0] = '\0';
  const stdzn_defn_part* p = stdzn_defn_part_of(*d);
  if (!p) return E_ARG;
  auto copy = [&] {
    const size_t len = boundary_prefix(input, std::strlen(input), STDZN_TEXT_MAX);
    std::memcpy(out, input, len);
    out[len] = '\0';
    return 0;
  };
  if (d->tokens.empty()) return copy();
  const stdzn_token_part* first = stdzn_token_part_of(d->tokens[0]);
  if (!first) return copy();
  bool same_defn = true;
  for (const defn_token& t : d->tokens) {
    const stdzn_token_part* tp = stdzn_token_part_of(t);
    if (!tp || tp->case_type != first->case_type) return copy();
    if (tp->case_defn != first->case_defn) same_defn = false;
  }
  const int32_t cd_index = same_defn ? first->case_defn : p->case_defn;
  defn_record* cd = nullptr;
  if (cd_index != -1)
    if (int rc = defn_record_get_by_locale(&s, DK_CASE, d->locale_code, cd_index, &cd)) return rc;
  const int max = static_cast<int>(STDZN_TEXT_MAX);
  switch (first->case_type) {
    case CASE_NONE: return copy();
    case CASE_UPPER: return uppercase_run(&s, cd, input, out, max, 0, nullptr);
    case CASE_LOWER: return lowercase_run(&s, cd, input, out, max, 0, nullptr);
    case CASE_PROPER: return propercase_run(&s, cd, input, out, max, 0, nullptr);
    default: return 0;
  }
}

}  // namespace zx
