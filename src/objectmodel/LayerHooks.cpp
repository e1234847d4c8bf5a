// The few questions a lower layer asks of a higher one, answered here, at
// the top, where every layer is in view.  Each is declared in the header of
// the layer that asks.
#include <string>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/zem/ImplementZem.h"

namespace TVPP {

// Asked by the locale catalogue, which reads the engine's table through the
// knowledge-base object's session when there is one.
zx_session_info_* KnowledgeBaseSession() {
  const ZemImp* zem = ZemImp::Instance();
  return zem ? zem->Session() : nullptr;
}

// Asked by a note inside a group, which finds its layout under the group's
// own element.
void GroupLayoutIdentity(const GroupImp& group, NodeType& type, unsigned& index, std::string& token) {
  group.LayoutIdentity(type, index, token);
}

// Asked by the definitions, which belong to a locale.
LocaleDeepImp* DefinitionImp::Locale() const { return dynamic_cast<LocaleDeepImp*>(locale_); }

}  // namespace TVPP
