// What one definition kind is, as data: a row of KindTraits per kind, read
// by the kind template (KindTemplate.h) and the run kit (RunKit.h).  The
// kind's DefinitionKindInfo (support/DefinitionKinds.h) keeps what the
// locales need (table names, counts, display name); this row adds what the
// kind's object needs: its throw source and invalid-diagram text, its
// engine calls, its diagram column, its limits and library boxes, and the
// boxes its Run answers.
//
// Engine calls whose shape differs from the usual one are given as
// captureless lambdas of the usual shape.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "tarvex82.h"
#include "tvpp/Enums.h"

namespace TVPP {

class DefinitionImp;
class Node;
class NodeImp;

// A fixed table: a pointer and a count, walked with range-for.
template <class T>
struct TableRef {
  const T* rows = nullptr;
  std::size_t count = 0;
  const T* begin() const { return rows; }
  const T* end() const { return rows + count; }
};

template <class T, std::size_t N>
constexpr TableRef<T> Table(const T (&rows)[N]) {
  return {rows, N};
}

// The engine's operations on a definition of the kind, by index of the
// current locale.
struct KindEngine {
  int (*name)(zx_session_info_*, int index, char* name);  // ZX_DEFN_NAME_SIZE bytes
  int (*datatype)(zx_session_info_*, int index, int* datatype);
  int (*add)(zx_session_info_*, const char* name, int* index);
  int (*copy)(zx_session_info_*, const char* source, const char* name, int* index);
  int (*setDatatype)(zx_session_info_*, int index, int datatype);
  int (*setValid)(zx_session_info_*, int index, int valid);
  int (*rename)(zx_session_info_*, int index, const char* name);
  int (*editable)(zx_session_info_*, int index, int* flag);
  int (*write)(zx_session_info_*, zx_xml_file* parent, int index);
  int (*unload)(zx_session_info_*, int index);
  int (*commentsGet)(zx_session_info_*, int index, zx_xml_file** block);
  int (*commentsSet)(zx_session_info_*, int index, zx_xml_file* block);
  int (*layoutsGet)(zx_session_info_*, int index, zx_xml_file** block);
  int (*layoutsSet)(zx_session_info_*, int index, zx_xml_file* block);
  // Where the engine adds a definition for its datatype (its tokens made
  // from the datatype's), this takes the place of add.
  int (*addForDatatype)(zx_session_info_*, const char* name, int datatype, int* index);
  // Where a copy onto another datatype must keep what setDatatype would
  // change (the format version), this takes its place for copies.
  int (*copyDatatype)(zx_session_info_*, int index, int datatype);
};

// A box of the diagram's column, top to bottom.  make builds it for owner
// at x, y after previous (a head box ignores all three); null when the pool
// gives no memory.
struct DiagramRow {
  NodeType type;
  NodeImp* (*make)(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous);
};

// How many boxes of a type a group of the diagram may hold; a type without
// a row may neither grow nor shrink.
struct LimitRow {
  NodeType type;
  unsigned least;
  unsigned most;
};

// What GetCount answers for boxes of a type: the number of entries they
// show for a token (the token is ignored where the list has none).
struct CountRow {
  NodeType type;
  unsigned (*count)(const DefinitionImp& definition, const std::string& token);
};

// A top-level box that names a library file: its position, the file's
// kind, and the name it shows (empty for none).
struct KindLibraryRow {
  unsigned position;
  LibraryType type;
  std::string (*library)(const Node& box);
};

// A top-level group whose boxes name library files: its position, and how
// it adds them (LibrariesOfGroup<Group>, KindDiagram.h).
struct KindGroupLibraryRow {
  unsigned position;
  void (*libraries)(const Node& group, LibraryFiles& out);
};

struct KindTraits {
  DefinitionType type;
  const char* source;          // what the kind's throws name: "ImplementDefinitionAnalysis"
  const char* invalidDiagram;  // Valid's reason when a box is not valid
  // A rename tells the locale, so that the definitions that embed this one
  // follow it.
  bool renameTellsLocale;
  bool takesParsed;            // CanTakeParsed: Run on parsed input is allowed
  NodeType head;               // Run answers null for it
  NodeType result;             // the box that carries the whole definition's result
  KindEngine engine;
  TableRef<DiagramRow> diagram;
  TableRef<LimitRow> limits;
  TableRef<CountRow> counts;   // none: GetCount is not applicable
  TableRef<KindLibraryRow> libraries;
  TableRef<NodeType> runTypes;  // the boxes Run answers besides the head
  // The column of a new definition where it differs from a stored one's
  // (empty: the same column).
  TableRef<DiagramRow> newDiagram;
  TableRef<KindGroupLibraryRow> groupLibraries;  // asked after libraries
};

}  // namespace TVPP
