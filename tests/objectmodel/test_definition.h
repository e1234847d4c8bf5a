// A stand-in for the definition implementation base: derives virtually from
// Definition and has a virtual destructor, as the real base does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tvpp/Definition.h"
#include "tvpp/Output.h"

namespace tvpptest {

class TestDefinitionBase : public virtual TVPP::Definition {
 public:
  explicit TestDefinitionBase(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  virtual ~TestDefinitionBase() {
    if (destroyed_) *destroyed_ = true;
  }

  void Name(const std::string& name) override { name_ = name; }
  const std::string& Name() const override { return name_; }
  const TVPP::DefinitionType& Type() const override { return type_; }
  const std::string& Datatype() const override { return name_; }
  bool CanTakeParsed() const override { return false; }
  bool CanBeRemoved() const override { return true; }
  bool Editable() const override { return true; }
  const std::vector<TVPP::Node*>& Nodes() const override { return nodes_; }
  const std::vector<TVPP::Note*>& Notes() const override { return notes_; }
  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  TVPP::Note* AddNote() override { return nullptr; }
  void RemoveNote(TVPP::Note*) override {}
  TVPP::Node* LastNode() const override { return nullptr; }
  void ArrangeNodesDefault() override {}
  bool& Dirty() override { return dirty_; }
  bool LegacyVersion() const override { return false; }

 private:
  bool* destroyed_;
  std::string name_ = "a name long enough to live on the heap, not in the string";
  TVPP::DefinitionType type_ = TVPP::DEFINITION_PARSE;
  std::vector<TVPP::Node*> nodes_;
  std::vector<TVPP::Note*> notes_;
  bool dirty_ = false;
};

// output as a substitution, deleted when it is none.
inline TVPP::OutputNodeSubstitution* Substitution(TVPP::Output* output) {
  auto* substitution = dynamic_cast<TVPP::OutputNodeSubstitution*>(output);
  if (!substitution) delete output;
  return substitution;
}

// A kind interface with its own operations answered, for the stand-in
// kinds: Self gives OwnOutput (input) -> Output* for the whole definition's
// result.  A kind whose interface gains operations adds its specialization.
template <class Kind, class Self>
class StandInKind : public Kind {};

template <class Self>
class StandInKind<TVPP::DefinitionAnalysis, Self> : public TVPP::DefinitionAnalysis {
 public:
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* substitution = dynamic_cast<TVPP::OutputNodeSubstitution*>(output);
    if (!substitution) delete output;
    return substitution;
  }
};

template <class Self>
class StandInKind<TVPP::DefinitionCase, Self> : public TVPP::DefinitionCase {
 public:
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* substitution = dynamic_cast<TVPP::OutputNodeSubstitution*>(output);
    if (!substitution) delete output;
    return substitution;
  }
};

template <class Self>
class StandInKind<TVPP::DefinitionGuessLanguage, Self> : public TVPP::DefinitionGuessLanguage {
 public:
  TVPP::OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* score = dynamic_cast<TVPP::OutputNodeGuessScoring*>(output);
    if (!score) delete output;
    return score;
  }
};

template <class Self>
class StandInKind<TVPP::DefinitionGuessLocale, Self> : public TVPP::DefinitionGuessLocale {
 public:
  void AllCategories(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnCategories(out);
  }
  TVPP::OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* score = dynamic_cast<TVPP::OutputNodeGuessScoring*>(output);
    if (!score) delete output;
    return score;
  }
};

// Self gives OwnCategories (out) for the categories of a parse definition,
// and OwnOutput as above for its token mappings.
template <class Self>
class StandInKind<TVPP::DefinitionParse, Self> : public TVPP::DefinitionParse {
 public:
  void AllCategories(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnCategories(out);
  }
  TVPP::OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* mappings = dynamic_cast<TVPP::OutputNodeTokenMappings*>(output);
    if (!mappings) delete output;
    return mappings;
  }
};

// Stand-ins take no parsed input; OwnOutput as above for a string.
template <class Self>
class StandInKind<TVPP::DefinitionMatch, Self> : public TVPP::DefinitionMatch {
 public:
  bool ParsedInputAllowed() const override { return false; }
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::string& input, int) override {
    return Substitution(static_cast<Self*>(this)->OwnOutput(input));
  }
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>&, int) override {
    return nullptr;
  }
};

template <class Self>
class StandInKind<TVPP::DefinitionStandardization, Self> : public TVPP::DefinitionStandardization {
 public:
  bool ParsedInputAllowed() const override { return false; }
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override {
    return Substitution(static_cast<Self*>(this)->OwnOutput(input));
  }
  TVPP::OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>&) override {
    return nullptr;
  }
};

// Self gives OwnCategories (out) as for a parse definition; no entities.
template <class Self>
class StandInKind<TVPP::DefinitionGender, Self> : public TVPP::DefinitionGender {
 public:
  void AllEntities(std::vector<TVPP::AbbrevDesc>& out) const override { out.clear(); }
  void AllCategories(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnCategories(out);
  }
  bool ParsedInputAllowed() const override { return false; }
};

// Self gives OwnCategories and OwnOutput as above, and OwnEntities (out)
// for the entity values.
template <class Self>
class StandInKind<TVPP::DefinitionIdentification, Self> : public TVPP::DefinitionIdentification {
 public:
  TVPP::Output* OutputOfDefinition(const std::string& input) override {
    return static_cast<Self*>(this)->OwnOutput(input);
  }
  void AllCategories(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnCategories(out);
  }
  void AllEntities(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnEntities(out);
  }
};

// The same for an extraction definition.
template <class Self>
class StandInKind<TVPP::DefinitionExtraction, Self> : public TVPP::DefinitionExtraction {
 public:
  TVPP::OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) override {
    TVPP::Output* output = static_cast<Self*>(this)->OwnOutput(input);
    auto* mappings = dynamic_cast<TVPP::OutputNodeTokenMappings*>(output);
    if (!mappings) delete output;
    return mappings;
  }
  void AllCategories(std::vector<TVPP::AbbrevDesc>& out) const override {
    static_cast<const Self*>(this)->OwnCategories(out);
  }
};

// A kind's implementation: its kind interface first, then the shared base,
// which therefore does not start where the object does.
template <class Kind>
class TestKindImp : public StandInKind<Kind, TestKindImp<Kind>>, public TestDefinitionBase {
 public:
  explicit TestKindImp(bool* destroyed = nullptr) : TestDefinitionBase(destroyed) {}
  TVPP::Output* OwnOutput(const std::string&) { return nullptr; }
  void OwnCategories(std::vector<TVPP::AbbrevDesc>&) const {}
  void OwnEntities(std::vector<TVPP::AbbrevDesc>&) const {}
};

}  // namespace tvpptest
