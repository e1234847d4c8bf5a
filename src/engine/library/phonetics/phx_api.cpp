// Exports of phonetics libraries: libraries in memory and their rules,
// applying one, the file, the locale header and notes, and the session's
// edit copy.
#include <cstdio>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/library/library.h"
#include "engine/library/phonetics/phx.h"
#include "engine/locale/zem.h"
#include "engine/store/lock.h"

using namespace zx;

namespace {

// The library at index (-2001 when none) and the name of its slot.
int at(zx_session_info_& s, int32_t index, rulesub*& r) { return library_at<phonetics_kind>(s, index, r); }
// The pointer is borrowed from the name string, so pass it straight to a report and do not keep
// it.
const char* name_of(zx_session_info_& s, int32_t index) { return library_name<phonetics_kind>(s, index).c_str(); }

// A non-zero engine result as a status, recorded with the message and the
// engine's text.
int engine_status(zx_session_info_& s, int result, int msgno, int32_t index, const char* text, int rule = 0) {
  // The arguments must fit the message: 112 takes the name, the rule number and the text, 113 the
  // name and the text, any other number the text alone. The returned status can be a positive
  // warning, so callers that accept warnings have to sort it themselves.
  const int status = sonvex_status_map(result);
  if (msgno == 112)
    ZX_REPORT(&s, status, msgno, name_of(s, index), rule, text);
  else if (msgno == 113)
    ZX_REPORT(&s, status, msgno, name_of(s, index), text);
  else
    ZX_REPORT(&s, status, msgno, text);
  return status;
}

}  // namespace

ZX_EXPORT int zx_aaaaim(zx_session_info_* session, const char* name, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    host_name_in<4096> n;
    if (int rc = n.take(session, name, "library name")) return rc;
    phonetics_kind::pointer lib(rulesub_create().release());
    if (!lib) {
      // The report carries E_PHONETICS_ENGINE, while the caller gets a plain -1.
      ZX_REPORT(session, E_PHONETICS_ENGINE, 110, n.c_str());
      return -1;
    }
    // The slot goes to a local first, so the caller's index stays -1 when the insert fails.
    int32_t i = -1;
    if (int rc = library_insert<phonetics_kind>(*session, n.c_str(), lib, i)) return rc;
    *index = i;
    return 0;
  });
}

ZX_EXPORT int zx_aaaain(zx_session_info_* session, int32_t index, const char* search, const char* replacement,
                        int32_t priority, int32_t flags, int32_t* rule_index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(search), ZX_ARG(replacement), ZX_ARG(rule_index));
  *rule_index = -1;
  // Checked before the library is looked up, so a bad priority gives E_ARG even when the index is
  // bad too.
  if (priority < PHONETICS_PRIORITY_MIN || priority > PHONETICS_PRIORITY_MAX) {
    char text[96];
    std::snprintf(text, sizeof text, "Priority %d is outside %d to %d.", static_cast<int>(priority),
                  static_cast<int>(PHONETICS_PRIORITY_MIN), static_cast<int>(PHONETICS_PRIORITY_MAX));
    ZX_REPORT(session, E_ARG, 57, text);
    return E_ARG;
  }
  return boundary([&] {
    rulesub* r = nullptr;
    if (int rc = at(*session, index, r)) return rc;
    // Collects a conversion warning from either text and becomes the return value after the rule
    // is added. A non-zero return therefore does not prove a failure; a rule index still at -1
    // does.
    int conv = 0;
    host_text_in<RULESUB_TEXT_MAX> s, t;
    if (int rc = s.take(session, search, conv)) return rc;
    if (int rc = t.take(session, replacement, conv)) return rc;
    // Messages number rules from one, while the index handed back counts from zero: with three
    // rules present, the new one is reported as rule 4 and returned as index 3.
    const int rule = static_cast<int>(r->rules.size()) + 1;
    if (int result = rulesub_rule_add(*r, s.c_str(), t.c_str(), priority, flags))
      return engine_status(*session, result, 112, index, r->error, rule);
    *rule_index = static_cast<int32_t>(r->rules.size()) - 1;
    return conv;
  });
}

