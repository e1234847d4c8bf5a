// Distinct appearance defaults for every box type while alive, set through
// the setters of the shared column (DEFINITION_ALL): for type t, height
// 20 + t, width 100 + t, spacings top 1 + t % 7, bottom 2 + t % 5, left
// 3 + t % 3, right 4 + t % 2, title "T<t>", colours "0xB<t>" (border) and
// "0xF<t>" (background); for group types paddings top 5 + t % 4, bottom
// 6 + t % 3, left 7 + t % 2, right 8.  Every entry of every column is put
// back when it goes.
#pragma once

#include <string>
#include <vector>

#include "tvpp/Node.h"

namespace tvpptest {

// Gives the process-wide box defaults recognisable values for the length of a scope and then puts
// the old ones back. The constructor first reads every entry into saved_ and only then writes the
// seeds; the destructor replays saved_ entry by entry. Because the tables are shared, two of these
// objects alive together must end in reverse order of their creation, or the older values are
// overwritten by seeds.
class SeededAppearance {
 public:
  SeededAppearance() {
    using namespace TVPP;
    // All saving comes before the first write: a set with DEFINITION_ALL overwrites the entries of
    // every definition type for that box type, and their separate values could not be read
    // afterwards.
    for (int t = 0; t < NUM_NODE_TYPES; ++t)
      for (int d = 0; d < NUM_DEFINITION_TYPES; ++d)
        saved_.push_back(Save(static_cast<NodeType>(t), static_cast<DefinitionType>(d)));
    for (int i = 0; i < NUM_NODE_TYPES; ++i) {
      const NodeType t = static_cast<NodeType>(i);
      // Worked example for i = 2: height 22, width 102, top 3, bottom 4, left 5, right 4, title
      // "T2".
      const unsigned u = static_cast<unsigned>(i);
      Node::DefaultHeight(t, 20 + u, DEFINITION_ALL);
      Node::DefaultWidth(t, 100 + u, DEFINITION_ALL);
      Node::DefaultTopSpacing(t, 1 + u % 7, DEFINITION_ALL);
      Node::DefaultBottomSpacing(t, 2 + u % 5, DEFINITION_ALL);
      Node::DefaultLeftSpacing(t, 3 + u % 3, DEFINITION_ALL);
      Node::DefaultRightSpacing(t, 4 + u % 2, DEFINITION_ALL);
      Node::DefaultTitle(t, "T" + std::to_string(i), DEFINITION_ALL);
      Node::DefaultBorderColor(t, "0xB" + std::to_string(i), DEFINITION_ALL);
      Node::DefaultBackgroundColor(t, "0xF" + std::to_string(i), DEFINITION_ALL);
      // The padding setters throw for types below FIRST_GROUP_NODE_TYPE, so those types stop here.
      if (i < FIRST_GROUP_NODE_TYPE) continue;
      Group::DefaultTopPadding(t, 5 + u % 4, DEFINITION_ALL);
      Group::DefaultBottomPadding(t, 6 + u % 3, DEFINITION_ALL);
      Group::DefaultLeftPadding(t, 7 + u % 2, DEFINITION_ALL);
      Group::DefaultRightPadding(t, 8, DEFINITION_ALL);
    }
  }
  ~SeededAppearance() {
    for (const Entry& e : saved_) Restore(e);
  }
  // A copy would write the same entries back a second time when it goes.
  SeededAppearance(const SeededAppearance&) = delete;
  SeededAppearance& operator=(const SeededAppearance&) = delete;

 private:
  struct Entry {
    TVPP::NodeType t;
    TVPP::DefinitionType d;
    std::string border, background, title;
    unsigned height, width, top, bottom, left, right;
    // Stay 0 for types that are not groups; Restore returns before using them.
    unsigned padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
  };
  static Entry Save(TVPP::NodeType t, TVPP::DefinitionType d) {
    using TVPP::Node;
    // The values follow the member order of Entry. Swapping two of the unsigned ones would still
    // compile and put them back in the wrong table.
    Entry e{t,
            d,
            Node::DefaultBorderColor(t, d),
            Node::DefaultBackgroundColor(t, d),
            Node::DefaultTitle(t, d),
            Node::DefaultHeight(t, d),
            Node::DefaultWidth(t, d),
            Node::DefaultTopSpacing(t, d),
            Node::DefaultBottomSpacing(t, d),
            Node::DefaultLeftSpacing(t, d),
            Node::DefaultRightSpacing(t, d)};
    if (t >= TVPP::FIRST_GROUP_NODE_TYPE) {
      e.padTop = TVPP::Group::DefaultTopPadding(t, d);
      e.padBottom = TVPP::Group::DefaultBottomPadding(t, d);
      e.padLeft = TVPP::Group::DefaultLeftPadding(t, d);
      e.padRight = TVPP::Group::DefaultRightPadding(t, d);
    }
    return e;
  }
  static void Restore(const Entry& e) {
    using TVPP::Node;
    // Written with the entry's own definition type, not DEFINITION_ALL, so columns that differed
    // before differ again in the same way.
    Node::DefaultBorderColor(e.t, e.border, e.d);
    Node::DefaultBackgroundColor(e.t, e.background, e.d);
    Node::DefaultTitle(e.t, e.title, e.d);
    Node::DefaultHeight(e.t, e.height, e.d);
    Node::DefaultWidth(e.t, e.width, e.d);
    Node::DefaultTopSpacing(e.t, e.top, e.d);
    Node::DefaultBottomSpacing(e.t, e.bottom, e.d);
    Node::DefaultLeftSpacing(e.t, e.left, e.d);
    Node::DefaultRightSpacing(e.t, e.right, e.d);
    if (e.t < TVPP::FIRST_GROUP_NODE_TYPE) return;
    TVPP::Group::DefaultTopPadding(e.t, e.padTop, e.d);
    TVPP::Group::DefaultBottomPadding(e.t, e.padBottom, e.d);
    TVPP::Group::DefaultLeftPadding(e.t, e.padLeft, e.d);
    TVPP::Group::DefaultRightPadding(e.t, e.padRight, e.d);
  }

  std::vector<Entry> saved_;
};

}  // namespace tvpptest
