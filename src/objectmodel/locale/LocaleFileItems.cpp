// Editing and searching the items of a locale file in place.
#include "objectmodel/locale/LocaleFileItems.h"

#include <cstring>
#include <initializer_list>
#include <optional>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/StandIns.h"

namespace TVPP {

namespace {

// A set of definition kinds.
class Kinds {
 public:
  // Sets one bit per kind, so listing a kind twice has no further effect. The values are shifted
  // unchecked here, unlike in Has, so the list must hold real definition kinds.
  constexpr Kinds(std::initializer_list<DefinitionType> types) {
    for (DefinitionType type : types) bits_ |= 1u << type;
  }
  // The range test comes before the shift, because shifting by a negative or too large number is
  // undefined. Callers can therefore pass the type of an arbitrary item, including
  // DEFINITION_NONE, and simply get false.
  bool Has(DefinitionType type) const {
    return type >= 0 && type < NUM_DEFINITION_TYPES && ((bits_ >> type) & 1u) != 0;
  }

 private:
  // Bit n stands for the kind whose enum value is n, so the enum has to stay small enough for an
  // unsigned.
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
  // The kind of definition that is referred to by name.
  DefinitionType embedded;
  // The kinds of items that can hold such a name; items of other kinds are skipped without looking
  // at their properties.
  Kinds users;
  // The property of the user item whose value is the embedded definition's name.
  const char* property;
  // When true, the same property is also looked at in the token tables of the user item, not just
  // on the item itself.
  bool alsoInTokenTables;
};

// One row per embedded kind: ReferenceTo stops at the first match, so a second row for the same
// kind would be seen by RedirectReferences alone. A kind may be a user in several rows; a
// standardization item is handled for both its case and its parse definition.
const EmbeddedReference REFERENCES[] = {
    {DEFINITION_CASE, {DEFINITION_STANDARDIZATION}, "Vevivevazi", true},
    {DEFINITION_PARSE, {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION}, "Zivivuruvu", false},
    {DEFINITION_GUESS_LANGUAGE, {DEFINITION_GUESS_LOCALE}, "Language Guess Definition", false},
};

// Null means that definitions of this kind are not embedded by name; callers take that as nothing
// to rename and no user to report.
const EmbeddedReference* ReferenceTo(DefinitionType type) {
  for (const EmbeddedReference& reference : REFERENCES)
    if (reference.embedded == type) return &reference;
  return nullptr;
}

constexpr char PROPERTY_NAME[] = "Name";
constexpr char PROPERTY_DATATYPE[] = "Datatype";
constexpr char PROPERTY_IDENTIFICATION_DATATYPE[] = "Datatype1";
// Must be the same text as in the parse row of REFERENCES. An empty value here is what decides
// that an item's one token carries the name of its datatype.
constexpr char PROPERTY_PARSE_DEFINITION[] = "Zivivuruvu";
constexpr char PROPERTY_NO_SOLUTION_UNKNOWN[] = "NoSol Unknown Token";
constexpr char TABLE_DATATYPE[] = "Datatype";
constexpr char TABLE_TOKEN[] = "Token";
// Counts as a token table inside parse items and in no other kind; see IsTokenTableOf.
constexpr char TABLE_NO_SOLUTION_TOKEN[] = "NoSol Token";
constexpr char TOKEN_TABLE_VERSION[] = "7.0";
constexpr char PROPERTY_TOKEN[] = "Token";
// The blocks whose elements name a box's token.
constexpr const char* BOX_BLOCKS[] = {"Layouts", "Comments"};

bool IsBoxBlock(const char* include) {
  for (const char* block : BOX_BLOCKS)
    if (std::strcmp(include, block) == 0) return true;
  return false;
}

// A view of one embedded include. Both pointers are borrowed from the document, so an Item must
// not outlive it or the include it was taken from.
struct Item {
  zx_xml_file* file;
  DefinitionType type;
  const char* table;
};

// Collects the items in document order into a list of its own. The edits in the loops over this
// list add or delete includes inside an item, not in the document's own include array, so the list
// stays valid while they run.
std::vector<Item> ItemsOf(const zx_xml_file& document) {
  std::vector<Item> items;
  for (int32_t i = 0; i < document.include_count; ++i) {
    const zx_xml_include& include = document.includes[i];
    // Includes that are not embedded, or have no container behind them, are left out here, so
    // users of the list may dereference file without a test.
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
  // A missing property, a null value and an empty value all read as "". Code that must tell them
  // apart has to use FindProperty.
  return property && property->value ? property->value : "";
}

std::string DatatypeOf(const Item& item) {
  const char* datatype = Property(*item.file, PROPERTY_DATATYPE);
  // The second property counts when the first is empty and the item is an identification. With
  // "Datatype" empty and "Datatype1" set to "Name", an identification item gives "Name", while a
  // match item gives "".
  if (!*datatype && item.type == DEFINITION_IDENTIFICATION)
    datatype = Property(*item.file, PROPERTY_IDENTIFICATION_DATATYPE);
  return datatype;
}

// True also guarantees that include.file is set, which callers rely on when they dereference it
// straight away.
bool IsTokenTableOf(const zx_xml_include& include, DefinitionType type) {
  if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file) return false;
  return LocaleImp::IsTokenTable(include.name) ||
         (type == DEFINITION_PARSE && std::strcmp(include.name, TABLE_NO_SOLUTION_TOKEN) == 0);
}

UserOfFileNotLoaded UserOf(const Item& item, const std::string& iso, bool inChopTable) {
  UserOfFileNotLoaded user;
  user.iso = iso;
  user.definitionName = Property(*item.file, PROPERTY_NAME);
  user.definitionType = item.type;
  user.inChopTable = inChopTable;
  return user;
}

// A datatype or a definition: what an imported file adds to a locale.
bool IsOwnItem(const Item& item) {
  return item.type != DEFINITION_NONE || std::strcmp(item.table, TABLE_DATATYPE) == 0;
}

// Called once a match is certain, so the caller's user keeps its old content when a search finds
// nothing.
void Fill(DefinitionUser& user, const Item& item, const std::string& iso) {
  user.iso = iso;
  user.definitionType = item.type;
  user.definitionName = Property(*item.file, PROPERTY_NAME);
}

}  // namespace

// ---- own items ----

bool LocaleFileItems::DefinesDatatype(const std::string& name) const {
  for (const Item& item : ItemsOf(document_))
    if (std::strcmp(item.table, TABLE_DATATYPE) == 0 && EqualIgnoringCase(Property(*item.file, PROPERTY_NAME), name))
      return true;
  return false;
}

bool LocaleFileItems::DefinesDefinition(const std::string& name, DefinitionType type) const {
  // DEFINITION_NONE is ruled out because datatypes and other tables carry it too; asking for it
  // would otherwise match them by name.
  for (const Item& item : ItemsOf(document_))
    if (item.type == type && type != DEFINITION_NONE && EqualIgnoringCase(Property(*item.file, PROPERTY_NAME), name))
      return true;
  return false;
}

bool LocaleFileItems::Shadows(const LocaleChange& change) const {
  // For the token changes and the datatype rename, first is the datatype's name; for the embedded
  // definition it is the definition's old name, which means something only together with
  // definitionType.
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
  // The three strings depend on the kind: first is the datatype or definition concerned, second
  // the token (the old one in a rename), third the new name. Renaming a datatype or definition
  // uses first and third and ignores second.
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

// Changes the property when its present value is exactly from, and reports whether it wrote. With
// the value "City", changing "City" to "Town" writes and gives true; the same call again finds
// "Town" and gives false, so repeating a change is harmless.
bool LocaleFileItems::SetProperty(zx_xml_file& container, const char* name, const std::string& from,
                                  const std::string& to) {
  const zx_xml_property* property = FindProperty(container, name);
  // A missing property is not created, even when from is empty. Equal names count as no change,
  // which keeps the document from being reported as modified for nothing.
  if (!property || !property->value || from != property->value || from == to) return false;
  ZxCall(session_, zx_aaaaxi, &container, name, to.c_str());
  return true;
}

bool LocaleFileItems::RenameTokenTables(zx_xml_file& item, DefinitionType type, const std::string& from,
                                        const std::string& to) {
  bool changed = false;
  // The |= evaluates its right side even when changed is already true. Writing this as changed ||
  // SetProperty(...) would stop renaming after the first table.
  for (int32_t i = 0; i < item.include_count; ++i)
    if (IsTokenTableOf(item.includes[i], type)) changed |= SetProperty(*item.includes[i].file, PROPERTY_NAME, from, to);
  return changed;
}

bool LocaleFileItems::RenameBoxTokens(zx_xml_file& item, const std::string& from, const std::string& to) {
  // Boxes are found by their token: the layout and comment of a box bound
  // to the old name would be lost when the item is next loaded.
  const std::function<bool(zx_xml_file&)> rename = [&](zx_xml_file& element) {
    // Tests the element itself, then goes down into its embedded includes. The lambda is held in a
    // std::function so that it can call itself by name.
    bool changed = SetProperty(element, PROPERTY_TOKEN, from, to);
    for (int32_t i = 0; i < element.include_count; ++i)
      if (element.includes[i].kind == ZX_XML_INCLUDE_EMBEDDED && element.includes[i].file)
        changed |= rename(*element.includes[i].file);
    return changed;
  };
  bool changed = false;
  // The walk starts at the item's own box blocks, so a "Token" property elsewhere in the item is
  // not touched.
  for (int32_t i = 0; i < item.include_count; ++i) {
    const zx_xml_include& include = item.includes[i];
    if (include.kind == ZX_XML_INCLUDE_EMBEDDED && include.file && IsBoxBlock(include.name))
      changed |= rename(*include.file);
  }
  return changed;
}

bool LocaleFileItems::AddToken(const std::string& datatype, const std::string& token) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    // The datatype is compared exactly here, unlike the look-up by name in DefinesDatatype, which
    // ignores case.
    if (!TAKE_NEW_TOKENS.Has(item.type) || DatatypeOf(item) != datatype) continue;
    bool held = false;
    // Looks for an ordinary token table of that name. IsTokenTableOf is not used, because a "NoSol
    // Token" table of the same name does not stand in for the token's own table.
    for (int32_t i = 0; i < item.file->include_count && !held; ++i) {
      const zx_xml_include& include = item.file->includes[i];
      held = include.file && LocaleImp::IsTokenTable(include.name) && token == Property(*include.file, PROPERTY_NAME);
    }
    // A change passed again must not add a second table.
    if (held) continue;
    // Holds the new table until the item has taken it. Release must stay after the call that
    // attaches the table: earlier, a failing call would leave the table without an owner; left
    // out, both the item and this object would hold it.
    XmlDocument table(session_);
    ZxCall(session_, zx_aaaaxe, TABLE_TOKEN, TOKEN_TABLE_VERSION, table.Out());
    // The name is set before the table is attached, so a failure here leaves the item without a
    // nameless table.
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
    // Runs from the last include to the first, because deleting one moves the later ones down.
    // With matching tables at 1 and 2, deleting 2 first leaves 1 in its place; going upwards, the
    // second would slip into the place just visited and be missed.
    for (int32_t i = item.file->include_count; i-- > 0;) {
      const zx_xml_include& include = item.file->includes[i];
      if (!IsTokenTableOf(include, item.type) || token != Property(*include.file, PROPERTY_NAME)) continue;
      // The reference include points into the array this call changes, so it must not be used
      // after this line.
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
    // Within an item the token's name stands in its token tables, in the boxes of its layout and
    // comment blocks and, for parse items, in the no-solution setting. All three are renamed
    // together so that they keep agreeing.
    if (!HOLD_TOKEN_TABLES.Has(item.type) || DatatypeOf(item) != datatype) continue;
    changed |= RenameTokenTables(*item.file, item.type, oldToken, newToken);
    changed |= RenameBoxTokens(*item.file, oldToken, newToken);
    if (item.type == DEFINITION_PARSE)
      changed |= SetProperty(*item.file, PROPERTY_NO_SOLUTION_UNKNOWN, oldToken, newToken);
  }
  return changed;
}

bool LocaleFileItems::RenameDatatype(const std::string& oldName, const std::string& newName) {
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    // The datatype's own table has type DEFINITION_NONE and is skipped; this method changes the
    // definitions that refer to the datatype, not its name.
    if (item.type == DEFINITION_NONE) continue;
    // Has to be read before the properties are changed: afterwards DatatypeOf would give the new
    // name and the token tables below would be left alone.
    const bool ofOld = DatatypeOf(item) == oldName;
    changed |= SetProperty(*item.file, PROPERTY_DATATYPE, oldName, newName);
    if (item.type == DEFINITION_IDENTIFICATION)
      changed |= SetProperty(*item.file, PROPERTY_IDENTIFICATION_DATATYPE, oldName, newName);
    // Without an embedded parse definition the one token carries the datatype's name.
    if (ofOld && TOKEN_USERS.Has(item.type) && !*Property(*item.file, PROPERTY_PARSE_DEFINITION)) {
      // A match item on datatype "Name" without a parse definition has a token table "Name", which
      // follows the rename. With a parse definition the tokens are independent names, and a table
      // that happens to be called "Name" stays.
      changed |= RenameTokenTables(*item.file, item.type, oldName, newName);
      changed |= RenameBoxTokens(*item.file, oldName, newName);
    }
  }
  return changed;
}

