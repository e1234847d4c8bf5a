// Fuzzes the definition part of locale files: the container is read as a
// locale's datatypes and its definitions of every kind, and every
// definition that came out valid is written back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/defn/defn_common.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "fuzz_support.h"
#include "tarvex82.h"

namespace {

using fuzz::container;

constexpr int32_t ENUSA = 29840;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One session for the run; each input's locale record goes at its end.
  zx_session_info_* s = fuzz::input_begin();
  if (container f = fuzz::parse(s, data, size)) {
    int32_t slot = -1;
    if (zx::locale_record_new(*s, &slot) != 0) return 0;
    zx::locale_record* l = zx::locale_record_at(*s, slot);
    l->code = ENUSA;
    zx::locale_current_set(s, ENUSA);
    zx::datatype_read_all(s, ENUSA, f.get());
    for (uint32_t kind = 1; kind <= 10; ++kind) zx::defn_read_all(s, ENUSA, kind, f.get());
    for (uint32_t kind = 1; kind <= 10; ++kind) {
      zx::defn_table& t = zx::locale_defs_of(*l).tables[kind];
      for (size_t i = 0; i < t.count(); ++i) {
        zx_xml_file* out = nullptr;
        if (zx::xml_file_create(s, "Locale", "7.0", &out) != 0) continue;
        container loc(out);
        zx_xml_file* d = nullptr;
        if (zx::xml_file_create(s, "Defn", "7.0", &d) != 0) continue;
        container dc(d);
        if (zx::defn_write_common(s, dc.get(), &t.records[i]) != 0) continue;
        if (zx::xml_include_add(s, *loc, zx::defn_kind_info_get(kind)->table_names[0], ZX_XML_INCLUDE_EMBEDDED, dc.get()) == 0)
          dc.release();
      }
    }
    zx::locale_record_release(s, slot);
  }
  return 0;
}
