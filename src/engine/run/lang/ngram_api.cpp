// The n-gram profile and iterator exports.
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/run/lang/ngram.h"

using namespace zx;

namespace {

// A walk is over when there is no profile, no entry left, or a change counter that differs from
// the one init stored. zx_ngram_iterator_next tests the same conditions itself, because it reports
// the last one while this test stays silent.
bool walk_over(const zx_ngram_iterator& it) {
  return !it.profile || !it.current || it.changes != it.profile->changes;
}

}  // namespace

ZX_EXPORT int zx_ngram_profile_create(zx_session_info_* session, zx_ngram_profile** profile) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile));
  *profile = nullptr;
  return boundary([&] {
    int rc = ngram_profile_create(profile);
    // Only a negative status is reported; zero and positive ones go back to the caller as they
    // are.
    if (rc < 0) ZX_REPORT(session, rc, 29, "Allocating memory for an n-gram profile.");
    return rc;
  });
}

ZX_EXPORT int zx_ngram_profile_free(zx_session_info_* session, zx_ngram_profile* profile) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile));
  ngram_profile_free(profile);
  return 0;
}

ZX_EXPORT int zx_ngram_profile_clear(zx_session_info_* session, zx_ngram_profile* profile) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile));
  ngram_profile_clear(*profile);
  return 0;
}

ZX_EXPORT int zx_ngram_profile_total_count_get(zx_session_info_* session, zx_ngram_profile* profile,
                                               uint32_t* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile), ZX_ARG(count));
  *count = profile->total;
  return 0;
}

ZX_EXPORT int zx_ngram_profile_unique_count_get(zx_session_info_* session, zx_ngram_profile* profile,
                                                uint32_t* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile), ZX_ARG(count));
  *count = ngram_profile_unique(*profile);
  return 0;
}

ZX_EXPORT int zx_ngram_profile_options_set(zx_session_info_* session, zx_ngram_profile* profile, uint32_t options) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile));
  // The whole word is stored as given, so the getter hands back the same bits. Entries already
  // counted are not touched.
  profile->options = options;
  return 0;
}

ZX_EXPORT int zx_ngram_profile_options_get(zx_session_info_* session, zx_ngram_profile* profile,
                                           uint32_t* options) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile), ZX_ARG(options));
  *options = profile->options;
  return 0;
}

// A window of 0 cuts nothing and one beyond the maximum would not fit a key.
ZX_EXPORT int zx_ngram_profile_window_size_set(zx_session_info_* session, zx_ngram_profile* profile, int size) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile));
  // The test runs on the signed value, before the cast: -1 is refused here instead of becoming
  // 4294967295.
  if (size < 1 || size > static_cast<int>(NGRAM_WINDOW_MAX)) {
    ZX_REPORT(session, E_ARG, 57, "The n-gram window size is outside 1 to 256.");
    return E_ARG;
  }
  // Only the field is written. The change counter stays as it is, so an iterator that is already
  // open goes on.
  profile->window = static_cast<uint32_t>(size);
  return 0;
}

ZX_EXPORT int zx_ngram_profile_update(zx_session_info_* session, zx_ngram_profile* profile, const char* data,
                                      uint32_t weight) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile), ZX_ARG(data));
  return boundary([&] {
    // One byte more than the limit given to the conversion, which leaves room for the terminator.
    char internal[NGRAM_TEXT_MAX + 1];
    int conv = api_text_in(session, data, internal, NGRAM_TEXT_MAX, 1);
    // A failed conversion ends the call before the profile is touched. A positive status does not
    // stop the update, and the caller then gets the status of the add.
    if (conv < 0) return conv;
    return ngram_profile_text_add(session, *profile, internal, weight);
  });
}

ZX_EXPORT int zx_ngram_iterator_init(zx_session_info_* session, zx_ngram_profile* profile, zx_ngram_iterator* iter) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(profile), ZX_ARG(iter));
  // The iterator borrows the profile and holds no copy, so the profile must outlive the walk.
  iter->profile = profile;
  iter->current = ngram_walk_first(*profile);
  // This snapshot is what next and done compare with the live counter to notice a changed profile.
  iter->changes = profile->changes;
  return 0;
}

ZX_EXPORT int zx_ngram_iterator_next(zx_session_info_* session, zx_ngram_iterator* iter, char* ngram, void* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iter), ZX_ARG(ngram), ZX_ARG(value));
  if (!iter->profile || !iter->current) return E_NGRAM;
  const ngram_profile& p = *iter->profile;
  // The entries the walk began on may be gone: stop rather than follow them.
  if (iter->changes != p.changes) {
    ZX_REPORT(session, E_NGRAM, 57, "The n-gram profile changed during the walk.");
    return E_NGRAM;
  }
  // One slot beyond the largest window, for the zero that ends the code points at position n.
  int32_t cps[NGRAM_WINDOW_MAX + 1];
  size_t n = ngram_walk_codepoints(p, iter->current, cps);
  cps[n] = 0;
  char text[NGRAM_TEXT_MAX + 1];
  codepoints_to_text(cps, text, sizeof text);
  int rc = api_text_out(session, text, ngram, 1028, 1);
  // A failed conversion returns before the step below, so the iterator stays on the same entry.
  if (rc < 0) return rc;
  const ngram_value v = ngram_walk_value(p, iter->current);
  // The profile's value kind decides what is written, the log or the count, and the caller's
  // storage must fit that type. Copying bytes puts no alignment demand on the untyped pointer.
  if (p.value_kind == NGRAM_LOGS)
    std::memcpy(value, &v.log, sizeof v.log);
  else
    std::memcpy(value, &v.count, sizeof v.count);
  iter->current = ngram_walk_next(p, iter->current);
  return 0;
}

ZX_EXPORT int zx_ngram_iterator_done(zx_session_info_* session, zx_ngram_iterator* iter, int* done) {
  // A profile that changed since init counts as done, so a loop that asks here first ends without
  // meeting the error next would report.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iter), ZX_ARG(done));
  *done = walk_over(*iter) ? 1 : 0;
  return 0;
}
