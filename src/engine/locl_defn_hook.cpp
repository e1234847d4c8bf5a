// HOOK: where the locale loader, importer and writer reach the definition
// reader and writer (the common file part of every definition).  Until that
// unit is wired in here, a locale container without definitions of a kind
// reads as before (0), and one that holds some answers with a clear status
// naming what was skipped, so the load reports 500 instead of dropping them
// silently.
#include <string>

#include "engine/defn_kinds.h"
#include "engine/errs.h"
#include "engine/locl_load.h"

namespace zx {

constexpr int E_DEFN_READER_MISSING = -1;

int locale_defn_read_all(zx_session_info_& s, int32_t code, uint32_t kind, zx_xml_file& container) {
  if (defn_includes_of_kind(&s, kind, container).empty()) return 0;
  ZX_REPORT(&s, E_DEFN_READER_MISSING, 57,
            (std::string("Definitions of kind \"") + defn_type_name(kind) + "\" of locale " + std::to_string(code) +
             " were skipped: this engine cannot read them yet.")
                .c_str());
  return E_DEFN_READER_MISSING;
}

int locale_defn_write(zx_session_info_& s, zx_xml_file&, const defn_record& r) {
  ZX_REPORT(&s, E_DEFN_READER_MISSING, 57,
            (std::string("Definition \"") + r.name + "\" cannot be written: this engine cannot write definitions yet.")
                .c_str());
  return E_DEFN_READER_MISSING;
}

}  // namespace zx