ZX_EXPORT int zx_aaaaio(zx_session_info_* session, int32_t index) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] {
    rulesub* r = nullptr;
    if (int rc = at(*session, index, r)) return rc;
    // Belongs after the last zx_aaaain for the library, the same order a load follows: all rules
    // first, then one prepare.
    if (int result = rulesub_prepare(*r)) return engine_status(*session, result, 113, index, r->error);
    return 0;
  });
}

ZX_EXPORT int zx_aaaaiq(zx_session_info_* session, int32_t index, const char* text, char* result, int32_t limit) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(result));
  // Emptied first, so a bad index, a missing work area or a failed conversion leaves an empty
  // text.
  result[0] = 0;
  return boundary([&] {
    rulesub* r = nullptr;
    if (int rc = at(*session, index, r)) return rc;
    phonetics_work* w = phonetics_work_of(*session);
    if (!w) return E_NO_MEMORY;
    // Gathers warnings from the input conversion, the engine run and the output conversion, so
    // that none of them stops the result from going out.
    int warning = 0;
    host_text_in<RULESUB_TEXT_MAX> in;
    if (int rc = in.take(session, text, warning)) return rc;
    // The internal result buffer holds 1024 bytes.
    const size_t most = limit < 0 ? 0 : static_cast<size_t>(limit) > PHONETICS_OUTPUT_MAX ? PHONETICS_OUTPUT_MAX
                                                                                         : static_cast<size_t>(limit);
    // The limit is clamped to 0 to 1024 (-5 gives 0, 200 stays 200, 5000 gives 1024), so the one
    // extra byte here is enough for the terminator. It counts bytes of internal text, before the
    // conversion for the caller.
    char out[PHONETICS_OUTPUT_MAX + 1];
    if (int run = rulesub_run(*r, *w, in.c_str(), out, most, session->call.phonetics_steps)) {
      // A warning leaves a usable (cut or unrewound) result, which goes out.
      if (int rc = warning_keep(engine_status(*session, run, 114, index, w->error), warning)) return rc;
    }
    if (int rc = warning_keep(api_text_out_1028(session, out, result, 1), warning)) return rc;
    return warning;
  });
}

ZX_EXPORT int zx_aaaaik(zx_session_info_* session, int32_t index) {
  ZX_ENTRY(session, edit_rule::any);
  int rc = library_unload<phonetics_kind>(*session, index);
  // A positive result of the unload is folded to 0, so the caller sees only failures.
  return rc < 0 ? rc : 0;
}

ZX_EXPORT int zx_aaaair(zx_session_info_* session, int32_t index, char* iso, char* description, int32_t* code,
                        int32_t* fourth) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code));
  return library_locale_info_get<phonetics_kind>(*session, index, iso, description, code, fourth);
}

// The unnamed last argument is ignored; any value passed there has no effect.
ZX_EXPORT int zx_aaaais(zx_session_info_* session, int32_t index, const char* iso, const char* description,
                        int32_t code, int32_t) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description));
  return library_locale_info_set<phonetics_kind>(*session, index, iso, description, code);
}

ZX_EXPORT int zx_aaabah(zx_session_info_* session, int32_t index, const char* vault_name, const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(vault_name), ZX_ARG(description));
  return library_notes_set_at<phonetics_kind>(*session, index, vault_name, description);
}

ZX_EXPORT int zx_aaaaip(zx_session_info_* session, int32_t index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  return library_save_at<phonetics_kind>(*session, index, lock);
}

ZX_EXPORT int zx_aaaaij(zx_session_info_* session, const char* folder, const char* name, zx_lock* lock) {
  // Only the name is listed as a required argument; folder and lock are handed on as given.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  return library_file_create<phonetics_kind>(*session, folder, name, lock);
}

