// Hooks of the definition records into units written later.  Until a
// library type's unit lands, its references cannot be made, so taking and
// releasing a use only tells the test observer.  Blocks are containers.
#include "engine/defn_hooks.h"

#include "engine/errs.h"
#include "engine/xml.h"

namespace zx {

namespace {
thread_local library_use_observer* observer = nullptr;
}

library_use_observer::library_use_observer() : previous_(observer) { observer = this; }
library_use_observer::~library_use_observer() { observer = previous_; }

int library_use_add(zx_session_info_&, lib_kind kind, int32_t index) {
  if (index < 0) return 0;
  if (observer) observer->added(kind, index);
  return 0;
}

int library_use_release(zx_session_info_&, lib_kind kind, int32_t index) {
  if (index < 0) return 0;
  if (observer) observer->released(kind, index);
  return 0;
}

// Default categories cannot be created before their unit exists, so the list
// is always empty here.
void default_categories_release(zx_session_info_&, std::vector<default_category*>& list, bool) { list.clear(); }

int default_categories_copy(zx_session_info_&, const std::vector<default_category*>& src,
                            std::vector<default_category*>&, bool) {
  return src.empty() ? 0 : E_ARG;
}

void block_free(zx_xml_file* block) { xml_file_free(nullptr, block); }

}  // namespace zx
