// The slot list as a table.
#include "objectmodel/definition/DefinitionSlots.h"

namespace TVPP {

using namespace slotkinds;

#define TVPP_SLOT_ROW(number, policy, kinds, result, name, params, qual) \
  {number, #name, #result, #params, #qual, TVPP_SLOT_POLICY_##policy, kinds},
const DefinitionSlot DEFINITION_SLOTS[DEFINITION_SLOT_COUNT] = {TVPP_DEFINITION_SLOTS(TVPP_SLOT_ROW)};
#undef TVPP_SLOT_ROW

namespace {

// The rows are numbered 0, 1, 2 ... in order, every one present.
#define TVPP_SLOT_NUMBER(number, policy, kinds, result, name, params, qual) number,
constexpr unsigned NUMBERS[] = {TVPP_DEFINITION_SLOTS(TVPP_SLOT_NUMBER)};
#undef TVPP_SLOT_NUMBER

constexpr bool NumberedInOrder() {
  for (unsigned i = 0; i < sizeof NUMBERS / sizeof NUMBERS[0]; ++i)
    if (NUMBERS[i] != i) return false;
  return sizeof NUMBERS / sizeof NUMBERS[0] == DEFINITION_SLOT_COUNT;
}
static_assert(NumberedInOrder(), "the slot list is numbered 0..206 in order");

}  // namespace

}  // namespace TVPP
