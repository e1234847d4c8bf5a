// Editing and searching the items of a locale file in place.
#include "LocaleFileItems.h"

#include <cstring>
#include <initializer_list>

#include "EngineHandles.h"
#include "ImplementException.h"
#include "Messages.h"
#include "StandIns.h"

namespace TVPP {

namespace {

// A set of definition kinds.
class Kinds {
 public:
  // Sets one bit per type, so the types must lie in 0..9. Parse (5) and extraction (2) together
  // give 32 + 4 = 36.
  constexpr Kinds(std::initializer_list<DefinitionType> types) {
    for (DefinitionType type : types) bits_ |= 1u << type;
  }
  // The range is tested before the shift, which is undefined for a negative or too large count.
  // DEFINITION_NONE is thus a member of no set, and callers can pass the type of any item.
  bool Has(DefinitionType type) const {
    return type >= 0 && type < NUM_DEFINITION_TYPES && ((bits_ >> type) & 1u) != 0;
  }

 private:
  unsigned bits_ = 0;
};

// The kinds a token added to their datatype reaches.
constexpr Kinds TAKE_NEW_TOKENS{DEFINITION_PARSE, DEFINITION_EXTRACTION};
// The kinds whose token tables follow removals and renames.
constexpr Kinds HOLD_TOKEN_TABLES{DEFINITION_PARSE, DEFINITION_MATCH, DEFINITION_STANDARDIZATION, DEFINITION_GENDER,
                                  DEFINITION_EXTRACTION};
// The kinds that keep a token from being removed when it is their only one;
// without an embedded parse definition they work on the token named after
// their datatype.
constexpr Kinds TOKEN_USERS{DEFINITION_MATCH, DEFINITION_STANDARDIZATION, DEFINITION_GENDER};

// Where one kind of definition is embedded by name in others.
struct EmbeddedReference {
  // The kind that is referred to by name.
  DefinitionType embedded;
  // The kinds whose items can hold that name.
  Kinds users;
  // The property of the using item in which the name is stored.
  const char* property;
  // Whether the item's token tables can hold the same property, so that renames and usage searches
  // must look there too.
  bool alsoInTokenTables;
};

// A kind without a row here is embedded nowhere: renaming it changes nothing and it has no users.
const EmbeddedReference REFERENCES[] = {
    {DEFINITION_CASE, {DEFINITION_STANDARDIZATION}, "Vevivevazi", true},
    {DEFINITION_PARSE, {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION}, "Zivivuruvu", false},
    {DEFINITION_GUESS_LANGUAGE, {DEFINITION_GUESS_LOCALE}, "Language Guess Definition", false},
};

const EmbeddedReference* ReferenceTo(DefinitionType type) {
  for (const EmbeddedReference& reference : REFERENCES)
    if (reference.embedded == type) return &reference;
  return nullptr;
}

constexpr char PROPERTY_NAME[] = "Name";
constexpr char PROPERTY_DATATYPE[] = "Datatype";
constexpr char PROPERTY_IDENTIFICATION_DATATYPE[] = "Datatype1";
constexpr char PROPERTY_PARSE_DEFINITION[] = "Zivivuruvu";
constexpr char PROPERTY_NO_SOLUTION_UNKNOWN[] = "NoSol Unknown Token";
// Same text as PROPERTY_DATATYPE, but this one names an embedded table that defines a datatype,
// not a property that refers to one.
constexpr char TABLE_DATATYPE[] = "Datatype";
constexpr char TABLE_TOKEN[] = "Token";
constexpr char TABLE_NO_SOLUTION_TOKEN[] = "NoSol Token";
constexpr char TOKEN_TABLE_VERSION[] = "7.0";

// Both pointers are borrowed from the document, so an Item is valid only while its own include
// stays there. Editing what lies inside the item's file leaves it valid.
struct Item {
  zx_xml_file* file;
  DefinitionType type;
  const char* table;
};

// Collects the embedded tables at the top level, in document order. Tables that are not
// definitions are kept as well, since DefinesDatatype looks for them by table name; the other
// methods must sort them out by type.
std::vector<Item> ItemsOf(const zx_xml_file& document) {
  std::vector<Item> items;
  for (int32_t i = 0; i < document.include_count; ++i) {
    const zx_xml_include& include = document.includes[i];
    if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file) continue;
    items.push_back({include.file, LocaleImp::DefinitionTypeFromHeader(include.name), include.name});
  }
  return items;
}

// The first property of that name, null when there is none.
const zx_xml_property* FindProperty(const zx_xml_file& container, const char* name) {
  for (int32_t i = 0; i < container.property_count; ++i)
    if (std::strcmp(container.properties[i].name, name) == 0) return &container.properties[i];
  return nullptr;
}

// Its value, "" when there is none.
const char* Property(const zx_xml_file& container, const char* name) {
  const zx_xml_property* property = FindProperty(container, name);
  return property && property->value ? property->value : "";
}

std::string DatatypeOf(const Item& item) {
  // An identification item without a "Datatype", or with an empty one, is judged by its
  // "Datatype1". Other kinds simply give an empty string.
  const char* datatype = Property(*item.file, PROPERTY_DATATYPE);
  if (!*datatype && item.type == DEFINITION_IDENTIFICATION)
    datatype = Property(*item.file, PROPERTY_IDENTIFICATION_DATATYPE);
  return datatype;
}

// The no-solution table counts as a token table only inside a parse definition. A true result also
// guarantees that include.file is not null, which the callers rely on.
bool IsTokenTableOf(const zx_xml_include& include, DefinitionType type) {
  if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file) return false;
  return LocaleImp::IsTokenTable(include.name) ||
         (type == DEFINITION_PARSE && std::strcmp(include.name, TABLE_NO_SOLUTION_TOKEN) == 0);
}

