// The token groups: one fixed group (FixedGroupTemplate.h) per token of a
// gender, match or standardization definition, holding that token's chain of
// stages.  Every box below carries the group's token, so it reads and writes
// that token's settings.  A token not in use keeps its group; switching it
// goes through Used.
//
// Built through PoolNew (session, token, x, y, previous, owner) at the top
// of the diagram.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/FixedGroupTemplate.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupNormalization.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "tvpp/GroupFixed.h"

namespace TVPP {

// What the three token groups share: the token, the in-use flag read from
// the owner before the stored layout, validity that counts only while in
// use, the owner's limits, Run and renaming.  Self::EmptyLists empties the
// lists a token loses when it is switched off.
template <class Self, NodeType TYPE, class Interface>
class TokenGroup : public FixedGroup<Self, TYPE, Interface> {
  using Base = FixedGroup<Self, TYPE, Interface>;

 public:
  const std::string& Token() const override { return this->TokenName(); }
  bool Used() const override { return inUse_; }
  // Off: every list of the token emptied, the owner's first and then the
  // boxes, list by list; a refusal stops there with both still agreeing and
  // the flag unchanged.  The owner's UseToken comes last, because it may
  // rebuild the diagram and end this group: nothing here runs after it,
  // except when the engine refused the switch (the owner rebuilds only
  // after the engine took it): then the flag goes back.
  void Used(bool on) override {
    if (inUse_ && !on) static_cast<Self*>(this)->EmptyLists();
    const bool before = inUse_;
    inUse_ = on;
    DefinitionImp* owner = this->Owner();
    const std::string token = this->TokenName();
    if (!owner) return;
    try {
      owner->UseToken(token, on);
    } catch (...) {
      bool engineTookIt = true;
      try {
        engineTookIt = owner->UsesToken(token) == on;
      } catch (...) {
      }
      if (!engineTookIt) inUse_ = before;
      throw;
    }
  }
  // A token out of use is valid whatever its boxes hold.
  bool Valid(std::string& why) const override {
    why.clear();
    return !inUse_ || GroupImp::Valid(why);
  }
  // The owner's limits; adding and removing children still refuse.
  bool AllowMore() const override {
    return this->Owner() && this->Owner()->AllowMore(NODE_TYPE_NONE, static_cast<unsigned>(this->Children().size()));
  }
  bool AllowLess() const override {
    return this->Owner() && this->Owner()->AllowLess(NODE_TYPE_NONE, static_cast<unsigned>(this->Children().size()));
  }
  // The group and every box below it take name, so that a copied
  // definition's boxes write under its own token.
  void SetToken(const std::string& name) { Rename(*this, name); }

 protected:
  TokenGroup(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
             const std::vector<Node*>& previous, DefinitionImp* owner)
      : Base(session, token, x, y, previous, owner, nullptr), inUse_(owner && owner->UsesToken(token)) {}
  TokenGroup(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent), inUse_(source.inUse_) {}

 private:
  static void Rename(NodeImp& box, const std::string& name) {
    box.TokenName(name);
    if (auto* group = dynamic_cast<GroupImp*>(&box))
      for (Node* child : group->Children()) Rename(dynamic_cast<NodeImp&>(*child), name);
  }

  bool inUse_;
};

class GroupTokenGenderImp final : public TokenGroup<GroupTokenGenderImp, GROUP_TOKEN_GENDER, GroupTokenGender> {
 public:
  GroupTokenGenderImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                      const std::vector<Node*>& previous, DefinitionImp* owner);
  GroupTokenGenderImp(const GroupTokenGenderImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                      GroupImp* parent)
      : TokenGroup(source, previous, owner, parent), categories_(source.categories_) {}

  static FixedChildTable ChildRows();

  // The owner's list first, then the cache.
  void TokenCategories(const std::vector<CategoryValue>& categories) override;
  const std::vector<CategoryValue>& TokenCategories() const override { return categories_; }
  void Entities(std::vector<AbbrevDesc>& out) const override;
  void Categories(std::vector<AbbrevDesc>& out) const override;
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

  // Chop tables and their vocabularies, then the categorization's files.
  void AllLibraries(LibraryFiles& libraries) const;
  // An entity renamed or removed in the definition: the categories and the
  // categorization regexlibs follow (nothing for a token out of use).
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName);
  void UpdateRemoveEntity(const std::string& name);
  // Takes the chop table, normalization, vocabularies and fuzzy setting of
  // another token's group, writing nothing; categorization regexlibs,
  // categories and the flag stay.
  void CopySettingsFrom(const GroupTokenGenderImp& source);
  void EmptyLists();

  GroupLibChopImp* Chop() const { return ChildAt<GroupLibChopImp>(0); }
  GroupCategorizationImp* Categorization() const { return ChildAt<GroupCategorizationImp>(1); }

 private:
  std::vector<CategoryValue> categories_;
};

class GroupTokenMatchImp final : public TokenGroup<GroupTokenMatchImp, GROUP_TOKEN_MATCH, GroupTokenMatch> {
 public:
  GroupTokenMatchImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                     const std::vector<Node*>& previous, DefinitionImp* owner);
  GroupTokenMatchImp(const GroupTokenMatchImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                     GroupImp* parent)
      : TokenGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  Output* Run(const ParsedInput& input, int sensitivity) override { return RunOwner(input, sensitivity); }
  Output* Run(const std::string& input, int sensitivity) override { return RunOwner(input, sensitivity); }

  // Match regexlibs, noise vocabularies, match schemes, phonetics.
  void AllLibraries(LibraryFiles& libraries) const;
  void EmptyLists();

  GroupNormalizationMatchImp* Normalization() const { return ChildAt<GroupNormalizationMatchImp>(0); }
  GroupLibVocabNoiseImp* NoiseVocabularies() const { return ChildAt<GroupLibVocabNoiseImp>(1); }
  GroupLibSchemeMatchImp* Schemes() const { return ChildAt<GroupLibSchemeMatchImp>(2); }
  GroupLibPhoneticsImp* Phonetics() const { return ChildAt<GroupLibPhoneticsImp>(3); }
};

class GroupTokenStandardizationImp final
    : public TokenGroup<GroupTokenStandardizationImp, GROUP_TOKEN_STANDARDIZATION, GroupTokenStandardization> {
 public:
  GroupTokenStandardizationImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                               const std::vector<Node*>& previous, DefinitionImp* owner);
  GroupTokenStandardizationImp(const GroupTokenStandardizationImp& source, const std::vector<Node*>& previous,
                               DefinitionImp* owner, GroupImp* parent)
      : TokenGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

  // Normalization regexlibs, then standardization schemes.
  void AllLibraries(LibraryFiles& libraries) const;
  // The case node shows name; nothing is written (the owner holds it).
  void SetEmbeddedCaseDefinition(const std::string& name);
  // Both lists, then the case node through its setters.
  void EmptyLists();

  GroupNormalizationImp* Normalization() const { return ChildAt<GroupNormalizationImp>(0); }
  GroupLibSchemePreprocessingImp* Schemes() const { return ChildAt<GroupLibSchemePreprocessingImp>(1); }
  NodeDefinitionEmbeddedCaseImp* CaseNode() const { return ChildAt<NodeDefinitionEmbeddedCaseImp>(2); }
};

}  // namespace TVPP
