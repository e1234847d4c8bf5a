// The extraction run exports.
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/extract/extr_run.h"
#include "engine/run/parse/pars_run.h"
#include "engine/run/extract/extr_info.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Turns a line of text from the caller into the tokens of an extraction definition. The four
// exports narrow to one path: a name is first resolved to an index, a call without a step record
// passes null for it, and extract_by_index then takes in the text, fetches the definition, runs it
// and converts the values for the caller. The token count is zeroed before that work and set only
// after each value has gone out, so a failure on the way leaves it at 0.
constexpr uint32_t KIND = DK_EXTRACT;
// Values go out with room for a two-byte terminator in the value's 1028 bytes.
constexpr size_t VALUE_OUT_MAX = ZX_TOKEN_VALUE_SIZE - 2;

// Statuses by precedence: a failure, the input's cut warning, the last cut
// warning of a value going out, 0.  On failure the count stays 0.
int extract_by_index(zx_session_info_& s, int index, const char* data, zx_token_* tokens, int* num_tokens,
                     zx_extract_info* info) {
  int in_warning = 0;
  host_text_in<EXTRACT_TEXT_MAX> in;
  if (int rc = in.take(&s, data, in_warning)) return rc;
  defn_record* d = nullptr;
  if (int rc = defn_record_get(&s, KIND, index, &d); rc < 0) return rc;
  // The run writes internal text, so it fills a local array and the caller's array gets the
  // converted values. The caller needs room for each token of the definition, at most 32, since
  // the run refuses larger ones.
  zx_token_ internal[EXTRACTION_TOKENS_MAX];
  int32_t count = 0;
  if (int rc = extract_run(s, *d, in.c_str(), internal, &count, info); rc < 0) return rc;
  int out_warning = 0;
  for (int32_t k = 0; k < count; ++k) {
    tokens[k].key = internal[k].key;
    const int rc = api_text_out(&s, internal[k].value, tokens[k].value, VALUE_OUT_MAX, 1);
    if (rc < 0) {
      // Tokens before the failing one have already been written to the caller's array, so it is
      // reset before the failure is returned.
      tokens_reset(tokens);
      return rc;
    }
    // A later warning replaces an earlier one: when the values of tokens 0 and 3 are both cut, the
    // status of token 3 remains.
    if (rc > 0) out_warning = rc;
  }
  *num_tokens = count;
  return in_warning ? in_warning : out_warning;
}

}  // namespace

ZX_EXPORT int zx_extract_by_index_with_info(zx_session_info_* session, int index, const char* data, zx_token_* tokens,
                                            int* num_tokens, zx_extract_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  *num_tokens = 0;
  return boundary([&] { return extract_by_index(*session, index, data, tokens, num_tokens, info); });
}

ZX_EXPORT int zx_extract_with_info(zx_session_info_* session, const char* defn_name, const char* data,
                                   zx_token_* tokens, int* num_tokens, zx_extract_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(defn_name), ZX_ARG(data), ZX_ARG(tokens), ZX_ARG(num_tokens));
  *num_tokens = 0;
  return boundary([&] {
    int32_t index = -1;
    if (int rc = defn_index_get_by_name(session, KIND, defn_name, NAME_CONVERT, &index); rc < 0) return rc;
    return extract_by_index(*session, index, data, tokens, num_tokens, info);
  });
}

ZX_EXPORT int zx_extract_by_index(zx_session_info_* session, int index, const char* data, zx_token_* tokens,
                                  int* num_tokens) {
  return zx_extract_by_index_with_info(session, index, data, tokens, num_tokens, nullptr);
}

ZX_EXPORT int zx_extract(zx_session_info_* session, const char* defn_name, const char* data, zx_token_* tokens,
                         int* num_tokens) {
  return zx_extract_with_info(session, defn_name, data, tokens, num_tokens, nullptr);
}
