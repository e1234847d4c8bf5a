// A token a definition drops while a datatype's token is being removed,
// kept by the engine with its settings so that an undone removal puts it
// back in its place exactly (zx_defn_token_set_aside / _put_back).
//
// The locales open a TokenKeeper::Listen around one definition's removal;
// the kinds drop their engine token through DropToken, which deletes it
// when nobody listens.  A keeper frees a token it still holds when it ends.
#pragma once

#include "tarvex82.h"

namespace TVPP {

class DefinitionImp;

class TokenKeeper {
 public:
  TokenKeeper() = default;
  TokenKeeper(TokenKeeper&& other) noexcept;
  TokenKeeper& operator=(TokenKeeper&& other) noexcept;
  TokenKeeper(const TokenKeeper&) = delete;
  TokenKeeper& operator=(const TokenKeeper&) = delete;
  ~TokenKeeper();

  explicit operator bool() const { return kept_ != nullptr; }
  // The token back at its position in the definition it came from; the
  // caller makes that definition's locale current.  ExceptionSingle when
  // the engine refuses, the token still held.
  void PutBack();

  // While one lives, the keeper takes the tokens dropped.
  class Listen {
   public:
    explicit Listen(TokenKeeper& keeper) : old_(active_) { active_ = &keeper; }
    ~Listen() { active_ = old_; }
    Listen(const Listen&) = delete;
    Listen& operator=(const Listen&) = delete;

   private:
    TokenKeeper* old_;
  };

 private:
  friend void DropToken(DefinitionImp& definition, unsigned t, int (*erase)(zx_session_info_*, int, int));
  void Free() noexcept;

  zx_session_info_* session_ = nullptr;
  zx_defn_token_kept* kept_ = nullptr;
  int kind_ = 0;
  int index_ = -1;
  int position_ = -1;
  static TokenKeeper* active_;
};

// The definition's engine token t goes: to a listening keeper (one token
// at most), else deleted through erase (the kind's token delete).  The
// definition's locale is current.
void DropToken(DefinitionImp& definition, unsigned t, int (*erase)(zx_session_info_*, int, int));

}  // namespace TVPP
