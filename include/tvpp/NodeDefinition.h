// The boxes that stand for a definition: the head box every diagram starts
// with, one kind per definition kind, carrying the settings of the whole
// definition; and the boxes where a definition names another one that it
// runs as a step (a parse definition, a token's case definition, a language
// guess).  Owned by their definition or group; never delete them.
//
// Every setter writes to the definition first and shows the new value only
// once the definition took it; a refused value throws and the box keeps
// showing what the definition holds.
#ifndef TVPP_NODE_DEFINITION_H
#define TVPP_NODE_DEFINITION_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Node.h"

namespace TVPP {

class Output;
class ParameterEntityValues;

// Head boxes with nothing of their own beyond a box.
#define TVPP_PLAIN_HEAD_NODE(Kind)             \
  class TVPP_API Kind : public virtual Node {  \
   public:                                     \
    Kind() = default;                          \
    Kind(const Kind&) = default;               \
    Kind& operator=(const Kind&) = default;    \
                                               \
   protected:                                  \
    ~Kind() = default;                         \
  };
TVPP_PLAIN_HEAD_NODE(NodeDefinitionAnalysis)
TVPP_PLAIN_HEAD_NODE(NodeDefinitionExtraction)
TVPP_PLAIN_HEAD_NODE(NodeDefinitionMatch)
TVPP_PLAIN_HEAD_NODE(NodeDefinitionStandardization)
#undef TVPP_PLAIN_HEAD_NODE

class TVPP_API NodeDefinitionCase : public virtual Node {
 public:
  NodeDefinitionCase() = default;
  NodeDefinitionCase(const NodeDefinitionCase&) = default;
  NodeDefinitionCase& operator=(const NodeDefinitionCase&) = default;

  virtual void Surface(bool surface) = 0;
  virtual bool Surface() const = 0;
  // The case the definition turns text into; CASE_NONE leaves the
  // definition invalid.
  virtual void OutputCase(CaseType outputCase) = 0;
  virtual CaseType OutputCase() const = 0;

 protected:
  ~NodeDefinitionCase() = default;
};

class TVPP_API NodeDefinitionGender : public virtual Node {
 public:
  NodeDefinitionGender() = default;
  NodeDefinitionGender(const NodeDefinitionGender&) = default;
  NodeDefinitionGender& operator=(const NodeDefinitionGender&) = default;

  // The gender values; the list writes its changes to the definition
  // itself.  Owned by the box.
  virtual ParameterEntityValues* Entities() const = 0;

 protected:
  ~NodeDefinitionGender() = default;
};

class TVPP_API NodeDefinitionGuessLanguage : public virtual Node {
 public:
  NodeDefinitionGuessLanguage() = default;
  NodeDefinitionGuessLanguage(const NodeDefinitionGuessLanguage&) = default;
  NodeDefinitionGuessLanguage& operator=(const NodeDefinitionGuessLanguage&) = default;

  static constexpr unsigned MIN_WINDOW_SIZE = 2;
  static constexpr unsigned MAX_WINDOW_SIZE = 4;

  virtual void UseBookendsFlag(bool use) = 0;
  virtual bool UseBookendsFlag() const = 0;
  // Outside MIN_WINDOW_SIZE..MAX_WINDOW_SIZE: ExceptionSingle "Invalid
  // window size", nothing changes.
  virtual void WindowSize(unsigned size) = 0;
  virtual unsigned WindowSize() const = 0;
  virtual void ScoringBias(TVPP::ScoringBias bias) = 0;
  virtual TVPP::ScoringBias ScoringBias() const = 0;

 protected:
  ~NodeDefinitionGuessLanguage() = default;
};

class TVPP_API NodeDefinitionGuessLocale : public virtual Node {
 public:
  NodeDefinitionGuessLocale() = default;
  NodeDefinitionGuessLocale(const NodeDefinitionGuessLocale&) = default;
  NodeDefinitionGuessLocale& operator=(const NodeDefinitionGuessLocale&) = default;

  virtual void ForceChoice(bool force) = 0;
  virtual bool ForceChoice() const = 0;

