// The base answers of the definition implementation base.
#include "objectmodel/definition/ImplementDefinition.h"

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinition";

[[noreturn]] void NotApplicable() { throw ExceptionConstraintViolatedImp(SOURCE, MSG_NOT_APPLICABLE); }

}  // namespace

DefinitionImp::DefinitionImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : layoutFromFile_(true), session_(session), index_(index), locale_(locale) {}

DefinitionImp::DefinitionImp(zx_session_info_* session, LocaleImp* locale) : session_(session), locale_(locale) {}

DefinitionImp::~DefinitionImp() = default;

void DefinitionImp::Touch() {}

void DefinitionImp::UpdateDatatypeName(const std::string& oldName, const std::string& newName) {
  if (datatype_ == oldName) datatype_ = newName;
}

void DefinitionImp::UsageOfLibrary(const std::string&, std::vector<UserOfFileLoaded>&) const {}

void DefinitionImp::GetTokens(std::vector<std::string>&) const {}

Node* DefinitionImp::FirstTokenGroup() const { NotApplicable(); }
void DefinitionImp::DeepCopyRepointEmbeddedParseDefinition(const std::string&, const std::string&) {
  NotApplicable();
}
std::string DefinitionImp::GetEmbeddedCaseDefinition(const std::string&) const { NotApplicable(); }
std::string DefinitionImp::GetEmbeddedParseDefinition() const { NotApplicable(); }
std::string DefinitionImp::GetEmbeddedLanguageDefinition() const { NotApplicable(); }
void DefinitionImp::DeepCopyRepointEmbeddedCaseDefinition(const std::string&, const std::string&) { NotApplicable(); }
void DefinitionImp::DeepCopyRepointEmbeddedLanguageDefinition(const std::string&, const std::string&) {
  NotApplicable();
}
ParameterParseOptimizationImp DefinitionImp::GetParseOptimization(unsigned) { NotApplicable(); }
void DefinitionImp::SetParseOptimization(const ParameterParseOptimization*, unsigned) const { NotApplicable(); }
void DefinitionImp::SetDefaultCategory(unsigned, const CategoryLikelihoodImp*) const { NotApplicable(); }
void DefinitionImp::GetEntities(std::vector<AbbrevDesc>&) const { NotApplicable(); }
void DefinitionImp::AddEntity(const std::string&, const std::string&, bool) const { NotApplicable(); }
void DefinitionImp::RemoveAllEntities() const { NotApplicable(); }
void DefinitionImp::UpdateRenameEntity(const std::string&, const std::string&) const { NotApplicable(); }
void DefinitionImp::UpdateRemoveEntity(const std::string&) const { NotApplicable(); }

}  // namespace TVPP