// Copies the names, so the entry stays usable after the document is gone.
UserOfFileNotLoaded UserOf(const Item& item, const std::string& iso, bool inChopTable) {
  UserOfFileNotLoaded user;
  user.iso = iso;
  user.definitionName = Property(*item.file, PROPERTY_NAME);
  user.definitionType = item.type;
  user.inChopTable = inChopTable;
  return user;
}

// Sets only these three fields; whatever else the caller's record holds is left alone.
void Fill(DefinitionUser& user, const Item& item, const std::string& iso) {
  user.iso = iso;
  user.definitionType = item.type;
  user.definitionName = Property(*item.file, PROPERTY_NAME);
}

}  // namespace

// ---- own items ----

bool LocaleFileItems::DefinesDatatype(const std::string& name) const {
  // Ignores case, unlike the edits below, which compare datatype, token and definition names
  // exactly.
  for (const Item& item : ItemsOf(document_))
    if (std::strcmp(item.table, TABLE_DATATYPE) == 0 && EqualIgnoringCase(Property(*item.file, PROPERTY_NAME), name))
      return true;
  return false;
}

bool LocaleFileItems::DefinesDefinition(const std::string& name, DefinitionType type) const {
  // DEFINITION_NONE is excluded because tables of no kind carry it too, and one of them could have
  // the wanted name.
  for (const Item& item : ItemsOf(document_))
    if (item.type == type && type != DEFINITION_NONE && EqualIgnoringCase(Property(*item.file, PROPERTY_NAME), name))
      return true;
  return false;
}

// Tells whether this file has its own datatype or definition under the name being changed. For
// token changes the name tested is that of the datatype, in change.first, not that of the token.
bool LocaleFileItems::Shadows(const LocaleChange& change) const {
  switch (change.kind) {
    case LocaleChange::TOKEN_REMOVED:
    case LocaleChange::TOKEN_RENAMED:
    case LocaleChange::TOKEN_ADDED:
    case LocaleChange::DATATYPE_RENAMED:
      return DefinesDatatype(change.first);
    case LocaleChange::EMBEDDED_DEFINITION_RENAMED:
      return DefinesDefinition(change.first, change.definitionType);
    default:
      return false;
  }
}

// ---- changes ----

