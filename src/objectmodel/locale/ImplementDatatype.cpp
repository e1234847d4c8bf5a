#include "objectmodel/locale/ImplementDatatype.h"

#include <algorithm>
#include <utility>

#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"
#include "tvpp/Locale.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDatatype";
constexpr char COMMENTS_TYPE[] = "Comments";
constexpr char COMMENTS_VERSION[] = "1.0";

int EngineIndex(uint32_t index) { return static_cast<int>(index); }

TokenImp* TokenOf(Token* token) { return static_cast<TokenImp*>(token); }

std::string TokenNameInEngine(zx_session_info_* session, uint32_t datatypeIndex, uint32_t tokenIndex) {
  char name[ZX_DATATYPE_TEXT_SIZE] = {0};
  ZxCall(session, zx_datatype_token_value_get, EngineIndex(datatypeIndex), EngineIndex(tokenIndex), name);
  return name;
}

// The user that keeps a token from going: the first loaded one, else the
// first found in a file.
DefinitionUser FirstUser(const std::vector<UserOfFileLoaded>& loaded, const std::vector<UserOfFileNotLoaded>& files) {
  DefinitionUser user;
  if (!loaded.empty()) {
    const UserOfFileLoaded& first = loaded.front();
    if (first.locale) user.iso = first.locale->ISO();
    if (first.definition) {
      user.definitionName = first.definition->Name();
      user.definitionType = first.definition->Type();
    }
  } else if (!files.empty()) {
    user.iso = files.front().iso;
    user.definitionName = files.front().definitionName;
    user.definitionType = files.front().definitionType;
  }
  return user;
}

}  // namespace

// ---- tokens ----

TokenImp::TokenImp(zx_session_info_* session, uint32_t datatypeIndex, uint32_t tokenIndex, DatatypeImp* datatype)
    : session_(session),
      datatypeIndex_(datatypeIndex),
      tokenIndex_(tokenIndex),
      datatype_(datatype),
      locale_(datatype->OwnerLocale()) {
  locale_->MakeCurrent();
  name_ = TokenNameInEngine(session_, datatypeIndex_, tokenIndex_);
}

TokenImp::TokenImp(zx_session_info_* session, uint32_t datatypeIndex, DatatypeImp* datatype)
    : session_(session),
      datatypeIndex_(datatypeIndex),
      tokenIndex_(UINT32_MAX),
      datatype_(datatype),
      locale_(datatype->OwnerLocale()) {
  locale_->MakeCurrent();
  int at = -1;
  ZxCall(session_, zx_aaaabr, EngineIndex(datatypeIndex_), &at);
  tokenIndex_ = static_cast<uint32_t>(at);
}

TokenImp::~TokenImp() = default;

TokenImp* TokenImp::PoolNewFromIndex(zx_session_info_* session, uint32_t datatypeIndex, uint32_t tokenIndex,
                                     DatatypeImp* datatype) {
  return PoolNewObject<TokenImp>(session, datatypeIndex, tokenIndex, datatype);
}

TokenImp* TokenImp::PoolNew(zx_session_info_* session, uint32_t datatypeIndex, DatatypeImp* datatype) {
  return PoolNewObject<TokenImp>(session, datatypeIndex, datatype);
}

void TokenImp::Name(const std::string& name) {
  locale_->RequireEditable(SOURCE);
  RequireNameFits(SOURCE, name);
  const std::string old = name_;
  if (name == old && !old.empty()) return;
  // Definitions know tokens by name: two of one name could not be told apart.
  for (const Token* other : datatype_->Tokens())
    if (other != this && other->Name() == name && !name.empty())
      throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_DUPLICATE_NAME, name));
  // Refused before the engine changes when a definition here or a locale
  // below cannot take it.
  locale_->RequireChangeCanReach(old.empty()
                                     ? LocaleChange::Of(LocaleChange::TOKEN_ADDED, datatype_->Name(), name, "")
                                     : LocaleChange::Of(LocaleChange::TOKEN_RENAMED, datatype_->Name(), old, name));
  locale_->MakeCurrent();
  // The engine keeps a name it refuses: the old one goes back, so that
  // object and engine agree and no refused name is ever saved.
  auto putBack = [&] { zx_aaaabq(session_, EngineIndex(datatypeIndex_), EngineIndex(tokenIndex_), old.c_str()); };
  const int status = zx_aaaabq(session_, EngineIndex(datatypeIndex_), EngineIndex(tokenIndex_), name.c_str());
  if (status < 0) {
    ExceptionSingleImp failure(status, session_);
    putBack();
    throw failure;
  }
  std::string stored = TokenNameInEngine(session_, datatypeIndex_, tokenIndex_);
  // Definitions know tokens by name: an empty one would be saved as a
  // record without a key.
  if (stored.empty()) {
    putBack();
    throw ExceptionInvalidInputImp(SOURCE, MSG_EMPTY_STRING);
  }
  if (stored == old) return;
  name_ = std::move(stored);
  // Should a definition or locale still refuse, the token takes its old
  // name back first, then every party that took the new one.
  CascadeScope scope;
  scope.Origin([this, old] {
    locale_->MakeCurrent();
    zx_aaaabq(session_, EngineIndex(datatypeIndex_), EngineIndex(tokenIndex_), old.c_str());
    name_ = old;
  });
  datatype_->UpdateTokenName(old, name_);
  scope.Commit();
}

