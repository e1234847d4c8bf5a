/*
 * Moves ownership of one engine-held token between a definition and a keeper. DropToken sets the
 * token aside in the active keeper, or erases it when no keeper listens or the keeper is already
 * full. PutBack returns it to the engine and Free discards it; a null kept_ means nothing is held.
 */
#include "objectmodel/definition/TokenKeeper.h"

#include <utility>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/ImplementException.h"

namespace TVPP {

TokenKeeper* TokenKeeper::active_ = nullptr;

TokenKeeper::TokenKeeper(TokenKeeper&& other) noexcept
    : session_(other.session_),
      kept_(std::exchange(other.kept_, nullptr)),
      kind_(other.kind_),
      index_(other.index_),
      position_(other.position_) {}

TokenKeeper& TokenKeeper::operator=(TokenKeeper&& other) noexcept {
  if (this != &other) {
    // The token held here goes first, under its own session, because the next lines overwrite
    // both.
    Free();
    session_ = other.session_;
    kept_ = std::exchange(other.kept_, nullptr);
    kind_ = other.kind_;
    index_ = other.index_;
    position_ = other.position_;
  }
  return *this;
}

TokenKeeper::~TokenKeeper() { Free(); }

void TokenKeeper::Free() noexcept {
  if (kept_) zx_defn_token_kept_free(session_, kept_);
  kept_ = nullptr;
}

void TokenKeeper::PutBack() {
  if (!kept_) return;
  ZxCall(session_, zx_defn_token_put_back, kind_, index_, position_, kept_);
  // Cleared only once ZxCall has returned, so after a throw Free can still release the token.
  kept_ = nullptr;
}

void DropToken(DefinitionImp& definition, unsigned t, int (*erase)(zx_session_info_*, int, int)) {
  zx_session_info_* session = definition.Session();
  const int index = static_cast<int>(definition.Index());
  TokenKeeper* keeper = TokenKeeper::active_;
  if (!keeper || keeper->kept_) {
    ZxCall(session, erase, index, static_cast<int>(t));
    return;
  }
  const int kind = static_cast<int>(EngineKindOf(definition.Type()));
  ZxCall(session, zx_defn_token_set_aside, kind, index, static_cast<int>(t), &keeper->kept_);
  keeper->session_ = session;
  keeper->kind_ = kind;
  keeper->index_ = index;
  keeper->position_ = static_cast<int>(t);
}

}  // namespace TVPP
