// The library and scheme boxes: each shows one entry of one of its
// definition's library lists (a chop table, a phonetics library, a regexlib in
// one of its roles, a vocabulary, a scheme with the settings kept beside it)
// and writes every accepted change straight back into the definition.
// Operations are declared in the order the classes answer them.
//
// Common to all: an empty library, scheme or identity name throws
// ExceptionInvalidInput "Cannot set to empty string" and changes nothing; a
// failing definition throws its own exception and the box keeps its old
// values.  Run runs the definition up to this box; the caller owns the
// result, which may be null.
#ifndef TVPP_NODELIB_H
#define TVPP_NODELIB_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/Records.h"

namespace TVPP {

#define TVPP_NODELIB_INTERFACE_BASICS(Name) \
 public:                                   \
  Name() = default;                        \
  Name(const Name&) = default;             \
  Name& operator=(const Name&) = default;  \
                                           \
 protected:                                \
  ~Name() = default;                       \
                                           \
 public:

// A token's chop table.
class TVPP_API NodeLibChop : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibChop)
  virtual void Library(const std::string& name) = 0;
  virtual const std::string& Library() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A phonetics library applied within a sensitivity range (low, high).  A
// range outside 0..100 or with low above high throws ExceptionInvalidInput
// before anything changes (likewise for the other ranged boxes below).
class TVPP_API NodeLibPhonetics : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibPhonetics)
  virtual const std::string& Library() const = 0;
  virtual int SensitivityLow() const = 0;
  virtual int SensitivityHigh() const = 0;
  virtual void Set(const std::string& library, int low, int high) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
};

// A regexlib that gives the words it recognises a category.
class TVPP_API NodeLibRegexCategorization : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibRegexCategorization)
  virtual const std::string& Library() const = 0;
  virtual const std::string& Category() const = 0;
  virtual TVPP::Likelihood Likelihood() const = 0;
  // The categories to choose from: the entities of a gender definition, else
  // the categories of the definition's vocabularies.
  virtual void AvailableCategories(std::vector<AbbrevDesc>& out) const = 0;
  virtual void Set(const std::string& library, const std::string& category, TVPP::Likelihood likelihood) = 0;
  // False in gender definitions, which give no likelihood.
  virtual bool LikelihoodUsed() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A language-guess regexlib.
class TVPP_API NodeLibRegexGuess : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibRegexGuess)
  virtual const std::string& Library() const = 0;
  virtual LanguageRegexLikelihood Likelihood() const = 0;
  virtual void Set(const std::string& library, LanguageRegexLikelihood likelihood) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A known-pattern regexlib of a case definition.
class TVPP_API NodeLibRegexKnownPattern : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibRegexKnownPattern)
  virtual void Library(const std::string& name) = 0;
  virtual const std::string& Library() const = 0;
  virtual void SkipFlag(bool skip) = 0;
  virtual bool SkipFlag() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A match regexlib applied within a sensitivity range.
class TVPP_API NodeLibRegexMatch : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibRegexMatch)
  virtual const std::string& Library() const = 0;
  virtual int SensitivityLow() const = 0;
  virtual int SensitivityHigh() const = 0;
  virtual void Set(const std::string& library, int low, int high) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
};

// The regexlibs that take a library name only.
#define TVPP_NODELIB_NAME_ONLY(Name)                                            \
  class TVPP_API Name : public virtual Node {                                   \
    TVPP_NODELIB_INTERFACE_BASICS(Name)                                         \
    virtual void Library(const std::string& name) = 0;                          \
    virtual const std::string& Library() const = 0;                             \
    virtual Output* Run(const std::map<std::string, std::string>& input) = 0;   \
    virtual Output* Run(const std::string& input) = 0;                          \
  };
TVPP_NODELIB_NAME_ONLY(NodeLibRegexNormalization)
TVPP_NODELIB_NAME_ONLY(NodeLibRegexPostprocessing)
TVPP_NODELIB_NAME_ONLY(NodeLibRegexPreprocessing)
#undef TVPP_NODELIB_NAME_ONLY

// A vocabulary; with the stop flag, words it knows end the look-up.
class TVPP_API NodeLibVocab : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibVocab)
  virtual const std::string& Library() const = 0;
  virtual bool StopFlag() const = 0;
  virtual void Set(const std::string& library, bool stopFlag) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A vocabulary of noise words applied within a sensitivity range.
class TVPP_API NodeLibVocabNoise : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibVocabNoise)
  virtual const std::string& Library() const = 0;
  virtual int SensitivityLow() const = 0;
  virtual int SensitivityHigh() const = 0;
  virtual void Set(const std::string& library, int low, int high) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
};

// ---- schemes: a box writes once its settings are complete (a scheme, and
// for extraction and identification an identity); until then it only keeps
// what it is given.

// A scheme whose matches yield a token (extraction) or an entity
// (identification): the identity.
class TVPP_API NodeLibSchemeExtraction : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemeExtraction)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual void Identity(const std::string& token) = 0;
  virtual const std::string& Identity() const = 0;
  virtual void CaseSensitive(bool on) = 0;
  virtual bool CaseSensitive() const = 0;
  // The definition's tokens.
  virtual void AvailableIdentities(std::vector<std::string>& out) const = 0;
  virtual Output* Run(const std::string& input) = 0;
};

class TVPP_API NodeLibSchemeIdentification : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemeIdentification)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual void Identity(const std::string& entity) = 0;
  virtual const std::string& Identity() const = 0;
  virtual void CaseSensitive(bool on) = 0;
  virtual bool CaseSensitive() const = 0;
  // The definition's entities.
  virtual void AvailableIdentities(std::vector<AbbrevDesc>& out) const = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A scheme of known words (case definitions).
class TVPP_API NodeLibSchemeKnownWord : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemeKnownWord)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual void CaseSensitive(bool on) = 0;
  virtual bool CaseSensitive() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A scheme of a language-guess definition; its Run gives null.
class TVPP_API NodeLibSchemeLanguage : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemeLanguage)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// A match scheme: case sensitivity, phonetics off after it, and the
// sensitivity range it applies in (0 <= low <= high <= 100, else
// ExceptionInvalidInput).
class TVPP_API NodeLibSchemeMatch : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemeMatch)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual void DisableSonvex(bool off) = 0;
  virtual bool DisableSonvex() const = 0;
  virtual void CaseSensitive(bool on) = 0;
  virtual bool CaseSensitive() const = 0;
  virtual int SensitivityLow() const = 0;
  virtual int SensitivityHigh() const = 0;
  virtual void SensitivityRange(int low, int high) = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
};

// A token's standardization scheme: element by element or as a phrase, and
// the output case (standardization definitions only: elsewhere setting it
// throws ExceptionConstraintViolated "Output case is not in use").
class TVPP_API NodeLibSchemePreprocessing : public virtual Node {
  TVPP_NODELIB_INTERFACE_BASICS(NodeLibSchemePreprocessing)
  virtual void Library(const std::string& scheme) = 0;
  virtual const std::string& Library() const = 0;
  virtual void Element(bool elementWise) = 0;
  virtual bool Element() const = 0;
  virtual void CaseSensitive(bool on) = 0;
  virtual bool CaseSensitive() const = 0;
  virtual void OutputCase(CaseType outputCase) = 0;
  virtual CaseType OutputCase() const = 0;
  virtual bool OutputCaseInUse() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

#undef TVPP_NODELIB_INTERFACE_BASICS

}  // namespace TVPP

#endif
