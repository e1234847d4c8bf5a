// The exports of scheme application: one output, or several from a scheme
// that keeps duplicate keys.
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/run/scheme/sch_apply.h"

using namespace zx;

namespace {

// The size is tested while still signed: cast to size_t, -1 would become a huge value and pass
// scheme_apply's own size test.
int size_check(zx_session_info_* s, int size) {
  if (size >= 1) return 0;
  ZX_REPORT(s, E_ARG, 57, "'size' is smaller than one character.");
  return E_ARG;
}

}  // namespace

ZX_EXPORT int zx_transf_scheme_apply(zx_session_info_* session, int index, const char* input, char* output, int size,
                                     int* found) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input), ZX_ARG(output), ZX_ARG(found));
  *found = 0;
  return boundary([&] {
    if (int rc = size_check(session, size)) return rc;
    scheme* r = nullptr;
    if (int rc = scheme_get_by_index(session, index, &r)) return rc;
    char* outputs[1] = {output};
    int32_t count = 0, hits = 0;
    // With n = 1 each lookup makes at most one output, so an element scheme's runs join into a
    // single text. The count is dropped because unmatched text also counts as one output; only
    // hits tells the two apart.
    int rc = scheme_apply(session, *r, r->flags, input, 1, static_cast<size_t>(size), 1, outputs, &count, &hits);
    *found = hits;
    return rc;
  });
}

ZX_EXPORT int zx_transf_scheme_apply_mult_out(zx_session_info_* session, int index, const char* input, int count,
                                              int size, char** outputs, int* produced) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input), ZX_ARG(outputs), ZX_ARG(produced));
  *produced = 0;
  return boundary([&] {
    if (int rc = size_check(session, size)) return rc;
    if (count < 1) {
      ZX_REPORT(session, E_ARG, 57, "'count' is smaller than 1.");
      return E_ARG;
    }
    const int32_t n = count < SCHEME_OUTPUTS_MAX ? count : SCHEME_OUTPUTS_MAX;
    // scheme_apply clears the start of all n outputs before any lookup, so even one that ends up
    // unused must be non-null. For a count of 40, only outputs[0..31] are read.
    for (int32_t k = 0; k < n; ++k) {
      if (outputs[k]) continue;
      ZX_REPORT(session, E_ARG, 57, ("'outputs[" + std::to_string(k) + "]' is null.").c_str());
      return E_ARG;
    }
    scheme* r = nullptr;
    const std::string* name = nullptr;
    if (int rc = scheme_get_by_index(session, index, &r, &name)) return rc;
    if (!(r->flags & SCH_DUPLICATES)) {
      ZX_REPORT(session, E_SCHEME_OPTIONS, MSG_SCH_ONE_OUTPUT, name->c_str());
      return static_cast<int>(E_SCHEME_OPTIONS);
    }
    int32_t made = 0, hits = 0;
    // n limits each lookup and then the combined result: with n = 4, two runs of 3 standards
    // combine to 9 texts, of which the first 4 are written.
    int rc = scheme_apply(session, *r, r->flags, input, n, static_cast<size_t>(size), 1, outputs, &made, &hits);
    *produced = made;
    return rc;
  });
}