bool LocaleFileItems::Apply(const LocaleChange& change) {
  // What first, second and third mean depends on the change. Token changes carry the datatype, the
  // token and, for a rename, the new token; the other two renames go from first to third and leave
  // second unused. The result tells whether the document was altered.
  switch (change.kind) {
    case LocaleChange::TOKEN_REMOVED:
      return RemoveToken(change.first, change.second);
    case LocaleChange::TOKEN_RENAMED:
      return RenameToken(change.first, change.second, change.third);
    case LocaleChange::TOKEN_ADDED:
      return AddToken(change.first, change.second);
    case LocaleChange::DATATYPE_RENAMED:
      return RenameDatatype(change.first, change.third);
    case LocaleChange::EMBEDDED_DEFINITION_RENAMED:
      return RenameEmbeddedDefinition(change.first, change.definitionType, change.third);
    default:
      return false;
  }
}

// Replaces the value only where it is exactly the old one; a missing property is not added.
// Repeating a rename therefore does nothing: the second pass finds the new value and returns
// false.
bool LocaleFileItems::SetProperty(zx_xml_file& container, const char* name, const std::string& from,
                                  const std::string& to) {
  const zx_xml_property* property = FindProperty(container, name);
  if (!property || !property->value || from != property->value || from == to) return false;
  ZxCall(session_, zx_aaaaxi, &container, name, to.c_str());
  return true;
}

bool LocaleFileItems::RenameTokenTables(zx_xml_file& item, DefinitionType type, const std::string& from,
                                        const std::string& to) {
  bool changed = false;
  // The |= doesn't short-circuit as || would, so later tables are still renamed after the first
  // success. The other edits use it for the same reason.
  for (int32_t i = 0; i < item.include_count; ++i)
    if (IsTokenTableOf(item.includes[i], type)) changed |= SetProperty(*item.includes[i].file, PROPERTY_NAME, from, to);
  return changed;
}

bool LocaleFileItems::AddToken(const std::string& datatype, const std::string& token) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    // Items of other kinds hold no table for a token they don't yet use, so only parse and
    // extraction definitions grow one.
    if (!TAKE_NEW_TOKENS.Has(item.type) || DatatypeOf(item) != datatype) continue;
    bool held = false;
    for (int32_t i = 0; i < item.file->include_count && !held; ++i) {
      const zx_xml_include& include = item.file->includes[i];
      held = include.file && LocaleImp::IsTokenTable(include.name) && token == Property(*include.file, PROPERTY_NAME);
    }
    // A change passed again must not add a second table.
    if (held) continue;
    XmlDocument table(session_);
    ZxCall(session_, zx_aaaaxe, TABLE_TOKEN, TOKEN_TABLE_VERSION, table.Out());
    // The table gets its name before it is attached, so the item never contains an unnamed token
    // table.
    ZxCall(session_, zx_aaaaxf, table.get(), PROPERTY_NAME, token.c_str());
    ZxCall(session_, zx_aaaaxg, item.file, TABLE_TOKEN, ZX_XML_INCLUDE_EMBEDDED, static_cast<void*>(table.get()));
    table.Release();  // the item owns it now
    changed = true;
  }
  return changed;
}

bool LocaleFileItems::RemoveToken(const std::string& datatype, const std::string& token) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    if (!HOLD_TOKEN_TABLES.Has(item.type) || DatatypeOf(item) != datatype) continue;
    // The unknown token of the no-solution settings names no token any more.
    if (item.type == DEFINITION_PARSE) changed |= SetProperty(*item.file, PROPERTY_NO_SOLUTION_UNKNOWN, token, "");
    // Runs from the end because a deletion moves the later includes down. If 2 and 3 both match,
    // removing 3 leaves 2 where it was; counting upwards would remove 2 and then step over the old
    // 3.
    for (int32_t i = item.file->include_count; i-- > 0;) {
      const zx_xml_include& include = item.file->includes[i];
      if (!IsTokenTableOf(include, item.type) || token != Property(*include.file, PROPERTY_NAME)) continue;
      // The reference include must not be used after this call, as its entry is gone.
      ZxCall(session_, zx_xml_include_delete, item.file, static_cast<int>(i));
      changed = true;
    }
  }
  return changed;
}

