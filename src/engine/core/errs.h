// The session's error list and the export boundary kit: the entry checks
// every export opens with, the boundary no exception crosses, and the text-in
// and status-joining steps exports repeat.  Status codes: status.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <new>
#include <string>

#include "engine/core/status.h"
#include "engine/core/text.h"
#include "platform/msg.h"

struct zx_session_info_;

namespace zx {

// The session's last error, held by value.
struct error_entry {
  int32_t code = 0;
  char text[4100] = {0};
};

// The session's error list: each text at its length, at most
// ZX_ERROR_LIST_MAX entries (the oldest goes when a new one comes).
struct error_list {
  struct item {
    int32_t code;
    std::string text;
  };
  std::deque<item> items;
  uint64_t recorded = 0;  // entries appended since the list was made
};

// Records a failure in the session's error list with the catalogue text of
// message msgno.  Returns 0, 1100 (text could not be formatted), 1101
// (messages off) or -1001.  The pending location set by ZX_REPORT is used.
int error_report(zx_session_info_* s, int code, int msgno, std::initializer_list<msg_arg> args = {});

void error_location_set(zx_session_info_* s, const char* unit, int line);
// The part of a path after its last separator, at compile time.
constexpr const char* unit_base(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

void errors_clear(zx_session_info_& s);
int errors_copy(zx_session_info_& dst, const zx_session_info_& src);
size_t errors_count(const zx_session_info_& s);
// A mark of the entries recorded so far, and the removal of every entry
// still in the list that was recorded after it (the last error is kept).
uint64_t errors_mark(const zx_session_info_& s);
void errors_drop_since(zx_session_info_& s, uint64_t mark);
// Whether an entry of this code recorded after the mark is still listed.
bool errors_listed_since(const zx_session_info_& s, uint64_t mark, int code);

// Entry checks, in the order every export applies them: session, edit mode,
// required pointers (by parameter name), then values.
enum class edit_rule { any, forbidden, needed };

struct required_arg {
  const char* name;
  const void* value;
};

int check_session(const zx_session_info_* s);
// The session, then each pointer (-7000 without a message).
int check_session_and_pointers(const zx_session_info_* s, std::initializer_list<const void*> pointers);
int check_edit_mode(const zx_session_info_& s, edit_rule rule);
int check_not_null(zx_session_info_* s, const char* unit, int line, const char* name, const void* value);
int check_not_empty(zx_session_info_* s, const char* unit, int line, const char* name, const char* text);
// Reports "'%s' is 0." when value is 0.
int check_nonzero(zx_session_info_* s, const char* unit, int line, const char* name, long long value);
// Reports "'%s' is false." when the condition holds (name is the condition's text).
int check_false(zx_session_info_* s, const char* unit, int line, const char* condition, bool holds);
// An export's checks; they also begin a call (call_budget.h).
int entry_checks(zx_session_info_* s, const char* unit, int line, edit_rule rule,
                 std::initializer_list<required_arg> args);
// The session, then each pointer: an internal function's argument contract
// (begins no call).
int argument_checks(zx_session_info_* s, const char* unit, int line, std::initializer_list<required_arg> args);
// The checks of an export that works on a record the caller holds: the
// session, then the record (missing_code without it), then the pointers.
int entry_checks_record(zx_session_info_* s, const void* record, int missing_code, const char* unit, int line,
                        std::initializer_list<required_arg> args);

// Runs the body of an export; no C++ exception crosses the interface:
// an allocation failure becomes -1001, anything else -7000.
template <class F>
int boundary(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  } catch (...) {
    return E_ARG;
  }
}

// ---- text in and status joining ----
// A call that takes several texts in (or hands several out) returns the
// first conversion warning when nothing fails.

// One step's status: a failure comes back for the caller to return; the
// first warning is kept in warning; otherwise 0.
inline int warning_keep(int rc, int& warning) {
  if (rc > 0 && warning == 0) warning = rc;
  return rc < 0 ? rc : 0;
}

// The status of a call whose earlier steps kept warning: the last step's
// own status when it is not 0, else the kept warning.
inline int status_join(int warning, int rc) { return rc != 0 ? rc : warning; }

// Host text (in the session's encoding) taken in as internal text of at
// most Limit bytes, or of a smaller limit given to take.
template <size_t Limit>
struct host_text_in {
  char buf[Limit + 1] = {0};
  int take(zx_session_info_* s, const char* src, int& warning, size_t limit = Limit) {
    return warning_keep(api_text_in(s, src, buf, limit < Limit ? limit : Limit, 1), warning);
  }
  const char* c_str() const { return buf; }
};

// Host text that names a file, folder, library or definition: taken in
// whole or refused (api_name_in), whatever the truncation options; what
// says in the refusal what it names.
template <size_t Limit>
struct host_name_in {
  char buf[Limit + 1] = {0};
  int take(zx_session_info_* s, const char* src, const char* what, size_t limit = Limit) {
    return api_name_in(s, src, buf, limit < Limit ? limit : Limit, 1, what);
  }
  const char* c_str() const { return buf; }
};

}  // namespace zx

// The reporting unit's base name, fixed when the unit is compiled: exports
// and hot internal calls name their unit without walking a path.
#if defined(__FILE_NAME__)
#define ZX_UNIT __FILE_NAME__
#else
#define ZX_UNIT                                                  \
  ([] {                                                          \
    constexpr const char* zx_unit_ = ::zx::unit_base(__FILE__);  \
    return zx_unit_;                                             \
  }())
#endif
#define ZX_ARG(p) ::zx::required_arg{#p, static_cast<const void*>(p)}

// Opens an export: session, edit rule, then each required pointer.
#define ZX_ENTRY(s, rule, ...)                                                              \
  do {                                                                                      \
    int zx_entry_rc_ = ::zx::entry_checks((s), ZX_UNIT, __LINE__, (rule), {__VA_ARGS__});   \
    if (zx_entry_rc_ != 0) return zx_entry_rc_;                                             \
  } while (0)

// The argument contract of an internal function that takes what exports hand
// on unchecked (a null lock, say): a null session gives -101, a null required
// pointer -7000, reported.  Exports open with ZX_ENTRY instead; internal
// functions whose arguments cannot be null take references and check nothing.
#define ZX_CHECK_ARGS(s, ...)                                                                \
  do {                                                                                      \
    int zx_args_rc_ = ::zx::argument_checks((s), ZX_UNIT, __LINE__, {__VA_ARGS__});         \
    if (zx_args_rc_ != 0) return zx_args_rc_;                                               \
  } while (0)

#define ZX_ENTRY_RECORD(s, record, missing_code, ...)                                                   \
  do {                                                                                                 \
    int zx_entry_rc_ = ::zx::entry_checks_record((s), (record), (missing_code), ZX_UNIT, __LINE__,    \
                                                 {__VA_ARGS__});                                       \
    if (zx_entry_rc_ != 0) return zx_entry_rc_;                                                        \
  } while (0)

// Sets the pending location and reports.
#define ZX_REPORT(s, code, msgno, ...) \
  (::zx::error_location_set((s), ZX_UNIT, __LINE__), ::zx::error_report((s), (code), (msgno), {__VA_ARGS__}))

#define ZX_EXPORT extern "C" __attribute__((visibility("default")))
// A further exported name of an export defined in the same unit.
#define ZX_EXPORT_ALIAS(name, target) \
  extern "C" decltype(target) name __attribute__((visibility("default"), alias(#target)));