bool LocaleFileItems::RenameEmbeddedDefinition(const std::string& oldName, DefinitionType type,
                                               const std::string& newName) {
  const EmbeddedReference* reference = ReferenceTo(type);
  if (!reference) return false;
  bool changed = false;
  for (const Item& item : ItemsOf(document_)) {
    if (!reference->users.Has(item.type)) continue;
    changed |= SetProperty(*item.file, reference->property, oldName, newName);
    // Case definitions can also be named per token, so their rename goes on into the token tables;
    // for the other kinds the item's own property is the one place.
    if (!reference->alsoInTokenTables) continue;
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
    // Holds the last token table seen, so it identifies the item's token just when tables ends up
    // as 1.
    const zx_xml_file* only = nullptr;
    int tables = 0;
    for (int32_t i = 0; i < item.file->include_count; ++i)
      if (IsTokenTableOf(item.file->includes[i], item.type)) {
        only = item.file->includes[i].file;
        ++tables;
      }
    // An item with tables "First" and "Last" is not a user of either, since it would keep one
    // after the removal. An item with "First" alone is reported for "First". The count of 1 also
    // ensures that only is not null.
    if (tables == 1 && token == Property(*only, PROPERTY_NAME)) users.push_back(UserOf(item, iso, false));
  }
}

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
    // The item's own property is tried first; the loop below runs for kinds also named in token
    // tables and ends as soon as one of them matches.
    bool embeds = name == Property(*item.file, reference->property);
    for (int32_t i = 0; reference->alsoInTokenTables && !embeds && i < item.file->include_count; ++i)
      embeds = IsTokenTableOf(item.file->includes[i], item.type) &&
               name == Property(*item.file->includes[i].file, reference->property);
    if (!embeds) continue;
    Fill(user, item, iso);
    return true;
  }
  return false;
}

