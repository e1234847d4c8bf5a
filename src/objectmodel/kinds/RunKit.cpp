/*
 * Guards one run: the constructor checks the definition and the box type before anything is
 * acquired, and the destructor frees the result record and token block on every way out.
 */
#include "objectmodel/kinds/RunKit.h"

#include <cstring>
#include <string>

#include "objectmodel/kinds/KindLocale.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/ValidityMemo.h"
#include "objectmodel/support/ZxbMemPool.h"

namespace TVPP {

RunScope::RunScope(const DefinitionImp& definition, const NodeType& type, const KindTraits& traits)
    : session_(definition.Session()), source_(traits.source) {
  std::string why;
  bool valid = false;
  {
    const RunCheck check;
    valid = definition.Valid(why);
  }
  if (!valid)
    throw ExceptionConstraintViolatedImp(source_,
                                         definition.UnreadLibraries().empty() ? std::string(MSG_DEFINITION_NOT_VALID) : why);
  // The head box leaves before the type search and the locale switch, so it needs no entry in
  // runTypes.
  if (type == traits.head) {
    proceed_ = false;
    return;
  }
  bool known = false;
  for (NodeType runType : traits.runTypes) known = known || runType == type;
  if (!known) throw ExceptionInvalidInputImp(source_, MSG_NODE_TYPE_NOT_VALID);
  if (definition.OwnerLocale()) kindlocale::MakeCurrent(*definition.OwnerLocale());
}

RunScope::~RunScope() {
  if (freeRecord_) freeRecord_();
  if (tokens_) ZxbMemPool::freeBytes(tokens_);
}

void* RunScope::Tokens(unsigned bytes) {
  if (tokens_) ZxbMemPool::freeBytes(tokens_);
  // Cleared first so that, if the pool sets nothing, the null test below catches it and the
  // destructor does not free the old block twice.
  tokens_ = nullptr;
  ZxbMemPool::getBytes(bytes, &tokens_);
  if (!tokens_) throw ExceptionSingleImp(source_, MSG_OUT_OF_MEMORY);
  std::memset(tokens_, 0, bytes);
  return tokens_;
}

}  // namespace TVPP
