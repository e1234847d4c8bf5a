// The parse run exports that fill the caller's tokens.
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/parse/pars_info.h"
#include "engine/run/parse/pars_run.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

constexpr uint32_t KIND = DK_PARSE;
// Values go out with room for a two-byte terminator in the value's 1028 bytes.
constexpr size_t VALUE_OUT_MAX = ZX_TOKEN_VALUE_SIZE - 2;

// The run and the copy out, once the caller's tokens are reset.  Statuses by
// precedence: a failure, the run's 201 or 202, the input's cut warning, the
// last cut warning of a value going out, 0.
int parse_by_index(zx_session_info_& s, int index, const char* data, zx_token_* tokens, int* num_tokens,
                   zx_parse_info* info) {
  if (info) parse_info_clear(*info);  // a failure before the run leaves no old results
  int in_warning = 0;
  host_text_in<PARSE_TEXT_MAX> in;
  if (int rc = in.take(&s, data, in_warning)) return rc;
  defn_record* d = nullptr;
  if (int rc = defn_record_get(&s, KIND, index, &d); rc < 0) return rc;
  parse_workspace* ws = parse_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  // No reset of the work area's tokens: every fill sets the first count
  // tokens, and only those go out.
  int32_t count = 0;
  const int run = parse_run(s, *d, in.c_str(), ws->tokens, &count, info);
  if (run < 0) return run;
  int out_warning = 0;
  for (int32_t k = 0; k < count; ++k) {
    tokens[k].key = ws->tokens[k].key;
    const int rc = api_text_out(&s, ws->tokens[k].value, tokens[k].value, VALUE_OUT_MAX, 1);
    if (rc < 0) return rc;
    if (rc > 0) out_warning = rc;
  }
  *num_tokens = count;
  if (run > 0) return run;
  return in_warning ? in_warning : out_warning;
}

void caller_reset(zx_token_* tokens, int* num_tokens) {
  tokens_reset(tokens);
  *num_tokens = 0;
}

int parse_by_name(zx_session_info_& s, const char* name, int flags, const char* data, zx_token_* tokens,
                  int* num_tokens, zx_parse_info* info = nullptr) {
  caller_reset(tokens, num_tokens);
  if (info) parse_info_clear(*info);
  int32_t index = -1;
  if (int rc = defn_index_get_by_name(&s, KIND, name, flags, &index); rc < 0) return rc;
  return parse_by_index(s, index, data, tokens, num_tokens, info);
}

}  // namespace

ZX_EXPORT int zx_aaaahe(zx_session_info_* session, int index, const char* data, zx_token_* tokens, int* num_tokens,
                        zx_parse_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  caller_reset(tokens, num_tokens);
  return boundary([&] { return parse_by_index(*session, index, data, tokens, num_tokens, info); });
}

ZX_EXPORT int zx_parse_by_index(zx_session_info_* session, int index, const char* data, zx_token_* tokens,
                                int* num_tokens) {
  return zx_aaaahe(session, index, data, tokens, num_tokens, nullptr);
}

ZX_EXPORT int zx_parse(zx_session_info_* session, const char* name, const char* data, zx_token_* tokens,
                       int* num_tokens) {
  if (!session) return E_NO_SESSION;
  call_begin(*session);
  if (!name || !data || !tokens || !num_tokens) return E_ARG;
  return boundary([&] { return parse_by_name(*session, name, NAME_CONVERT, data, tokens, num_tokens); });
}

ZX_EXPORT int zx_aaaagz(zx_session_info_* session, const char* name, const char* data, zx_token_* tokens,
                        int* num_tokens) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  return boundary(
      [&] { return parse_by_name(*session, name, NAME_CONVERT | NAME_NONSURFACED, data, tokens, num_tokens); });
}

ZX_EXPORT int zx_aaaahd(zx_session_info_* session, const char* name, const char* data, zx_token_* tokens,
                        int* num_tokens, zx_parse_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  return boundary([&] {
    return parse_by_name(*session, name, NAME_CONVERT | NAME_NONSURFACED, data, tokens, num_tokens, info);
  });
}

// Hosts that treat any non-zero status as a failure: the run's 201 and 202
// and the cut warnings come back as 0.
ZX_EXPORT int zx_aaaahc(zx_session_info_* session, const char* name, const char* data, zx_token_* tokens,
                        int* num_tokens, zx_parse_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  const int rc =
      boundary([&] { return parse_by_name(*session, name, NAME_CONVERT, data, tokens, num_tokens, info); });
  return rc > 0 ? 0 : rc;
}
