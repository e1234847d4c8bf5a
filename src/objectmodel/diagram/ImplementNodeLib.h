// The seventeen library and scheme boxes, thin classes on the library box
// template (LibraryBoxTemplate.h): each adds its interface's getters and
// setters over the shared settings, its Run forms and, for a few, the
// helpers their groups use.
//
// Built through PoolNew (session, token, index, x, y, previous, owner,
// parent); index NO_INDEX for a box of a new entry.  Boxes that keep no
// token ignore the one given.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/diagram/LibraryBoxTemplate.h"
#include "tvpp/NodeLib.h"

namespace TVPP {

class NodeLibChopImp final : public LibraryBox<NodeLibChopImp, NODE_LIB_CHOP, NodeLibChop> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  void Library(const std::string& name) override;
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
  // Also a user through a vocabulary rule of its table (once, indirect).
  void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                      std::vector<UserOfFileLoaded>& out) const override;

  // Adds the vocabularies its table's rules use, as vocabularies; a name
  // already there keeps its type.  Nothing while the table is not loaded.
  void AddRuleVocabularies(LibraryFiles& libraries) const;
  // The library of source, or without one the owner's table for the token.
  void LoadFrom(const NodeLibChop* source);
};

class NodeLibPhoneticsImp final : public LibraryBox<NodeLibPhoneticsImp, NODE_LIB_PHONETICS, NodeLibPhonetics> {
 public:
  using LibraryBox::LibraryBox;
  int SensitivityLow() const override { return settings_.low; }
  int SensitivityHigh() const override { return settings_.high; }
  void Set(const std::string& library, int low, int high) override;
  Output* Run(const ParsedInput& input, int sensitivity) override { return RunOwner(input, sensitivity); }
  Output* Run(const std::string& input, int sensitivity) override { return RunOwner(input, sensitivity); }
};

