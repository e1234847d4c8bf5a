// The pattern groups: a definition's grammar patterns, one pattern box each,
// top to bottom in the definition's pattern order.  Removing or moving a
// box writes the definition's whole pattern list again from the valid
// boxes; a box added here stays unwritten until its settings form a valid
// pattern.  An extraction, locale-guess or identification group without a
// pattern is not valid.  The parse group holds the parse definition's one
// pattern box and never writes a list.
//
// Run runs the definition up to this group; the caller owns the result,
// which may be null.
#ifndef TVPP_GROUPPATTERN_H
#define TVPP_GROUPPATTERN_H

#include <string>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"

namespace TVPP {

#define TVPP_GROUPPATTERN_INTERFACE(Name)                \
  class TVPP_API Name : public Group {                   \
   public:                                               \
    Name() = default;                                    \
    Name(const Name&) = default;                         \
    Name& operator=(const Name&) = default;              \
    virtual Output* Run(const std::string& input) = 0;   \
                                                         \
   protected:                                            \
    ~Name() = default;                                   \
  };

TVPP_GROUPPATTERN_INTERFACE(GroupPatternExtraction)
TVPP_GROUPPATTERN_INTERFACE(GroupPatternGuessLocale)
TVPP_GROUPPATTERN_INTERFACE(GroupPatternIdentification)
TVPP_GROUPPATTERN_INTERFACE(GroupPatternParse)

#undef TVPP_GROUPPATTERN_INTERFACE

}  // namespace TVPP

#endif
