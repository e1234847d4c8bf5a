// The 84 names of the node-type name table: entries 0..73 by NodeType (the
// element names of layout and comment blocks), then 74 + DefinitionType for
// the ten definition kinds.  Constant from load on.
#pragma once

#include "tvpp/Enums.h"

namespace TVPP {

inline constexpr unsigned NODE_TYPE_NAME_COUNT = NUM_NODE_TYPES + NUM_DEFINITION_TYPES;

extern const char* const NodeTypeNameTable[NODE_TYPE_NAME_COUNT];

// The element name of a box type; null outside 0..73.
const char* ElementName(NodeType type);

}  // namespace TVPP
