// The box-type table: one row per NodeType, what the 74 box classes share
// as data rather than as code.  The box template (BoxTemplate.h) reads its
// row at compile time; the families read the columns they need.  Element
// names stay in ElementName (support/NodeTypeNames.h).
#pragma once

#include "tvpp/Enums.h"

namespace TVPP {

// Splits the table into 45 rows of Node followed by 29 of Group. Like the other scoped enums here
// it has no implicit conversions, so a row with its kind and Run forms swapped does not compile.
enum class BoxKind : unsigned char { Node, Group };

// The DefinitionType the appearance defaults are read with: the owner's
// Type(), or DEFINITION_ALL (10, whose entries are those of column 0).
enum class DefaultsColumn : unsigned char { Owner, All };

// What Duplicate gives: a detached copy of the box, a new empty box of the
// class at the given place, or a refusal ("Cannot have more than 1 of these
// per definition": one-of-a-kind boxes and every group).
enum class DuplicatePolicy : unsigned char { Copy, EmptyBox, Refuse };

// Which Run operations the box offers: none, a text input only, a text or a
// parsed (token -> value) input, or both forms answering null without
// asking the owner.
enum class RunForms : unsigned char { None, Text, TextAndParsed, Null };

// No LibraryType: the box names no library file.
inline constexpr int NO_LIBRARY = -1;

// One row of the table, an aggregate filled by position through TVPP_BOX_ROW, so a new or moved
// field needs the macro changed to match. The three bools stand side by side and swapping them
// would still compile. All members are usable in constant expressions, which lets BoxTemplate pick
// its branches from the row with if constexpr.
struct BoxType {
  // Repeats the row's own place. Lookups index the array and do not read this field, so the rows
  // must stand in the order of the NodeType values: NODE_LIB_CHOP is the nineteenth row, so its
  // value has to be 18. A row put in the wrong place would give types the names and policies of
  // their neighbours.
  NodeType type;
  // The macro builds the three names from the one class column: GroupLibVocab gives
  // "GroupLibVocabImp", "GroupLibVocab" and "ImplementGroupLibVocab". They are string literals, so
  // the pointers stay valid for the whole program and nobody frees them.
  const char* className;      // "NodeLibChopImp"
  const char* interfaceName;  // "NodeLibChop"
  // Handed to ExceptionConstraintViolatedImp by BoxTemplate::Duplicate when the policy is Refuse.
  const char* source;     // what its throws name: "ImplementNodeLibChop"
  BoxKind kind;
  // Set on 21 of the 29 group rows; the other eight, such as GROUP_NORMALIZATION and
  // GROUP_WORD_ANALYSIS, have NODE_TYPE_NONE, for which FindBoxType answers null. A child, where
  // set, is a single box with the same library as its group: GROUP_LIB_CHOP and NODE_LIB_CHOP both
  // have LIBRARY_CHOP_TABLE.
  NodeType childType;  // a list group's children; NODE_TYPE_NONE otherwise
  // Held as an int so that it can carry -1 beside the LibraryType values; test for NO_LIBRARY
  // before converting it back.
  int library;         // the LibraryType of the file the box names, or NO_LIBRARY
  // Read by BoxAppearance::Of for the colors, title and size. With Owner, a box built without an
  // owner falls back to DEFINITION_ALL. A group and its children can differ: GROUP_LIB_PHONETICS
  // reads the owner's column, NODE_LIB_PHONETICS the common one.
  DefaultsColumn defaults;
  // Picks one branch of BoxTemplate::Duplicate at compile time, so the class must supply what that
  // branch calls: DuplicateEmpty for EmptyBox, or the copy constructor taking a place and a
  // previous list for Copy. Groups and head boxes declare other copy forms, so their rows stay at
  // Refuse.
  DuplicatePolicy duplicate;
  // Checked by static_assert in the RunOwner overloads: None rules out all of them, Text only the
  // parsed ones. Null compiles and returns null before the owner is looked at. The asserts fire
  // only for an overload that a class really calls, since unused template members are not
  // instantiated.
  RunForms run;
  // Must agree with the RunOwner overload the class calls: those without a sensitivity assert
  // false here, those with one assert true. Keep it false on a Null row, because the overloads
  // taking a sensitivity have no early return for Null.
  bool sensitivity;  // Run takes a sensitivity (the match kind's Run slots)
  // False on every group row, so a group's Run reaches the owner with index 0. It is independent
  // of runToken: NODE_LIB_CHOP passes its Index and its token, NODE_LIB_REGEX_GUESS its Index with
  // an empty token, NODE_PATTERN_PARSE 0 with an empty token.
  bool runIndex;     // Run passes the box's Index; else 0
  bool runToken;     // Run passes the box's token; else the empty token

