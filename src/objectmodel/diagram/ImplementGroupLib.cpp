/*
 * Maps each library group type to the owner calls that clear and refill its list, and adds the
 * upkeep that single groups need beyond that. The table is indexed by type, which is why its order
 * and its constructor forms are checked at compile time; LibraryGroupRowOf is the way in from
 * outside. The methods below it change child boxes when a category or entity is renamed or
 * removed, and write the fuzzy setting of the vocabularies. They go to the owner's definition as
 * well as to the boxes, so that both hold the same state.
 */
#include "objectmodel/diagram/ImplementGroupLib.h"

namespace TVPP {

namespace {

using FollowUp = LibraryGroupFollowUp;

// clang-format off
// Columns: type, constructor form, first child only, AddNode rewrites,
// removal drops the chop table first, follow-up, clear, add.
constexpr LibraryGroupRow LIBRARY_GROUP_ROWS[] = {
  {GROUP_LIB_PHONETICS, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllPhoneticsLibs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddPhoneticsLib(t, s.library, s.low, s.high); }},
  {GROUP_LIB_REGEX_CATEGORIZATION, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllCategorizationRegexlibs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddCategorizationRegexlib(t, s.library, s.category, s.likelihood); }},
  {GROUP_LIB_REGEX_MATCH, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllMatchRegexlibs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddMatchRegexlib(t, s.library, s.low, s.high); }},
  {GROUP_LIB_REGEX_NORMALIZATION, 1, false, false, false, FollowUp::Parent,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllNormalizationRegexlibs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddNormalizationRegexlib(t, s.library); }},
  {GROUP_LIB_REGEX_POSTPROCESSING, 2, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllPostprocessingRegexlibs(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) { return o.AddPostprocessingRegexlib(s.library); }},
  {GROUP_LIB_REGEX_PREPROCESSING, 2, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllPreprocessingRegexlibs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddPreprocessingRegexlib(t, s.library); }},
  {GROUP_LIB_REGEX_GUESS, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllLanguageRegexlibs(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) { return o.AddLanguageRegexlib(s.library, s.languageLikelihood); }},
  // The list carries names only: each flag follows its entry.
  {GROUP_LIB_REGEX_KNOWN_PATTERN, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllKnownPatternRegexlibs(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) {
     // The entry has to be added first, because the flag is set through the index that the add
     // call returns.
     const unsigned index = o.AddKnownPatternRegexlib(s.library);
     o.SetKnownPatternRegexlibSkipFlag(index, s.skipFlag);
     return index;
   }},
  {GROUP_LIB_SCHEME_EXTRACTION, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllExtractionSchemes(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) { return o.AddExtractionScheme(s.library, s.caseSensitive, s.identity); }},
  {GROUP_LIB_SCHEME_IDENTIFICATION, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllIdentificationSchemes(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) { return o.AddIdentificationScheme(s.library, s.caseSensitive, s.identity); }},
  // Known words are matched whole: element false, no output case.
  {GROUP_LIB_SCHEME_KNOWN_WORD, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllSchemes(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddScheme(t, s.library, s.caseSensitive, false, CASE_NONE); }},
  {GROUP_LIB_SCHEME_LANGUAGE, 3, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string&) { o.RemoveAllLanguageSchemes(); },
   [](DefinitionImp& o, const std::string&, const LibrarySettings& s) { return o.AddLanguageScheme(s.library); }},
  {GROUP_LIB_SCHEME_MATCH, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllMatchSchemes(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddMatchScheme(t, s.library, s.caseSensitive, s.disableSonvex, s.low, s.high); }},
  {GROUP_LIB_SCHEME_PREPROCESSING, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllSchemes(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddScheme(t, s.library, s.caseSensitive, s.element, s.outputCase); }},
  // A token has one chop table: the first child is it.
  {GROUP_LIB_CHOP, 1, true, true, true, FollowUp::OtherTokens, nullptr,
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) {
     // SetChop names the one table directly, so there is no list position to report and the index
     // is 0. The clear column of this row is nullptr, so code using that column has to test it
     // before the call.
     o.SetChop(t, s.library);
     return 0u;
   }},
  {GROUP_LIB_VOCAB, 1, false, false, false, FollowUp::Categories,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllVocabs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddVocab(t, s.library, s.stopFlag); }},
  {GROUP_LIB_VOCAB_NOISE, 1, false, false, false, FollowUp::None,
   [](DefinitionImp& o, const std::string& t) { o.RemoveAllNoiseVocabs(t); },
   [](DefinitionImp& o, const std::string& t, const LibrarySettings& s) { return o.AddNoiseVocab(t, s.library, s.low, s.high); }},
};
// clang-format on

constexpr bool RowsInTypeOrder() {
  // t is the type expected next: it starts at the first library group and goes up by one for each
  // row. A swapped, doubled or skipped row fails the comparison in the loop.
  unsigned t = FIRST_LIBRARY_GROUP;
  for (const LibraryGroupRow& row : LIBRARY_GROUP_ROWS)
    if (static_cast<unsigned>(row.type) != t++) return false;
  // Catches rows missing at the end, which the loop can't see. If the first type were 10, the
  // seventeen rows would leave t at 27, so the last type would have to be 26.
  return t == static_cast<unsigned>(LAST_LIBRARY_GROUP) + 1;
}

