// The items of a locale file read into a container: its embedded datatypes
// and definitions, edited and searched in place.  The shallow locale carries
// changes from the locales above into such a file and answers usage queries
// from it without loading the locale into the engine.
//
// An item is an embedded include of the document; its DefinitionType comes
// from the include's name as the engine's locale reader takes it (datatypes
// and other tables give DEFINITION_NONE).  An item's datatype is read as the
// engine reads it: "Datatype", else "Datatype1" for identification.  A token
// table is an include "Token" or "Parse Substring" of an item, and in parse
// items also "NoSol Token".  Property values compare exactly; own items
// (datatypes, definitions) are found by name ignoring case.
//
// Every edit goes through the container exports; a failing export throws
// ExceptionSingle and leaves what was already changed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "tarvex82.h"
#include "tvpp/Records.h"

namespace TVPP {

class LocaleFileItems {
 public:
  // The document stays the caller's.
  LocaleFileItems(zx_session_info_* session, zx_xml_file& document) : session_(session), document_(document) {}

  // The file defines its own datatype, or definition of that type, of the name.
  bool DefinesDatatype(const std::string& name) const;
  bool DefinesDefinition(const std::string& name, DefinitionType type) const;
  // The change stops here: the file has its own item of the name concerned
  // (the datatype of kinds 0 to 3, the definition of kind 4).  False for an
  // unknown kind.
  bool Shadows(const LocaleChange& change) const;

  // Applies one change to the items (not checking Shadows); true when the
  // document changed.  An unknown kind changes nothing.  A renamed token
  // (or the one token named after a renamed datatype) is renamed in the
  // token tables and in the layout and comment elements of its boxes.
  bool Apply(const LocaleChange& change);
  bool AddToken(const std::string& datatype, const std::string& token);
  bool RemoveToken(const std::string& datatype, const std::string& token);
  bool RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken);
  bool RenameDatatype(const std::string& oldName, const std::string& newName);
  bool RenameEmbeddedDefinition(const std::string& oldName, DefinitionType type, const std::string& newName);

  // Match, standardization and gender items of the datatype whose only
  // token table is the token, appended as users in the locale iso.
  void UsersOfToken(const std::string& datatype, const std::string& token, const std::string& iso,
                  std::vector<UserOfFileNotLoaded>& users) const;
  // The first definition item built on the datatype, as the user in iso.
  bool FirstUserOfDatatype(const std::string& datatype, const std::string& iso, DefinitionUser& user) const;
  // The first item that embeds the definition (case definitions in
  // standardization items and their token tables, parse definitions in
  // gender, match and standardization items, language-guess definitions in
  // locale-guess items).
  bool FirstUserOfDefinition(const std::string& name, DefinitionType type, const std::string& iso,
                      DefinitionUser& user) const;
  // Every definition item that names the file: in a property value, in a
  // record's key, value or text field, or in an embedded container at any
  // depth; a "Chop Table" property that names another bare file has that
  // chop table's file read along the search path and searched the same way
  // (a user found there has inChopTable set).  A chop table that cannot be
  // read throws ExceptionSingle.
  void UsersOfLibrary(const std::string& file, const std::string& iso, std::vector<UserOfFileNotLoaded>& users) const;
  // Each list of the definition's item (of that name, ignoring case, and
  // type) that names the file: the token whose table holds it (empty at the
  // definition's own level), the names the list gives in its order (taken
  // from the same place of every record) and the file's position in it.
  // A property naming the file counts as a list of one.  The layout and
  // comment blocks are not searched.
  using LibraryList = LibraryListInFile;
  std::vector<LibraryList> ListsNaming(const std::string& definition, DefinitionType type,
                                       const std::string& file) const;

  // ---- an imported file, adapted before the engine reads it ----
  // A datatype (a "Datatype" table, type DEFINITION_NONE) or a definition
  // with a name; other tables are not items.
  struct Imported {
    DefinitionType type;
    std::string name;
  };
  std::vector<Imported> ImportedItems() const;
  // Replaces each library file name of renames (old -> new, matched
  // exactly) wherever it stands: property values, record keys and values,
  // text fields, at any depth of embedded containers.  Of several
  // properties of one name only the first, the one the engine reads, is
  // looked at.
  void RenameLibraries(const std::map<std::string, std::string>& renames);
  // The name an item of a kind (datatypes: DEFINITION_NONE) gets, or the
  // name a reference of a kind is redirected to; empty: the name stays.
  using NameOf = std::function<std::string(const std::string& name, DefinitionType type)>;
  // Gives each item the name newName chooses and records every item's
  // name -> new name (empty when kept) under its kind.
  void RenameItems(const NameOf& newName, std::map<DefinitionType, std::map<std::string, std::string>>& renamed);
  // Points every reference at the name renamed gives: the datatype of each
  // definition (written to the property that held it), embedded case, parse
  // and language-guess definitions, and the token tables named after the
  // datatype of a kind that works on its datatype's one token.
  void RedirectReferences(const NameOf& renamed);

 private:
  enum class Hit { None, Here, InChopTable };
  Hit Search(const zx_xml_file& container, const std::string& file, std::map<std::string, bool>& chopTables) const;
  bool ChopTableNames(const std::string& chopTable, const std::string& file,
                      std::map<std::string, bool>& chopTables) const;
  bool SetProperty(zx_xml_file& container, const char* name, const std::string& from, const std::string& to);
  bool RenameTokenTables(zx_xml_file& item, DefinitionType type, const std::string& from, const std::string& to);
  // The item's layout and comment elements, at any depth, bound to the token.
  bool RenameBoxTokens(zx_xml_file& item, const std::string& from, const std::string& to);

  zx_session_info_* session_;
  zx_xml_file& document_;
};

}  // namespace TVPP