bool TokenImp::CanBeRemoved() const {
  // A token never named is known to no definition.
  if (name_.empty()) return true;
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> files;
  locale_->UsageOfToken(datatype_->Name(), name_, false, loaded, files);
  return loaded.empty() && files.empty();
}

// ---- datatypes ----

DatatypeImp::DatatypeImp(zx_session_info_* session, uint32_t index, LocaleImp* locale)
    : session_(session), index_(index), locale_(locale) {
  locale_->MakeCurrent();
  try {
    ReadFromEngine();
    ReadComment();
  } catch (...) {
    DestroyTokens();
    throw;
  }
}

DatatypeImp::DatatypeImp(zx_session_info_* session, const std::string& name, LocaleImp* locale)
    : dirty_(true), session_(session), locale_(locale) {
  locale_->RequireEditable(SOURCE);
  RequireNameFits(SOURCE, name);
  locale_->MakeCurrent();
  int at = -1;
  ZxCall(session_, zx_aaaabt, name.c_str(), &at);
  AdoptNew(at);
}

DatatypeImp::DatatypeImp(const DatatypeImp* source, const std::string& name, LocaleImp* locale)
    : dirty_(true), session_(locale->Session()), locale_(locale) {
  if (!source) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DATATYPE);
  locale_->RequireEditable(SOURCE);
  RequireNameFits(SOURCE, name);
  locale_->MakeCurrent();
  int at = -1;
  ZxCall(session_, zx_aaaapc, source->name_.c_str(), name.c_str(), &at);
  AdoptNew(at);
}

DatatypeImp::~DatatypeImp() { DestroyTokens(); }

void DatatypeImp::AdoptNew(int at) {
  index_ = static_cast<uint32_t>(at);
  try {
    ReadFromEngine();
  } catch (...) {
    // Give back what was taken: no object, no engine datatype.
    DestroyTokens();
    zx_aaaapi(session_, at);
    throw;
  }
}

DatatypeImp* DatatypeImp::PoolNewFromIndex(zx_session_info_* session, uint32_t index, LocaleImp* locale) {
  return PoolNewObject<DatatypeImp>(session, index, locale);
}

DatatypeImp* DatatypeImp::PoolNew(zx_session_info_* session, const std::string& name, LocaleImp* locale) {
  return PoolNewObject<DatatypeImp>(session, name, locale);
}

DatatypeImp* DatatypeImp::PoolNewCopy(const DatatypeImp* source, const std::string& name, LocaleImp* locale) {
  return PoolNewObject<DatatypeImp>(source, name, locale);
}

void DatatypeImp::ReadFromEngine() {
  const int index = EngineIndex(index_);
  char name[ZX_DATATYPE_NAME_SIZE] = {0};
  ZxCall(session_, zx_datatype_name_get_by_index, index, name);
  name_ = name;
  char example[ZX_DATATYPE_TEXT_SIZE] = {0};
  ZxCall(session_, zx_datatype_example_get, index, example);
  example_ = example;
  int count = 0;
  ZxCall(session_, zx_datatype_token_count_get, index, &count);
  DestroyTokens();
  tokens_.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    tokens_.push_back(
        RequirePoolObject(TokenImp::PoolNewFromIndex(session_, index_, static_cast<uint32_t>(i), this), SOURCE));
}

void DatatypeImp::DestroyTokens() {
  for (Token* token : tokens_) PoolDestroy(TokenOf(token));
  tokens_.clear();
}

void DatatypeImp::Name(const std::string& name) {
  locale_->RequireEditable(SOURCE);
  if (name == name_) return;
  RequireNameFits(SOURCE, name);
  // The definitions that follow the rename, here and below, would find
  // another datatype of that name first (a child's own, or this locale's
  // in place of an ancestor's): refused before anything changes.  The
  // locale's own names are the engine's to refuse.
  if (auto* deep = dynamic_cast<LocaleDeepImp*>(locale_)) {
    const std::string holder = deep->DatatypeNameMet(name, this);
    if (!holder.empty())
      throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_DUPLICATE_NAME, name + " (" + holder + ")"));
  }
  locale_->RequireChangeCanReach(LocaleChange::Of(LocaleChange::DATATYPE_RENAMED, name_, "", name));
  locale_->MakeCurrent();
  ZxCall(session_, zx_aaaabl, EngineIndex(index_), name.c_str());
  char stored[ZX_DATATYPE_NAME_SIZE] = {0};
  const int status = zx_datatype_name_get_by_index(session_, EngineIndex(index_), stored);
  if (status < 0) {
    ExceptionSingleImp failure(status, session_);
    zx_aaaabl(session_, EngineIndex(index_), name_.c_str());
    throw failure;
  }
  const std::string old = std::exchange(name_, stored);
  if (name_ == old) return;
  CascadeScope scope;
  scope.Origin([this, old] {
    locale_->MakeCurrent();
    zx_aaaabl(session_, EngineIndex(index_), old.c_str());
    name_ = old;
  });
  locale_->UpdateDatatypeName(old, name_, false);
  scope.Commit();
}

