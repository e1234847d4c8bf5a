// The boxes that map a run's results to tokens or join them: a parse
// definition's token mappings, an extraction definition's token separator,
// a standardization definition's token concatenation and a case
// definition's concatenation step.  Every setter writes to the definition
// at once; a setter the definition refuses leaves the box as it was.
#ifndef TVPP_NODETOKENMAPPINGS_H
#define TVPP_NODETOKENMAPPINGS_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/Records.h"

namespace TVPP {

class TVPP_API NodeTokenMappingsParse : public virtual Node {
 public:
  NodeTokenMappingsParse() = default;
  NodeTokenMappingsParse(const NodeTokenMappingsParse&) = default;
  NodeTokenMappingsParse& operator=(const NodeTokenMappingsParse&) = default;

  // The categories of the definition's grammar, of another grammar, and the
  // basic ones, as the definition lists them.
  virtual void Categories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void CategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  virtual void BasicCategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const = 0;
  virtual void BasicCategories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void DefaultToken(const std::string& token) = 0;
  virtual const std::string& DefaultToken() const = 0;
  // The tokens filled when no parse solution is found, with their categories.
  virtual const std::vector<NoSolutionTokenMapStruct>& NoSolutionTokens() const = 0;
  // Every token with the categories that fill it.
  virtual const std::vector<TokenMapStruct>& Tokens() const = 0;
  // Replaces the token's categories.
  virtual void TokenCategories(const std::string& token, const std::vector<std::string>& categories) = 0;
  virtual void AddNoSolutionToken(const std::string& token) = 0;
  virtual void RemoveNoSolutionToken(const std::string& token) = 0;
  // Replaces the no-solution token's categories.
  virtual void NoSolutionTokenCategories(const std::string& token, const std::vector<CategoryMaxWords>& list) = 0;
  // Every category of the grammar (by abbreviation), true when excluded.
  virtual const std::map<std::string, bool>& ExcludedCategories() const = 0;
  // A name that is not in ExcludedCategories throws ExceptionInvalidInput
  // "No such category".
  virtual void ExcludeCategory(const std::string& category) = 0;
  virtual void IncludeCategory(const std::string& category) = 0;
  virtual void IncludeAllCategories() = 0;
  // Runs the definition up to this box; the caller owns the result.
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeTokenMappingsParse() = default;
};

class TVPP_API NodeTokenMappingsExtraction : public virtual Node {
 public:
  NodeTokenMappingsExtraction() = default;
  NodeTokenMappingsExtraction(const NodeTokenMappingsExtraction&) = default;
  NodeTokenMappingsExtraction& operator=(const NodeTokenMappingsExtraction&) = default;

  // What the definition puts between the tokens it extracts.
  virtual void TokenSeparatorString(const std::string& separator) = 0;
  virtual const std::string& TokenSeparatorString() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeTokenMappingsExtraction() = default;
};

class TVPP_API NodeTokenConcatenator : public virtual Node {
 public:
  NodeTokenConcatenator() = default;
  NodeTokenConcatenator(const NodeTokenConcatenator&) = default;
  NodeTokenConcatenator& operator=(const NodeTokenConcatenator&) = default;

  // Per token, read from and written to the definition each time.
  virtual void TokenSeparatorFlag(const std::string& token, bool flag) = 0;
  virtual bool TokenSeparatorFlag(const std::string& token) const = 0;
  virtual void TokenSeparatorString(const std::string& token, const std::string& separator) = 0;
  virtual std::string TokenSeparatorString(const std::string& token) const = 0;
  // Token names in output order.  Setting it may rebuild the definition's
  // diagram: this box is then ended.
  virtual void TokenConcatOrder(const std::vector<std::string>& order) = 0;
  virtual const std::vector<std::string>& TokenConcatOrder() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeTokenConcatenator() = default;
};

class TVPP_API NodeCaseConcatenator : public virtual Node {
 public:
  NodeCaseConcatenator() = default;
  NodeCaseConcatenator(const NodeCaseConcatenator&) = default;
  NodeCaseConcatenator& operator=(const NodeCaseConcatenator&) = default;

  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeCaseConcatenator() = default;
};

}  // namespace TVPP

#endif
