// The default appearance of boxes and notes: process-wide tables the host may
// set at start-up, read by every box and note when it is built.  The
// accessors of Node, Group and Note are generated from the one table below.
#include <array>
#include <string>
#include <type_traits>

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/Node.h"
#include "tvpp/Note.h"

namespace TVPP {
namespace {

constexpr char SOURCE[] = "ImplementDefaults";

// One entry per box type of the rows First..First+Rows-1 and per DefinitionType 0..9.
template <class T, unsigned First, unsigned Rows>
class BoxTable {
 public:
  // Fills every cell, so a read before any Set gives the initial value.
  explicit BoxTable(const T& initial) {
    for (auto& row : cells_) row.fill(initial);
  }

  // With DEFINITION_ALL the answer is the cell of definition 0, standing for the whole row. It is
  // the common value only while the row is uniform: after a Set for definition 3 alone, asking for
  // DEFINITION_ALL still gives definition 0's value. For strings the reference points into the
  // table, so a later Set shows through it.
  const T& Get(NodeType type, DefinitionType definition) const {
    const unsigned row = Row(type);
    return cells_[row][definition == DEFINITION_ALL ? 0 : Column(definition)];
  }

  // DEFINITION_ALL overwrites the whole row, including values set earlier for single definitions,
  // so a general default must be set before its exceptions. Row and Column throw before a cell is
  // touched, so a refused call changes nothing.
  void Set(NodeType type, const T& value, DefinitionType definition) {
    const unsigned row = Row(type);
    if (definition == DEFINITION_ALL)
      cells_[row].fill(value);
    else
      cells_[row][Column(definition)] = value;
  }

 private:
  // Rows are counted from First: in a GroupRows table FIRST_GROUP_NODE_TYPE is row 0 and
  // NUM_NODE_TYPES - 1 the last row. A type below First is refused, not mapped to some other row.
  static unsigned Row(NodeType type) {
    // Negative numbers turn into large ones and are refused with them.
    const unsigned t = static_cast<unsigned>(type);
    if (t < First || t - First >= Rows) throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
    return t - First;
  }
  // Get and Set deal with DEFINITION_ALL before they come here, so it is never used as a column.
  static unsigned Column(DefinitionType definition) {
    const unsigned d = static_cast<unsigned>(definition);
    if (d >= NUM_DEFINITION_TYPES) throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_DEFINITION_TYPE);
    return d;
  }

