// The internal operations of DefinitionImp, the slots through which
// locales, boxes, notes and parameter objects reach a kind's settings,
// written once: TVPP_DEFINITION_SLOTS lists all 207 in slot order, one row
// each,
//
//   X(number, policy, kinds, result, name, (parameter types), qualifier)
//
// and everything else comes from it: DefinitionImp's declarations, the
// not-applicable bodies, the slot table below (which tests and the kinds
// read), and the tests' callers.
//
// policy says what the base does:
//   KIND            nothing: the slot is pure and every kind supplies it
//   NA              throws ExceptionConstraintViolated "Method is not
//                   applicable for this definition" (source
//                   ImplementDefinition) and changes nothing
//   BASE            a base answer written by hand in ImplementDefinition.cpp
//   BASE_PROTECTED  the same, protected
//   DESTRUCTOR      the virtual destructor (row 0), declared by hand
//   COVARIANT       each kind's own Clone returning its class (row 206): an
//                   override of row 12, not a declaration of the base
// kinds is the set of kinds that supply their own answer (slotkinds below);
// a kind answers exactly the slots whose set names it.
//
// Rows keep their parameter types free of top-level commas (the aliases
// below), so that a row can be taken apart by the preprocessor.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

class CategoryLikelihoodImp;
class DefinitionImp;
class LocaleImp;
class Node;
class Output;
class ParameterEntityTriple;
class ParameterEntityValuesImp;
class ParameterParseOptimization;
class ParameterParseOptimizationImp;
class StartEndPair;

// Library file name -> its kind.
using LibraryFiles = std::map<std::string, LibraryType>;
// Token name -> value: a run's parsed input.
using ParsedInput = std::map<std::string, std::string>;
// Category -> excluded.
using ExcludedCategoryFlags = std::map<std::string, bool>;
// Token name -> its match-code windows, one per sensitivity level.
using MatchcodePositions = std::map<std::string, std::vector<StartEndPair*>>;

