// The engine's status codes under their internal names, generated from the
// one status table of the public header (ZX_STATUS_TABLE), with the critical
// check and the default message of each code.  Statuses of one unit alone
// stay in that unit's header.
#pragma once

#include "tarvex82.h"

namespace zx {

// Plain int constants: statuses mix freely with the results of calls.
#define ZX_STATUS_INTERNAL_ROW_(code, name, critical, msgno) constexpr int name = (code);
ZX_STATUS_TABLE(ZX_STATUS_INTERNAL_ROW_)
#undef ZX_STATUS_INTERNAL_ROW_

// A critical status ends a locale's reading at once.
constexpr bool status_critical(int code) {
#define ZX_STATUS_CRITICAL_ROW_(c, name, critical, msgno) \
  if ((critical) && code == (c)) return true;
  ZX_STATUS_TABLE(ZX_STATUS_CRITICAL_ROW_)
#undef ZX_STATUS_CRITICAL_ROW_
  return false;
}

// The message a code is usually reported with; 0 when it has none or several.
constexpr int status_message_default(int code) {
#define ZX_STATUS_MESSAGE_ROW_(c, name, critical, msgno) \
  if (code == (c)) return (msgno);
  ZX_STATUS_TABLE(ZX_STATUS_MESSAGE_ROW_)
#undef ZX_STATUS_MESSAGE_ROW_
  return 0;
}

}  // namespace zx
