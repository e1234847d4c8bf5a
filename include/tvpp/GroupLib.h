// The library groups: the ordered lists of libraries a definition uses in
// one role (a token's chop table, its vocabularies, a case definition's
// known-pattern regexlibs ...), one library box per entry, top to bottom in
// list order.  Adding, removing or moving a box rewrites the definition's
// whole list from the boxes, so the diagram and the definition keep saying
// the same thing.  Operations are declared in the order the classes answer
// them.
//
// Run runs the definition up to this group; the caller owns the result,
// which may be null.
#ifndef TVPP_GROUPLIB_H
#define TVPP_GROUPLIB_H

#include <map>
#include <string>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"

namespace TVPP {

#define TVPP_GROUPLIB_INTERFACE_BASICS(Name) \
 public:                                    \
  Name() = default;                         \
  Name(const Name&) = default;              \
  Name& operator=(const Name&) = default;   \
                                            \
 protected:                                 \
  ~Name() = default;                        \
                                            \
 public:

// Run on a text or on tokens.
#define TVPP_GROUPLIB_RUN_BOTH                                                 \
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0; \
  virtual Output* Run(const std::string& input) = 0;
// Run at a match sensitivity.
#define TVPP_GROUPLIB_RUN_SENSITIVITY                                                          \
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0; \
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
// Run on a text only.
#define TVPP_GROUPLIB_RUN_TEXT virtual Output* Run(const std::string& input) = 0;

#define TVPP_GROUPLIB_INTERFACE(Name, RunForms) \
  class TVPP_API Name : public Group {          \
    TVPP_GROUPLIB_INTERFACE_BASICS(Name)        \
    RunForms                                    \
  };

TVPP_GROUPLIB_INTERFACE(GroupLibChop, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibPhonetics, TVPP_GROUPLIB_RUN_SENSITIVITY)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexCategorization, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexGuess, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexKnownPattern, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexMatch, TVPP_GROUPLIB_RUN_SENSITIVITY)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexNormalization, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexPostprocessing, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibRegexPreprocessing, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemeExtraction, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemeIdentification, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemeKnownWord, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemeLanguage, TVPP_GROUPLIB_RUN_TEXT)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemeMatch, TVPP_GROUPLIB_RUN_SENSITIVITY)
TVPP_GROUPLIB_INTERFACE(GroupLibSchemePreprocessing, TVPP_GROUPLIB_RUN_BOTH)
TVPP_GROUPLIB_INTERFACE(GroupLibVocabNoise, TVPP_GROUPLIB_RUN_SENSITIVITY)

// A token's vocabularies, and whether words are looked up in them fuzzily.
class TVPP_API GroupLibVocab : public Group {
  TVPP_GROUPLIB_INTERFACE_BASICS(GroupLibVocab)
  // Written to the definition at once; the threshold is kept.
  virtual void Fuzzy(bool on) = 0;
  virtual bool Fuzzy() const = 0;
  // 0 to 100, and switches fuzzy lookup on; above 100 throws
  // ExceptionInvalidInput "Invalid fuzzy threshold value" and changes
  // nothing.
  virtual void FuzzyThreshold(unsigned threshold) = 0;
  virtual unsigned FuzzyThreshold() const = 0;
  TVPP_GROUPLIB_RUN_BOTH
};

#undef TVPP_GROUPLIB_INTERFACE
#undef TVPP_GROUPLIB_RUN_TEXT
#undef TVPP_GROUPLIB_RUN_SENSITIVITY
#undef TVPP_GROUPLIB_RUN_BOTH
#undef TVPP_GROUPLIB_INTERFACE_BASICS

}  // namespace TVPP

#endif