void LocaleFileItems::UsersOfLibrary(const std::string& file, const std::string& iso,
                                   std::vector<UserOfFileNotLoaded>& users) const {
  // Chop tables read so far, by name: whether they name the file.
  std::map<std::string, bool> chopTables;
  // The map is shared by all items of this query, so a chop table named by several definitions is
  // read from disk once. An item is reported at most once, however many places in it name the
  // file.
  for (const Item& item : ItemsOf(document_)) {
    if (item.type == DEFINITION_NONE) continue;
    const Hit hit = Search(*item.file, file, chopTables);
    if (hit != Hit::None) users.push_back(UserOf(item, iso, hit == Hit::InChopTable));
  }
}

namespace {

// The text a record holds at the place that names file (its key, its value
// or a text field), as a reader of the place: null when none names it.
using RecordPlace = std::function<const char*(const zx_xml_record&)>;

// Tries the key, then the value, then the text fields from left to right, and returns how to read
// the place instead of its text, so that the caller can read the same place in the other records.
RecordPlace PlaceNaming(const zx_xml_file& table, const zx_xml_record& record, const std::string& file) {
  if (record.key && file == record.key) return [](const zx_xml_record& r) { return r.key; };
  if (record.value && file == record.value) return [](const zx_xml_record& r) { return r.value; };
  for (int32_t c = 0; record.fields && c < table.column_count; ++c) {
    const zx_xml_field& field = record.fields[c];
    if (field.type == ZX_XML_TYPE_TEXT && field.value.text && file == field.value.text)
      return [c](const zx_xml_record& r) {
        // Another record may have no fields, or a different type in this column, so both are
        // checked again before the text is read from the union.
        return r.fields && r.fields[c].type == ZX_XML_TYPE_TEXT ? r.fields[c].value.text : nullptr;
      };
  }
  // Becomes an empty function, which the caller tests before using it.
  return nullptr;
}

// The library groups a table (by include name, container type or
// property) is read into, for telling apart groups that hold the same.
struct TableGroups {
  // Compared exactly and with case; similar names such as the singular and plural forms need rows
  // of their own.
  const char* table;
  // The order is kept in the result and differs between rows: the plural "Known Pattern Regexlibs"
  // puts the guess group first, the singular one puts it last.
  std::vector<NodeType> groups;
};

// Built at the first call and kept for the process, so the references handed out stay valid.
const std::vector<TableGroups>& TABLE_GROUPS() {
  static const std::vector<TableGroups> rows = {
      {"Preprocessing Regexlibs", {GROUP_LIB_REGEX_PREPROCESSING}},
      {"Preprocessing Regexlib", {GROUP_LIB_REGEX_PREPROCESSING}},
      {"Normalization Regexlibs", {GROUP_LIB_REGEX_NORMALIZATION}},
      {"Normalization Regexlib", {GROUP_LIB_REGEX_NORMALIZATION}},
      {"Postprocessing Regexlibs", {GROUP_LIB_REGEX_POSTPROCESSING}},
      {"Postprocessing Regexlib", {GROUP_LIB_REGEX_POSTPROCESSING}},
      {"Categorization Regexlibs", {GROUP_LIB_REGEX_CATEGORIZATION}},
      {"Cat Rlib List", {GROUP_LIB_REGEX_CATEGORIZATION}},
      {"Known Pattern Regexlibs", {GROUP_LIB_REGEX_GUESS, GROUP_LIB_REGEX_KNOWN_PATTERN}},
      {"Known Pattern Regexlib", {GROUP_LIB_REGEX_KNOWN_PATTERN, GROUP_LIB_REGEX_GUESS}},
      {"Guess Regexlib", {GROUP_LIB_REGEX_GUESS}},
      {"Regexlibs", {GROUP_LIB_REGEX_MATCH, GROUP_LIB_REGEX_NORMALIZATION}},
      {"Match Regexlibs", {GROUP_LIB_REGEX_MATCH}},
      {"Stdz Schemes", {GROUP_LIB_SCHEME_MATCH, GROUP_LIB_SCHEME_PREPROCESSING}},
      {"PreProc Schemes", {GROUP_LIB_SCHEME_PREPROCESSING}},
      {"Training Schemes", {GROUP_LIB_SCHEME_LANGUAGE}},
      {"Known Word Schemes", {GROUP_LIB_SCHEME_KNOWN_WORD, GROUP_LIB_SCHEME_EXTRACTION}},
      {"Known Word Scheme", {GROUP_LIB_SCHEME_KNOWN_WORD, GROUP_LIB_SCHEME_EXTRACTION}},
      {"Known Entities", {GROUP_LIB_SCHEME_IDENTIFICATION}},
      {"Vocabularies", {GROUP_LIB_VOCAB}},
      {"Guess Vocab", {GROUP_LIB_VOCAB}},
      {"Noise Vocabs", {GROUP_LIB_VOCAB_NOISE}},
      {"Sonvex Libs", {GROUP_LIB_PHONETICS}},
  };
  return rows;
}

// Joins the groups of the given names in the order of the names. Null names, as at the item's own
// level, and unknown names add nothing. Repeats are not removed: passing "Vocabularies" twice
// gives its group twice.
std::vector<NodeType> GroupsOfTable(std::initializer_list<const char*> names) {
  std::vector<NodeType> groups;
  for (const char* name : names)
    for (const TableGroups& row : TABLE_GROUPS())
      if (name && std::strcmp(name, row.table) == 0) groups.insert(groups.end(), row.groups.begin(), row.groups.end());
  return groups;
}

// table: the name of the include that holds the container, null for the item.
void CollectLists(const zx_xml_file& container, const char* table, DefinitionType type, const std::string& token,
                  const std::string& file, std::vector<LocaleFileItems::LibraryList>& out) {
  for (int32_t i = 0; i < container.property_count; ++i) {
    const zx_xml_property& property = container.properties[i];
    if (property.value && file == property.value) out.push_back({token, {file}, 0, GroupsOfTable({property.name})});
  }
  // Each record that names the file produces a list of its own. If records 0 and 2 both name it by
  // key, the result has two lists with the same names and the positions 0 and 2.
  for (int32_t i = 0; i < container.record_count; ++i) {
    const RecordPlace place = PlaceNaming(container, container.records[i], file);
    if (!place) continue;
    LocaleFileItems::LibraryList list{token, {}, static_cast<unsigned>(i), GroupsOfTable({table, container.type})};
    // Reads the chosen place from all records. With the keys a, b and c and the file b, the names
    // are a, b, c and the position is 1.
    for (int32_t r = 0; r < container.record_count; ++r) {
      const char* name = place(container.records[r]);
      // A record with nothing at this place still adds an empty name; leaving it out would shift
      // the later names and make the position, which is a record index, point at the wrong one.
      list.names.push_back(name ? name : "");
    }
    out.push_back(std::move(list));
  }
  for (int32_t i = 0; i < container.include_count; ++i) {
    const zx_xml_include& include = container.includes[i];
    if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file || IsBoxBlock(include.name)) continue;
    // Inside a token table the table's name becomes the token for everything below it; other
    // includes pass on the token they were reached with.
    const std::string inner = IsTokenTableOf(include, type) ? Property(*include.file, PROPERTY_NAME) : token;
    CollectLists(*include.file, include.name, type, inner, file, out);
  }
}

}  // namespace