// Where a slot takes a token (or other) name first, an index after it
// counts within that name's list; results come back through the reference
// and pointer parameters (a null int* is skipped).
// clang-format off
#define TVPP_DEFINITION_SLOTS(X) \
  X(0, DESTRUCTOR, ALL_KINDS, void, ~DefinitionImp, (), ) \
  /* Told the definition is about to be shown again. */ \
  X(1, BASE, ID | LO, void, Touch, (), ) \
  /* The definition's own part of an export file, into the container. */ \
  X(2, KIND, ALL_KINDS, void, Export, (zx_xml_file*), const) \
  /* Adds every library file the diagram names, with its kind. */ \
  X(3, KIND, ALL_KINDS, void, AllLibraries, (LibraryFiles&), const) \
  X(4, NA, GE | MA | ST, Node*, FirstTokenGroup, (), const) \
  /* (datatype, token [, new token]): follow the datatype's tokens. */ \
  X(5, KIND, ALL_KINDS, void, AddToken, (const std::string&, const std::string&), ) \
  X(6, KIND, ALL_KINDS, void, RemoveToken, (const std::string&, const std::string&), ) \
  X(7, KIND, ALL_KINDS, void, RenameToken, (const std::string&, const std::string&, const std::string&), ) \
  /* (old, new): renames the datatype when it is old exactly. */ \
  X(8, BASE, GE | MA | ST, void, UpdateDatatypeName, (const std::string&, const std::string&), ) \
  /* (old name, kind, new name): repoints an embedded definition. */ \
  X(9, KIND, ALL_KINDS, void, UpdateEmbeddedDefinitionName, \
    (const std::string&, const DefinitionType&, const std::string&), ) \
  X(10, KIND, ALL_KINDS, bool, Embeds, (const std::string&, DefinitionType), ) \
  /* Removes the engine item at the definition's index. */ \
  X(11, KIND, ALL_KINDS, void, Unload, (), ) \
  /* (name, datatype, locale): a copy the caller owns. */ \
  X(12, KIND, ALL_KINDS, DefinitionImp*, Clone, (const std::string&, const std::string&, LocaleImp*), const) \
  /* Runs the destructor and gives the block back; the engine item stays. */ \
  X(13, KIND, ALL_KINDS, void, Destroy, (), ) \
  /* (box type, current count): may a group of such boxes grow or shrink by one. */ \
  X(14, KIND, ALL_KINDS, bool, AllowMore, (const NodeType&, unsigned), ) \
  X(15, KIND, ALL_KINDS, bool, AllowLess, (const NodeType&, unsigned), ) \
  /* Builds the diagram's boxes from the engine settings. */ \
  X(16, KIND, ALL_KINDS, void, PopulateNodes, (), ) \
  /* The stored blocks (null when none; they stay the definition's), and storing them. */ \
  X(17, KIND, ALL_KINDS, zx_xml_file*, ReadCommentBlock, (), const) \
  X(18, KIND, ALL_KINDS, void, WriteCommentBlock, (), const) \
  X(19, KIND, ALL_KINDS, zx_xml_file*, ReadLayoutBlock, (), const) \
  X(20, KIND, ALL_KINDS, void, WriteLayoutBlock, (), const) \
  /* A token's position in the definition's token list, all bits set when unused. */ \
  X(21, NA, GE | EX | MA | PA | ST, unsigned, TokenIndexFromName, (const std::string&), const) \
  /* (box, dx, dy): moves the top-level boxes after box down by dy. */ \
  X(22, BASE, GE | MA | ST, void, ShiftNodes, (Node*, int, int), ) \
  X(23, NA, GE | MA | ST, bool, UsesToken, (const std::string&), const) \
  X(24, NA, GE | MA | ST, unsigned, UseToken, (const std::string&, bool), ) \
  /* (box type, token): how many entries boxes of that type show. */ \
  X(25, NA, GE | EX | ID | MA | PA | ST | LO, unsigned, GetCount, (NodeType, const std::string&), const) \
  /* May an embedded-definition box, or the grammar, be left empty. */ \
  X(26, BASE, NO_KIND, bool, CaseDefinitionCanBeEmpty, (), const) \
  X(27, BASE, NO_KIND, bool, GuessLanguageDefinitionCanBeEmpty, (), const) \
  X(28, BASE, NO_KIND, bool, ParseDefinitionCanBeEmpty, (), const) \
  X(29, BASE, ID | LO, bool, GrammarCanBeEmpty, (), const) \
  X(30, NA, GE | MA | ST, bool, GetAllowParsedInput, (), const) \
  X(31, NA, GE | MA | ST, void, SetAllowParsedInput, (bool), const) \
  /* Embedded definitions: (old, new) repoints a copy; "" names none. */ \
  X(32, NA, GE | MA | ST, void, DeepCopyRepointEmbeddedParseDefinition, (const std::string&, const std::string&), ) \
  X(33, NA, GE | MA | ST, std::string, GetEmbeddedParseDefinition, (), const) \
  X(34, NA, GE | MA | ST, void, SetEmbeddedParseDefinition, (const std::string&), ) \
  X(35, NA, ST, void, DeepCopyRepointEmbeddedCaseDefinition, (const std::string&, const std::string&), ) \
  /* (token [, case definition]) */ \
  X(36, NA, ST, std::string, GetEmbeddedCaseDefinition, (const std::string&), const) \
  X(37, NA, ST, void, SetEmbeddedCaseDefinition, (const std::string&, const std::string&), const) \
  X(38, NA, CA | PA, bool, GetSurface, (), const) \
  X(39, NA, CA | PA, void, SetSurface, (bool), const) \
  X(40, NA, LO, bool, GetForceChoice, (), const) \
  X(41, NA, LO, void, SetForceChoice, (bool), const) \
  X(42, NA, GE | EX | ID | MA | PA | ST | LO, bool, GetAutomaticUppercasing, (const std::string&), const) \
  X(43, NA, GE | EX | ID | MA | PA | ST | LO, void, SetAutomaticUppercasing, (const std::string&, bool), const) \
  X(44, NA, CA | ST, CaseType, GetOutputCase, (const std::string&), ) \
  X(45, NA, CA | ST, void, SetOutputCase, (const std::string&, CaseType), const) \
  /* (pattern index; 0 for a parse definition's own settings) */ \
  X(46, NA, EX | ID | PA | LO, ParameterParseOptimizationImp, GetParseOptimization, (unsigned), ) \
  X(47, NA, EX | ID | PA | LO, void, SetParseOptimization, (const ParameterParseOptimization*, unsigned), const) \
  /* The library lists: Get (token, index, out ...), Set (token, index, ...), */ \
  /* Add (token, ...) -> index, RemoveAll (token); without a token where none is taken. */ \
  /* (token, index, regexlib, out lower, out upper) */ \
  X(48, NA, MA, void, GetMatchRegexlib, (const std::string&, unsigned, std::string&, int*, int*), const) \
  X(49, NA, MA, void, SetMatchRegexlib, (const std::string&, unsigned, const std::string&, int, int), const) \
  X(50, NA, MA, unsigned, AddMatchRegexlib, (const std::string&, const std::string&, int, int), const) \
  X(51, NA, MA, void, RemoveAllMatchRegexlibs, (const std::string&), const) \
  X(52, NA, CA | EX | ID | PA | LA, std::string, GetPreprocessingRegexlib, (const std::string&, unsigned), ) \
  X(53, NA, CA | EX | ID | PA | LA, void, SetPreprocessingRegexlib, \
    (const std::string&, unsigned, const std::string&), const) \
  X(54, NA, CA | EX | ID | PA | LA, unsigned, AddPreprocessingRegexlib, (const std::string&, const std::string&), \
    const) \
  X(55, NA, CA | EX | ID | PA | LA, void, RemoveAllPreprocessingRegexlibs, (const std::string&), const) \
  /* (token [, chop table]): one chop table a token. */ \
  X(56, NA, CA | GE | EX | ID | PA | LO, std::string, GetChop, (const std::string&), ) \
  X(57, NA, CA | GE | EX | ID | PA | LO, void, SetChop, (const std::string&, const std::string&), const) \
  X(58, NA, CA | GE | ID | LO, void, RemoveChop, (const std::string&), const) \
  X(59, NA, GE | EX | ID | PA | ST | LO, std::string, GetNormalizationRegexlib, (const std::string&, unsigned), ) \
  X(60, NA, GE | EX | ID | PA | ST | LO, void, SetNormalizationRegexlib, \
    (const std::string&, unsigned, const std::string&), const) \
  X(61, NA, GE | EX | ID | PA | ST | LO, unsigned, AddNormalizationRegexlib, \
    (const std::string&, const std::string&), const) \
  X(62, NA, GE | EX | ID | PA | ST | LO, void, RemoveAllNormalizationRegexlibs, (const std::string&), const) \
  X(63, NA, CA | AN, std::string, GetPostprocessingRegexlib, (unsigned), ) \
  X(64, NA, CA | AN, void, SetPostprocessingRegexlib, (unsigned, const std::string&), const) \
  X(65, NA, CA, unsigned, AddPostprocessingRegexlib, (const std::string&), const) \
  X(66, NA, CA, void, RemoveAllPostprocessingRegexlibs, (), const) \
  X(67, NA, CA, std::string, GetKnownPatternRegexlib, (unsigned), ) \
  X(68, NA, CA, void, SetKnownPatternRegexlib, (unsigned, const std::string&), const) \
  X(69, NA, CA, unsigned, AddKnownPatternRegexlib, (const std::string&), const) \
  X(70, NA, CA, void, RemoveAllKnownPatternRegexlibs, (), const) \
  X(71, NA, CA, bool, GetKnownPatternRegexlibSkipFlag, (unsigned), const) \
  X(72, NA, CA, void, SetKnownPatternRegexlibSkipFlag, (unsigned, bool), const) \
  /* (token, index, scheme, two flags, case) */ \
  X(73, NA, CA | MA | ST, void, GetScheme, (const std::string&, unsigned, std::string&, bool&, bool&, CaseType&), const) \
  X(74, NA, CA | MA | ST, void, SetScheme, \
    (const std::string&, unsigned, const std::string&, bool, bool, CaseType), const) \
  X(75, NA, CA | MA | ST, unsigned, AddScheme, (const std::string&, const std::string&, bool, bool, CaseType), const) \
  X(76, NA, CA | MA | ST, void, RemoveAllSchemes, (const std::string&), const) \
  /* (index, scheme, flag, entity or token) */ \
  X(77, NA, ID, void, GetIdentificationScheme, (unsigned, std::string&, bool&, std::string&), const) \
  X(78, NA, ID, void, SetIdentificationScheme, (unsigned, const std::string&, bool, const std::string&), const) \
  X(79, NA, ID, unsigned, AddIdentificationScheme, (const std::string&, bool, const std::string&), const) \
  X(80, NA, ID, void, RemoveAllIdentificationSchemes, (), const) \
  X(81, NA, EX, void, GetExtractionScheme, (unsigned, std::string&, bool&, std::string&), const) \
  X(82, NA, EX, void, SetExtractionScheme, (unsigned, const std::string&, bool, const std::string&), const) \
  X(83, NA, EX, unsigned, AddExtractionScheme, (const std::string&, bool, const std::string&), const) \
  X(84, NA, EX, void, RemoveAllExtractionSchemes, (), const) \
  /* (token, index, scheme, two flags, out lower, out upper) */ \
  X(85, NA, MA, void, GetMatchScheme, (const std::string&, unsigned, std::string&, bool&, bool&, int*, int*), const) \
  X(86, NA, MA, void, SetMatchScheme, (const std::string&, unsigned, const std::string&, bool, bool, int, int), const) \
  X(87, NA, MA, unsigned, AddMatchScheme, (const std::string&, const std::string&, bool, bool, int, int), const) \
  X(88, NA, MA, void, RemoveAllMatchSchemes, (const std::string&), const) \
  /* (token, index, vocabulary, stop flag); fuzzy: (token, index, out threshold) -> on */ \
  X(89, NA, GE | EX | ID | PA | LO, void, GetVocab, (const std::string&, unsigned, std::string&, bool&), const) \
  X(90, NA, GE | EX | ID | PA | LO, void, SetVocab, (const std::string&, unsigned, const std::string&, bool), ) \
  X(91, NA, GE | EX | ID | PA | LO, unsigned, AddVocab, (const std::string&, const std::string&, bool), const) \
  X(92, NA, GE | EX | ID | PA | LO, void, RemoveAllVocabs, (const std::string&), const) \
  X(93, NA, GE | EX | ID | PA | LO, bool, GetFuzzy, (const std::string&, unsigned, int*), const) \
  X(94, NA, GE | EX | ID | PA | LO, void, SetFuzzy, (const std::string&, unsigned, bool, int), const) \
  X(95, NA, MA, void, GetNoiseVocab, (const std::string&, unsigned, std::string&, int*, int*), const) \
  X(96, NA, MA, void, SetNoiseVocab, (const std::string&, unsigned, const std::string&, int, int), const) \
  X(97, NA, MA, unsigned, AddNoiseVocab, (const std::string&, const std::string&, int, int), const) \
  X(98, NA, MA, void, RemoveAllNoiseVocabs, (const std::string&), const) \
  X(99, NA, MA, void, GetPhoneticsLib, (const std::string&, unsigned, std::string&, int*, int*), const) \
  X(100, NA, MA, void, SetPhoneticsLib, (const std::string&, unsigned, const std::string&, int, int), const) \
  X(101, NA, MA, unsigned, AddPhoneticsLib, (const std::string&, const std::string&, int, int), const) \
  X(102, NA, MA, void, RemoveAllPhoneticsLibs, (const std::string&), const) \
  /* (token, index, regexlib, category, likelihood) */ \
  X(103, NA, GE | EX | ID | PA | LO, void, GetCategorizationRegexlib, \
    (const std::string&, unsigned, std::string&, std::string&, Likelihood&), const) \
  X(104, NA, GE | EX | ID | PA | LO, void, SetCategorizationRegexlib, \
    (const std::string&, unsigned, const std::string&, const std::string&, Likelihood), const) \
  X(105, NA, GE | EX | ID | PA | LO, unsigned, AddCategorizationRegexlib, \
    (const std::string&, const std::string&, const std::string&, Likelihood), const) \
  X(106, NA, GE | EX | ID | PA | LO, void, RemoveAllCategorizationRegexlibs, (const std::string&), const) \
  /* Categories as {name, description}. */ \
  X(107, NA, EX | ID | PA | LO, void, GetCategoriesFromGrammars, (std::vector<AbbrevDesc>&), const) \
  X(108, NA, EX | ID | PA | LO, void, GetCategoriesFromVocabs, (std::vector<AbbrevDesc>&), const) \
  /* (grammar, out): every category of the named grammar. */ \
  X(109, BASE, NO_KIND, void, GetCategoriesFromGrammar, (const std::string&, std::vector<AbbrevDesc>&), const) \
  X(110, NA, GE | EX | ID | PA | LO, void, GetCategories, (std::vector<AbbrevDesc>&, unsigned), const) \
  /* (grammar, out): the categories of the named grammar without rules. */ \
  X(111, BASE, NO_KIND, void, GetBasicCategoriesFromGrammar, (const std::string&, std::vector<AbbrevDesc>&), const) \
  X(112, NA, PA, void, GetBasicCategories, (std::vector<AbbrevDesc>&), const) \
  X(113, BASE, ID | LO, bool, CanHaveZeroDefaultCategories, (), const) \
  /* Default categories by index; Get hands out a pool object the caller ends. */ \
  X(114, NA, EX | ID | PA | LO, CategoryLikelihoodImp*, GetDefaultCategory, (unsigned), const) \
  X(115, NA, EX | ID | PA | LO, void, SetDefaultCategory, (unsigned, const CategoryLikelihoodImp*), const) \
  X(116, NA, EX | ID | PA | LO, unsigned, AddDefaultCategory, (), const) \
  X(117, NA, EX | ID | PA | LO, void, RemoveDefaultCategory, (unsigned), const) \
  X(118, NA, EX | ID | PA | LO, void, RemoveAllDefaultCategories, (), const) \
  X(119, NA, PA, void, GetExcludedCategories, (std::vector<std::string>&), const) \
  X(120, NA, PA, void, SetExcludedCategories, (const ExcludedCategoryFlags&), const) \
  /* Patterns by index: grammar, root category, default token. */ \
  X(121, NA, EX | ID | PA | LO, std::string, GetGrammar, (unsigned), ) \
  X(122, NA, PA, void, SetGrammar, (const std::string&, unsigned), const) \
  X(123, NA, PA, std::string, GetRootCategory, (unsigned), ) \
  X(124, NA, PA, void, SetRootCategory, (const std::string&, unsigned), const) \
  X(125, NA, PA, std::string, GetDefaultToken, (unsigned), ) \
  X(126, NA, PA, void, SetDefaultToken, (unsigned, const std::string&), const) \
  X(127, NA, PA, void, GetTokens, (unsigned, std::vector<TokenMapStruct>&), const) \
  /* The tokens the definition uses; the base lists none. */ \
  X(128, BASE, GE | EX | MA | ST, void, GetTokens, (std::vector<std::string>&), const) \
  X(129, NA, GE, void, AddTokenCategory, (const std::string&, const CategoryValue&), const) \
  X(130, NA, PA, void, AddTokenCategory, (const std::string&, const std::string&), const) \
  X(131, NA, GE | PA, void, RemoveAllTokenCategories, (const std::string&), const) \
  X(132, NA, PA, void, GetNoSolutionToken, (std::vector<NoSolutionTokenMapStruct>&), const) \
  X(133, NA, PA, void, AddNoSolutionToken, (const std::string&), const) \
  X(134, NA, PA, void, RemoveNoSolutionToken, (const std::string&), const) \
  X(135, NA, PA, void, AddNoSolutionTokenCategory, (const std::string&, const CategoryMaxWords&), const) \
  X(136, NA, PA, void, RemoveAllNoSolutionTokenCategories, (const std::string&), const) \
  X(137, NA, GE, bool, GetTokenStopFlag, (const std::string&), const) \
  X(138, NA, GE, void, SetTokenStopFlag, (const std::string&, bool), const) \
  X(139, NA, GE, void, GetTokenOrder, (std::vector<std::string>&), const) \
  X(140, NA, GE, void, SetTokenOrder, (const std::vector<std::string>&), ) \
  X(141, NA, ST, bool, GetTokenSeparatorFlag, (const std::string&), const) \
  X(142, NA, ST, void, SetTokenSeparatorFlag, (const std::string&, bool), const) \
  X(143, NA, EX | ST, std::string, GetTokenSeparatorString, (const std::string&), ) \
  X(144, NA, EX | ST, void, SetTokenSeparatorString, (const std::string&, const std::string&), const) \
  X(145, NA, ST, void, GetTokenConcatOrder, (std::vector<std::string>&), const) \
  X(146, NA, ST, void, SetTokenConcatOrder, (const std::vector<std::string>&), const) \
  /* (token, level, start, end); the length of a token's code at a level */ \
  X(147, NA, MA, void, GetTokenMatchcodePositions, (MatchcodePositions&), const) \
  X(148, NA, MA, void, SetTokenMatchcodePositions, (const std::string&, unsigned, unsigned, unsigned), const) \
  X(149, NA, MA, unsigned, GetMatchcodeLength, (const std::string&, unsigned), const) \
  /* Entities: (out triples, their list) or {name, value}; Add (name, value, flag). */ \
  X(150, NA, GE | ID, void, GetEntities, (std::vector<ParameterEntityTriple*>&, ParameterEntityValuesImp*), const) \
  X(151, NA, GE | ID, void, GetEntities, (std::vector<AbbrevDesc>&), const) \
  X(152, NA, GE | ID, void, AddEntity, (const std::string&, const std::string&, bool), const) \
  X(153, NA, GE | ID, void, RemoveAllEntities, (), const) \
  X(154, NA, EX | ID | PA | LO, void, UpdateCategories, (), const) \
  /* Let the diagram follow an entity renamed (old, new) or removed in its list. */ \
  X(155, NA, GE | ID, void, UpdateRenameEntity, (const std::string&, const std::string&), const) \
  X(156, NA, GE | ID, void, UpdateRemoveEntity, (const std::string&), const) \
  X(157, NA, GE, void, GetTokenCategories, (const std::string&, std::vector<CategoryValue>&), const) \
  /* Patterns, one form a kind: extraction (root, sought categories and tokens, */ \
  /* element, weight, stop, maximum matches), locale guess (root, sought, element, */ \
  /* likelihood, stop), identification (root, sought, element, entity, weight, stop); */ \
  /* Set and Add take the grammar first.  The plain-integer form is no kind's. */ \
  X(158, NA, EX, void, GetPattern, \
    (unsigned, std::string&, std::vector<SoughtCategoryTokenStruct>&, bool&, unsigned&, bool&, unsigned&), const) \
  X(159, NA, LO, void, GetPattern, \
    (unsigned, std::string&, std::string&, bool&, LocalePatternLikelihood&, bool&), const) \
  X(160, NA, NO_KIND, void, GetPattern, (unsigned, std::string&, std::string&, bool&, int&, bool&), const) \
  X(161, NA, ID, void, GetPattern, \
    (unsigned, std::string&, std::string&, bool&, std::string&, unsigned&, bool&), const) \
  X(162, NA, EX, void, SetPattern, \
    (unsigned, const std::string&, const std::string&, const std::vector<SoughtCategoryTokenStruct>&, bool, \
     unsigned, bool, unsigned), const) \
  X(163, NA, LO, void, SetPattern, \
    (unsigned, const std::string&, const std::string&, const std::string&, bool, LocalePatternLikelihood, bool), \
    const) \
  X(164, NA, NO_KIND, void, SetPattern, \
    (unsigned, const std::string&, const std::string&, const std::string&, bool, int, bool), const) \
  X(165, NA, ID, void, SetPattern, \
    (unsigned, const std::string&, const std::string&, const std::string&, bool, const std::string&, unsigned, \
     bool), const) \
  X(166, NA, EX, unsigned, AddPattern, \
    (const std::string&, const std::string&, const std::vector<SoughtCategoryTokenStruct>&, bool, unsigned, bool, \
     unsigned), const) \
  X(167, NA, LO, unsigned, AddPattern, \
    (const std::string&, const std::string&, const std::string&, bool, LocalePatternLikelihood, bool), const) \
  X(168, NA, NO_KIND, unsigned, AddPattern, \
    (const std::string&, const std::string&, const std::string&, bool, int, bool), const) \
  X(169, NA, ID, unsigned, AddPattern, \
    (const std::string&, const std::string&, const std::string&, bool, const std::string&, unsigned, bool), const) \
  X(170, NA, EX | ID | LO, void, RemoveAllPatterns, (), const) \
  X(171, NA, EX, bool, GetExtractionGroupUsed, (), const) \
  X(172, NA, EX, void, SetExtractionGroupUsed, (bool), const) \
  X(173, NA, LA, std::string, GetLanguageScheme, (unsigned), ) \
  X(174, NA, LA, void, SetLanguageScheme, (unsigned, const std::string&), const) \
  X(175, NA, LA, unsigned, AddLanguageScheme, (const std::string&), const) \
  X(176, NA, LA, void, RemoveAllLanguageSchemes, (), const) \
  X(177, NA, LA | LO, void, GetLanguageRegexlib, (unsigned, std::string&, LanguageRegexLikelihood&), const) \
  X(178, NA, LA | LO, void, SetLanguageRegexlib, (unsigned, const std::string&, LanguageRegexLikelihood), const) \
  X(179, NA, LA | LO, unsigned, AddLanguageRegexlib, (const std::string&, LanguageRegexLikelihood), const) \
  X(180, NA, LA | LO, void, RemoveAllLanguageRegexlibs, (), const) \
  X(181, NA, LA, unsigned, GetWindowSize, (), const) \
  X(182, NA, LA, void, SetWindowSize, (unsigned), const) \
  X(183, NA, LA, ScoringBias, GetScoringBias, (), ) \
  X(184, NA, LA, void, SetScoringBias, (ScoringBias), const) \
  X(185, NA, LA, bool, GetCaseSensitiveFlag, (), const) \
  X(186, NA, LA, void, SetCaseSensitiveFlag, (bool), const) \
  X(187, NA, LA, bool, GetUseBookendsFlag, (), const) \
  X(188, NA, LA, void, SetUseBookendsFlag, (bool), const) \
  X(189, NA, LA, bool, GetSquashWhitespaceFlag, (), const) \
  X(190, NA, LA, void, SetSquashWhitespaceFlag, (bool), const) \
  X(191, NA, LO, void, DeepCopyRepointEmbeddedLanguageDefinition, (const std::string&, const std::string&), ) \
  X(192, NA, LO, std::string, GetEmbeddedLanguageDefinition, (), const) \
  X(193, NA, LO, void, SetEmbeddedLanguageDefinition, (const std::string&), const) \
  X(194, NA, LO, void, GetLanguageDefinitions, (std::vector<std::string>&), const) \
  X(195, NA, LO, std::string, GetKnownWordVocab, (unsigned), ) \
  X(196, NA, LO, void, SetKnownWordVocab, (unsigned, const std::string&), const) \
  X(197, NA, LO, unsigned, AddKnownWordVocab, (const std::string&), const) \
  X(198, NA, LO, void, RemoveAllKnownWordVocabs, (), const) \
  X(199, NA, LO, bool, GetWordAnalysisGroupUsed, (), const) \
  X(200, NA, LO, void, SetWordAnalysisGroupUsed, (bool), const) \
  /* Runs up to one box: (input, box type, box index, [sensitivity,] token) -> */ \
  /* the box's result, which the caller owns. */ \
  X(201, NA, MA, Output*, Run, (const ParsedInput&, const NodeType&, unsigned, int, const std::string&), ) \
  X(202, NA, MA, Output*, Run, (const std::string&, const NodeType&, unsigned, int, const std::string&), ) \
  X(203, NA, ALL_KINDS, Output*, Run, (const ParsedInput&, const NodeType&, unsigned, const std::string&), ) \
  X(204, NA, ALL_KINDS, Output*, Run, (const std::string&, const NodeType&, unsigned, const std::string&), ) \
  /* Centres the top-level boxes while the layout is not the file's. */ \
  X(205, BASE_PROTECTED, NO_KIND, void, AlignNodesVertical, (), const) \
  X(206, COVARIANT, ALL_KINDS, DefinitionImp*, Clone, (const std::string&, const std::string&, LocaleImp*), const)
