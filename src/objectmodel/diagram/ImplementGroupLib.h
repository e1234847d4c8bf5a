// The seventeen library groups, thin classes on the library group template
// (LibraryGroupTemplate.h): each adds its interface's Run forms; the
// vocabulary group adds its fuzzy setting and the categories of its
// vocabularies.
//
// Built through PoolNew in the row's form: (session, token, count, x, y,
// previous, owner, parent), without the parent (form 2), or without token
// and parent (form 3).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "objectmodel/diagram/LibraryGroupTemplate.h"
#include "tvpp/GroupLib.h"

namespace TVPP {

#define TVPP_LIBRARY_GROUP_CLASS(Name, Type, Child, Form, RunForms)                         \
  class Name##Imp final : public LibraryGroup<Name##Imp, Type, Name, Child, Form> {         \
   public:                                                                                  \
    using LibraryGroup::LibraryGroup;                                                       \
    Name##Imp(const Name##Imp& source, const std::vector<Node*>& previous, DefinitionImp* owner, \
              GroupImp* parent)                                                             \
        : LibraryGroup(source, previous, owner, parent) {}                                  \
    RunForms                                                                                \
  };

#define TVPP_LIBRARY_GROUP_RUN_BOTH                                               \
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }      \
  Output* Run(const std::string& input) override { return RunOwner(input); }
#define TVPP_LIBRARY_GROUP_RUN_SENSITIVITY                                                                 \
  Output* Run(const ParsedInput& input, int sensitivity) override { return RunOwner(input, sensitivity); } \
  Output* Run(const std::string& input, int sensitivity) override { return RunOwner(input, sensitivity); }
#define TVPP_LIBRARY_GROUP_RUN_TEXT \
  Output* Run(const std::string& input) override { return RunOwner(input); }

// Takes over the list of another group of its class (a gender
// definition's other token), writing nothing.
#define TVPP_LIBRARY_GROUP_COPY_SETTINGS(Name) \
  void CopySettingsFrom(const Name##Imp& source) { CopyChildrenFrom(source); }

// clang-format off
TVPP_LIBRARY_GROUP_CLASS(GroupLibChop, GROUP_LIB_CHOP, NodeLibChopImp, 1, TVPP_LIBRARY_GROUP_RUN_BOTH TVPP_LIBRARY_GROUP_COPY_SETTINGS(GroupLibChop))
TVPP_LIBRARY_GROUP_CLASS(GroupLibPhonetics, GROUP_LIB_PHONETICS, NodeLibPhoneticsImp, 1, TVPP_LIBRARY_GROUP_RUN_SENSITIVITY)
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexGuess, GROUP_LIB_REGEX_GUESS, NodeLibRegexGuessImp, 3, TVPP_LIBRARY_GROUP_RUN_TEXT)
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexKnownPattern, GROUP_LIB_REGEX_KNOWN_PATTERN, NodeLibRegexKnownPatternImp, 3, TVPP_LIBRARY_GROUP_RUN_TEXT)
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexMatch, GROUP_LIB_REGEX_MATCH, NodeLibRegexMatchImp, 1, TVPP_LIBRARY_GROUP_RUN_SENSITIVITY)
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexNormalization, GROUP_LIB_REGEX_NORMALIZATION, NodeLibRegexNormalizationImp, 1, TVPP_LIBRARY_GROUP_RUN_BOTH TVPP_LIBRARY_GROUP_COPY_SETTINGS(GroupLibRegexNormalization))
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexPostprocessing, GROUP_LIB_REGEX_POSTPROCESSING, NodeLibRegexPostprocessingImp, 2, TVPP_LIBRARY_GROUP_RUN_BOTH)
TVPP_LIBRARY_GROUP_CLASS(GroupLibRegexPreprocessing, GROUP_LIB_REGEX_PREPROCESSING, NodeLibRegexPreprocessingImp, 2, TVPP_LIBRARY_GROUP_RUN_BOTH)
TVPP_LIBRARY_GROUP_CLASS(GroupLibSchemeExtraction, GROUP_LIB_SCHEME_EXTRACTION, NodeLibSchemeExtractionImp, 3, TVPP_LIBRARY_GROUP_RUN_TEXT)
TVPP_LIBRARY_GROUP_CLASS(GroupLibSchemeKnownWord, GROUP_LIB_SCHEME_KNOWN_WORD, NodeLibSchemeKnownWordImp, 3, TVPP_LIBRARY_GROUP_RUN_TEXT)
TVPP_LIBRARY_GROUP_CLASS(GroupLibSchemeLanguage, GROUP_LIB_SCHEME_LANGUAGE, NodeLibSchemeLanguageImp, 3, TVPP_LIBRARY_GROUP_RUN_TEXT)
TVPP_LIBRARY_GROUP_CLASS(GroupLibSchemeMatch, GROUP_LIB_SCHEME_MATCH, NodeLibSchemeMatchImp, 1, TVPP_LIBRARY_GROUP_RUN_SENSITIVITY)
TVPP_LIBRARY_GROUP_CLASS(GroupLibSchemePreprocessing, GROUP_LIB_SCHEME_PREPROCESSING, NodeLibSchemePreprocessingImp, 1, TVPP_LIBRARY_GROUP_RUN_BOTH)
TVPP_LIBRARY_GROUP_CLASS(GroupLibVocabNoise, GROUP_LIB_VOCAB_NOISE, NodeLibVocabNoiseImp, 1, TVPP_LIBRARY_GROUP_RUN_SENSITIVITY)
// clang-format on