class NodeLibRegexCategorizationImp final
    : public LibraryBox<NodeLibRegexCategorizationImp, NODE_LIB_REGEX_CATEGORIZATION, NodeLibRegexCategorization> {
 public:
  using LibraryBox::LibraryBox;
  const std::string& Category() const override { return settings_.category; }
  TVPP::Likelihood Likelihood() const override { return settings_.likelihood; }
  void AvailableCategories(std::vector<AbbrevDesc>& out) const override;
  void Set(const std::string& library, const std::string& category, TVPP::Likelihood likelihood) override;
  bool LikelihoodUsed() const override { return settings_.likelihoodUsed; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeLibRegexGuessImp final : public LibraryBox<NodeLibRegexGuessImp, NODE_LIB_REGEX_GUESS, NodeLibRegexGuess> {
 public:
  using LibraryBox::LibraryBox;
  LanguageRegexLikelihood Likelihood() const override { return settings_.languageLikelihood; }
  void Set(const std::string& library, LanguageRegexLikelihood likelihood) override;
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeLibRegexKnownPatternImp final
    : public LibraryBox<NodeLibRegexKnownPatternImp, NODE_LIB_REGEX_KNOWN_PATTERN, NodeLibRegexKnownPattern> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  // Through the group the list carries names only: the flag follows.
  void Library(const std::string& name) override;
  // A bound box writes the flag first; a new one only keeps it.
  void SkipFlag(bool skip) override;
  bool SkipFlag() const override { return settings_.skipFlag; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

// The two libraries used within a sensitivity range: a match regexlib and a
// noise vocabulary.
template <class Self, NodeType TYPE, class Interface>
class SensitivityLibraryBox : public LibraryBox<Self, TYPE, Interface> {
  using Base = LibraryBox<Self, TYPE, Interface>;

 public:
  using Base::Base;
  int SensitivityLow() const override { return this->settings_.low; }
  int SensitivityHigh() const override { return this->settings_.high; }
  void Set(const std::string& library, int low, int high) override {
    Base::RequireName(library);
    Base::RequireRange(low, high);
    this->Update([&](LibrarySettings& s) {
      s.library = library;
      s.low = low;
      s.high = high;
    });
  }
  Output* Run(const ParsedInput& input, int sensitivity) override { return this->RunOwner(input, sensitivity); }
  Output* Run(const std::string& input, int sensitivity) override { return this->RunOwner(input, sensitivity); }
};

class NodeLibRegexMatchImp final
    : public SensitivityLibraryBox<NodeLibRegexMatchImp, NODE_LIB_REGEX_MATCH, NodeLibRegexMatch> {
 public:
  using SensitivityLibraryBox::SensitivityLibraryBox;
};

// The three regexlibs that hold a name only.
template <class Self, NodeType TYPE, class Interface>
class NameOnlyLibraryBox : public LibraryBox<Self, TYPE, Interface> {
  using Base = LibraryBox<Self, TYPE, Interface>;

 public:
  using Base::Base;
  using Base::Library;
  void Library(const std::string& name) override {
    Base::RequireName(name);
    this->Update([&](LibrarySettings& s) { s.library = name; });
  }
  Output* Run(const ParsedInput& input) override { return this->RunOwner(input); }
  Output* Run(const std::string& input) override { return this->RunOwner(input); }
};

class NodeLibRegexNormalizationImp final
    : public NameOnlyLibraryBox<NodeLibRegexNormalizationImp, NODE_LIB_REGEX_NORMALIZATION,
                                NodeLibRegexNormalization> {
 public:
  using NameOnlyLibraryBox::NameOnlyLibraryBox;
  // The library and Index of source, or without one the owner's entry.
  void LoadFrom(const NodeLibRegexNormalization* source);
};

class NodeLibRegexPostprocessingImp final
    : public NameOnlyLibraryBox<NodeLibRegexPostprocessingImp, NODE_LIB_REGEX_POSTPROCESSING,
                                NodeLibRegexPostprocessing> {
 public:
  using NameOnlyLibraryBox::NameOnlyLibraryBox;
};

class NodeLibRegexPreprocessingImp final
    : public NameOnlyLibraryBox<NodeLibRegexPreprocessingImp, NODE_LIB_REGEX_PREPROCESSING,
                                NodeLibRegexPreprocessing> {
 public:
  using NameOnlyLibraryBox::NameOnlyLibraryBox;
};

class NodeLibVocabImp final : public LibraryBox<NodeLibVocabImp, NODE_LIB_VOCAB, NodeLibVocab> {
 public:
  using LibraryBox::LibraryBox;
  bool StopFlag() const override { return settings_.stopFlag; }
  void Set(const std::string& library, bool stopFlag) override;
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

  // The library, stop flag and Index of source; nothing for a null source.
  void LoadFrom(const NodeLibVocab* source);
  // Appends the vocabulary's categories {abbreviation, description} in its
  // order; nothing without a library.
  void AppendCategories(std::vector<AbbrevDesc>& out) const;
};

class NodeLibVocabNoiseImp final
    : public SensitivityLibraryBox<NodeLibVocabNoiseImp, NODE_LIB_VOCAB_NOISE, NodeLibVocabNoise> {
 public:
  using SensitivityLibraryBox::SensitivityLibraryBox;
};

// ---- schemes ----

// Extraction and identification: a scheme and the identity it yields.
template <class Self, NodeType TYPE, class Interface>
class IdentitySchemeBox : public LibraryBox<Self, TYPE, Interface> {
  using Base = LibraryBox<Self, TYPE, Interface>;

 public:
  using Base::Base;
  using Base::Library;
  void Library(const std::string& scheme) override {
    Base::RequireName(scheme);
    this->Update([&](LibrarySettings& s) { s.library = scheme; });
  }
  void Identity(const std::string& identity) override {
    Base::RequireName(identity);
    this->Update([&](LibrarySettings& s) { s.identity = identity; });
  }
  const std::string& Identity() const override { return this->settings_.identity; }
  void CaseSensitive(bool on) override {
    this->Update([&](LibrarySettings& s) { s.caseSensitive = on; });
  }
  bool CaseSensitive() const override { return this->settings_.caseSensitive; }
  Output* Run(const std::string& input) override { return this->RunOwner(input); }
};

class NodeLibSchemeExtractionImp final
    : public IdentitySchemeBox<NodeLibSchemeExtractionImp, NODE_LIB_SCHEME_EXTRACTION, NodeLibSchemeExtraction> {
 public:
  using IdentitySchemeBox::IdentitySchemeBox;
  void AvailableIdentities(std::vector<std::string>& out) const override;
};

class NodeLibSchemeIdentificationImp final
    : public IdentitySchemeBox<NodeLibSchemeIdentificationImp, NODE_LIB_SCHEME_IDENTIFICATION,
                               NodeLibSchemeIdentification> {
 public:
  using IdentitySchemeBox::IdentitySchemeBox;
  void AvailableIdentities(std::vector<AbbrevDesc>& out) const override;
};

class NodeLibSchemeKnownWordImp final
    : public LibraryBox<NodeLibSchemeKnownWordImp, NODE_LIB_SCHEME_KNOWN_WORD, NodeLibSchemeKnownWord> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  void Library(const std::string& scheme) override;
  void CaseSensitive(bool on) override;
  bool CaseSensitive() const override { return settings_.caseSensitive; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeLibSchemeLanguageImp final
    : public LibraryBox<NodeLibSchemeLanguageImp, NODE_LIB_SCHEME_LANGUAGE, NodeLibSchemeLanguage> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  void Library(const std::string& scheme) override;
  // Nothing to show: always null.
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeLibSchemeMatchImp final
    : public LibraryBox<NodeLibSchemeMatchImp, NODE_LIB_SCHEME_MATCH, NodeLibSchemeMatch> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  void Library(const std::string& scheme) override;
  void DisableSonvex(bool off) override;
  bool DisableSonvex() const override { return settings_.disableSonvex; }
  void CaseSensitive(bool on) override;
  bool CaseSensitive() const override { return settings_.caseSensitive; }
  int SensitivityLow() const override { return settings_.low; }
  int SensitivityHigh() const override { return settings_.high; }
  // Kept as given, unchecked.
  void SensitivityRange(int low, int high) override;
  Output* Run(const ParsedInput& input, int sensitivity) override { return RunOwner(input, sensitivity); }
  Output* Run(const std::string& input, int sensitivity) override { return RunOwner(input, sensitivity); }
};

class NodeLibSchemePreprocessingImp final
    : public LibraryBox<NodeLibSchemePreprocessingImp, NODE_LIB_SCHEME_PREPROCESSING, NodeLibSchemePreprocessing> {
 public:
  using LibraryBox::LibraryBox;
  using LibraryBox::Library;
  void Library(const std::string& scheme) override;
  void Element(bool elementWise) override;
  bool Element() const override { return settings_.element; }
  void CaseSensitive(bool on) override;
  bool CaseSensitive() const override { return settings_.caseSensitive; }
  // Outside standardization definitions ExceptionConstraintViolated "Output
  // case is not in use", nothing changed.
  void OutputCase(CaseType outputCase) override;
  CaseType OutputCase() const override { return settings_.outputCase; }
  bool OutputCaseInUse() const override { return settings_.outputCaseInUse; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

}  // namespace TVPP
