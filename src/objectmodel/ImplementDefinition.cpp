// The base answers of the definition implementation base.
#include "ImplementDefinition.h"

#include "ImplementException.h"
#include "Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinition";

// Being marked as not returning lets GetParseOptimization below end without a return value.
[[noreturn]] void NotApplicable() { throw ExceptionConstraintViolatedImp(SOURCE, MSG_NOT_APPLICABLE); }

}  // namespace

DefinitionImp::~DefinitionImp() = default;

// These base answers throw before looking at an argument, so a null pointer or an index out of
// range gives the same exception as a valid one. A kind that supports an operation must override
// it completely and not call the base.
ParameterParseOptimizationImp DefinitionImp::GetParseOptimization(unsigned) { NotApplicable(); }
void DefinitionImp::SetParseOptimization(const ParameterParseOptimization*, unsigned) const { NotApplicable(); }
void DefinitionImp::SetDefaultCategory(unsigned, const CategoryLikelihoodImp*) const { NotApplicable(); }
void DefinitionImp::GetEntities(std::vector<AbbrevDesc>&) const { NotApplicable(); }
void DefinitionImp::AddEntity(const std::string&, const std::string&, bool) const { NotApplicable(); }
void DefinitionImp::RemoveAllEntities() const { NotApplicable(); }
void DefinitionImp::UpdateRenameEntity(const std::string&, const std::string&) const { NotApplicable(); }
void DefinitionImp::UpdateRemoveEntity(const std::string&) const { NotApplicable(); }

}  // namespace TVPP