// Keeps its children in step with the definition's categories (or, in a
// gender definition, its entities).
class GroupLibRegexCategorizationImp final
    : public LibraryGroup<GroupLibRegexCategorizationImp, GROUP_LIB_REGEX_CATEGORIZATION, GroupLibRegexCategorization,
                          NodeLibRegexCategorizationImp, 1> {
 public:
  using LibraryGroup::LibraryGroup;
  GroupLibRegexCategorizationImp(const GroupLibRegexCategorizationImp& source, const std::vector<Node*>& previous,
                                 DefinitionImp* owner, GroupImp* parent)
      : LibraryGroup(source, previous, owner, parent) {}
  TVPP_LIBRARY_GROUP_RUN_BOTH

  // Each of these removes or changes the children named, then writes the
  // list back.  Categories compare exactly.
  // Removes every child whose category is not in categories.
  void UpdateCategories(const std::set<std::string>& categories);
  // Every child of category oldName is set to newName (the box writes itself).
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName);
  void UpdateRemoveEntity(const std::string& name);
};

// Keeps its children in step with the definition's entities.
class GroupLibSchemeIdentificationImp final
    : public LibraryGroup<GroupLibSchemeIdentificationImp, GROUP_LIB_SCHEME_IDENTIFICATION,
                          GroupLibSchemeIdentification, NodeLibSchemeIdentificationImp, 3> {
 public:
  using LibraryGroup::LibraryGroup;
  GroupLibSchemeIdentificationImp(const GroupLibSchemeIdentificationImp& source, const std::vector<Node*>& previous,
                                  DefinitionImp* owner, GroupImp* parent)
      : LibraryGroup(source, previous, owner, parent) {}
  TVPP_LIBRARY_GROUP_RUN_TEXT

  // Every child of identity oldName takes newName (the box writes itself).
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName);
  void UpdateRemoveEntity(const std::string& name);
};

class GroupLibVocabImp final : public LibraryGroup<GroupLibVocabImp, GROUP_LIB_VOCAB, GroupLibVocab, NodeLibVocabImp, 1> {
 public:
  using LibraryGroup::LibraryGroup;
  GroupLibVocabImp(const GroupLibVocabImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                   GroupImp* parent)
      : LibraryGroup(source, previous, owner, parent) {}

  // The owner's SetFuzzy first, then the group keeps the values; a gender
  // owner then passes them to its other tokens.
  void Fuzzy(bool on) override;
  bool Fuzzy() const override { return fuzzy_; }
  void FuzzyThreshold(unsigned threshold) override;
  unsigned FuzzyThreshold() const override { return threshold_; }
  TVPP_LIBRARY_GROUP_RUN_BOTH
  // The fuzzy setting is the caller's to copy.
  TVPP_LIBRARY_GROUP_COPY_SETTINGS(GroupLibVocab)
  // Takes source's fuzzy flag and threshold, writing nothing: the owner
  // already holds them for source's token.
  void TakeFuzzyFrom(const GroupLibVocabImp& source) {
    fuzzy_ = source.fuzzy_;
    threshold_ = source.threshold_;
  }

  // The categories {abbreviation, description} of the children's
  // vocabularies, in list order, in place of what categories held.
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& categories) const;

 private:
  void WriteFuzzy(bool on, unsigned threshold);
};

#undef TVPP_LIBRARY_GROUP_COPY_SETTINGS
#undef TVPP_LIBRARY_GROUP_RUN_TEXT
#undef TVPP_LIBRARY_GROUP_RUN_SENSITIVITY
#undef TVPP_LIBRARY_GROUP_RUN_BOTH
#undef TVPP_LIBRARY_GROUP_CLASS

}  // namespace TVPP
