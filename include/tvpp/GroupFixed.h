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

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"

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

#undef TVPP_GROUPFIXED_INTERFACE_BASICS

}  // namespace TVPP

#endif
