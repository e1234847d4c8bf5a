// The head boxes: the first box of every diagram, one class per definition
// kind, showing the settings that belong to the whole definition.  One
// template builds all ten; a kind's row is what it shows of its definition
// (its fields), how it reads them when built, copies them for a clone and
// judges them in Valid.  Each class then adds its interface's setters and
// getters over the row's fields.
//
// A head is one of a kind: Duplicate is refused.  Its Index is 0 and its
// token empty, so the box template always reads its comment and layout from
// the owner's blocks, before the row reads its fields (the two reads do not
// depend on each other).
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/NodeDefinition.h"

namespace TVPP {

// ---- the rows: what each head keeps of its definition ----

struct PlainHeadFields {
  void Read(DefinitionImp&, const char*) {}
  void CopyFor(const PlainHeadFields&, DefinitionImp*, const char*) {}
  bool Valid(std::string&) const { return true; }
};

struct CaseHeadFields {
  bool surface = false;
  CaseType outputCase = CASE_NONE;

  void Read(DefinitionImp& owner, const char*) {
    surface = owner.GetSurface();
    outputCase = owner.GetOutputCase("");
  }
  void CopyFor(const CaseHeadFields& source, DefinitionImp*, const char*) { *this = source; }
  // Without an output case the definition would change nothing: the
  // author is told so.
  bool Valid(std::string& why) const {
    if (outputCase != CASE_NONE) return true;
    why = MSG_OUTPUT_CASE_NOT_SELECTED;
    return false;
  }
};

struct ParseHeadFields {
  bool surface = false;

  void Read(DefinitionImp& owner, const char*) { surface = owner.GetSurface(); }
  // A clone shows the flag of the definition it now belongs to.
  void CopyFor(const ParseHeadFields& source, DefinitionImp* owner, const char*) {
    surface = owner ? owner->GetSurface() : source.surface;
  }
  bool Valid(std::string&) const { return true; }
};

struct GuessLocaleHeadFields {
  bool forceChoice = false;

  void Read(DefinitionImp& owner, const char*) { forceChoice = owner.GetForceChoice(); }
  void CopyFor(const GuessLocaleHeadFields& source, DefinitionImp*, const char*) { *this = source; }
  bool Valid(std::string&) const { return true; }
};

struct GuessLanguageHeadFields {
  bool useBookends = false;
  unsigned windowSize = NodeDefinitionGuessLanguage::MIN_WINDOW_SIZE;
  ScoringBias scoringBias = SCORING_BIAS_SCHEME_ONLY;

  void Read(DefinitionImp& owner, const char*) {
    useBookends = owner.GetUseBookendsFlag();
    windowSize = owner.GetWindowSize();
    scoringBias = owner.GetScoringBias();
  }
  void CopyFor(const GuessLanguageHeadFields& source, DefinitionImp*, const char*) { *this = source; }
  bool Valid(std::string&) const { return true; }
};

// The gender or identity values, a list the head owns; the list writes its
// own changes to the definition.
template <const char* WHY_EMPTY>
struct EntityHeadFields {
  PoolPtr<ParameterEntityValuesImp> entities;

  void Read(DefinitionImp& owner, const char* source) {
    entities.reset(RequirePoolObject(ParameterEntityValuesImp::PoolNew(&owner), source));
    owner.GetEntities(entities->EntriesToFill(), entities.get());
    for (ParameterEntityTriple* entity : entities->Entities())
      if (!entity) throw ExceptionSingleImp(source, MSG_OUT_OF_MEMORY);
  }
  void CopyFor(const EntityHeadFields& source, DefinitionImp* owner, const char* where) {
    entities.reset(RequirePoolObject(ParameterEntityValuesImp::Copy(source.entities.get(), owner), where));
  }
  // Only values the definition holds count: an entry added and not yet set
  // is not in the definition.
  bool Valid(std::string& why) const {
    if (entities)
      for (ParameterEntityTriple* entity : entities->Entities())
        if (static_cast<ParameterEntityTripleImp*>(entity)->IsSet()) return true;
    why = WHY_EMPTY;
    return false;
  }
};

using GenderHeadFields = EntityHeadFields<MSG_AT_LEAST_ONE_GENDER_VALUE>;
using IdentificationHeadFields = EntityHeadFields<MSG_AT_LEAST_ONE_IDENTITY_VALUE>;

// ---- the template over a row ----

template <class Self, NodeType TYPE, class Interface, class Fields>
class HeadNodeImp : public BoxTemplate<Self, TYPE, Interface> {
  using Box = BoxTemplate<Self, TYPE, Interface>;

