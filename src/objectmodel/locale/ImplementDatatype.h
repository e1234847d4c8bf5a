// A datatype of a locale and its tokens, mirroring the engine's datatype at
// an index of the owning locale.  Every operation makes the locale current
// first; an engine failure throws ExceptionSingle and leaves the object as
// it was.  A change goes to the engine first; the object then keeps what
// the engine stored (names trimmed of blanks) and the locale hears of it
// (UpdateDatatypeName, AddToken, RenameToken, RemoveToken with fromParent
// false), which carries it into the definitions and the locales below; a
// token removal is the one the locale hears of first.
// Edits of a read-only locale's datatype throw ExceptionConstraintViolated,
// and so do renames and token changes that a read-only deep locale below
// would need (RequireChangeCanReach), before the engine changes.  A rename
// to a name an ancestor or a locale below holds (ignoring case) throws
// ExceptionInvalidInput "Duplicate name: <name> (<ISO>)" before the engine
// is asked; a name of the locale's own is the engine's to refuse.
//
// The locale owns its datatypes, a datatype its tokens; both come from the
// pool and end with Destroy (datatype) or with their owner (token).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Datatype.h"

namespace TVPP {

class DatatypeImp;
class LocaleImp;

class TokenImp : public Token {
 public:
  // The token the engine holds at tokenIndex.
  TokenImp(zx_session_info_* session, uint32_t datatypeIndex, uint32_t tokenIndex, DatatypeImp* datatype);
  // A new token at the end of the datatype, without a name (the engine
  // refuses a 33rd).
  TokenImp(zx_session_info_* session, uint32_t datatypeIndex, DatatypeImp* datatype);
  virtual ~TokenImp();
  TokenImp(const TokenImp&) = default;
  TokenImp& operator=(const TokenImp&) = default;

  static TokenImp* PoolNewFromIndex(zx_session_info_* session, uint32_t datatypeIndex, uint32_t tokenIndex,
                                    DatatypeImp* datatype);
  static TokenImp* PoolNew(zx_session_info_* session, uint32_t datatypeIndex, DatatypeImp* datatype);

  // A name the engine refuses (taken, ignoring case, by another token of
  // the datatype, or holding a comma) throws, and the engine keeps the old
  // one; so does a name that is empty once trimmed.  The first name a token
  // gets is announced as an added token, later ones as renames; an
  // unchanged name is not announced.
  void Name(const std::string& name) override;
  const std::string& Name() const override { return name_; }
  // No definition, here or below, uses the token.
  bool CanBeRemoved() const override;

  uint32_t TokenIndex() const { return tokenIndex_; }
  DatatypeImp* Owner() const { return datatype_; }

 private:
  friend class DatatypeImp;

  std::string name_;
  zx_session_info_* session_;
  uint32_t datatypeIndex_;
  uint32_t tokenIndex_;
  DatatypeImp* datatype_;
  LocaleImp* locale_;
};

class DatatypeImp : public Datatype {
 public:
  // The datatype the engine holds at index, clean.
  DatatypeImp(zx_session_info_* session, uint32_t index, LocaleImp* locale);
  // A new datatype of that name in the locale, dirty: no file holds it yet.
  DatatypeImp(zx_session_info_* session, const std::string& name, LocaleImp* locale);
  // A copy of source under name in locale (the engine looks the source up
  // by name in the locale and its parents): example and token names as the
  // engine copied them, an empty comment, dirty.
  DatatypeImp(const DatatypeImp* source, const std::string& name, LocaleImp* locale);
  virtual ~DatatypeImp();
  // Memberwise, token pointers included; nothing in the object model copies
  // a datatype this way.
  DatatypeImp(const DatatypeImp&) = default;
  DatatypeImp& operator=(const DatatypeImp&) = default;

  static DatatypeImp* PoolNewFromIndex(zx_session_info_* session, uint32_t index, LocaleImp* locale);
  static DatatypeImp* PoolNew(zx_session_info_* session, const std::string& name, LocaleImp* locale);
  static DatatypeImp* PoolNewCopy(const DatatypeImp* source, const std::string& name, LocaleImp* locale);

  // A name the engine refuses (taken in the locale, a comma, empty) throws
  // and nothing changes; so does a name, ignoring case, that an ancestor or
  // a locale below the rename reaches holds (ExceptionInvalidInput
  // "Duplicate name: <name> (<ISO>)").  The same name again changes nothing.
  void Name(const std::string& name) override;
  const std::string& Name() const override { return name_; }
  void Example(const std::string& example) override;
  const std::string& Example() const override { return example_; }
  // Written to the engine by WriteComment.
  std::string& Comment() override { return comment_; }
  bool CanBeRemoved() const override;
  bool Editable() const override;
  const std::vector<Token*>& Tokens() const override { return tokens_; }
  Token* AddToken() override;
  // "No such token" for a token of another datatype; ExceptionUsedByOther
  // naming the first user when a definition uses it.  Otherwise the locale
  // hears of it first (every definition here and below drops it, or, on a
  // failure, none), then the engine removes it and the later tokens move
  // down one place.
  void RemoveToken(Token* token) override;
  bool& Dirty() override { return dirty_; }

  LocaleImp* OwnerLocale() const { return locale_; }
  uint32_t Index() const { return index_; }
  // Unloads the datatype from the engine; its index stays taken (the
  // engine's other datatypes keep theirs).
  void Unload();
  void Destroy();
  // Adds the datatype to a locale container (the engine's "Datatype" part).
  void Export(zx_xml_file* container) const;
  // Announces a token's new name to the locale: added when old is empty.
  void UpdateTokenName(const std::string& oldName, const std::string& newName);
  // Comment from the engine's comment block, and back: one record per line.
  // An empty comment leaves the datatype without a block.
  void ReadComment();
  void WriteComment();

 private:
  // Reads name, example and tokens of the engine's datatype at index_.
  void ReadFromEngine();
  // Takes the engine datatype just made at `at`; removes it again when it cannot be read.
  void AdoptNew(int at);
  void DestroyTokens();

  std::string name_;
  std::string example_;
  std::string comment_;
  std::vector<Token*> tokens_;
  bool dirty_ = false;
  zx_session_info_* session_;
  uint32_t index_ = UINT32_MAX;
  LocaleImp* locale_;
};

}  // namespace TVPP