 protected:
  ~NodeDefinitionGuessLocale() = default;
};

class TVPP_API NodeDefinitionIdentification : public virtual Node {
 public:
  NodeDefinitionIdentification() = default;
  NodeDefinitionIdentification(const NodeDefinitionIdentification&) = default;
  NodeDefinitionIdentification& operator=(const NodeDefinitionIdentification&) = default;

  // The identity values; as NodeDefinitionGender::Entities.
  virtual ParameterEntityValues* Entities() const = 0;

 protected:
  ~NodeDefinitionIdentification() = default;
};

class TVPP_API NodeDefinitionParse : public virtual Node {
 public:
  NodeDefinitionParse() = default;
  NodeDefinitionParse(const NodeDefinitionParse&) = default;
  NodeDefinitionParse& operator=(const NodeDefinitionParse&) = default;

  virtual void Surface(bool surface) = 0;
  virtual bool Surface() const = 0;

 protected:
  ~NodeDefinitionParse() = default;
};

// The case definition applied to one token of a standardization.
class TVPP_API NodeDefinitionEmbeddedCase : public virtual Node {
 public:
  NodeDefinitionEmbeddedCase() = default;
  NodeDefinitionEmbeddedCase(const NodeDefinitionEmbeddedCase&) = default;
  NodeDefinitionEmbeddedCase& operator=(const NodeDefinitionEmbeddedCase&) = default;

  // Writes the token's output case again, then the name; "" names none.
  virtual void DefinitionName(const std::string& name) = 0;
  virtual const std::string& DefinitionName() const = 0;
  // The case definitions that may be named here: those whose output case
  // is outputCase, every one for CASE_NONE.
  virtual void EmbeddableDefinitions(std::vector<std::string>& out, CaseType outputCase) const = 0;
  virtual void OutputCase(CaseType outputCase) = 0;
  virtual CaseType OutputCase() const = 0;
  // The definition's result at this box; the caller owns it.
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
  virtual bool CanBeEmpty() const = 0;

 protected:
  ~NodeDefinitionEmbeddedCase() = default;
};

// The language guess a locale guess runs.
class TVPP_API NodeDefinitionEmbeddedGuessLanguage : public virtual Node {
 public:
  NodeDefinitionEmbeddedGuessLanguage() = default;
  NodeDefinitionEmbeddedGuessLanguage(const NodeDefinitionEmbeddedGuessLanguage&) = default;
  NodeDefinitionEmbeddedGuessLanguage& operator=(const NodeDefinitionEmbeddedGuessLanguage&) = default;

  virtual void DefinitionName(const std::string& name) = 0;
  virtual const std::string& DefinitionName() const = 0;
  virtual void EmbeddableDefinitions(std::vector<std::string>& out) const = 0;
  virtual Output* Run(const std::string& input) = 0;
  virtual bool CanBeEmpty() const = 0;

 protected:
  ~NodeDefinitionEmbeddedGuessLanguage() = default;
};

// The parse definition a match, standardization or gender definition runs,
// and whether it takes input already parsed.
class TVPP_API NodeDefinitionEmbeddedParse : public virtual Node {
 public:
  NodeDefinitionEmbeddedParse() = default;
  NodeDefinitionEmbeddedParse(const NodeDefinitionEmbeddedParse&) = default;
  NodeDefinitionEmbeddedParse& operator=(const NodeDefinitionEmbeddedParse&) = default;

  // true with no parse definition named: ExceptionConstraintViolated
  // "Parse definition not set", nothing changes.
  virtual void AllowParsedInput(bool allow) = 0;
  virtual bool AllowParsedInput() const = 0;
  // Writes the allow flag (false with an empty name), then the name when it
  // changed.  Choosing another parse definition may make the definition
  // build its diagram anew, this box included: fetch the boxes again from
  // the definition after this call.
  virtual void DefinitionName(const std::string& name, bool allow) = 0;
  virtual const std::string& DefinitionName() const = 0;
  virtual void EmbeddableDefinitions(std::vector<std::string>& out) const = 0;
  virtual Output* Run(const std::string& input) = 0;
  virtual bool CanBeEmpty() const = 0;

 protected:
  ~NodeDefinitionEmbeddedParse() = default;
};

}  // namespace TVPP

#endif
