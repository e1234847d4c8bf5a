// Fuzzes importing a locale container into a loaded locale: whatever the
// document holds, the import reports by status, and releasing the locale
// gives back everything it took.
#include <cstddef>
#include <cstdint>

#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"
#include "engine/defn/locl_load.h"
#include "engine/core/sess.h"
#include "fuzz_support.h"
#include "tarvex82.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  fuzz::container f = fuzz::parse(s, data, size);
  if (!f) return 0;
  int32_t slot = -1;
  if (zx::locale_record_new(*s, &slot) != 0) return 0;
  zx::locale_record* l = zx::locale_record_at(*s, slot);
  l->code = zx::LOCALE_ENUSA;
  zx::defn_inherited_table_create(*s, *l);
  s->current_locale = slot;
  zx::locale_import_all(*s, *f);
  zx::locale_record_release(s, slot, nullptr);
  if (zx::locale_record_count(*s) != 1 || zx::locale_record_at(*s, 0)->code != -1) __builtin_trap();
  return 0;
}