// Also the release of a regexlib file's lock (zx_aaaalb): one function.
ZX_EXPORT int zx_aaaail(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any);
  // No lock means nothing to release, which counts as success.
  if (!lock) return 0;
  int rc = lock_release(session, lock);
  // A lock that is already inactive also counts as released, so a repeated release can end in 0.
  return rc == E_LOCK_INACTIVE ? 0 : rc;  // another session's lock is refused, not released
}
// An alias needs its target defined in the same translation unit under exactly this symbol name,
// so renaming zx_aaaail means changing the string too. Any change to its behaviour or parameters
// applies to both exports.
extern "C" __attribute__((visibility("default"), alias("zx_aaaail"))) int zx_aaaalb(zx_session_info_* session,
                                                                                    zx_lock* lock);

ZX_EXPORT int zx_aaaaid(zx_session_info_* session, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Done before the name is converted, so a bad name also leaves the edit copy empty;
  // phonetics_edit_copy_read would clear it only later.
  session->phx = phonetics_edit_copy{};
  return boundary([&] {
    host_name_in<4096> n;
    if (int rc = n.take(session, name, "library name")) return rc;
    if (int rc = phonetics_edit_copy_read(*session, n.c_str(), lock); rc < 0) return rc;
    return 0;
  });
}

// The count bounds the index for zx_aaaaig. It describes the copy last read by zx_aaaaid and has
// to be asked for again after another read or after zx_aaaaii.
ZX_EXPORT int zx_aaaaif(zx_session_info_* session, int32_t* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = static_cast<int32_t>(session->phx.rules.size());
  return 0;
}

ZX_EXPORT int zx_aaaaig(zx_session_info_* session, int32_t i, char* search, char* replacement, int32_t* priority,
                        int32_t* flags) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(search), ZX_ARG(replacement), ZX_ARG(priority), ZX_ARG(flags));
  // The outputs get defaults before the index is checked, so a caller that overlooks E_INDEX finds
  // empty texts, priority 50 and flags 0.
  search[0] = replacement[0] = 0;
  *priority = 50;
  *flags = 0;
  const std::vector<phonetics_edit_rule>& rules = session->phx.rules;
  // The negative test keeps the cast meaningful; with three rules, 0 to 2 are valid and 3 is
  // refused.
  if (i < 0 || static_cast<size_t>(i) >= rules.size()) return E_INDEX;
  const phonetics_edit_rule& rule = rules[static_cast<size_t>(i)];
  int conv = 0;
  if (int rc = warning_keep(api_text_out_1028(session, rule.search.c_str(), search, 1), conv)) return rc;
  // A failure here returns with the search text already filled in but priority and flags still at
  // their defaults.
  if (int rc = warning_keep(api_text_out_1028(session, rule.replacement.c_str(), replacement, 1), conv)) return rc;
  *priority = rule.priority;
  *flags = rule.flags;
  return conv;
}

ZX_EXPORT int zx_aaaaih(zx_session_info_* session, char* iso, char* description, int32_t* code, int32_t* fourth) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code));
  iso[0] = description[0] = 0;
  *code = session->phx.locale_code;
  // The only optional output: it may be null and otherwise receives 0, as the edit copy supplies
  // no value for it.
  if (fourth) *fourth = 0;
  int conv = 0;
  // Each text has its own limit, unlike the rule texts of zx_aaaaig. The code is already set by
  // now, so it stays valid when a conversion fails.
  if (int rc = warning_keep(api_text_out(session, session->phx.iso, iso, LOCALE_ISO_MAX, 1), conv)) return rc;
  if (int rc = warning_keep(api_text_out(session, session->phx.description, description, LOCALE_DESCRIPTION_MAX, 1),
                            conv))
    return rc;
  return conv;
}

ZX_EXPORT int zx_aaaaii(zx_session_info_* session) {
  ZX_ENTRY(session, edit_rule::any);
  // Replacing the whole copy drops rules and locale together. No lock is touched: one taken
  // through zx_aaaaid stays held until zx_aaaail releases it.
  session->phx = phonetics_edit_copy{};
  return 0;
}