// clang-format on

inline constexpr unsigned DEFINITION_SLOT_COUNT = 207;

enum class SlotPolicy { KindSupplies, NotApplicable, Base };

// The kinds a row names, one bit a DefinitionType.
namespace slotkinds {
inline constexpr unsigned CA = 1u << DEFINITION_CASE;
inline constexpr unsigned GE = 1u << DEFINITION_GENDER;
inline constexpr unsigned EX = 1u << DEFINITION_EXTRACTION;
inline constexpr unsigned ID = 1u << DEFINITION_IDENTIFICATION;
inline constexpr unsigned MA = 1u << DEFINITION_MATCH;
inline constexpr unsigned PA = 1u << DEFINITION_PARSE;
inline constexpr unsigned AN = 1u << DEFINITION_ANALYSIS;
inline constexpr unsigned ST = 1u << DEFINITION_STANDARDIZATION;
inline constexpr unsigned LA = 1u << DEFINITION_GUESS_LANGUAGE;
inline constexpr unsigned LO = 1u << DEFINITION_GUESS_LOCALE;
inline constexpr unsigned ALL_KINDS = (1u << NUM_DEFINITION_TYPES) - 1;
inline constexpr unsigned NO_KIND = 0;
}  // namespace slotkinds

// One row of the list as data.
struct DefinitionSlot {
  unsigned number;
  const char* name;
  const char* result;
  const char* parameters;  // "(<parameter types>)"
  const char* qualifier;   // "const" or ""
  SlotPolicy policy;
  unsigned kinds;  // slotkinds bits of the kinds that supply their own
  // Whether a kind of that type supplies its own answer.
  bool SuppliedBy(DefinitionType type) const {
    const unsigned t = static_cast<unsigned>(type);
    return t < NUM_DEFINITION_TYPES && (kinds & (1u << t)) != 0;
  }
};