  std::array<std::array<T, NUM_DEFINITION_TYPES>, Rows> cells_;
};

template <class T>
using NodeRows = BoxTable<T, 0, NUM_NODE_TYPES>;
template <class T>
using GroupRows = BoxTable<T, FIRST_GROUP_NODE_TYPE, NUM_NODE_TYPES - FIRST_GROUP_NODE_TYPE>;
// The plain type itself, so that a row of the list below can name a single value where others name
// a table.
template <class T>
using OneValue = T;
// The same type as OneValue; the separate name matters because it is pasted into an accessor
// macro's name and so picks a different set of accessors.
template <class T>
using OneValueInPlace = T;

// Strings are handed out by reference, numbers by value.
template <class T>
using Out = std::conditional_t<std::is_same<T, std::string>::value, const T&, T>;
template <class T>
using In = std::conditional_t<std::is_same<T, std::string>::value, const T&, T>;

// (class, accessor, type, rows, initial value)
#define TVPP_APPEARANCE(X)                                        \
  X(Node, DefaultBorderColor, std::string, NodeRows, "0x0")       \
  X(Node, DefaultBackgroundColor, std::string, NodeRows, "0x0")   \
  X(Node, DefaultTitle, std::string, NodeRows, "")                \
  X(Node, DefaultTopSpacing, unsigned, NodeRows, 0)               \
  X(Node, DefaultBottomSpacing, unsigned, NodeRows, 0)            \
  X(Node, DefaultRightSpacing, unsigned, NodeRows, 0)             \
  X(Node, DefaultLeftSpacing, unsigned, NodeRows, 0)              \
  X(Node, DefaultHeight, unsigned, NodeRows, 0)                   \
  X(Node, DefaultWidth, unsigned, NodeRows, 0)                    \
  X(Group, DefaultTopPadding, unsigned, GroupRows, 0)             \
  X(Group, DefaultBottomPadding, unsigned, GroupRows, 0)          \
  X(Group, DefaultLeftPadding, unsigned, GroupRows, 0)            \
  X(Group, DefaultRightPadding, unsigned, GroupRows, 0)           \
  X(Note, DefaultBorderColor, std::string, OneValue, "0x0")       \
  X(Note, DefaultBackgroundColor, std::string, OneValue, "0x0")   \
  X(Note, DefaultTitle, std::string, OneValue, "")                \
  X(Note, DefaultTopSpacing, unsigned, OneValue, 0)               \
  X(Note, DefaultBottomSpacing, unsigned, OneValue, 0)            \
  X(Note, DefaultLeftSpacing, unsigned, OneValue, 0)              \
  X(Note, DefaultRightSpacing, unsigned, OneValue, 0)             \
  X(Note, DefaultHeight, unsigned, OneValue, 0)                   \
  X(Note, DefaultWidth, unsigned, OneValue, 0)                    \
  X(Note, DefaultComment, std::string, OneValueInPlace, "")

struct Appearance {
// The class name is part of the field name because Node and Note share accessor names: the
// DefaultHeight rows become NodeDefaultHeight, a table, and NoteDefaultHeight, a single unsigned.
// The braces pass the initial value to either form.
#define TVPP_FIELD(Class, Name, Type, Rows, initial) Rows<Type> Class##Name{initial};
  TVPP_APPEARANCE(TVPP_FIELD)
#undef TVPP_FIELD
};

// Built on first use, so no other unit's start-up can see it unmade.
Appearance& Tables() {
  // The language makes this initialisation happen once, even when several threads arrive together.
  static Appearance tables;
  return tables;
}

}  // namespace

// Getter and setter share one name and differ by the value parameter. Exceptions for a type or
// definition out of range pass straight to the caller.
#define TVPP_ACCESSORS_NodeRows(Class, Name, Type)                                         \
  Out<Type> Class::Name(NodeType type, DefinitionType definition) {                       \
    return Tables().Class##Name.Get(type, definition);                                    \
  }                                                                                       \
  void Class::Name(NodeType type, In<Type> value, DefinitionType definition) {            \
    Tables().Class##Name.Set(type, value, definition);                                    \
  }
// The text can be shared because the range of types is checked by the table: a Group padding asked
// for a type below the group types throws.
#define TVPP_ACCESSORS_GroupRows TVPP_ACCESSORS_NodeRows
// With no type or definition to check, these neither look up a cell nor refuse a value.
#define TVPP_ACCESSORS_OneValue(Class, Name, Type)                                        \
  Out<Type> Class::Name() { return Tables().Class##Name; }                                \
  void Class::Name(In<Type> value) { Tables().Class##Name = value; }
// Hands out the stored value itself, so the caller reads and assigns through the reference and
// there is no separate setter.
#define TVPP_ACCESSORS_OneValueInPlace(Class, Name, Type) \
  Type& Class::Name() { return Tables().Class##Name; }
// Pastes the row's fourth entry onto the macro prefix, so a new kind of row needs both a type
// alias and a TVPP_ACCESSORS_ macro of the same name. The initial value is used only by the
// fields.
#define TVPP_ACCESSORS(Class, Name, Type, Rows, initial) TVPP_ACCESSORS_##Rows(Class, Name, Type)
// Defines the accessors for every row of the list; each must agree with its declaration in the
// class's header, or this line fails to compile.
TVPP_APPEARANCE(TVPP_ACCESSORS)
#undef TVPP_ACCESSORS

}  // namespace TVPP
