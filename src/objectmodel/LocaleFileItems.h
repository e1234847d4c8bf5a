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

#include <map>
#include <string>
#include <vector>

#include "ImplementLocale.h"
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
  // document changed.  An unknown kind changes nothing.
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

 private:
  enum class Hit { None, Here, InChopTable };
  Hit Search(const zx_xml_file& container, const std::string& file, std::map<std::string, bool>& chopTables) const;
  bool ChopTableNames(const std::string& chopTable, const std::string& file,
                      std::map<std::string, bool>& chopTables) const;
  bool SetProperty(zx_xml_file& container, const char* name, const std::string& from, const std::string& to);
  bool RenameTokenTables(zx_xml_file& item, DefinitionType type, const std::string& from, const std::string& to);

  zx_session_info_* session_;
  zx_xml_file& document_;
};

}  // namespace TVPP