// The 207 rows in slot order.
extern const DefinitionSlot DEFINITION_SLOTS[DEFINITION_SLOT_COUNT];

// ---- taking rows apart ----

// What each policy is in the table.
#define TVPP_SLOT_POLICY_KIND ::TVPP::SlotPolicy::KindSupplies
#define TVPP_SLOT_POLICY_NA ::TVPP::SlotPolicy::NotApplicable
#define TVPP_SLOT_POLICY_BASE ::TVPP::SlotPolicy::Base
#define TVPP_SLOT_POLICY_BASE_PROTECTED ::TVPP::SlotPolicy::Base
#define TVPP_SLOT_POLICY_DESTRUCTOR ::TVPP::SlotPolicy::Base
#define TVPP_SLOT_POLICY_COVARIANT ::TVPP::SlotPolicy::KindSupplies

// DefinitionImp's declarations: the public ones, then the protected ones.
#define TVPP_SLOT_DECLARE(number, policy, kinds, result, name, params, qual) \
  TVPP_SLOT_DECLARE_##policy(result, name, params, qual)
#define TVPP_SLOT_DECLARE_KIND(result, name, params, qual) virtual result name params qual = 0;
#define TVPP_SLOT_DECLARE_NA(result, name, params, qual) virtual result name params qual;
#define TVPP_SLOT_DECLARE_BASE(result, name, params, qual) virtual result name params qual;
#define TVPP_SLOT_DECLARE_BASE_PROTECTED(result, name, params, qual)
#define TVPP_SLOT_DECLARE_DESTRUCTOR(result, name, params, qual)
#define TVPP_SLOT_DECLARE_COVARIANT(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED(number, policy, kinds, result, name, params, qual) \
  TVPP_SLOT_DECLARE_PROTECTED_##policy(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED_KIND(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED_NA(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED_BASE(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED_BASE_PROTECTED(result, name, params, qual) virtual result name params qual;