std::vector<LocaleFileItems::LibraryList> LocaleFileItems::ListsNaming(const std::string& definition,
                                                                       DefinitionType type,
                                                                       const std::string& file) const {
  std::vector<LibraryList> lists;
  // No stop at the first match: if several items share the name and type, the lists of all of them
  // are joined.
  for (const Item& item : ItemsOf(document_))
    if (item.type == type && EqualIgnoringCase(Property(*item.file, PROPERTY_NAME), definition))
      CollectLists(*item.file, nullptr, type, std::string(), file, lists);
  return lists;
}

// Looks at the properties, then the records, then the embedded containers, and the first hit
// decides the answer. A chop table property of this container that leads to the file therefore
// wins over a direct mention in one of its records.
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
    for (int32_t c = 0; record.fields && c < container.column_count; ++c) {
      const zx_xml_field& field = record.fields[c];
      if (field.type == ZX_XML_TYPE_TEXT && field.value.text && file == field.value.text) return Hit::Here;
    }
  }
  for (int32_t i = 0; i < container.include_count; ++i) {
    const zx_xml_include& include = container.includes[i];
    if (include.kind != ZX_XML_INCLUDE_EMBEDDED || !include.file) continue;
    // The result is passed up unchanged, so a hit through a chop table deep inside an item is
    // still reported as such.
    const Hit hit = Search(*include.file, file, chopTables);
    if (hit != Hit::None) return hit;
  }
  return Hit::None;
}

