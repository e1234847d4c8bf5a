// A definition for the small objects definitions hand out: a stub parse
// definition that answers with a layout block and an entity list a test sets
// up, writes down every call it gets (one line each) and refuses what a test
// tells it to.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/support/ImplementException.h"
#include "stub_kind.h"

namespace tvpptest {

class RecordingDefinition : public StubDefinition<TVPP::DefinitionParse> {
 public:
  std::vector<std::string> calls;
  // The definition's entities, as its engine item would hold them.
  std::vector<TVPP::AbbrevDesc> entities;
  // Every setter throws while set; AddEntity only for this name.
  bool refuseAll = false;
  std::string refusedEntity;

  void SetParseOptimization(const TVPP::ParameterParseOptimization* settings, unsigned index) const override {
    Refuse();
    Record("SetParseOptimization " + std::to_string(index) + ": " + std::to_string(settings->ResourceLimit()) +
           " " + std::to_string(settings->Levels()) + " " + std::to_string(settings->InputLength()));
  }
  void SetDefaultCategory(unsigned index, const TVPP::CategoryLikelihoodImp* pair) const override {
    Refuse();
    Record("SetDefaultCategory " + std::to_string(index) + ": " + pair->Category() + " " +
           std::to_string(pair->Likelihood()));
  }
  void GetEntities(std::vector<TVPP::AbbrevDesc>& out) const override { out = entities; }
  void AddEntity(const std::string& name, const std::string& value, bool flag) const override {
    if (!refusedEntity.empty() && name == refusedEntity)
      throw TVPP::ExceptionInvalidInputImp("RecordingDefinition", "refused " + name);
    Record("AddEntity " + name + " " + value + (flag ? " *" : ""));
    Self().entities.push_back({name, value});
  }
  void RemoveAllEntities() const override {
    Refuse();
    Record("RemoveAllEntities");
    Self().entities.clear();
  }
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName) const override {
    Record("UpdateRenameEntity " + oldName + " -> " + newName);
  }
  void UpdateRemoveEntity(const std::string& name) const override { Record("UpdateRemoveEntity " + name); }

 private:
  RecordingDefinition& Self() const { return const_cast<RecordingDefinition&>(*this); }
  void Record(const std::string& call) const { Self().calls.push_back(call); }
  void Refuse() const {
    if (refuseAll) throw TVPP::ExceptionInvalidInputImp("RecordingDefinition", "refused");
  }
};

}  // namespace tvpptest
