// Where the locale loader, importer and writer meet the definition reader
// and writer: the definitions of one kind read from a locale container, and
// one definition written as an embedded container of the locale file.
#include <memory>

#include "engine/defn/defn_common.h"
#include "engine/defn/defn_kinds.h"
#include "engine/core/errs.h"
#include "engine/defn/locl_load.h"
#include "engine/store/xml.h"

namespace zx {

int locale_defn_read_all(zx_session_info_& s, int32_t code, uint32_t kind, zx_xml_file& container) {
  return boundary([&] { return defn_read_all(&s, code, kind, &container); });
}

// The include is named by the kind's table name; the container's type is
// the one the kind names for the record, so that kinds whose type name
// carries a format version (identification, locale guess) read back as the
// version they were written in.
int locale_defn_write(zx_session_info_& s, zx_xml_file& locale, const defn_record& r) {
  const defn_kind_info* info = defn_kind_info_get(r.kind);
  const char* type = defn_container_type(r);
  if (!info || !info->table_names[0] || !type) return E_ARG;
  return boundary([&] {
    zx_xml_file* raw = nullptr;
    if (int rc = xml_file_create(&s, type, "7.0", &raw)) return rc;
    std::unique_ptr<zx_xml_file, xml_file_deleter> d(raw);
    if (int rc = defn_write_common(&s, d.get(), &r)) return rc;
    if (int rc = xml_include_add(&s, locale, info->table_names[0], ZX_XML_INCLUDE_EMBEDDED, d.get())) return rc;
    d.release();
    return 0;
  });
}

}  // namespace zx
