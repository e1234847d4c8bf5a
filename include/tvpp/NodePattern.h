// The pattern boxes: each shows one grammar pattern of its definition (the
// grammar, the root category a parse with it must reach, what is sought
// inside it and how a hit counts) with the pattern's own parse-optimisation
// settings.  Operations are declared in the order the classes answer them.
//
// An extraction, locale-guess or identification pattern is written to the
// definition only as a whole and only once it is valid: Set keeps
// incomplete settings in the box without a word, and Valid says what is
// still missing.  A failing definition throws its own exception and the box
// keeps its old values.  The parse box shows the definition's one grammar
// and root category and writes each change at once.
//
// Run runs the definition up to this box; the caller owns the result, which
// may be null.
#ifndef TVPP_NODEPATTERN_H
#define TVPP_NODEPATTERN_H

#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/Parameters.h"
#include "tvpp/Records.h"

namespace TVPP {

#define TVPP_NODEPATTERN_INTERFACE_BASICS(Name) \
 public:                                       \
  Name() = default;                            \
  Name(const Name&) = default;                 \
  Name& operator=(const Name&) = default;      \
                                               \
 protected:                                    \
  ~Name() = default;                           \
                                               \
 public:

// A pattern of an extraction definition: the categories sought in a parse
// with the grammar, each with the token it fills.
class TVPP_API NodePatternExtraction : public virtual Node {
  TVPP_NODEPATTERN_INTERFACE_BASICS(NodePatternExtraction)
  virtual const std::string& Grammar() const = 0;
  virtual const std::string& RootCategory() const = 0;
  virtual const std::vector<SoughtCategoryTokenStruct>& SoughtCategories() const = 0;
  // True: the pattern matches element by element; false: as a phrase.
  virtual bool Element() const = 0;
  virtual unsigned Weight() const = 0;
  virtual unsigned MaximumMatches() const = 0;
  // The categories of the box's grammar (none without one), in place of
  // what out held.
  virtual void GrammarCategories(std::vector<AbbrevDesc>& out) const = 0;
  // The categories of another grammar.
  virtual void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  // The definition's output tokens.
  virtual void AvailableTokens(std::vector<std::string>& out) const = 0;
  virtual void Set(const std::string& grammar, const std::string& rootCategory,
                   const std::vector<SoughtCategoryTokenStruct>& sought, bool element, unsigned weight,
                   unsigned maximumMatches) = 0;
  // The pattern's parse-optimisation settings; never null, owned by the box.
  virtual ParameterParseOptimization* ParseOptimization() = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A pattern of a locale-guess definition.
class TVPP_API NodePatternGuessLocale : public virtual Node {
  TVPP_NODEPATTERN_INTERFACE_BASICS(NodePatternGuessLocale)
  virtual const std::string& Grammar() const = 0;
  virtual const std::string& RootCategory() const = 0;
  virtual const std::string& SoughtCategory() const = 0;
  virtual bool Element() const = 0;
  virtual LocalePatternLikelihood Likelihood() const = 0;
  virtual bool StopFlag() const = 0;
  virtual void GrammarCategories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  virtual void Set(const std::string& grammar, const std::string& rootCategory, const std::string& soughtCategory,
                   bool element, LocalePatternLikelihood likelihood, bool stopFlag) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A pattern of an identification definition: a hit votes for the identity.
class TVPP_API NodePatternIdentification : public virtual Node {
  TVPP_NODEPATTERN_INTERFACE_BASICS(NodePatternIdentification)
  virtual const std::string& Grammar() const = 0;
  virtual const std::string& RootCategory() const = 0;
  virtual const std::string& SoughtCategory() const = 0;
  virtual bool Element() const = 0;
  virtual const std::string& Identity() const = 0;
  virtual unsigned Weight() const = 0;
  virtual bool StopFlag() const = 0;
  virtual void GrammarCategories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  // The definition's entities.
  virtual void AvailableIdentities(std::vector<AbbrevDesc>& out) const = 0;
  virtual void Set(const std::string& grammar, const std::string& rootCategory, const std::string& soughtCategory,
                   bool element, const std::string& identity, unsigned weight, bool stopFlag) = 0;
  virtual ParameterParseOptimization* ParseOptimization() = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// The one grammar and root category of a parse definition.
class TVPP_API NodePatternParse : public virtual Node {
  TVPP_NODEPATTERN_INTERFACE_BASICS(NodePatternParse)
  // An empty name is accepted and written.
  virtual void Grammar(const std::string& name) = 0;
  virtual const std::string& Grammar() const = 0;
  // Without a grammar: ExceptionConstraintViolated "Grammar not set",
  // nothing changed.
  virtual void RootCategory(const std::string& name) = 0;
  virtual const std::string& RootCategory() const = 0;
  virtual void GrammarCategories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  virtual ParameterParseOptimization* ParseOptimization() = 0;
  virtual Output* Run(const std::string& input) = 0;
};

#undef TVPP_NODEPATTERN_INTERFACE_BASICS

}  // namespace TVPP

#endif