void DatatypeImp::Example(const std::string& example) {
  locale_->RequireEditable(SOURCE);
  locale_->MakeCurrent();
  ZxCall(session_, zx_aaaabn, EngineIndex(index_), example.c_str());
  char stored[ZX_DATATYPE_TEXT_SIZE] = {0};
  ZxCall(session_, zx_datatype_example_get, EngineIndex(index_), stored);
  example_ = stored;
}

bool DatatypeImp::CanBeRemoved() const {
  DefinitionUser user;
  return !locale_->UsageOfDatatype(name_, false, user);
}

bool DatatypeImp::Editable() const {
  locale_->MakeCurrent();
  int flag = 0;
  ZxCall(session_, zx_datatype_editable_flag_get, EngineIndex(index_), &flag);
  return flag != 0;
}

Token* DatatypeImp::AddToken() {
  locale_->RequireEditable(SOURCE);
  tokens_.reserve(tokens_.size() + 1);
  TokenImp* token = RequirePoolObject(TokenImp::PoolNew(session_, index_, this), SOURCE);
  tokens_.push_back(token);
  return token;
}

void DatatypeImp::RemoveToken(Token* token) {
  locale_->RequireEditable(SOURCE);
  const auto at = std::find(tokens_.begin(), tokens_.end(), token);
  if (!token || at == tokens_.end()) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_TOKEN);
  TokenImp* removed = TokenOf(token);
  const std::string name = removed->name_;
  // A token never named is known to no definition, here or below.
  if (!name.empty()) {
    std::vector<UserOfFileLoaded> loaded;
    std::vector<UserOfFileNotLoaded> files;
    locale_->UsageOfToken(name_, name, false, loaded, files);
    if (!loaded.empty() || !files.empty()) throw ExceptionUsedByOtherImp(FirstUser(loaded, files));
    locale_->RequireChangeCanReach(LocaleChange::Of(LocaleChange::TOKEN_REMOVED, name_, name, ""));
  }
  // The definitions here and below first, all or nothing (each keeps the
  // token aside to put it back in its place); the datatype's own token goes
  // once nothing is left that could fail and need it back.
  if (!name.empty()) {
    CascadeScope scope;
    locale_->RemoveToken(name_, name, false);
    scope.Commit();
  }
  locale_->MakeCurrent();
  const uint32_t position = removed->tokenIndex_;
  ZxCall(session_, zx_aaaabs, EngineIndex(index_), EngineIndex(position));
  tokens_.erase(at);
  PoolDestroy(removed);
  for (Token* later : tokens_)
    if (TokenOf(later)->tokenIndex_ > position) --TokenOf(later)->tokenIndex_;
}

void DatatypeImp::Unload() {
  locale_->MakeCurrent();
  ZxCall(session_, zx_aaaapi, EngineIndex(index_));
}

void DatatypeImp::Destroy() { PoolDestroy(this); }

void DatatypeImp::Export(zx_xml_file* container) const {
  locale_->MakeCurrent();
  ZxCall(session_, zx_datatype_write, container, EngineIndex(index_));
}

void DatatypeImp::UpdateTokenName(const std::string& oldName, const std::string& newName) {
  if (oldName.empty())
    locale_->AddToken(name_, newName, false);
  else
    locale_->RenameToken(name_, oldName, newName, false);
}

void DatatypeImp::ReadComment() {
  locale_->MakeCurrent();
  zx_xml_file* block = nullptr;
  ZxCall(session_, zx_datatype_comments_get, EngineIndex(index_), &block);
  comment_ = ReadCommentRecords(block);
}

void DatatypeImp::WriteComment() {
  locale_->MakeCurrent();
  const int index = EngineIndex(index_);
  zx_xml_file* current = nullptr;
  ZxCall(session_, zx_datatype_comments_get, index, &current);
  if (comment_.empty() && !current) return;
  // An empty block clears the datatype's; the engine keeps a block only when
  // it holds records, and then owns it.
  XmlDocument block(session_);
  ZxCall(session_, zx_aaaaxe, COMMENTS_TYPE, COMMENTS_VERSION, block.Out());
  WriteCommentRecords(session_, block.get(), comment_);
  ZxCall(session_, zx_datatype_comments_set, index, block.get());
  if (block.get()->record_count > 0) block.Release();
}

}  // namespace TVPP
