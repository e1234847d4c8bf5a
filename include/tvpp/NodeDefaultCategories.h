// The last two boxes of a categorization: the default categories a
// definition gives a word it cannot categorize otherwise, each with its
// likelihood, in the definition's order; and the number check, which has no
// settings.  Every change to the list is written to the definition at once.
#ifndef TVPP_NODEDEFAULTCATEGORIES_H
#define TVPP_NODEDEFAULTCATEGORIES_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/Parameters.h"
#include "tvpp/Records.h"

namespace TVPP {

class TVPP_API NodeDefaultCategories : public virtual Node {
 public:
  NodeDefaultCategories() = default;
  NodeDefaultCategories(const NodeDefaultCategories&) = default;
  NodeDefaultCategories& operator=(const NodeDefaultCategories&) = default;

  // The categories that may be chosen: those of the definition's
  // vocabularies.
  virtual void AvailableCategories(std::vector<AbbrevDesc>& out) const = 0;
  // The list, in the definition's order; an entry's Set writes it.
  virtual const std::vector<CategoryLikelihood*>& DefaultCategories() const = 0;
  // A new empty entry in front of the one at position (at or past the end:
  // appended); null when there is no memory for it.
  virtual CategoryLikelihood* AddDefaultCategory(unsigned position) = 0;
  // Puts entry in front of the one now at position (at or past the end: last).
  // An entry not in the list throws ExceptionInvalidInput "No such category".
  virtual void MoveDefaultCategory(CategoryLikelihood* entry, unsigned position) = 0;
  // Ends the entry; one not in the list changes nothing.
  virtual void RemoveDefaultCategory(CategoryLikelihood* entry) = 0;
  // Runs the definition up to this box; the caller owns the result.
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeDefaultCategories() = default;
};

class TVPP_API NodeNumberCheck : public virtual Node {
 public:
  NodeNumberCheck() = default;
  NodeNumberCheck(const NodeNumberCheck&) = default;
  NodeNumberCheck& operator=(const NodeNumberCheck&) = default;

  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeNumberCheck() = default;
};

}  // namespace TVPP

#endif