#define TVPP_SLOT_DECLARE_PROTECTED_DESTRUCTOR(result, name, params, qual)
#define TVPP_SLOT_DECLARE_PROTECTED_COVARIANT(result, name, params, qual)

// A parenthesised list of parameter types with names given: TVPP_SLOT_NAMED
// (const std::string&, unsigned) is "const std::string& a1, unsigned a2",
// TVPP_SLOT_ARGS the same list is "a1, a2", TVPP_SLOT_MORE_ARGS ", a1, a2";
// () gives nothing.  Up to ten parameters.
#define TVPP_SLOT_NAMED(params) TVPP_SLOT_EXPAND_(TVPP_SLOT_NAMED_ params)
#define TVPP_SLOT_ARGS(params) TVPP_SLOT_EXPAND_(TVPP_SLOT_ARGS_ params)
#define TVPP_SLOT_MORE_ARGS(params) TVPP_SLOT_EXPAND_(TVPP_SLOT_MORE_ARGS_ params)

#define TVPP_SLOT_EXPAND_(x) x
#define TVPP_SLOT_CAT_(a, b) TVPP_SLOT_CAT2_(a, b)
#define TVPP_SLOT_CAT2_(a, b) a##b
#define TVPP_SLOT_ARG_N_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, n, ...) n
#define TVPP_SLOT_NARGS_(...) TVPP_SLOT_EXPAND_(TVPP_SLOT_ARG_N_(__VA_ARGS__, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, ))
#define TVPP_SLOT_HAS_COMMA_(...) TVPP_SLOT_EXPAND_(TVPP_SLOT_ARG_N_(__VA_ARGS__, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, ))
#define TVPP_SLOT_COMMA_CALL_(...) ,
// 0 or 1: no type at all.  A type never starts or ends with parentheses.
#define TVPP_SLOT_EMPTY_(...) \
  TVPP_SLOT_CAT_(TVPP_SLOT_EMPTY_, \
                 TVPP_SLOT_CAT_(TVPP_SLOT_HAS_COMMA_(__VA_ARGS__), \
                                TVPP_SLOT_HAS_COMMA_(TVPP_SLOT_COMMA_CALL_ __VA_ARGS__())))