bool LocaleFileItems::ChopTableNames(const std::string& chopTable, const std::string& file,
                                     std::map<std::string, bool>& chopTables) const {
  const auto known = chopTables.find(chopTable);
  // The table was read before in this query, or is being read further up the call chain; either
  // way it is not opened again.
  if (known != chopTables.end()) return known->second;
  // A chop table that leads back to itself adds nothing.
  chopTables[chopTable] = false;
  XmlDocument table(session_);
  // If the read fails, the exception leaves the whole query, and the map with its provisional
  // false goes with it.
  ZxCall(session_, zx_xml_read, chopTable.c_str(), ZX_XML_ENCIPHERED, table.Out());
  // Both kinds of hit count, so a file reached through a second chop table named inside this one
  // is found as well.
  const bool names = Search(*table.get(), file, chopTables) != Hit::None;
  chopTables[chopTable] = names;
  return names;
}

// ---- an imported file ----

std::vector<LocaleFileItems::Imported> LocaleFileItems::ImportedItems() const {
  std::vector<Imported> items;
  for (const Item& item : ItemsOf(document_)) {
    const char* name = Property(*item.file, PROPERTY_NAME);
    // An item without a name is left out, since nothing could refer to it.
    if (IsOwnItem(item) && *name) items.push_back({item.type, name});
  }
  return items;
}

