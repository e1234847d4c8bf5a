/*
 * Builds the name table from the two type lists and looks up element names.
 */
#include "objectmodel/support/NodeTypeNames.h"

namespace TVPP {

#define TVPP_NAME(id, name) name,
const char* const NodeTypeNameTable[NODE_TYPE_NAME_COUNT] = {
    TVPP_NODE_TYPES(TVPP_NAME) TVPP_DEFINITION_TYPES(TVPP_NAME)};
#undef TVPP_NAME

static_assert(GROUP_CATEGORIZATION == 45 && NUM_NODE_TYPES == 74 && NUM_DEFINITION_TYPES == 10,
              "the numbers of NodeType and DefinitionType are part of the interface");

const char* ElementName(NodeType type) {
  // A negative value wraps to a large one, so the single comparison rejects it too.
  const unsigned t = static_cast<unsigned>(type);
  return t < NUM_NODE_TYPES ? NodeTypeNameTable[t] : nullptr;
}

}  // namespace TVPP