#define TVPP_SLOT_EMPTY_00 0
#define TVPP_SLOT_EMPTY_01 1
#define TVPP_SLOT_EMPTY_10 0
#define TVPP_SLOT_EMPTY_11 0
#define TVPP_SLOT_COUNT_(...) TVPP_SLOT_CAT_(TVPP_SLOT_COUNT_, TVPP_SLOT_EMPTY_(__VA_ARGS__))(__VA_ARGS__)
#define TVPP_SLOT_COUNT_1(...) 0
#define TVPP_SLOT_COUNT_0(...) TVPP_SLOT_NARGS_(__VA_ARGS__)

#define TVPP_SLOT_NAMED_(...) TVPP_SLOT_CAT_(TVPP_SLOT_NAMED_, TVPP_SLOT_COUNT_(__VA_ARGS__))(__VA_ARGS__)
#define TVPP_SLOT_NAMED_0(...)
#define TVPP_SLOT_NAMED_1(t1) t1 a1
#define TVPP_SLOT_NAMED_2(t1, t2) t1 a1, t2 a2
#define TVPP_SLOT_NAMED_3(t1, t2, t3) t1 a1, t2 a2, t3 a3
#define TVPP_SLOT_NAMED_4(t1, t2, t3, t4) t1 a1, t2 a2, t3 a3, t4 a4
#define TVPP_SLOT_NAMED_5(t1, t2, t3, t4, t5) t1 a1, t2 a2, t3 a3, t4 a4, t5 a5
#define TVPP_SLOT_NAMED_6(t1, t2, t3, t4, t5, t6) t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6
#define TVPP_SLOT_NAMED_7(t1, t2, t3, t4, t5, t6, t7) t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7
#define TVPP_SLOT_NAMED_8(t1, t2, t3, t4, t5, t6, t7, t8) t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8
#define TVPP_SLOT_NAMED_9(t1, t2, t3, t4, t5, t6, t7, t8, t9) \
  t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9