void LocaleFileItems::RenameLibraries(const std::map<std::string, std::string>& renames) {
  const auto renamed = [&renames](const char* text) -> const std::string* {
    if (!text) return nullptr;
    const auto found = renames.find(text);
    // The result points into renames, so it stays valid while the document is being changed. A
    // name mapped to itself is treated like one that is not in the map, which saves a needless
    // write.
    return found == renames.end() || found->second == found->first ? nullptr : &found->second;
  };
  // Depth first without recursion: the nesting comes from outside.
  std::vector<zx_xml_file*> pending{&document_};
  while (!pending.empty()) {
    // The reference is to the container itself, not to the slot in pending, so it survives the pop
    // and the later pushes.
    zx_xml_file& container = *pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < container.property_count; ++i) {
      const zx_xml_property& property = container.properties[i];
      // Compares addresses, not values: FindProperty gives the first property of the name, so a
      // later one with the same name fails the test and is skipped.
      if (FindProperty(container, property.name) != &property) continue;
      if (const std::string* to = renamed(property.value)) {
        // A copy, because the name belongs to the property that the call is about to change.
        const std::string name = property.name;
        ZxCall(session_, zx_aaaaxi, &container, name.c_str(), to->c_str());
      }
    }
    for (int32_t r = 0; r < container.record_count; ++r) {
      // Text fields are changed one by one before the key and value are looked at. The record is
      // reached through container again on each turn, not through a pointer kept across the calls.
      for (int32_t c = 0; container.records[r].fields && c < container.column_count; ++c) {
        const zx_xml_field& field = container.records[r].fields[c];
        if (field.type != ZX_XML_TYPE_TEXT) continue;
        if (const std::string* to = renamed(field.value.text))
          ZxCall(session_, zx_xml_setrecstring, &container, static_cast<int>(r), static_cast<int>(c), to->c_str());
      }
      // Taken after the field changes, so that a rewrite below copies the texts already renamed
      // and does not bring the old ones back.
      const zx_xml_record& record = container.records[r];
      const std::string* key = renamed(record.key);
      const std::string* value = renamed(record.value);
      // An empty slot has no key to keep.
      if (!record.key || (!key && !value)) continue;
      // The record is rewritten from copies: the call replaces what they point into.
      const std::string newKey = key ? *key : record.key;
      // Keeps a missing value apart from an empty one: without a value the call gets null, with an
      // empty value it gets "".
      std::optional<std::string> newValue;
      if (record.value) newValue = value ? *value : record.value;
      std::vector<std::string> texts;
      std::vector<zx_xml_field> fields;
      if (record.fields) {
        // All texts are gathered before the next loop takes their addresses. In a single loop the
        // growing vector would move its strings and leave earlier pointers dangling. Columns that
        // are not text get an empty entry, so that texts and columns share one index.
        for (int32_t c = 0; c < container.column_count; ++c)
          texts.push_back(record.fields[c].type == ZX_XML_TYPE_TEXT && record.fields[c].value.text
                              ? record.fields[c].value.text
                              : "");
        for (int32_t c = 0; c < container.column_count; ++c) {
          // Copies the field with its type and value; for text the pointer is then turned to the
          // local copy, and a null text is passed on as an empty string.
          zx_xml_field field = record.fields[c];
          if (field.type == ZX_XML_TYPE_TEXT) field.value.text = &texts[static_cast<size_t>(c)][0];
          fields.push_back(field);
        }
      }
      ZxCall(session_, zx_xml_setrec, &container, static_cast<int>(r), newKey.c_str(),
             newValue ? newValue->c_str() : nullptr, fields.empty() ? nullptr : fields.data());
    }
    // The containers found here are handled in later turns of the outer loop; their order does not
    // matter, since each is changed on its own.
    for (int32_t i = 0; i < container.include_count; ++i)
      if (container.includes[i].kind == ZX_XML_INCLUDE_EMBEDDED && container.includes[i].file)
        pending.push_back(container.includes[i].file);
  }
}

