// The implementation base every definition kind derives from (beside its
// kind interface), with the internal operations through which locales,
// boxes, notes and parameter objects reach a kind's settings.  A kind
// overrides the operations that apply to it; the others throw
// ExceptionConstraintViolated "Method is not applicable for this definition"
// and change nothing.  The operations without a base answer are pure.
//
// Only the operations in use so far are declared; the rest of the table
// joins with the definition framework.
#pragma once

#include <string>
#include <vector>

#include "ImplementParameters.h"
#include "tarvex82.h"
#include "tvpp/Definition.h"
#include "tvpp/Records.h"

namespace TVPP {

class DefinitionImp : public virtual Definition {
 public:
  DefinitionImp() = default;
  virtual ~DefinitionImp();
  DefinitionImp(const DefinitionImp&) = default;
  DefinitionImp& operator=(const DefinitionImp&) = default;

  // The definition's stored layout block, or null when it has none.  The
  // block stays the definition's: callers read it and never free it.
  virtual zx_xml_file* ReadLayoutBlock() const = 0;

  // The parse-optimisation settings of pattern index (0: a parse
  // definition's own), and storing them.
  virtual ParameterParseOptimizationImp GetParseOptimization(unsigned index);
  virtual void SetParseOptimization(const ParameterParseOptimization* settings, unsigned index) const;

  // Writes the pair into default category index.
  virtual void SetDefaultCategory(unsigned index, const CategoryLikelihoodImp* pair) const;

  // The definition's entities (abbreviation: the entity name).
  virtual void GetEntities(std::vector<AbbrevDesc>& out) const;
  virtual void AddEntity(const std::string& name, const std::string& value, bool flag) const;
  virtual void RemoveAllEntities() const;
  // Lets the diagram follow an entity renamed or removed in its list.
  virtual void UpdateRenameEntity(const std::string& oldName, const std::string& newName) const;
  virtual void UpdateRemoveEntity(const std::string& name) const;
};

}  // namespace TVPP
