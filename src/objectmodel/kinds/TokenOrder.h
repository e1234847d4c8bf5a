// A token-row definition's tokens as a list of names, and the one checked
// reorder its kinds share: the order a caller gives must name every token in
// use exactly once, because the engine's rearrange makes new token p the old
// token order[p] and takes each old index once.
//
// Nothing here makes a locale current: the kind does that first.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/ParameterBindings.h"
#include "tarvex82.h"

namespace TVPP {

struct TokenListCalls {
  int (*count)(zx_session_info_*, int index, int* count);
  int (*name)(zx_session_info_*, int index, int t, char* name);  // ZX_DEFN_NAME_SIZE bytes
  int (*rearrange)(zx_session_info_*, int index, const int* order, int count);
};

namespace tokenorder {

// The definition's token names in the engine's order.
std::vector<std::string> Names(const BindingSite& site, const TokenListCalls& calls);

// The old index of each name of order within tokens.  Refused, as
// ExceptionInvalidInput from source, before anything changes: another
// length "Invalid array size", a name that is not a token "Token is not in
// use", a name given twice "Duplicate name".
std::vector<int> OldIndices(const std::vector<std::string>& tokens, const std::vector<std::string>& order,
                            const char* source);

// Reads the tokens, checks order as OldIndices does, then rearranges the
// engine's tokens.
void Rearrange(const BindingSite& site, const TokenListCalls& calls, const std::vector<std::string>& order);

}  // namespace tokenorder

}  // namespace TVPP