void LocaleFileItems::RenameItems(const NameOf& newName,
                                  std::map<DefinitionType, std::map<std::string, std::string>>& renamed) {
  for (const Item& item : ItemsOf(document_)) {
    const std::string name = Property(*item.file, PROPERTY_NAME);
    if (!IsOwnItem(item) || name.empty()) continue;
    // Names are kept apart by kind, so a datatype and a match definition that are both called
    // "Name" can get different new names.
    std::map<std::string, std::string>& ofKind = renamed[item.type];
    // Two items of one name get one name: the file meant one item.
    auto entry = ofKind.find(name);
    // newName is asked once per name and kind. If it answers "Name 2" for the first "Name", a
    // second item of that name and kind gets "Name 2" from the map without another question.
    if (entry == ofKind.end()) entry = ofKind.emplace(name, newName(name, item.type)).first;
    // An empty answer leaves the item as it is, but the entry remains in the map, so the caller
    // also sees which names were kept.
    if (!entry->second.empty()) SetProperty(*item.file, PROPERTY_NAME, name, entry->second);
  }
}

void LocaleFileItems::RedirectReferences(const NameOf& renamed) {
  // Redirects one property: an empty or missing reference is not passed to renamed, and an empty
  // answer leaves it alone. The name is copied first, since SetProperty changes the text it came
  // from.
  const auto redirect = [&](zx_xml_file& container, const char* property, DefinitionType type) {
    const std::string from = Property(container, property);
    if (from.empty()) return;
    const std::string to = renamed(from, type);
    if (!to.empty()) SetProperty(container, property, from, to);
  };
  for (const Item& item : ItemsOf(document_)) {
    if (item.type == DEFINITION_NONE) continue;
    zx_xml_file& file = *item.file;
    // The datatype where the engine reads it, written back there.
    const char* held = PROPERTY_DATATYPE;
    // Picks the property that DatatypeOf would read, so the new name goes back to the place the
    // old one came from.
    if (!*Property(file, held) && item.type == DEFINITION_IDENTIFICATION) held = PROPERTY_IDENTIFICATION_DATATYPE;
    const std::string datatype = Property(file, held);
    // Datatypes are asked for under DEFINITION_NONE, the kind under which RenameItems records
    // them.
    const std::string newDatatype = datatype.empty() ? "" : renamed(datatype, DEFINITION_NONE);
    if (!newDatatype.empty()) {
      SetProperty(file, held, datatype, newDatatype);
      // Without an embedded parse definition the one token carries the datatype's name.
      if (TOKEN_USERS.Has(item.type) && !*Property(file, PROPERTY_PARSE_DEFINITION))
        RenameTokenTables(file, item.type, datatype, newDatatype);
    }
    // Goes through all rows, not just the first that fits, because a standardization item holds
    // both a case and a parse reference.
    for (const EmbeddedReference& reference : REFERENCES) {
      if (!reference.users.Has(item.type)) continue;
      redirect(file, reference.property, reference.embedded);
      if (!reference.alsoInTokenTables) continue;
      for (int32_t i = 0; i < file.include_count; ++i)
        if (IsTokenTableOf(file.includes[i], item.type))
          redirect(*file.includes[i].file, reference.property, reference.embedded);
    }
  }
}

}  // namespace TVPP
