// The last two boxes of a categorization group: the default categories of
// the definition (0) and the number check (36).
//
// The default-categories box holds the owner's default categories as
// CategoryLikelihoodImp entries and keeps them the owner's list, in the
// same order, at all times: the entry at position i has index i and shows
// the owner's default category i.  An insert before the end or a move
// rewrites the owner's whole list in list order; a rewrite that fails part
// way reads the list back from the owner, so the two still agree, and the
// failure passes on.  The box owns its entries and ends them with itself.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "tvpp/NodeDefaultCategories.h"

namespace TVPP {

class CategoryLikelihoodImp;

class NodeDefaultCategoriesImp final
    : public BoxTemplate<NodeDefaultCategoriesImp, NODE_DEFAULT_CATEGORIES, NodeDefaultCategories> {
 public:
  // The owner's default categories 0 .. count-1, in that order.
  NodeDefaultCategoriesImp(zx_session_info_* session, unsigned count, unsigned x, unsigned y,
                           const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  // New entries for the new owner with the source's values and indices;
  // nothing is written.  "Out of memory" when the pool gives no entry.
  NodeDefaultCategoriesImp(const NodeDefaultCategoriesImp& source, unsigned x, unsigned y,
                           const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  ~NodeDefaultCategoriesImp() override;

  // Valid with at least one entry, or when the owner may have none.
  bool Valid(std::string& why) const override;
  void AvailableCategories(std::vector<AbbrevDesc>& out) const override;
  const std::vector<CategoryLikelihood*>& DefaultCategories() const override { return entries_.list; }
  // At the end: the owner appends an empty default category and the entry
  // takes its index.  Before the end: the owner's list is rewritten.  The
  // new entry is empty (no category, LIKELIHOOD_NONE).
  CategoryLikelihood* AddDefaultCategory(unsigned position) override;
  void MoveDefaultCategory(CategoryLikelihood* entry, unsigned position) override;
  // The owner's removal first; then every entry is numbered by position.
  void RemoveDefaultCategory(CategoryLikelihood* entry) override;
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

  // Removes every entry whose category is not in categories.
  void UpdateCategories(const std::set<std::string>& categories);

 private:
  // Ends its entries, also when the box's construction fails half-way.
  struct Entries {
    Entries() = default;
    ~Entries();
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;
    // Takes entry (a pool object) at the end; ends it when that fails.
    void Append(CategoryLikelihoodImp* entry);
    std::vector<CategoryLikelihood*> list;
  };

  size_t Find(const CategoryLikelihood* entry) const;
  // The owner's list becomes the box's, in list order.
  void Rewrite();
  // The box's list becomes the owner's.
  void ReadBack();
  void Renumber();

  Entries entries_;
};

class NodeNumberCheckImp final : public BoxTemplate<NodeNumberCheckImp, NODE_NUMBER_CHECK, NodeNumberCheck> {
 public:
  NodeNumberCheckImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                     DefinitionImp* owner, GroupImp* parent)
      : BoxTemplate(session, std::string(), 0, x, y, previous, owner, parent) {}
  NodeNumberCheckImp(const NodeNumberCheckImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous,
                     DefinitionImp* owner, GroupImp* parent)
      : BoxTemplate(source, x, y, previous, owner, parent) {}

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

}  // namespace TVPP