#define TVPP_SLOT_NAMED_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10) \
  t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10

#define TVPP_SLOT_ARGS_(...) TVPP_SLOT_CAT_(TVPP_SLOT_ARGS_, TVPP_SLOT_COUNT_(__VA_ARGS__))
#define TVPP_SLOT_MORE_ARGS_(...) TVPP_SLOT_CAT_(TVPP_SLOT_MORE_ARGS_, TVPP_SLOT_COUNT_(__VA_ARGS__))
#define TVPP_SLOT_ARGS_0
#define TVPP_SLOT_ARGS_1 a1
#define TVPP_SLOT_ARGS_2 a1, a2
#define TVPP_SLOT_ARGS_3 a1, a2, a3
#define TVPP_SLOT_ARGS_4 a1, a2, a3, a4
#define TVPP_SLOT_ARGS_5 a1, a2, a3, a4, a5
#define TVPP_SLOT_ARGS_6 a1, a2, a3, a4, a5, a6
#define TVPP_SLOT_ARGS_7 a1, a2, a3, a4, a5, a6, a7
#define TVPP_SLOT_ARGS_8 a1, a2, a3, a4, a5, a6, a7, a8
#define TVPP_SLOT_ARGS_9 a1, a2, a3, a4, a5, a6, a7, a8, a9
#define TVPP_SLOT_ARGS_10 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10
#define TVPP_SLOT_MORE_ARGS_0
#define TVPP_SLOT_MORE_ARGS_1 , a1
#define TVPP_SLOT_MORE_ARGS_2 , a1, a2
#define TVPP_SLOT_MORE_ARGS_3 , a1, a2, a3
#define TVPP_SLOT_MORE_ARGS_4 , a1, a2, a3, a4
#define TVPP_SLOT_MORE_ARGS_5 , a1, a2, a3, a4, a5
#define TVPP_SLOT_MORE_ARGS_6 , a1, a2, a3, a4, a5, a6
#define TVPP_SLOT_MORE_ARGS_7 , a1, a2, a3, a4, a5, a6, a7
#define TVPP_SLOT_MORE_ARGS_8 , a1, a2, a3, a4, a5, a6, a7, a8
#define TVPP_SLOT_MORE_ARGS_9 , a1, a2, a3, a4, a5, a6, a7, a8, a9
#define TVPP_SLOT_MORE_ARGS_10 , a1, a2, a3, a4, a5, a6, a7, a8, a9, a10

}  // namespace TVPP