// The static_assert below evaluates this at compile time, where an index outside the table is a
// compile error and not a bad read.
constexpr unsigned FormOf(NodeType type) {
  return LIBRARY_GROUP_ROWS[static_cast<unsigned>(type) - static_cast<unsigned>(FIRST_LIBRARY_GROUP)].form;
}

template <class... Group>
constexpr bool FormsAsClasses() {
  // Folds the comparison over all the classes given, so one mismatch makes the whole result false.
  // GroupLibChopImp, for example, passes with form 1 in both its class and its row.
  return ((FormOf(Group::BOX_TYPE) == Group::CONSTRUCTOR_FORM) && ...);
}

}  // namespace

// FormOf and LibraryGroupRowOf find a row by subtracting the first type from the wanted one, which
// is right only while this holds. A new library group type needs its row at the matching place.
static_assert(RowsInTypeOrder(), "one row per library group, in type order");
// The form is written twice, in the class's template arguments and in the table, and this keeps
// the two equal. A new class has to be added to the list by hand to be checked.
static_assert(FormsAsClasses<GroupLibChopImp, GroupLibPhoneticsImp, GroupLibRegexCategorizationImp,
                             GroupLibRegexGuessImp, GroupLibRegexKnownPatternImp, GroupLibRegexMatchImp,
                             GroupLibRegexNormalizationImp, GroupLibRegexPostprocessingImp,
                             GroupLibRegexPreprocessingImp, GroupLibSchemeExtractionImp,
                             GroupLibSchemeIdentificationImp, GroupLibSchemeKnownWordImp, GroupLibSchemeLanguageImp,
                             GroupLibSchemeMatchImp, GroupLibSchemePreprocessingImp, GroupLibVocabImp,
                             GroupLibVocabNoiseImp>(),
              "each class takes the constructor form of its row");

// The type must be a library group: there is no range check, and a type below the first one wraps
// to a huge unsigned index.
const LibraryGroupRow& LibraryGroupRowOf(NodeType type) {
  return LIBRARY_GROUP_ROWS[static_cast<unsigned>(type) - static_cast<unsigned>(FIRST_LIBRARY_GROUP)];
}

// ---- category and entity upkeep ----

void GroupLibRegexCategorizationImp::UpdateCategories(const std::set<std::string>& categories) {
  // The predicate picks the boxes to drop. With categories {A, B}, a box of category C goes and
  // one of A stays; an empty set drops every box.
  RemoveChildrenAndWrite(
      [&](const NodeLibRegexCategorizationImp& child) { return categories.count(child.Category()) == 0; });
}

void GroupLibRegexCategorizationImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) {
  for (Node* node : Children()) {
    // Children are held as plain Node pointers, so the cast gives access to the box's settings and
    // passes over a child of another class. Set takes all three values together, so library and
    // likelihood are handed back unchanged.
    auto* child = dynamic_cast<NodeLibRegexCategorizationImp*>(node);
    if (child && child->Category() == oldName) child->Set(child->Library(), newName, child->Likelihood());
  }
  // Runs once after the loop, even when no box had the old name.
  UpdateDefinition();
}

void GroupLibRegexCategorizationImp::UpdateRemoveEntity(const std::string& name) {
  RemoveChildrenAndWrite([&](const NodeLibRegexCategorizationImp& child) { return child.Category() == name; });
}

void GroupLibSchemeIdentificationImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) {
  for (Node* node : Children()) {
    auto* child = dynamic_cast<NodeLibSchemeIdentificationImp*>(node);
    // Identity has a setter of its own, so the box's other settings need not be passed along as in
    // the categorization group.
    if (child && child->Identity() == oldName) child->Identity(newName);
  }
  UpdateDefinition();
}

void GroupLibSchemeIdentificationImp::UpdateRemoveEntity(const std::string& name) {
  RemoveChildrenAndWrite([&](const NodeLibSchemeIdentificationImp& child) { return child.Identity() == name; });
}

// ---- vocabularies ----

void GroupLibVocabImp::Fuzzy(bool on) { WriteFuzzy(on, threshold_); }

void GroupLibVocabImp::FuzzyThreshold(unsigned threshold) {
  // 0 to 100 are accepted and 101 throws. The check comes before any write, so a refused value
  // leaves owner and group as they were. A negative argument converts to a large unsigned number
  // and is refused too.
  if (threshold > 100) throw ExceptionInvalidInputImp(ROW.source, MSG_INVALID_FUZZY_THRESHOLD);
  // Setting a threshold also switches fuzzy matching on. Fuzzy(false) in turn keeps the threshold,
  // so switching it on again brings back the last value.
  WriteFuzzy(true, threshold);
}

void GroupLibVocabImp::WriteFuzzy(bool on, unsigned threshold) {
  DefinitionImp* owner = Owner();
  // Comes before the two fields so that an exception from the owner leaves them unchanged. Without
  // an owner, only the group's own values change.
  if (owner) owner->SetFuzzy(TokenName(), 0, on, static_cast<int>(threshold));
  fuzzy_ = on;
  threshold_ = threshold;
  // Must stay last: TakeFuzzyFrom copies the fields of the source group, so they need their new
  // values before other tokens are brought in step.
  UpdateOtherTokensOf(owner, TokenName());
}

void GroupLibVocabImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& categories) const {
  // The children only append, so the list is emptied here once; a group without vocabularies gives
  // an empty list.
  categories.clear();
  for (Node* node : Children())
    if (const auto* child = dynamic_cast<const NodeLibVocabImp*>(node)) child->AppendCategories(categories);
}

}  // namespace TVPP
