// The one place where this unit group cases internal text by a locale's
// rules.  Bridges to the engine's locale-aware case mapping; replaced by
// calls to it once that is in.
#pragma once

#include <cstddef>
#include <cstdint>

struct zx_session_info_;

namespace zx {

// Upper-cases text in place by the rules of the session's current locale,
// from at most its first 1024 bytes, within size bytes (terminator included).
void bridge_uppercase(zx_session_info_* s, char* text, size_t size);
// Lower-cases text in place by the rules of the locale with that code.
void bridge_lowercase_by_code(zx_session_info_* s, char* text, int32_t code, size_t size);

}  // namespace zx