bool LocaleFileItems::RenameToken(const std::string& datatype, const std::string& oldToken,
                                  const std::string& newToken) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    if (!HOLD_TOKEN_TABLES.Has(item.type) || DatatypeOf(item) != datatype) continue;
    changed |= RenameTokenTables(*item.file, item.type, oldToken, newToken);
    // A parse definition also names a token in its no-solution settings, outside the token tables,
    // and that has to follow the rename.
    if (item.type == DEFINITION_PARSE)
      changed |= SetProperty(*item.file, PROPERTY_NO_SOLUTION_UNKNOWN, oldToken, newToken);
  }
  return changed;
}

bool LocaleFileItems::RenameDatatype(const std::string& oldName, const std::string& newName) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    if (item.type == DEFINITION_NONE) continue;
    // Must be noted before the properties are changed: afterwards DatatypeOf gives the new name
    // and the token tables below would be left behind.
    const bool ofOld = DatatypeOf(item) == oldName;
    changed |= SetProperty(*item.file, PROPERTY_DATATYPE, oldName, newName);
    // Both properties are tried, as an identification item can carry the datatype in either one.
    if (item.type == DEFINITION_IDENTIFICATION)
      changed |= SetProperty(*item.file, PROPERTY_IDENTIFICATION_DATATYPE, oldName, newName);
    // Without an embedded parse definition the one token carries the datatype's name.
    if (ofOld && TOKEN_USERS.Has(item.type) && !*Property(*item.file, PROPERTY_PARSE_DEFINITION))
      changed |= RenameTokenTables(*item.file, item.type, oldName, newName);
  }
  return changed;
}

bool LocaleFileItems::RenameEmbeddedDefinition(const std::string& oldName, DefinitionType type,
                                               const std::string& newName) {
  const EmbeddedReference* reference = ReferenceTo(type);
  // A kind that is embedded nowhere leaves the document as it is.
  if (!reference) return false;
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    if (!reference->users.Has(item.type)) continue;
    changed |= SetProperty(*item.file, reference->property, oldName, newName);
    if (!reference->alsoInTokenTables) continue;
    // A token table can name its own definition, independent of the item's, so each is compared
    // and changed separately.
    for (int32_t i = 0; i < item.file->include_count; ++i)
      if (IsTokenTableOf(item.file->includes[i], item.type))
        changed |= SetProperty(*item.file->includes[i].file, reference->property, oldName, newName);
  }
  return changed;
}

// ---- usage ----

void LocaleFileItems::UsersOfToken(const std::string& datatype, const std::string& token, const std::string& iso,
                                 std::vector<UserOfFileNotLoaded>& users) const {
  for (const Item& item : ItemsOf(document_)) {
    if (!TOKEN_USERS.Has(item.type) || DatatypeOf(item) != datatype) continue;
    // Holds the last token table seen and is used only when the count is exactly 1. An item with
    // two tables would still have one left after the removal, so it is not reported.
    const zx_xml_file* only = nullptr;
    int tables = 0;
    for (int32_t i = 0; i < item.file->include_count; ++i)
      if (IsTokenTableOf(item.file->includes[i], item.type)) {
        only = item.file->includes[i].file;
        ++tables;
      }
    if (tables == 1 && token == Property(*only, PROPERTY_NAME)) users.push_back(UserOf(item, iso, false));
  }
}

// Stops at the first item in document order. When it returns false, user is unchanged.
bool LocaleFileItems::FirstUserOfDatatype(const std::string& datatype, const std::string& iso, DefinitionUser& user) const {
  for (const Item& item : ItemsOf(document_)) {
    if (item.type == DEFINITION_NONE || DatatypeOf(item) != datatype) continue;
    Fill(user, item, iso);
    return true;
  }
  return false;
}

