// The upper, lower and proper casing runs: one skeleton, one row per mode.
#include <algorithm>
#include <cstring>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/case/case.h"

namespace zx {

namespace {

struct casing_row {
  int mode;
  const char* out_name;  // the output's name in the null check
  size_t limit;          // the largest maximum length
  int mismatch_message;  // a definition of another target case
  bool check_before_input;
};

const casing_row upper_row{CASE_UPPER, "up_str", 1028, MSG_CASE_UPPER_MISMATCH, true};
const casing_row lower_row{CASE_LOWER, "lo_str", 1024, MSG_CASE_LOWER_MISMATCH, true};
const casing_row proper_row{CASE_PROPER, "pr_str", 1024, MSG_CASE_PROPER_MISMATCH, false};

int definition_check(zx_session_info_* s, const casing_row& row, const defn_record& d) {
  if (!d.valid) return E_CASE_DEFN_INVALID;
  const case_defn_part* part = case_part_of(d);
  if (!part) return E_CASE_DEFN_INVALID;
  if (part->target != static_cast<uint32_t>(row.mode)) {
    ZX_REPORT(s, E_CASE_DEFN_CONTENT, row.mismatch_message, d.name.c_str());
    return E_CASE_DEFN_CONTENT;
  }
  return 0;
}

int casing_run(const casing_row& row, zx_session_info_* s, const defn_record* d, const char* in, char* out,
               int max_len, int convert, zx_case_info* info) {
  if (!s) return E_NO_SESSION;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "in_str", in)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, row.out_name, out)) return rc;
  if (int rc = check_nonzero(s, ZX_UNIT, __LINE__, "max_len", max_len)) return rc;
  int char_size = 1;
  if (convert)
    if (int rc = encoding_char_size_min(*s, s->encoding, &char_size)) return rc;
  // A buffer too small for the terminator alone.
  if (max_len > 0 && max_len < char_size) return check_nonzero(s, ZX_UNIT, __LINE__, "max_len", 0);
  std::memset(out, 0, static_cast<size_t>(char_size));
  bool empty = true;
  for (int k = 0; k < char_size; ++k) empty = empty && in[k] == 0;
  if (empty) return 0;
  if (info) case_info_clear(*info);
  const size_t limit = max_len < 0 || static_cast<size_t>(max_len) > row.limit ? row.limit : static_cast<size_t>(max_len);

  if (d && row.check_before_input)
    if (int rc = definition_check(s, row, *d)) return rc;
  char internal_in[CASE_TEXT_MAX + 1];
  const int in_status = api_text_in(s, in, internal_in, limit, convert);
  if (in_status < 0) return in_status;
  if (d && !row.check_before_input)
    if (int rc = definition_check(s, row, *d)) return rc;

  char internal_out[CASE_TEXT_MAX + 1];
  if (int rc = case_engine_run(s, d, case_workspace_of(s), row.mode, internal_in, limit, internal_out, info))
    return rc;
  // A host's max_len counts the terminator, as the other sized exports' do
  // (a negative one stands for a buffer of the documented size, which holds
  // the limit and a terminator); internal callers pass the text length their
  // buffer leaves.
  size_t out_limit = limit;
  if (convert && max_len > 0 && static_cast<size_t>(max_len) - static_cast<size_t>(char_size) < limit)
    out_limit = static_cast<size_t>(max_len) - static_cast<size_t>(char_size);
  const int out_status = api_text_out(s, internal_out, out, out_limit, convert);
  if (out_status < 0) return out_status;
  return in_status > 0 ? in_status : out_status;
}

}  // namespace

int uppercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                  zx_case_info* info) {
  return casing_run(upper_row, s, d, in, out, max_len, convert, info);
}

int lowercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                  zx_case_info* info) {
  return casing_run(lower_row, s, d, in, out, max_len, convert, info);
}

int propercase_run(zx_session_info_* s, const defn_record* d, const char* in, char* out, int max_len, int convert,
                   zx_case_info* info) {
  return casing_run(proper_row, s, d, in, out, max_len, convert, info);
}

// The lower layers' upper-casing of internal text outside a case definition.
void text_uppercase(zx_session_info_* s, char* text, size_t size) {
  if (!text || size == 0) return;
  if (!s || !text[0]) {
    locale_uppercase(s, text, size);
    return;
  }
  char cased[CASE_TEXT_MAX + 1];
  const int max_len = static_cast<int>(std::min(size - 1, CASE_TEXT_MAX));
  if (max_len == 0 || uppercase_run(s, nullptr, text, cased, max_len, 0, nullptr) < 0) {
    locale_uppercase(s, text, size);
    return;
  }
  std::memcpy(text, cased, std::strlen(cased) + 1);
}

}  // namespace zx
