// The two stages a definition can switch off as a whole, fixed groups
// (FixedGroupTemplate.h) at the top of the diagram that carry no token:
// GroupExtractionImp (categorization, then the extraction patterns) of an
// extraction definition, and GroupWordAnalysisImp (chopping, categorization,
// then the locale-guess patterns) of a locale-guess definition.  The used
// flag is read from the owner before the stored layout; switched off, a
// stage is valid whatever its boxes hold, and its boxes stay as they are.
//
// Built through PoolNew (session, x, y, previous, owner).
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/FixedGroupTemplate.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "tvpp/GroupFixed.h"

namespace TVPP {

// What both stages share; GET and SET are the owner's slots of the flag.
template <class Self, NodeType TYPE, class Interface, bool (DefinitionImp::*GET)() const,
          void (DefinitionImp::*SET)(bool) const>
class StageGroup : public FixedGroup<Self, TYPE, Interface> {
  using Base = FixedGroup<Self, TYPE, Interface>;

 public:
  bool Used() const override { return used_; }
  // The owner first: a refusal leaves the flag as it was.
  void Used(bool on) override {
    if (DefinitionImp* owner = this->Owner()) (owner->*SET)(on);
    used_ = on;
  }
  bool Valid(std::string& why) const override {
    why.clear();
    return !used_ || GroupImp::Valid(why);
  }
  Output* Run(const std::string& input) override { return this->RunOwner(input); }

 protected:
  StageGroup(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
             DefinitionImp* owner)
      : Base(session, std::string(), x, y, previous, owner, nullptr), used_(owner && (owner->*GET)()) {}
  StageGroup(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent), used_(source.used_) {}

 private:
  bool used_;
};

class GroupExtractionImp final
    : public StageGroup<GroupExtractionImp, GROUP_EXTRACTION, GroupExtraction, &DefinitionImp::GetExtractionGroupUsed,
                        &DefinitionImp::SetExtractionGroupUsed> {
 public:
  GroupExtractionImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                     DefinitionImp* owner);
  GroupExtractionImp(const GroupExtractionImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                     GroupImp* parent)
      : StageGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  // The categorization's files, then the patterns' grammars.
  void AllLibraries(LibraryFiles& libraries) const;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const;
  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const;

  GroupCategorizationImp* Categorization() const { return ChildAt<GroupCategorizationImp>(0); }
  GroupPatternExtractionImp* Patterns() const { return ChildAt<GroupPatternExtractionImp>(1); }
};

class GroupWordAnalysisImp final
    : public StageGroup<GroupWordAnalysisImp, GROUP_WORD_ANALYSIS, GroupWordAnalysis,
                        &DefinitionImp::GetWordAnalysisGroupUsed, &DefinitionImp::SetWordAnalysisGroupUsed> {
 public:
  GroupWordAnalysisImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                       DefinitionImp* owner);
  GroupWordAnalysisImp(const GroupWordAnalysisImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                       GroupImp* parent)
      : StageGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  // Chop tables and their vocabularies, the categorization's files, then
  // the patterns' grammars.
  void AllLibraries(LibraryFiles& libraries) const;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const;

  GroupLibChopImp* Chop() const { return ChildAt<GroupLibChopImp>(0); }
  GroupCategorizationImp* Categorization() const { return ChildAt<GroupCategorizationImp>(1); }
  GroupPatternGuessLocaleImp* Patterns() const { return ChildAt<GroupPatternGuessLocaleImp>(2); }
};

}  // namespace TVPP
