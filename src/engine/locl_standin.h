// STAND-IN, to be deleted when the locale unit lands on main: the smallest
// part of the loaded locale records that definitions and datatypes need, with
// the locale unit's own names and signatures, so that switching over is an
// include change.  Only `defs` is this unit's addition to the real record.
#pragma once

#include <cstdint>

#include "engine/defn_locale.h"

struct zx_session_info_;

namespace zx {

struct locale_record {
  int32_t code = -1;
  int32_t parent = -1;  // index of the parent's record
  locale_defs defs;
};

int locale_record_count(const zx_session_info_& s);
locale_record* locale_record_at(const zx_session_info_& s, int32_t index);
int locale_record_get_by_code(zx_session_info_* s, int32_t code, locale_record** out);
int locale_record_index_by_code(zx_session_info_* s, int32_t code, int32_t* out);
int locale_record_new(zx_session_info_& s, int32_t* index);
int locale_current_record_get(zx_session_info_* s, locale_record** out);
int locale_current_set(zx_session_info_* s, int32_t code);
// Stand-in only: forgets the session's locales (tests call it at scope end).
void locale_standin_clear(zx_session_info_& s);

}  // namespace zx