  // Constexpr so that BoxTemplate can branch on it while compiling: Clone then uses the copy form
  // without coordinates for a group, and the building constructor leaves out ReadStored.
  constexpr bool IsGroup() const { return kind == BoxKind::Group; }
};

namespace boxrow {
// Short names for the table's cells, in a namespace of their own so that names like N, G and ALL
// do not spill into TVPP.
inline constexpr BoxKind N = BoxKind::Node;
inline constexpr BoxKind G = BoxKind::Group;
// OWN and ALL fill the defaults column only. ALL is a DefaultsColumn, not the DefinitionType
// DEFINITION_ALL; BoxAppearance::Of turns the one into the other.
inline constexpr DefaultsColumn OWN = DefaultsColumn::Owner;
inline constexpr DefaultsColumn ALL = DefaultsColumn::All;
inline constexpr DuplicatePolicy COPY = DuplicatePolicy::Copy;
inline constexpr DuplicatePolicy EMPTY = DuplicatePolicy::EmptyBox;
// Stands for Refuse, and is on every group row and on single boxes such as the ten heads. It does
// not limit Clone, which copies a box whatever its policy.
inline constexpr DuplicatePolicy ONE = DuplicatePolicy::Refuse;
inline constexpr RunForms NO_RUN = RunForms::None;
inline constexpr RunForms TEXT = RunForms::Text;
inline constexpr RunForms BOTH = RunForms::TextAndParsed;
// Not interchangeable with NO_RUN: a NULL_RUN class may call RunOwner and gets null, a NO_RUN
// class cannot call it at all. NO_RUN is on the ten head boxes, NULL_RUN on
// NODE_GENDER_TOKEN_ORDER and NODE_LIB_SCHEME_LANGUAGE.
inline constexpr RunForms NULL_RUN = RunForms::Null;
// No child type, which says nothing about the library: NODE_LIB_CHOP has NONE with CHOP,
// GROUP_WORD_ANALYSIS has NONE with NOLIB.
inline constexpr NodeType NONE = NODE_TYPE_NONE;
inline constexpr int NOLIB = NO_LIBRARY;
// The library names are ints like NOLIB, so the compiler accepts any int in that column. One
// library can serve many box types: REGEX is on the categorization, guess, known pattern, match,
// normalization, postprocessing and preprocessing rows.
inline constexpr int CHOP = LIBRARY_CHOP_TABLE;
inline constexpr int GRAMMAR = LIBRARY_GRAMMAR;
inline constexpr int PHONETICS = LIBRARY_PHONETICS;
inline constexpr int REGEX = LIBRARY_REGEXLIB;
inline constexpr int SCHEME = LIBRARY_SCHEME;
inline constexpr int VOCAB = LIBRARY_VOCABULARY;
}  // namespace boxrow

// clang-format off
#define TVPP_BOX_ROW(type, cls, kind, child, lib, defaults, dup, run, sens, index, token) \
  BoxType{type, #cls "Imp", #cls, "Implement" #cls, kind, child, lib, defaults, dup, run, sens, index, token}
// Columns: type, class (without Imp), kind, child type, library, defaults
// column, Duplicate, Run forms, sensitivity, Run passes Index, Run passes the token.
inline constexpr BoxType BOX_TYPES[NUM_NODE_TYPES] = {
  TVPP_BOX_ROW(NODE_DEFAULT_CATEGORIES, NodeDefaultCategories, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_ANALYSIS, NodeDefinitionAnalysis, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_CASE, NodeDefinitionCase, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_EXTRACTION, NodeDefinitionExtraction, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_GENDER, NodeDefinitionGender, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_GUESS_LANGUAGE, NodeDefinitionGuessLanguage, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_GUESS_LOCALE, NodeDefinitionGuessLocale, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_IDENTIFICATION, NodeDefinitionIdentification, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_MATCH, NodeDefinitionMatch, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_PARSE, NodeDefinitionParse, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_STANDARDIZATION, NodeDefinitionStandardization, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::NO_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_DEFINITION_EMBEDDED_CASE, NodeDefinitionEmbeddedCase, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE, NodeDefinitionEmbeddedGuessLanguage, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, true),
  TVPP_BOX_ROW(NODE_DEFINITION_EMBEDDED_PARSE, NodeDefinitionEmbeddedParse, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(NODE_CASE_CONCATENATOR, NodeCaseConcatenator, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::COPY, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(NODE_ENTITY_SCORING, NodeEntityScoring, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_GENDER_TOKEN_ORDER, NodeGenderTokenOrder, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::COPY, boxrow::NULL_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_GUESS_SCORING, NodeGuessScoring, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::COPY, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_LIB_CHOP, NodeLibChop, boxrow::N, boxrow::NONE, boxrow::CHOP, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_PHONETICS, NodeLibPhonetics, boxrow::N, boxrow::NONE, boxrow::PHONETICS, boxrow::ALL, boxrow::COPY, boxrow::BOTH, true, true, true),
  TVPP_BOX_ROW(NODE_LIB_REGEX_CATEGORIZATION, NodeLibRegexCategorization, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_REGEX_GUESS, NodeLibRegexGuess, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_REGEX_KNOWN_PATTERN, NodeLibRegexKnownPattern, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::ALL, boxrow::COPY, boxrow::BOTH, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_REGEX_MATCH, NodeLibRegexMatch, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::ALL, boxrow::COPY, boxrow::BOTH, true, true, true),
  TVPP_BOX_ROW(NODE_LIB_REGEX_NORMALIZATION, NodeLibRegexNormalization, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_REGEX_POSTPROCESSING, NodeLibRegexPostprocessing, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_REGEX_PREPROCESSING, NodeLibRegexPreprocessing, boxrow::N, boxrow::NONE, boxrow::REGEX, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_EXTRACTION, NodeLibSchemeExtraction, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::ALL, boxrow::COPY, boxrow::TEXT, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_IDENTIFICATION, NodeLibSchemeIdentification, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::ALL, boxrow::COPY, boxrow::TEXT, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_KNOWN_WORD, NodeLibSchemeKnownWord, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::ALL, boxrow::COPY, boxrow::BOTH, false, true, false),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_LANGUAGE, NodeLibSchemeLanguage, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::ALL, boxrow::COPY, boxrow::NULL_RUN, false, false, false),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_MATCH, NodeLibSchemeMatch, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::ALL, boxrow::COPY, boxrow::BOTH, true, true, true),
  TVPP_BOX_ROW(NODE_LIB_SCHEME_PREPROCESSING, NodeLibSchemePreprocessing, boxrow::N, boxrow::NONE, boxrow::SCHEME, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_VOCAB, NodeLibVocab, boxrow::N, boxrow::NONE, boxrow::VOCAB, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(NODE_LIB_VOCAB_NOISE, NodeLibVocabNoise, boxrow::N, boxrow::NONE, boxrow::VOCAB, boxrow::ALL, boxrow::COPY, boxrow::BOTH, true, true, true),
  TVPP_BOX_ROW(NODE_MATCHCODE_LAYOUT, NodeMatchcodeLayout, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, true, false),
  TVPP_BOX_ROW(NODE_NUMBER_CHECK, NodeNumberCheck, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_PATTERN_EXTRACTION, NodePatternExtraction, boxrow::N, boxrow::NONE, boxrow::GRAMMAR, boxrow::ALL, boxrow::EMPTY, boxrow::TEXT, false, true, false),
  TVPP_BOX_ROW(NODE_PATTERN_GUESS_LOCALE, NodePatternGuessLocale, boxrow::N, boxrow::NONE, boxrow::GRAMMAR, boxrow::ALL, boxrow::EMPTY, boxrow::TEXT, false, true, false),
  TVPP_BOX_ROW(NODE_PATTERN_IDENTIFICATION, NodePatternIdentification, boxrow::N, boxrow::NONE, boxrow::GRAMMAR, boxrow::ALL, boxrow::EMPTY, boxrow::TEXT, false, true, false),
  TVPP_BOX_ROW(NODE_PATTERN_PARSE, NodePatternParse, boxrow::N, boxrow::NONE, boxrow::GRAMMAR, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(NODE_TOKEN_CONCATENATOR, NodeTokenConcatenator, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::COPY, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_TOKEN_MAPPINGS_EXTRACTION, NodeTokenMappingsExtraction, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(NODE_TOKEN_MAPPINGS_PARSE, NodeTokenMappingsParse, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(NODE_NORMALIZATION_UPPERCASE, NodeNormalizationUppercase, boxrow::N, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::COPY, boxrow::BOTH, false, true, true),
  TVPP_BOX_ROW(GROUP_CATEGORIZATION, GroupCategorization, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, true),
  TVPP_BOX_ROW(GROUP_EXTRACTION, GroupExtraction, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_NORMALIZATION, GroupNormalization, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_NORMALIZATION_MATCH, GroupNormalizationMatch, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_LIB_PHONETICS, GroupLibPhonetics, boxrow::G, NODE_LIB_PHONETICS, boxrow::PHONETICS, boxrow::OWN, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_CATEGORIZATION, GroupLibRegexCategorization, boxrow::G, NODE_LIB_REGEX_CATEGORIZATION, boxrow::REGEX, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_MATCH, GroupLibRegexMatch, boxrow::G, NODE_LIB_REGEX_MATCH, boxrow::REGEX, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_NORMALIZATION, GroupLibRegexNormalization, boxrow::G, NODE_LIB_REGEX_NORMALIZATION, boxrow::REGEX, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_POSTPROCESSING, GroupLibRegexPostprocessing, boxrow::G, NODE_LIB_REGEX_POSTPROCESSING, boxrow::REGEX, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_PREPROCESSING, GroupLibRegexPreprocessing, boxrow::G, NODE_LIB_REGEX_PREPROCESSING, boxrow::REGEX, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_GUESS, GroupLibRegexGuess, boxrow::G, NODE_LIB_REGEX_GUESS, boxrow::REGEX, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_REGEX_KNOWN_PATTERN, GroupLibRegexKnownPattern, boxrow::G, NODE_LIB_REGEX_KNOWN_PATTERN, boxrow::REGEX, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_EXTRACTION, GroupLibSchemeExtraction, boxrow::G, NODE_LIB_SCHEME_EXTRACTION, boxrow::SCHEME, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_IDENTIFICATION, GroupLibSchemeIdentification, boxrow::G, NODE_LIB_SCHEME_IDENTIFICATION, boxrow::SCHEME, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_KNOWN_WORD, GroupLibSchemeKnownWord, boxrow::G, NODE_LIB_SCHEME_KNOWN_WORD, boxrow::SCHEME, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_LANGUAGE, GroupLibSchemeLanguage, boxrow::G, NODE_LIB_SCHEME_LANGUAGE, boxrow::SCHEME, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_MATCH, GroupLibSchemeMatch, boxrow::G, NODE_LIB_SCHEME_MATCH, boxrow::SCHEME, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_LIB_SCHEME_PREPROCESSING, GroupLibSchemePreprocessing, boxrow::G, NODE_LIB_SCHEME_PREPROCESSING, boxrow::SCHEME, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_CHOP, GroupLibChop, boxrow::G, NODE_LIB_CHOP, boxrow::CHOP, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_VOCAB, GroupLibVocab, boxrow::G, NODE_LIB_VOCAB, boxrow::VOCAB, boxrow::OWN, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_LIB_VOCAB_NOISE, GroupLibVocabNoise, boxrow::G, NODE_LIB_VOCAB_NOISE, boxrow::VOCAB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_PATTERN_EXTRACTION, GroupPatternExtraction, boxrow::G, NODE_PATTERN_EXTRACTION, boxrow::GRAMMAR, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_PATTERN_GUESS_LOCALE, GroupPatternGuessLocale, boxrow::G, NODE_PATTERN_GUESS_LOCALE, boxrow::GRAMMAR, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_PATTERN_IDENTIFICATION, GroupPatternIdentification, boxrow::G, NODE_PATTERN_IDENTIFICATION, boxrow::GRAMMAR, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_PATTERN_PARSE, GroupPatternParse, boxrow::G, NODE_PATTERN_PARSE, boxrow::GRAMMAR, boxrow::OWN, boxrow::ONE, boxrow::TEXT, false, false, false),
  TVPP_BOX_ROW(GROUP_TOKEN_MATCH, GroupTokenMatch, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, true, false, true),
  TVPP_BOX_ROW(GROUP_TOKEN_STANDARDIZATION, GroupTokenStandardization, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_TOKEN_GENDER, GroupTokenGender, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::BOTH, false, false, true),
  TVPP_BOX_ROW(GROUP_WORD_ANALYSIS, GroupWordAnalysis, boxrow::G, boxrow::NONE, boxrow::NOLIB, boxrow::ALL, boxrow::ONE, boxrow::TEXT, false, false, false),
};
#undef TVPP_BOX_ROW
// clang-format on

// The row of a box type; null for NODE_TYPE_NONE and beyond.
constexpr const BoxType* FindBoxType(NodeType type) {
  // As an unsigned number a negative value becomes very large, so the single comparison below
  // refuses values under the table as well as past its end. With 74 types, 73 gives the last row
  // and 74 gives null.
  const unsigned t = static_cast<unsigned>(type);
  // Points into the constant table, so the caller neither frees nor changes the row, but must test
  // for null first, as BoxAppearance::Of does. The table is an inline variable, so a type's row
  // has the same address in every source file.
  return t < NUM_NODE_TYPES ? &BOX_TYPES[t] : nullptr;
}

}  // namespace TVPP
