// The fixed groups: stages of a definition made of sub-stages, whose boxes
// are fixed by the stage.  The author edits inside them; adding, removing or
// moving one of their boxes throws ExceptionConstraintViolated ("Cannot add
// node", "Cannot remove node", "Cannot move node") and changes nothing.
// Operations are declared in the order the classes answer them.
//
// Run runs the definition up to this stage; the caller owns the result,
// which is null when the definition gave none of the promised kind.
#ifndef TVPP_GROUPFIXED_H
#define TVPP_GROUPFIXED_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/Records.h"

namespace TVPP {

#define TVPP_GROUPFIXED_INTERFACE_BASICS(Name) \
 public:                                      \
  Name() = default;                           \
  Name(const Name&) = default;                \
  Name& operator=(const Name&) = default;     \
                                              \
 protected:                                   \
  ~Name() = default;                          \
                                              \
 public:

// The categories of one token's words: normalization, vocabularies,
// categorization regexlibs, then (not in gender definitions) the number
// check and the default categories.
class TVPP_API GroupCategorization : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupCategorization)
  virtual OutputNodeLibVocab* Run(const std::string& input) = 0;
};

// One token's words normalized before categorization or standardization:
// the upper-casing switch, then the normalization regexlibs.
class TVPP_API GroupNormalization : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupNormalization)
  virtual OutputNodeMultiWordTransform* Run(const std::map<std::string, std::string>& input) = 0;
  virtual OutputNodeMultiWordTransform* Run(const std::string& input) = 0;
};

// The same stage before a match code: the upper-casing switch, then the
// match regexlibs.
class TVPP_API GroupNormalizationMatch : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupNormalizationMatch)
  virtual OutputNodeMultiWordTransform* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual OutputNodeMultiWordTransform* Run(const std::string& input, int sensitivity) = 0;
};

// The optional extraction stage of an extraction definition: categorization,
// then the extraction patterns.  Switched off, it takes no part in runs and
// is valid whatever its boxes hold.
class TVPP_API GroupExtraction : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupExtraction)
  virtual void Used(bool on) = 0;
  virtual bool Used() const = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// The optional word-analysis stage of a locale-guess definition: chopping,
// categorization, then the locale-guess patterns.
class TVPP_API GroupWordAnalysis : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupWordAnalysis)
  virtual void Used(bool on) = 0;
  virtual bool Used() const = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// One token of a gender definition: its chopping and categorization, and the
// entity each of its categories gives.  Switching the token off empties its
// categorization regexlibs; its chop table, vocabularies and categories stay.
// AllowMore and AllowLess ask the definition.
class TVPP_API GroupTokenGender : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupTokenGender)
  virtual const std::string& Token() const = 0;
  virtual void Used(bool on) = 0;
  virtual bool Used() const = 0;
  virtual void TokenCategories(const std::vector<CategoryValue>& categories) = 0;
  virtual const std::vector<CategoryValue>& TokenCategories() const = 0;
  virtual void Entities(std::vector<AbbrevDesc>& out) const = 0;
  virtual void Categories(std::vector<AbbrevDesc>& out) const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

// One token of a match definition: match normalization, noise vocabularies,
// match schemes and phonetics.  Switching the token off empties all four
// lists.
class TVPP_API GroupTokenMatch : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupTokenMatch)
  virtual const std::string& Token() const = 0;
  virtual void Used(bool on) = 0;
  virtual bool Used() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;
};

// One token of a standardization definition: normalization, standardization
// schemes and the embedded case definition.  Switching the token off empties
// both lists and the case setting.
class TVPP_API GroupTokenStandardization : public Group {
  TVPP_GROUPFIXED_INTERFACE_BASICS(GroupTokenStandardization)
  virtual const std::string& Token() const = 0;
  virtual void Used(bool on) = 0;
  virtual bool Used() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;
};

#undef TVPP_GROUPFIXED_INTERFACE_BASICS

}  // namespace TVPP

#endif
