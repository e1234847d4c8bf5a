/*
 * Turns a requested order of names into old token positions and passes them to the engine, which
 * is asked to rearrange only once the whole order has passed its checks.
 */
#include "objectmodel/kinds/TokenOrder.h"

#include <algorithm>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace tokenorder {

std::vector<std::string> Names(const BindingSite& site, const TokenListCalls& calls) {
  int count = 0;
  ZxCall(site.session, calls.count, site.index, &count);
  std::vector<std::string> names;
  for (int t = 0; t < count; ++t)
    names.push_back(ReadEngineText<DEFINITION_NAME_BUFFER_SIZE>(site.session, calls.name, site.index, t));
  return names;
}

std::vector<int> OldIndices(const std::vector<std::string>& tokens, const std::vector<std::string>& order,
                            const char* source) {
  // Equal lengths, together with known names and no repeats, make the result a permutation: with
  // tokens A, B, C, the order C, A, B gives 2, 0, 1.
  if (order.size() != tokens.size()) throw ExceptionInvalidInputImp(source, MSG_INVALID_ARRAY_SIZE);
  std::vector<int> indices;
  std::vector<bool> taken(tokens.size(), false);
  for (const std::string& name : order) {
    const auto found = std::find(tokens.begin(), tokens.end(), name);
    if (found == tokens.end()) throw ExceptionInvalidInputImp(source, MSG_TOKEN_NOT_IN_USE);
    const auto t = static_cast<std::size_t>(found - tokens.begin());
    if (taken[t]) throw ExceptionInvalidInputImp(source, MSG_DUPLICATE_NAME);
    taken[t] = true;
    indices.push_back(static_cast<int>(t));
  }
  return indices;
}

void Rearrange(const BindingSite& site, const TokenListCalls& calls, const std::vector<std::string>& order) {
  // Names are read afresh on each call, so the indices refer to the engine's present order, even
  // after an earlier rearrange.
  const std::vector<int> indices = OldIndices(Names(site, calls), order, site.source);
  ZxCall(site.session, calls.rearrange, site.index, indices.data(), static_cast<int>(indices.size()));
}

}  // namespace tokenorder

}  // namespace TVPP
