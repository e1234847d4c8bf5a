// The categorization stage of one token, a fixed group
// (FixedGroupTemplate.h): normalization, vocabularies, categorization
// regexlibs, then, except in gender definitions, the number check and the
// default categories.  Parse and identification definitions hold it
// directly; extraction, word-analysis and gender token groups hold it
// inside.  Definitions reach its children by position.
//
// Built through PoolNew (session, token, x, y, previous, owner, parent).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "objectmodel/diagram/FixedGroupTemplate.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupNormalization.h"
#include "tvpp/GroupFixed.h"

namespace TVPP {

class NodeNumberCheckImp;
class NodeDefaultCategoriesImp;

class GroupCategorizationImp final
    : public FixedGroup<GroupCategorizationImp, GROUP_CATEGORIZATION, GroupCategorization> {
 public:
  GroupCategorizationImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                         const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  GroupCategorizationImp(const GroupCategorizationImp& source, const std::vector<Node*>& previous,
                         DefinitionImp* owner, GroupImp* parent)
      : FixedGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  OutputNodeLibVocab* Run(const std::string& input) override;

  // The files of the normalization regexlibs, the vocabularies and the
  // categorization regexlibs, in that order.
  void AllLibraries(LibraryFiles& libraries) const;
  // The definition's categories changed: regexlib boxes and default
  // categories outside the set go.  Nothing in a gender definition.
  void UpdateCategories(const std::set<std::string>& categories);
  // Settings of another categorization group of the definition, child by
  // child at the same position; nothing is written to the owner.
  void CopyNormalizationFrom(const GroupCategorizationImp& source);
  void CopyVocabsFrom(const GroupCategorizationImp& source);
  void CopyFuzzyFrom(const GroupCategorizationImp& source);
  // Every categorization regexlib box removed, the first each time, each
  // removal written to the owner.
  void ClearCategorizationRegexlibs();

  GroupNormalizationImp* Normalization() const { return ChildAt<GroupNormalizationImp>(0); }
  GroupLibVocabImp* Vocabularies() const { return ChildAt<GroupLibVocabImp>(1); }
  GroupLibRegexCategorizationImp* Regexlibs() const { return ChildAt<GroupLibRegexCategorizationImp>(2); }
  // Null in a gender definition.
  NodeNumberCheckImp* NumberCheck() const;
  NodeDefaultCategoriesImp* DefaultCategories() const;
};

}  // namespace TVPP
