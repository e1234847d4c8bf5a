/*
 * The session keeps a bounded list of failures plus a separate copy of the latest one. A caller
 * first sets a location, then error_report uses it up, formats the text and appends the entry; the
 * argument checks report by the same path. Marks are counts of recorded entries, not positions, so
 * they still hold after old entries have fallen off the front. The exports at the end hand the
 * stored codes and texts to the host.
 */
#include "engine/core/errs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"

namespace zx {

void error_location_set(zx_session_info_* s, const char* unit, int line) {
  if (!s) return;
  // The pointer is kept, not the text, so unit must stay valid until the next report has used it.
  s->pending_unit = unit ? unit : "";
  s->pending_line = line;
}

int error_report(zx_session_info_* s, int code, int msgno, std::initializer_list<msg_arg> args) {
  if (!s) return 0;
  const char* unit = s->pending_unit;
  int line = s->pending_line;
  // The location is used up before the messages_allowed test, so a report that is switched off
  // cannot leave it behind to label a later one.
  s->pending_unit = "";
  s->pending_line = 0;
  if (!s->messages_allowed) return W_MESSAGES_OFF;
  char text[sizeof s->last_error.text];
  int rc = msg_format(unit, line, s->message_locale, "Tarvex", msgno, text, args);
  // A failure whose text cannot be formatted is still recorded, with its code and an empty text.
  if (rc < 0) text[0] = 0;
  size_t len = strnlen(text, sizeof text - 1);
  try {
    if (fault_hit()) throw std::bad_alloc();
    if (!s->errors) s->errors = new error_list();
    error_list& l = *s->errors;
    // A host that never clears the list keeps its newest entries.
    if (l.items.size() >= ZX_ERROR_LIST_MAX) l.items.pop_front();
    l.items.push_back(error_list::item{code, std::string(text, len)});
    ++l.recorded;
  } catch (const std::bad_alloc&) {
    // The last error is set only after the list has taken the entry, so here it still holds the
    // earlier failure.
    return E_NO_MEMORY;
  }
  s->last_error.code = code;
  std::memcpy(s->last_error.text, text, len);
  s->last_error.text[len] = 0;
  return rc < 0 ? W_NOT_FORMATTED : 0;
}

// The count of recorded entries goes with the list, so marks taken before a clear mean nothing
// afterwards.
void errors_clear(zx_session_info_& s) {
  delete s.errors;
  s.errors = nullptr;
  s.last_error.code = 0;
  s.last_error.text[0] = 0;
}

size_t errors_count(const zx_session_info_& s) { return s.errors ? s.errors->items.size() : 0; }

uint64_t errors_mark(const zx_session_info_& s) { return s.errors ? s.errors->recorded : 0; }

void errors_drop_since(zx_session_info_& s, uint64_t mark) {
  if (!s.errors) return;
  error_list& l = *s.errors;
  // With mark 5 and 8 recorded, three entries leave from the back and recorded is 5 again. The
  // empty test ends the loop when some of them had already fallen off the front.
  while (l.recorded > mark && !l.items.empty()) {
    l.items.pop_back();
    --l.recorded;
  }
}

bool errors_listed_since(const zx_session_info_& s, uint64_t mark, int code) {
  if (!s.errors || s.errors->recorded <= mark) return false;
  const std::deque<error_list::item>& items = s.errors->items;
  const uint64_t since = s.errors->recorded - mark;
  // With 10 recorded, mark 7 and all 10 still listed, the scan starts at index 7. If fewer entries
  // are left than were recorded since the mark, it starts at 0.
  const size_t from = since >= items.size() ? 0 : items.size() - static_cast<size_t>(since);
  for (size_t i = from; i < items.size(); ++i)
    if (items[i].code == code) return true;
  return false;
}

// dst must hold no list yet, as its pointer is overwritten without a delete. The recorded count is
// copied too, so marks taken on src also fit the copied list.
int errors_copy(zx_session_info_& dst, const zx_session_info_& src) {
  if (src.errors && !src.errors->items.empty()) {
    if (fault_hit()) return E_NO_MEMORY;
    try {
      dst.errors = new error_list(*src.errors);
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
  }
  dst.last_error = src.last_error;
  dst.pending_line = src.pending_line;
  dst.pending_unit = src.pending_unit;
  return 0;
}

int check_session(const zx_session_info_* s) { return s ? 0 : E_NO_SESSION; }

int check_edit_mode(const zx_session_info_& s, edit_rule rule) {
  if (rule == edit_rule::needed && !s.edit) return E_EDIT_NEEDED;
  if (rule == edit_rule::forbidden && s.edit) return E_EDIT_FORBIDDEN;
  return 0;
}

int check_session_and_pointers(const zx_session_info_* s, std::initializer_list<const void*> pointers) {
  if (int rc = check_session(s)) return rc;
  for (const void* p : pointers)
    if (!p) return E_ARG;
  return 0;
}

namespace {
// E_ARG comes back whatever error_report returns, so switching messages off does not change the
// status of a check.
int report_arg(zx_session_info_* s, const char* unit, int line, const char* fmt_name, const char* name) {
  char text[512];
  std::snprintf(text, sizeof text, fmt_name, name);
  error_location_set(s, unit, line);
  error_report(s, E_ARG, 57, {text});
  return E_ARG;
}
}  // namespace

int check_not_null(zx_session_info_* s, const char* unit, int line, const char* name, const void* value) {
  return value ? 0 : report_arg(s, unit, line, "'%s' is null.", name);
}

// A null text passes here; check_not_null is the one that refuses it.
int check_not_empty(zx_session_info_* s, const char* unit, int line, const char* name, const char* text) {
  return (text && text[0] == 0) ? report_arg(s, unit, line, "'%s' is empty.", name) : 0;
}

int check_nonzero(zx_session_info_* s, const char* unit, int line, const char* name, long long value) {
  return value == 0 ? report_arg(s, unit, line, "'%s' is 0.", name) : 0;
}

int check_false(zx_session_info_* s, const char* unit, int line, const char* condition, bool holds) {
  return holds ? report_arg(s, unit, line, "'%s' is false.", condition) : 0;
}

namespace {

int pointers_checked(zx_session_info_* s, const char* unit, int line, std::initializer_list<required_arg> args) {
  for (const required_arg& a : args)
    if (int rc = check_not_null(s, unit, line, a.name, a.value)) return rc;
  return 0;
}

}  // namespace

int argument_checks(zx_session_info_* s, const char* unit, int line, std::initializer_list<required_arg> args) {
  if (int rc = check_session(s)) return rc;
  return pointers_checked(s, unit, line, args);
}

int entry_checks(zx_session_info_* s, const char* unit, int line, edit_rule rule,
                 std::initializer_list<required_arg> args) {
  if (int rc = check_session(s)) return rc;
  // Comes after the session check, which it depends on, and before the others, so a call refused
  // for its edit mode or a null pointer has still begun.
  call_begin(*s);
  if (int rc = check_edit_mode(*s, rule)) return rc;
  return pointers_checked(s, unit, line, args);
}

int entry_checks_record(zx_session_info_* s, const void* record, int missing_code, const char* unit, int line,
                        std::initializer_list<required_arg> args) {
  if (int rc = check_session(s)) return rc;
  call_begin(*s);
  // A missing record is returned without a report, unlike a null pointer in args.
  if (!record) return missing_code;
  return pointers_checked(s, unit, line, args);
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_error_info_get(zx_session_info_* session, int* error_code, char* error_string) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(error_code), ZX_ARG(error_string));
  *error_code = session->last_error.code;
  // The fallback also serves a recorded failure whose text could not be formatted; its code is
  // still handed out.
  const char* text = session->last_error.text[0] ? session->last_error.text : "No error info available";
  return api_text_out(session, text, error_string, 4096, 1);
}

ZX_EXPORT int zx_error_info_get_by_index(zx_session_info_* session, unsigned index, int* error_code,
                                         char* error_string) {
  // Checked by hand instead of with ZX_ENTRY, so a bad argument adds no entry to the list being
  // read.
  if (!error_code || !error_string) return E_ARG;
  *error_code = 0;
  // Both outputs are cleared before the session and index checks, so the caller finds 0 and an
  // empty text when either fails.
  error_string[0] = 0;
  if (!session) return E_NO_SESSION;
  if (index >= errors_count(*session)) return E_INDEX;
  const error_list::item& e = session->errors->items[index];
  *error_code = e.code;
  return api_text_out(session, e.text.c_str(), error_string, 4096, 1);
}

ZX_EXPORT int zx_error_count_get(zx_session_info_* session, int* count) {
  if (!count) return E_ARG;
  *count = 0;
  if (!session) return E_NO_SESSION;
  *count = static_cast<int>(errors_count(*session));
  return 0;
}

ZX_EXPORT int zx_errors_clear(zx_session_info_* session) {
  if (!session) return E_NO_SESSION;
  errors_clear(*session);
  return 0;
}

ZX_EXPORT int zx_error_allow_msgs_set(zx_session_info_* session, int allow) {
  if (!session) return E_NO_SESSION;
  // With 0, error_report records nothing and returns W_MESSAGES_OFF, and the last error stays the
  // older one.
  session->messages_allowed = allow;
  return 0;
}

ZX_EXPORT int zx_error_allow_msgs_get(zx_session_info_* session, int* allow) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(allow));
  *allow = session->messages_allowed;
  return 0;
}

ZX_EXPORT int zx_error_is_critical(int code) {
  return status_critical(code) ? 1 : 0;
}
