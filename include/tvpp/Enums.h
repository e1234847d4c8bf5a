// The enumerations of the object model.  Their numbers are part of the
// interface: hosts store and pass them as plain numbers.
#ifndef TVPP_ENUMS_H
#define TVPP_ENUMS_H

namespace TVPP {

// The ten definition kinds, each with the element name its layout blocks and
// the node-type name table keep for it.
#define TVPP_DEFINITION_TYPES(X)                               \
  X(DEFINITION_CASE, "Case Definition")                        \
  X(DEFINITION_GENDER, "Gender Definition")                    \
  X(DEFINITION_EXTRACTION, "Extraction Definition")            \
  X(DEFINITION_IDENTIFICATION, "Ident Definition")             \
  X(DEFINITION_MATCH, "Match Definition")                      \
  X(DEFINITION_PARSE, "Parse Definition")                      \
  X(DEFINITION_ANALYSIS, "Analysis Definition")                \
  X(DEFINITION_STANDARDIZATION, "Stdzn Definition")            \
  X(DEFINITION_GUESS_LANGUAGE, "Language Guess Definition")    \
  X(DEFINITION_GUESS_LOCALE, "Locale Guess Definition")

// Numbered by position in the list above: DEFINITION_CASE is 0, DEFINITION_PARSE 5 and
// DEFINITION_GUESS_LOCALE 9. Reordering the list or inserting in its middle would renumber the
// kinds after that point and change the meaning of numbers hosts have stored. Even a kind appended
// at the end takes 10, today's DEFINITION_NONE, and moves the three names below to 11.
enum DefinitionType : int {
// Keeps the identifier and drops the element name. The list macro stays defined after the enum, so
// a name table expanded from the same list has its entries in enumerator order.
#define TVPP_ENUMERATOR(id, name) id,
  TVPP_DEFINITION_TYPES(TVPP_ENUMERATOR)
#undef TVPP_ENUMERATOR
  // 10: every kind for the default appearance accessors, no kind elsewhere.
  DEFINITION_NONE,
  // The same number as DEFINITION_NONE, so code cannot tell the two apart by value, and a switch
  // with a case for each does not compile. The meaning comes from the call: Node::DefaultTitle
  // with 10 reads the entry of DEFINITION_CASE but writes the whole row, while 11 is refused as an
  // invalid definition type.
  DEFINITION_ALL = DEFINITION_NONE,
  // Follows the list by itself, since DEFINITION_NONE comes right after the last kind. An array of
  // this size has indexes 0 to 9, so 10 has to be handled before it is used as an index.
  NUM_DEFINITION_TYPES = DEFINITION_NONE
};

// The kinds of diagram boxes with their element names: 0..44 single boxes,
// 45..73 groups.
#define TVPP_NODE_TYPES(X)                                                   \
  X(NODE_DEFAULT_CATEGORIES, "Default Categories")                           \
  X(NODE_DEFINITION_ANALYSIS, "Analysis Head")                               \
  X(NODE_DEFINITION_CASE, "Case Head")                                       \
  X(NODE_DEFINITION_EXTRACTION, "Extraction Head")                           \
  X(NODE_DEFINITION_GENDER, "Gender Head")                                   \
  X(NODE_DEFINITION_GUESS_LANGUAGE, "Language Guess Head")                   \
  X(NODE_DEFINITION_GUESS_LOCALE, "Locale Guess Head")                       \
  X(NODE_DEFINITION_IDENTIFICATION, "Ident Head")                            \
  X(NODE_DEFINITION_MATCH, "Match Head")                                     \
  X(NODE_DEFINITION_PARSE, "Parse Head")                                     \
  X(NODE_DEFINITION_STANDARDIZATION, "Stdzn Head")                           \
  X(NODE_DEFINITION_EMBEDDED_CASE, "Embedded Case Definition")               \
  X(NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE, "Embedded Language Definition") \
  X(NODE_DEFINITION_EMBEDDED_PARSE, "Embedded Parse Definition")             \
  X(NODE_CASE_CONCATENATOR, "Concatenator")                                  \
  X(NODE_ENTITY_SCORING, "Entity Scoring")                                   \
  X(NODE_GENDER_TOKEN_ORDER, "Token Order")                                  \
  X(NODE_GUESS_SCORING, "Guess Score")                                       \
  X(NODE_LIB_CHOP, "Chop")                                                   \
  X(NODE_LIB_PHONETICS, "Phonetics")                                         \
  X(NODE_LIB_REGEX_CATEGORIZATION, "Categorization Rgx")                     \
  X(NODE_LIB_REGEX_GUESS, "Guess Rgx")                                       \
  X(NODE_LIB_REGEX_KNOWN_PATTERN, "Known Pattern Rgx")                       \
  X(NODE_LIB_REGEX_MATCH, "Match Rgx")                                       \
  X(NODE_LIB_REGEX_NORMALIZATION, "Normalization Rgx")                       \
  X(NODE_LIB_REGEX_POSTPROCESSING, "Postprocessing Rgx")                     \
  X(NODE_LIB_REGEX_PREPROCESSING, "Preprocessing Rgx")                       \
  X(NODE_LIB_SCHEME_EXTRACTION, "Extraction Scheme")                         \
  X(NODE_LIB_SCHEME_IDENTIFICATION, "Ident Scheme")                          \
  X(NODE_LIB_SCHEME_KNOWN_WORD, "Known Word Scheme")                         \
  X(NODE_LIB_SCHEME_LANGUAGE, "Language Scheme")                             \
  X(NODE_LIB_SCHEME_MATCH, "Match Scheme")                                   \
  X(NODE_LIB_SCHEME_PREPROCESSING, "Stdzn Scheme")                           \
  X(NODE_LIB_VOCAB, "Vocab")                                                 \
  X(NODE_LIB_VOCAB_NOISE, "Noise Vocab")                                     \
  X(NODE_MATCHCODE_LAYOUT, "Matchcode Layout")                               \
  X(NODE_NUMBER_CHECK, "Number Check")                                       \
  X(NODE_PATTERN_EXTRACTION, "Extraction Pattern Logic")                     \
  X(NODE_PATTERN_GUESS_LOCALE, "Locale Guess Pattern Logic")                 \
  X(NODE_PATTERN_IDENTIFICATION, "Ident Pattern Logic")                      \
  X(NODE_PATTERN_PARSE, "Parse Pattern Logic")                               \
  X(NODE_TOKEN_CONCATENATOR, "Token Concatenation")                          \
  X(NODE_TOKEN_MAPPINGS_EXTRACTION, "Extraction Token Mappings")             \
  X(NODE_TOKEN_MAPPINGS_PARSE, "Parse Token Mappings")                       \
  X(NODE_NORMALIZATION_UPPERCASE, "Normalization Uppercase")                 \
  X(GROUP_CATEGORIZATION, "Categorization Group")                            \
  X(GROUP_EXTRACTION, "Extraction Group")                                    \
  X(GROUP_NORMALIZATION, "Normalization Group")                              \
  X(GROUP_NORMALIZATION_MATCH, "Match Normalization Group")                  \
  X(GROUP_LIB_PHONETICS, "Phonetics Group")                                  \
  X(GROUP_LIB_REGEX_CATEGORIZATION, "Categorization Rgx Group")              \
  X(GROUP_LIB_REGEX_MATCH, "Match Rgx Group")                                \
  X(GROUP_LIB_REGEX_NORMALIZATION, "Normalization Rgx Group")                \
  X(GROUP_LIB_REGEX_POSTPROCESSING, "Postprocessing Rgx Group")              \
  X(GROUP_LIB_REGEX_PREPROCESSING, "Preprocessing Rgx Group")                \
  X(GROUP_LIB_REGEX_GUESS, "Guess Rgx Group")                                \
  X(GROUP_LIB_REGEX_KNOWN_PATTERN, "Known Pattern Rgx Group")                \
  X(GROUP_LIB_SCHEME_EXTRACTION, "Extraction Scheme Group")                  \
  X(GROUP_LIB_SCHEME_IDENTIFICATION, "Ident Scheme Group")                   \
  X(GROUP_LIB_SCHEME_KNOWN_WORD, "Known Word Scheme Group")                  \
  X(GROUP_LIB_SCHEME_LANGUAGE, "Language Scheme Group")                      \
  X(GROUP_LIB_SCHEME_MATCH, "Match Scheme Group")                            \
  X(GROUP_LIB_SCHEME_PREPROCESSING, "Stdzn Scheme Group")                    \
  X(GROUP_LIB_CHOP, "Chop Group")                                            \
  X(GROUP_LIB_VOCAB, "Vocab Group")                                          \
  X(GROUP_LIB_VOCAB_NOISE, "Noise Vocab Group")                              \
  X(GROUP_PATTERN_EXTRACTION, "Extraction Pattern Group")                    \
  X(GROUP_PATTERN_GUESS_LOCALE, "Locale Guess Pattern Group")                \
  X(GROUP_PATTERN_IDENTIFICATION, "Ident Pattern Group")                     \
  X(GROUP_PATTERN_PARSE, "Parse Pattern Group")                              \
  X(GROUP_TOKEN_MATCH, "Match Token Group")                                  \
  X(GROUP_TOKEN_STANDARDIZATION, "Stdzn Token Group")                        \
  X(GROUP_TOKEN_GENDER, "Gender Token Group")                                \
  X(GROUP_WORD_ANALYSIS, "Word Analysis Group")

// Also numbered by position, single boxes first and groups after them. The heads do not follow the
// order of DefinitionType: a match definition is 4 there but its head is 8 here, so one cannot be
// computed from the other by adding an offset.
enum NodeType : int {
#define TVPP_ENUMERATOR(id, name) id,
  TVPP_NODE_TYPES(TVPP_ENUMERATOR)
#undef TVPP_ENUMERATOR
  // 74: no box type; refused wherever a box type is required.
  NODE_TYPE_NONE,
  // As a table size this leaves NODE_TYPE_NONE, 74, one past the last index, 73, which belongs to
  // GROUP_WORD_ANALYSIS.
  NUM_NODE_TYPES = NODE_TYPE_NONE,
  // Splits the range at 45, which holds as long as new single boxes are listed before
  // GROUP_CATEGORIZATION and new groups after it. A group test needs the upper bound too, because
  // NODE_TYPE_NONE is also above 45. A table for groups alone has 74 - 45 = 29 rows, with
  // GROUP_EXTRACTION, 46, at row 1.
  FIRST_GROUP_NODE_TYPE = GROUP_CATEGORIZATION
};

// The six kinds of knowledge-base library.
enum LibraryType : int {
  LIBRARY_CHOP_TABLE = 0,  // "chopinfo", .chp
  LIBRARY_GRAMMAR = 1,     // "grammar", .gmr
  LIBRARY_PHONETICS = 2,   // "sonvex", .phx
  LIBRARY_REGEXLIB = 3,    // "regexlib", .rgx
  LIBRARY_SCHEME = 4,      // "scheme", .sch
  LIBRARY_VOCABULARY = 5,  // "vocab", .vcb (stored in the vault form)
  // Written by hand, unlike the counts above, so it must be raised together with any new library
  // kind. It is a count and not a kind; valid values are 0 to 5.
  NUM_LIBRARY_TYPES = 6
};

// A category's likelihood: the engine's five levels 10, 30, 50, 70, 90, or none.
enum Likelihood : int {
  // The five levels rise in steps of 20, so level = 10 + 20 * value: LIKELIHOOD_HIGH, 3, gives 70,
  // and 70 goes back as (70 - 10) / 20 = 3.
  LIKELIHOOD_VERY_LOW = 0,
  LIKELIHOOD_LOW = 1,
  LIKELIHOOD_MEDIUM = 2,
  LIKELIHOOD_HIGH = 3,
  LIKELIHOOD_VERY_HIGH = 4,
  // Has no engine level and must be handled before that arithmetic, which would turn 5 into 110.
  LIKELIHOOD_NONE = 5
};

// Zero is a real choice here, so a zero-initialised value means lower case; a setting without a
// case has to be set to CASE_NONE explicitly.
enum CaseType : int {
  CASE_LOWER = 0,
  CASE_UPPER = 1,
  CASE_PROPER = 2,
  CASE_NONE = 3  // no case selected
};

// The priority of a grammar rule: the engine's five priorities 10, 30, 50,
// 70, 90.
enum Priority : int {
  // Same numbers and steps as the first five Likelihood values, so PRIORITY_MEDIUM, 2, stands for
  // 50. There is no "none" value, and 5 is out of range.
  PRIORITY_VERY_LOW = 0,
  PRIORITY_LOW = 1,
  PRIORITY_MEDIUM = 2,
  PRIORITY_HIGH = 3,
  PRIORITY_VERY_HIGH = 4
};

// The likelihood of a language-guess or locale-guess definition's language
// regexlib; the engine uses the same numbers.
enum LanguageRegexLikelihood : int {
  // Runs from strong to weak, opposite to Likelihood: 3 is low here but high there. Both convert
  // silently to int, so a number passed on as the wrong enumeration still looks valid.
  LANGUAGE_REGEX_VERY_HIGH = 0,
  LANGUAGE_REGEX_HIGH = 1,
  LANGUAGE_REGEX_MEDIUM = 2,
  LANGUAGE_REGEX_LOW = 3,
  LANGUAGE_REGEX_VERY_LOW = 4,
  LANGUAGE_REGEX_NEVER = 5
};

// The likelihood of a locale-guess pattern; the engine uses the same numbers.
enum LocalePatternLikelihood : int {
  // LOCALE_PATTERN_ALWAYS takes 0 and pushes the shared names one up from LanguageRegexLikelihood:
  // medium is 3 here and 2 there, and 5 is very low here but never there. Converting between the
  // two needs a mapping by name, not a cast.
  LOCALE_PATTERN_ALWAYS = 0,
  LOCALE_PATTERN_VERY_HIGH = 1,
  LOCALE_PATTERN_HIGH = 2,
  LOCALE_PATTERN_MEDIUM = 3,
  LOCALE_PATTERN_LOW = 4,
  LOCALE_PATTERN_VERY_LOW = 5,
  LOCALE_PATTERN_NEVER = 6
};

// How a language-guess definition weighs its n-gram (scheme) score against
// its regex score; the engine uses the same numbers.
enum ScoringBias : int {
  // The scale is symmetric around SCORING_BIAS_EQUAL, 3: swapping the roles of scheme and regex
  // turns a value into 6 minus itself, so SCORING_BIAS_SCHEME_MOST, 1, becomes
  // SCORING_BIAS_REGEX_MOST, 5. Zero is an extreme and not a neutral default, so a balanced
  // setting has to be given as 3.
  SCORING_BIAS_SCHEME_ONLY = 0,
  SCORING_BIAS_SCHEME_MOST = 1,
  SCORING_BIAS_SCHEME_SLIGHT = 2,
  SCORING_BIAS_EQUAL = 3,
  SCORING_BIAS_REGEX_SLIGHT = 4,
  SCORING_BIAS_REGEX_MOST = 5,
  SCORING_BIAS_REGEX_ONLY = 6
};

}  // namespace TVPP

#endif