bool LocaleFileItems::FirstUserOfDefinition(const std::string& name, DefinitionType type, const std::string& iso,
                                     DefinitionUser& user) const {
  const EmbeddedReference* reference = ReferenceTo(type);
  if (!reference) return false;
  for (const Item& item : ItemsOf(document_)) {
    if (!reference->users.Has(item.type)) continue;
    // Property gives an empty string for a missing property, so name must not be empty: it would
    // match items that embed nothing.
    bool embeds = name == Property(*item.file, reference->property);
    // The token tables are searched only if the row allows it and the item itself didn't match;
    // the first matching table ends the loop.
    for (int32_t i = 0; reference->alsoInTokenTables && !embeds && i < item.file->include_count; ++i)
      embeds = IsTokenTableOf(item.file->includes[i], item.type) &&
               name == Property(*item.file->includes[i].file, reference->property);
    if (!embeds) continue;
    Fill(user, item, iso);
    return true;
  }
  return false;
}

// Lists each definition at most once, however often it names the file. The map lives for the whole
// call, so a chop table shared by several definitions is read once.
void LocaleFileItems::UsersOfLibrary(const std::string& file, const std::string& iso,
                                   std::vector<UserOfFileNotLoaded>& users) const {
  // Chop tables read so far, by name: whether they name the file.
  std::map<std::string, bool> chopTables;
  for (const Item& item : ItemsOf(document_)) {
    if (item.type == DEFINITION_NONE) continue;
    const Hit hit = Search(*item.file, file, chopTables);
    if (hit != Hit::None) users.push_back(UserOf(item, iso, hit == Hit::InChopTable));
  }
}

// Looks through properties, then records, then embedded tables, and returns the first hit. The
// order shows in the answer: a match through a chop table property is reported as InChopTable even
// if a later record names the file directly. Names must match whole and in exact case.
LocaleFileItems::Hit LocaleFileItems::Search(const zx_xml_file& container, const std::string& file,
                                             std::map<std::string, bool>& chopTables) const {
  for (int32_t i = 0; i < container.property_count; ++i) {
    const zx_xml_property& property = container.properties[i];
    if (!property.value) continue;
    if (file == property.value) return Hit::Here;
    // A chop table given with a folder is compared, never followed.
    if (std::strcmp(property.name, PROPERTY_CHOP_TABLE) == 0 && IsBareFileName(property.value) &&
        ChopTableNames(property.value, file, chopTables))
      return Hit::InChopTable;
  }
  for (int32_t i = 0; i < container.record_count; ++i) {
    const zx_xml_record& record = container.records[i];
    if ((record.key && file == record.key) || (record.value && file == record.value)) return Hit::Here;
    // A record may have no field array, in which case only its key and value are compared.
    for (int32_t c = 0; record.fields && c < container.column_count; ++c) {
      const zx_xml_field& field = record.fields[c];
      // The type is checked first, so value.text is read only from fields that hold text.
      if (field.type == ZX_XML_TYPE_TEXT && field.value.text && file == field.value.text) return Hit::Here;
    }
  }
  for (int32_t i = 0; i < container.include_count; ++i) {
    const zx_xml_include& include = container.includes[i];
    if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file) continue;
    // The nested search shares the map and its result is passed up unchanged, so a hit through a
    // chop table keeps that mark at every depth.
    const Hit hit = Search(*include.file, file, chopTables);
    if (hit != Hit::None) return hit;
  }
  return Hit::None;
}

// Reads the chop table as a container of its own and searches it with the same Search, which may
// lead on to further chop tables. Here and InChopTable both count as true, and the caller turns
// that into InChopTable.
bool LocaleFileItems::ChopTableNames(const std::string& chopTable, const std::string& file,
                                     std::map<std::string, bool>& chopTables) const {
  const auto known = chopTables.find(chopTable);
  if (known != chopTables.end()) return known->second;
  // A chop table that leads back to itself adds nothing.
  chopTables[chopTable] = false;
  XmlDocument table(session_);
  ZxCall(session_, zx_xml_read, chopTable.c_str(), ZX_XML_ENCIPHERED, table.Out());
  const bool names = Search(*table.get(), file, chopTables) != Hit::None;
  // Replaces the provisional false now that the table has been searched, so later items get the
  // answer from the map without another read.
  chopTables[chopTable] = names;
  return names;
}

}  // namespace TVPP
