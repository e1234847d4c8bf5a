// Status codes, the session's error list and the entry checks of exports.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <new>
#include <string>

#include "platform/msg.h"

struct zx_session_info_;

namespace zx {

enum status : int {
  OK = 0,
  E_NO_SESSION = -101,
  E_MSG_LOCALE = -110,
  E_LOCALE_NOT_LOADED = -601,
  E_FILE_NOT_FOUND = -801,
  E_FILE_LOCKED = -802,
  E_FILE_STATUS = -803,
  E_EDIT_FORBIDDEN = -901,
  E_EDIT_NEEDED = -902,
  E_CONTENT = -320,      // missing or bad content in a definition's file part
  E_NO_MEMORY = -1001,
  E_INDEX = -2001,
  E_NAME = -2002,
  E_ARG = -7000,
  E_ENCODING = -9001,
  E_TRUNCATED = -9002,
  W_TRUNCATED = 9002,
  W_NOT_FORMATTED = 1100,
  W_MESSAGES_OFF = 1101,
};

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
const char* unit_name(const char* file);

void errors_clear(zx_session_info_& s);
int errors_copy(zx_session_info_& dst, const zx_session_info_& src);
size_t errors_count(const zx_session_info_& s);
// A mark of the entries recorded so far, and the removal of every entry
// still in the list that was recorded after it (the last error is kept).
uint64_t errors_mark(const zx_session_info_& s);
void errors_drop_since(zx_session_info_& s, uint64_t mark);

// Entry checks, in the order every export applies them: session, edit mode,
// required pointers (by parameter name), then values.
enum class edit_rule { any, forbidden, needed };

struct required_arg {
  const char* name;
  const void* value;
};

int check_session(const zx_session_info_* s);
int check_edit_mode(const zx_session_info_& s, edit_rule rule);
int check_not_null(zx_session_info_* s, const char* unit, int line, const char* name, const void* value);
int check_not_empty(zx_session_info_* s, const char* unit, int line, const char* name, const char* text);
// Reports "'%s' is 0." when value is 0.
int check_nonzero(zx_session_info_* s, const char* unit, int line, const char* name, long long value);
// Reports "'%s' is false." when the condition holds (name is the condition's text).
int check_false(zx_session_info_* s, const char* unit, int line, const char* condition, bool holds);
int entry_checks(zx_session_info_* s, const char* unit, int line, edit_rule rule,
                 std::initializer_list<required_arg> args);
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

}  // namespace zx

#define ZX_UNIT (::zx::unit_name(__FILE__))
#define ZX_ARG(p) ::zx::required_arg{#p, static_cast<const void*>(p)}

// Opens an export: session, edit rule, then each required pointer.
#define ZX_ENTRY(s, rule, ...)                                                              \
  do {                                                                                      \
    int zx_entry_rc_ = ::zx::entry_checks((s), ZX_UNIT, __LINE__, (rule), {__VA_ARGS__});   \
    if (zx_entry_rc_ != 0) return zx_entry_rc_;                                             \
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