 public:
  // The head of owner's diagram: Index 0, no token, at 0, 0 until a stored
  // layout or the owner's arrangement places it.
  HeadNodeImp(zx_session_info_* session, DefinitionImp* owner)
      : Box(session, std::string(), 0, 0, 0, std::vector<Node*>(), owner, nullptr) {
    if (owner) fields_.Read(*owner, Box::ROW.source);
  }
  // A copy for owner at x, y (Clone): no previous boxes, nothing written to
  // owner.
  HeadNodeImp(const Self& source, unsigned x, unsigned y, DefinitionImp* owner, GroupImp* parent)
      : Box(source, x, y, std::vector<Node*>(), owner, parent) {
    fields_.CopyFor(source.fields_, owner, Box::ROW.source);
  }

  bool Valid(std::string& why) const override {
    why.clear();
    return fields_.Valid(why);
  }

 protected:
  // Owner first, the cache only once the owner took the value.
  template <class T, class Call>
  void Write(T& cache, const T& value, Call&& write) {
    this->WriteThrough(cache, value, std::forward<Call>(write));
  }

  Fields fields_;
};

#define TVPP_HEAD_BASE(Class, type, Fields) HeadNodeImp<Class##Imp, type, Class, Fields>

class NodeDefinitionAnalysisImp final
    : public TVPP_HEAD_BASE(NodeDefinitionAnalysis, NODE_DEFINITION_ANALYSIS, PlainHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;
};

class NodeDefinitionExtractionImp final
    : public TVPP_HEAD_BASE(NodeDefinitionExtraction, NODE_DEFINITION_EXTRACTION, PlainHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;
};

class NodeDefinitionMatchImp final : public TVPP_HEAD_BASE(NodeDefinitionMatch, NODE_DEFINITION_MATCH, PlainHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;
};

class NodeDefinitionStandardizationImp final
    : public TVPP_HEAD_BASE(NodeDefinitionStandardization, NODE_DEFINITION_STANDARDIZATION, PlainHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;
};

class NodeDefinitionCaseImp final : public TVPP_HEAD_BASE(NodeDefinitionCase, NODE_DEFINITION_CASE, CaseHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  void Surface(bool surface) override {
    Write(fields_.surface, surface, [&] { owner_->SetSurface(surface); });
  }
  bool Surface() const override { return fields_.surface; }
  // The output case of the definition as a whole: the head has no token.
  void OutputCase(CaseType outputCase) override {
    Write(fields_.outputCase, outputCase, [&] { owner_->SetOutputCase(token_, outputCase); });
  }
  CaseType OutputCase() const override { return fields_.outputCase; }
};

class NodeDefinitionParseImp final
    : public TVPP_HEAD_BASE(NodeDefinitionParse, NODE_DEFINITION_PARSE, ParseHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  void Surface(bool surface) override {
    Write(fields_.surface, surface, [&] { owner_->SetSurface(surface); });
  }
  bool Surface() const override { return fields_.surface; }
};

class NodeDefinitionGuessLocaleImp final
    : public TVPP_HEAD_BASE(NodeDefinitionGuessLocale, NODE_DEFINITION_GUESS_LOCALE, GuessLocaleHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  void ForceChoice(bool force) override {
    Write(fields_.forceChoice, force, [&] { owner_->SetForceChoice(force); });
  }
  bool ForceChoice() const override { return fields_.forceChoice; }
};

class NodeDefinitionGuessLanguageImp final
    : public TVPP_HEAD_BASE(NodeDefinitionGuessLanguage, NODE_DEFINITION_GUESS_LANGUAGE, GuessLanguageHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  void UseBookendsFlag(bool use) override {
    Write(fields_.useBookends, use, [&] { owner_->SetUseBookendsFlag(use); });
  }
  bool UseBookendsFlag() const override { return fields_.useBookends; }
  // Refused before anything is written.
  void WindowSize(unsigned size) override {
    if (size < MIN_WINDOW_SIZE || size > MAX_WINDOW_SIZE) throw ExceptionSingleImp(ROW.source, MSG_INVALID_WINDOW_SIZE);
    Write(fields_.windowSize, size, [&] { owner_->SetWindowSize(size); });
  }
  unsigned WindowSize() const override { return fields_.windowSize; }
  void ScoringBias(TVPP::ScoringBias bias) override {
    Write(fields_.scoringBias, bias, [&] { owner_->SetScoringBias(bias); });
  }
  TVPP::ScoringBias ScoringBias() const override { return fields_.scoringBias; }
};

class NodeDefinitionGenderImp final
    : public TVPP_HEAD_BASE(NodeDefinitionGender, NODE_DEFINITION_GENDER, GenderHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  ParameterEntityValues* Entities() const override { return fields_.entities.get(); }
};

class NodeDefinitionIdentificationImp final
    : public TVPP_HEAD_BASE(NodeDefinitionIdentification, NODE_DEFINITION_IDENTIFICATION, IdentificationHeadFields) {
 public:
  using HeadNodeImp::HeadNodeImp;

  ParameterEntityValues* Entities() const override { return fields_.entities.get(); }
};

#undef TVPP_HEAD_BASE

}  // namespace TVPP
