// What an editor does with the demonstration knowledge base, every kind at
// once: a new locale ENCAN (parent EN) gets a definition of each kind through
// the object model only, each run on a table of inputs, saved, and read back
// by a plain engine session whose own runs must give the same results; the
// locale activated again shows the diagrams as saved; a rename and a deep
// copy reach the engine; the locale exported with its libraries holds
// exactly the libraries its definitions name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/kinds/analysis/ImplementDefinitionAnalysis.h"
#include "objectmodel/kinds/case/ImplementDefinitionCase.h"
#include "objectmodel/kinds/extraction/ImplementDefinitionExtraction.h"
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"
#include "objectmodel/kinds/guesslanguage/ImplementDefinitionGuessLanguage.h"
#include "objectmodel/kinds/guesslocale/ImplementDefinitionGuessLocale.h"
#include "objectmodel/kinds/identification/ImplementDefinitionIdentification.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Takes a table of definition kinds through a whole edit cycle and checks that the object model
// and a plain engine session agree. Each row configures one definition and lists its inputs;
// BuildEncan creates the rows in a copied knowledge base, records results and diagrams in the
// fixture's maps, saves and releases. The tests then compare those records with a fresh engine
// session, the locale activated again, a renamed and a deep-copied definition, and an exported
// folder. Results are compared as strings, so ObjectResult and SavedEngine::Result must write them
// in the same form.
const char* const PERSON = "Person";
// Kinds() repeats these names as literals for its token categories, schemes and windows, so a
// change here must be made there too.
const Strings PERSON_TOKENS = {"Given Name", "Middle Name", "Family Name"};

// ---- results as text, from the object model and from the engine ----

// The sensitivities match codes are compared at.
const int SENSITIVITIES[] = {95, 85, 50};
// The engine's match code of input at a sensitivity.
std::string MatchCode(zx_session_info_* session, const std::string& name, unsigned sensitivity,
                      const std::string& input) {
  // The buffer starts zeroed and is read up to its first null. A negative return counts as a
  // failure; zero and above pass.
  std::vector<char> code(4200, '\0');
  EXPECT_GE(zx_match(session, name.c_str(), sensitivity, input.c_str(), code.data()), 0) << input;
  return code.data();
}


// Gives text such as "Given Name=John;Family Name=Smith;". The token loops in SavedEngine::Result
// build the same form by hand, so the separators must change together.
std::string PairsText(const OutputNodeTokenMappings& out) {
  std::string text;
  for (const TokenPair& pair : out.Result()) text += pair.first + "=" + pair.second + ";";
  return text;
}

// Takes ownership of output. If it is of another type the cast gives null, the test fails, and
// output is deleted here so that it does not leak; a null output fails the same way and deleting
// it does nothing.
template <class O>
std::unique_ptr<O> Typed(Output* output) {
  auto* typed = dynamic_cast<O*>(output);
  EXPECT_NE(typed, nullptr);
  if (!typed) delete output;
  return std::unique_ptr<O>(typed);
}

// The object model's result of a definition for input, as text.
std::string ObjectResult(Definition& definition, const std::string& input) {
  switch (definition.Type()) {
    case DEFINITION_PARSE: {
      std::unique_ptr<OutputNodeTokenMappings> out(dynamic_cast<DefinitionParse&>(definition).OutputOfDefinition(input));
      return out ? PairsText(*out) : "<none>";
    }
    case DEFINITION_EXTRACTION: {
      std::unique_ptr<OutputNodeTokenMappings> out(
          dynamic_cast<DefinitionExtraction&>(definition).OutputOfDefinition(input));
      return out ? PairsText(*out) : "<none>";
    }
    case DEFINITION_CASE: {
      std::unique_ptr<OutputNodeSubstitution> out(dynamic_cast<DefinitionCase&>(definition).OutputOfDefinition(input));
      return out ? out->Result() : "<none>";
    }
    case DEFINITION_ANALYSIS: {
      std::unique_ptr<OutputNodeSubstitution> out(
          dynamic_cast<DefinitionAnalysis&>(definition).OutputOfDefinition(input));
      return out ? out->Result() : "<none>";
    }
    case DEFINITION_GUESS_LANGUAGE: {
      std::unique_ptr<OutputNodeGuessScoring> out(
          dynamic_cast<DefinitionGuessLanguage&>(definition).OutputOfDefinition(input));
      return out ? std::to_string(out->Confidence()) : "<none>";
    }
    case DEFINITION_GUESS_LOCALE: {
      std::unique_ptr<OutputNodeGuessScoring> out(
          dynamic_cast<DefinitionGuessLocale&>(definition).OutputOfDefinition(input));
      return out ? std::to_string(out->Confidence()) : "<none>";
    }
    case DEFINITION_IDENTIFICATION: {
      auto out = Typed<OutputNodeEntity>(dynamic_cast<DefinitionIdentification&>(definition).OutputOfDefinition(input));
      if (!out) return "<none>";
      std::string text = out->ResultText();
      // The engine side lists its scores in name order, from a std::map, so the texts agree only
      // if EntityScores() runs in that order as well.
      for (const auto& score : out->EntityScores()) text += " " + score.first + ":" + std::to_string(score.second);
      return text;
    }
    case DEFINITION_MATCH: {
      std::string text;
      // One string holds the codes of all three sensitivities, in the form
      // "95:code;85:code;50:code;", so a difference at any of them fails the comparison and shows
      // where it is.
      for (int sensitivity : SENSITIVITIES) {
        std::unique_ptr<OutputNodeSubstitution> out(
            dynamic_cast<DefinitionMatch&>(definition).OutputOfDefinition(input, sensitivity));
        text += std::to_string(sensitivity) + ":" + (out ? out->Result() : "<none>") + ";";
      }
      return text;
    }
    case DEFINITION_STANDARDIZATION: {
      std::unique_ptr<OutputNodeSubstitution> out(
          dynamic_cast<DefinitionStandardization&>(definition).OutputOfDefinition(input));
      return out ? out->Result() : "<none>";
    }
    case DEFINITION_GENDER: {
      auto out = Typed<OutputNodeEntity>(dynamic_cast<DefinitionGender&>(definition).OutputOfDefinition(input));
      return out ? out->ResultText() : "<none>";
    }
    default:
      return "<no run>";
  }
}

// A plain engine session on the saved files, ENCAN loaded and current.
class SavedEngine {
 public:
  // The path is set before the locale is loaded, since the load takes the files from there, and
  // the locale is made current last because the runs below find definitions by name. The checks
  // are not fatal, so a failure here is followed by failures in the runs.
  SavedEngine(const std::string& root, const std::string& iso) {
    EXPECT_EQ(zx_session_encoding_set(session_, ENCODING_UTF8), 0);
    EXPECT_EQ(zx_zem_path_set(session_, root.c_str()), 0);
    EXPECT_EQ(zx_locale_code_get_by_iso_name(session_, iso.c_str(), &code_), 0);
    EXPECT_GE(zx_zem_locale_load(session_, code_, ZX_LOAD_ALL), 0) << session_.LastErrorText();
    EXPECT_EQ(zx_locale_set(session_, code_), 0);
  }
  // The destructor body runs before the members are destroyed, so the session is still open for
  // the unload.
  ~SavedEngine() { zx_zem_locale_unload(session_, code_); }

  // The engine's own run of the definition of that kind and name, as text.
  std::string Result(DefinitionType type, const std::string& name, const std::string& input) {
    zx_session_info_* s = session_;
    switch (type) {
      case DEFINITION_PARSE: {
        // The parse info is created before the run and freed after the loop, because the token
        // names are read out of it. Name i from the info belongs to value i in tokens.
        zx_parse_info* info = nullptr;
        zx_aaaahb(&info);
        std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
        int count = 0;
        EXPECT_GE(zx_aaaahd(s, name.c_str(), input.c_str(), tokens.data(), &count, info), 0) << Error();
        std::string text;
        for (int i = 0; i < count; ++i) {
          char token[ZX_PARSE_INFO_TEXT_SIZE] = {0};
          EXPECT_GE(zx_aaaaic(s, info, i, token), 0);
          text += std::string(token) + "=" + tokens[static_cast<size_t>(i)].value + ";";
        }
        zx_aaaahf(info);
        return text;
      }
      case DEFINITION_EXTRACTION: {
        int index = -1;
        // No info object is used here: the token names come from the definition itself, which the
        // engine addresses by index, so the index is looked up by name first.
        EXPECT_EQ(zx_extraction_defn_index_get_by_name(s, name.c_str(), &index), 0);
        std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
        int count = 0;
        EXPECT_GE(zx_extract(s, name.c_str(), input.c_str(), tokens.data(), &count), 0) << Error();
        std::string text;
        for (int i = 0; i < count; ++i) {
          char token[ZX_DEFN_NAME_SIZE] = {0};
          EXPECT_EQ(zx_extraction_defn_token_name_get(s, index, i, token), 0);
          text += std::string(token) + "=" + tokens[static_cast<size_t>(i)].value + ";";
        }
        return text;
      }
      case DEFINITION_CASE: {
        // The zeroed buffer reads as an empty string if the call writes nothing.
        char out[ZX_CASE_TEXT_SIZE] = {0};
        EXPECT_GE(zx_propercase(s, name.c_str(), input.c_str(), out, sizeof out), 0) << Error();
        return out;
      }
      case DEFINITION_ANALYSIS: {
        char out[ZX_PATTERN_SIZE] = {0};
        EXPECT_GE(zx_pattern_analyze(s, name.c_str(), input.c_str(), out), 0) << Error();
        return out;
      }
      case DEFINITION_GUESS_LANGUAGE: {
        int score = -1;
        EXPECT_GE(zx_language_guess_score(s, name.c_str(), input.c_str(), &score), 0) << Error();
        return std::to_string(score);
      }
      case DEFINITION_GUESS_LOCALE: {
        int score = -1;
        EXPECT_GE(zx_guess_locale_score(s, name.c_str(), input.c_str(), code_, &score), 0) << Error();
        // ENCAN is made current again after scoring, so later runs by name find its definitions
        // whatever locale the scoring left current.
        EXPECT_EQ(zx_locale_set(s, code_), 0);
        return std::to_string(score);
      }
      case DEFINITION_IDENTIFICATION: {
        zx_ident_info* info = nullptr;
        EXPECT_EQ(zx_aaaati(&info), 0);
        char answer[ZX_IDENT_TEXT_SIZE] = {0};
        EXPECT_GE(zx_aaaatp(s, name.c_str(), input.c_str(), answer, info), 0) << Error();
        // The map puts the scores in name order, whatever order the info holds them in, to line up
        // with the text of ObjectResult.
        std::map<std::string, unsigned> scores;
        int n = 0;
        EXPECT_EQ(zx_aaaayv(info, &n), 0);
        for (int i = 0; i < n; ++i) {
          char value[ZX_IDENT_VALUE_SIZE] = {0};
          int score = 0;
          EXPECT_EQ(zx_aaaazl(s, info, i, value), 0);
          EXPECT_EQ(zx_aaaazj(info, i, &score), 0);
          scores[value] = static_cast<unsigned>(score);
        }
        // By now the scores are copied to the map and the answer is in a local buffer, so nothing
        // below still needs the info.
        zx_aaaatj(info);
        std::string text = answer;
        for (const auto& score : scores) text += " " + score.first + ":" + std::to_string(score.second);
        return text;
      }
      case DEFINITION_MATCH: {
        std::string text;
        // Loops over the same SENSITIVITIES as ObjectResult, so the parts of both strings line up.
        for (int sensitivity : SENSITIVITIES)
          text += std::to_string(sensitivity) + ":" + MatchCode(s, name, static_cast<unsigned>(sensitivity), input) + ";";
        return text;
      }
      case DEFINITION_STANDARDIZATION: {
        char out[ZX_TOKEN_VALUE_SIZE] = {0};
        EXPECT_GE(zx_standardize(s, name.c_str(), input.c_str(), out), 0) << Error();
        return out;
      }
      case DEFINITION_GENDER: {
        char out[ZX_GENDER_VALUE_SIZE] = {0};
        EXPECT_GE(zx_gender_determine(s, name.c_str(), input.c_str(), out), 0) << Error();
        return out;
      }
      default:
        // Both sides give this same text for a kind they don't handle, so comparing them would
        // pass. The check for varied results in the first test is what fails for such a row.
        return "<no run>";
    }
  }
  zx_session_info_* session() const { return session_; }
  int code() const { return code_; }

 private:
  std::string Error() const { return session_.LastErrorText(); }
  tvpptest::EngineSession session_;
  int code_ = 0;
};

// ---- building through the diagram ----

// The first box of that type at any depth.
Node* FindBox(const std::vector<Node*>& nodes, NodeType type) {
  // Depth first, with a node tested before its children, so a group can itself be the match and an
  // outer one wins over those inside it. Null when there is none.
  for (Node* node : nodes) {
    if (node->Type() == type) return node;
    if (auto* group = dynamic_cast<Group*>(node))
      if (Node* found = FindBox(group->Nodes(), type)) return found;
  }
  return nullptr;
}

// A new last member of the definition's group of that type, as a Box.
template <class Box>
Box& AddToGroup(Definition& definition, NodeType groupType) {
  auto* group = dynamic_cast<Group*>(FindBox(definition.Nodes(), groupType));
  EXPECT_NE(group, nullptr) << definition.Name() << " has no group " << groupType;
  // The function returns a reference and so can't hand back a null; it throws instead, and the
  // ASSERT_NO_THROW around configure turns that into a failure of the row.
  if (!group) throw std::runtime_error("no group");
  // AddNode inserts after the node it is given, so the last member is passed, or null when the
  // group is empty.
  Node* added = group->AddNode(group->Nodes().empty() ? nullptr : group->Nodes().back());
  auto* box = dynamic_cast<Box*>(added);
  EXPECT_NE(box, nullptr);
  if (!box) throw std::runtime_error("no box");
  return *box;
}

void AddDefaultCategory(DefinitionImp& definition, const std::string& category, Likelihood likelihood) {
  // The first call makes an empty slot and returns its index. The entry and SetDefaultCategory
  // both use that index, so a second call, as in the parse row, fills a slot of its own.
  const unsigned k = definition.AddDefaultCategory();
  CategoryLikelihoodImp entry(category, likelihood, k, nullptr);
  definition.SetDefaultCategory(k, &entry);
}

// Why a definition is not valid: the first invalid box's own reason.
std::string WhyInvalid(const Definition& definition) {
  std::string why;
  // A valid definition gives an empty string. The tests compare with "" rather than calling Valid
  // directly, so that a failure prints the reason.
  if (definition.Valid(why)) return "";
  // A std::function, because the lambda has to call itself by name.
  std::function<std::string(const std::vector<Node*>&)> walk = [&](const std::vector<Node*>& nodes) {
    for (Node* node : nodes) {
      std::string reason;
      if (auto* group = dynamic_cast<Group*>(node)) {
        // Members are looked at before their group, so the report names the innermost invalid box
        // and not the group around it. It reads as the box's type number, a colon and its reason.
        const std::string inner = walk(group->Nodes());
        if (!inner.empty()) return inner;
      }
      if (!node->Valid(reason)) return std::to_string(node->Type()) + ": " + reason;
    }
    return std::string();
  };
  return why + " (" + walk(definition.Nodes()) + ")";
}


// ---- the table of kinds ----

struct Kind {
  DefinitionType type;
  const char* name;
  const char* datatype;
  // Runs once, on a definition just created and before its diagram is rebuilt. It may throw;
  // BuildEncan reports that under the row's name.
  std::function<void(DefinitionImp&)> configure;  // parameters and one library through a group
  Strings inputs;
  // A row with false is still built, saved and compared as a diagram; only its results are left
  // out.
  bool runs;  // whether its OutputOfDefinition is compared with the engine's run
};

// The empty string has to stay in each of these input tables: the first test takes the result for
// it as the baseline that some other input must differ from.
const Strings NAMES = {"John Smith",          "JOHN Q. PUBLIC",  "Smith, John", "mary ann jones",
                       "Dr. Mary Ann Jones", "o'neil mcdonald", "J Smith",     ""};
// Shared by the case row and both guess rows. The English, German and French sentences are there
// to give the guess rows different text to score.
const Strings TEXTS = {"the quick brown fox jumps over the lazy dog",
                       "der schnelle braune Fuchs springt",
                       "le renard brun saute par-dessus le chien",
                       "Call (217) 555-0123 today, jane.smith@example.com",
                       "o'neil mcdonald iii",
                       "1600 north main street",
                       ""};
const Strings FIELDS = {"Jane Smith", "(217) 555-0123", "jane.smith@example.com", "1600 North Main Street",
                        "Acme Inc",   "xyzzy",          ""};
const Strings CONTACT_LINES = {"Call Dr. Jane Q. Smith at (217) 555-0123",
                               "mail jane.smith@example.com or ring 217-555-0123", "John Smith", "nothing here", ""};

// The order of the rows matters, as BuildEncan creates them one after another and some embed
// others by name. The parse row comes before match, standardization and gender, "CA Proper" before
// standardization, and "CA Language" before "CA Text".
std::vector<Kind> Kinds() {
  return {
      {DEFINITION_PARSE, "CA Name", PERSON,
       [](DefinitionImp& d) {
         d.SetChop("", "names.chp");
         d.AddNormalizationRegexlib("", "word_stops.rgx");
         // One vocabulary goes in as a box of the diagram and the next two by parameter calls, so
         // both ways of editing must end up in the same saved definition.
         AddToGroup<NodeLibVocab>(d, GROUP_LIB_VOCAB).Set("given_names.vcb", false);
         d.AddVocab("", "family_names.vcb", false);
         d.AddVocab("", "name_affixes.vcb", false);
         d.AddCategorizationRegexlib("", "initial.rgx", "INITIAL", LIKELIHOOD_HIGH);
         AddDefaultCategory(d, "FAMILY", LIKELIHOOD_MEDIUM);
         AddDefaultCategory(d, "GIVEN", LIKELIHOOD_LOW);
         d.SetGrammar("names.gmr", 0);
         d.SetRootCategory("NAME", 0);
         // The arguments are token, then category. The extraction row's pattern pairs the same
         // names the other way round, category first.
         d.AddTokenCategory("Given Name", "FIRST");
         d.AddTokenCategory("Middle Name", "MIDDLE");
         d.AddTokenCategory("Family Name", "FAMILY_PART");
       },
       NAMES, true},
      {DEFINITION_CASE, "CA Proper", "Text",
       [](DefinitionImp& d) {
         d.SetOutputCase("", CASE_PROPER);
         // Schemes are named without an extension. The export test relies on this when it adds
         // ".sch" to a name that has no dot.
         d.AddScheme("", "proper_names", false, false, CASE_NONE);
         AddToGroup<NodeLibRegexKnownPattern>(d, GROUP_LIB_REGEX_KNOWN_PATTERN).Library("roman.rgx");
       },
       TEXTS, true},
      {DEFINITION_GUESS_LANGUAGE, "CA Language", "Text",
       [](DefinitionImp& d) {
         d.SetWindowSize(4);
         d.SetScoringBias(SCORING_BIAS_SCHEME_MOST);
         d.SetUseBookendsFlag(true);
         AddToGroup<NodeLibSchemeLanguage>(d, GROUP_LIB_SCHEME_LANGUAGE).Library("lang_en");
         d.AddLanguageRegexlib("lang_en.rgx", LANGUAGE_REGEX_HIGH);
       },
       TEXTS, true},
      {DEFINITION_IDENTIFICATION, "CA Field", "Text",
       [](DefinitionImp& d) {
         // The entities come before the patterns that refer to them by name.
         d.AddEntity("NAME", "A person's name", false);
         d.AddEntity("PHONE", "A phone number", false);
         d.AddEntity("E-MAIL", "An e-mail address", false);
         d.AddEntity("UNKNOWN", "Nothing recognised", true);
         d.SetChop("", "contact.chp");
         d.AddPreprocessingRegexlib("", "phone_join.rgx");
         AddToGroup<NodeLibVocab>(d, GROUP_LIB_VOCAB).Set("given_names.vcb", false);
         d.AddVocab("", "family_names.vcb", false);
         d.AddCategorizationRegexlib("", "email_shape.rgx", "EMAIL", LIKELIHOOD_VERY_HIGH);
         d.AddCategorizationRegexlib("", "phone_shape.rgx", "PHONE", LIKELIHOOD_VERY_HIGH);
         AddDefaultCategory(d, "FAMILY", LIKELIHOOD_MEDIUM);
         d.RemoveAllPatterns();  // a new definition holds one empty pattern
         // The entity is E-MAIL with a hyphen, as added above, while the category is EMAIL without
         // one; the two are separate names.
         d.AddPattern("contact.gmr", "EMAIL", "EMAIL", true, "E-MAIL", 100, true);
         d.AddPattern("contact.gmr", "PHONE", "PHONE", true, "PHONE", 100, true);
         d.AddPattern("names.gmr", "NAME", "NAME", true, "NAME", 20, false);
       },
       FIELDS, true},
      {DEFINITION_EXTRACTION, "CA Contact", PERSON,
       [](DefinitionImp& d) {
         d.SetChop("", "contact.chp");
         d.AddNormalizationRegexlib("", "word_stops.rgx");
         d.AddVocab("", "given_names.vcb", false);
         d.AddVocab("", "family_names.vcb", false);
         AddToGroup<NodeLibVocab>(d, GROUP_LIB_VOCAB).Set("filler_words.vcb", false);
         d.AddCategorizationRegexlib("", "initial.rgx", "INITIAL", LIKELIHOOD_HIGH);
         AddDefaultCategory(d, "FAMILY", LIKELIHOOD_MEDIUM);
         d.SetExtractionGroupUsed(true);
         d.RemoveAllPatterns();
         d.AddPattern("names.gmr", "NAME",
                      {{"FIRST", "Given Name"}, {"MIDDLE", "Middle Name"}, {"FAMILY_PART", "Family Name"}}, true, 20,
                      false, 1);
         d.SetTokenSeparatorString("", " ");
       },
       CONTACT_LINES, true},
      {DEFINITION_ANALYSIS, "CA Shape", "Text",
       [](DefinitionImp& d) {
         // Its one library is a box of its own, not a group member.
         dynamic_cast<NodeLibRegexPostprocessing&>(*FindBox(d.Nodes(), NODE_LIB_REGEX_POSTPROCESSING))
             .Library("shape.rgx");
       },
       FIELDS, true},
      {DEFINITION_GUESS_LOCALE, "CA Text", "Text",
       [](DefinitionImp& d) {
         d.SetEmbeddedLanguageDefinition("CA Language");
         // Switched on before AddToGroup, which looks for the vocabulary group in the diagram and
         // throws if it is not there.
         d.SetWordAnalysisGroupUsed(true);
         AddToGroup<NodeLibVocab>(d, GROUP_LIB_VOCAB).Set("common_en.vcb", false);
         AddDefaultCategory(d, "WORD", LIKELIHOOD_VERY_LOW);
         d.RemoveAllPatterns();
         d.AddPattern("words.gmr", "COMMON", "COMMON", true, LOCALE_PATTERN_MEDIUM, false);
         d.AddPattern("words.gmr", "WORD", "WORD", true, LOCALE_PATTERN_VERY_LOW, false);
       },
       TEXTS, true},
      {DEFINITION_MATCH, "CA Name", PERSON,
       [](DefinitionImp& d) {
         // This is the definition of the first row. It may share the name "CA Name" because
         // definitions are looked up by name and kind together.
         d.SetEmbeddedParseDefinition("CA Name");
         d.UseToken("Given Name", true);
         d.UseToken("Family Name", true);
         d.AddScheme("Given Name", "nicknames", false, true, CASE_NONE);
         d.AddNoiseVocab("Family Name", "name_affixes.vcb", 0, 100);
         d.AddPhoneticsLib("Family Name", "names.phx", 0, 85);
         AddToGroup<NodeLibRegexMatch>(d, GROUP_LIB_REGEX_MATCH).Set("name_norm.rgx", 0, 100);
         // Windows by level, 95 down to 50: the given name to its initial
         // from 75 on, the family name narrowing from 14 to 5.
         for (unsigned level = 0; level < 10; ++level) {
           // Levels go down in steps of 5, so the compared sensitivities 95, 85 and 50 are levels
           // 0, 2 and 9. The given name's window there is 10, 10 and 1 long, and the family name's
           // 14, 12 and 5.
           d.SetTokenMatchcodePositions("Given Name", level, 1, level < 4 ? 10 : 1);
           d.SetTokenMatchcodePositions("Family Name", level, 1, 14 - level);
         }
       },
       NAMES, true},
      {DEFINITION_STANDARDIZATION, "CA Name", PERSON,
       [](DefinitionImp& d) {
         d.SetEmbeddedParseDefinition("CA Name");
         for (const std::string& token : PERSON_TOKENS) {
           d.UseToken(token, true);
           d.SetOutputCase(token, CASE_PROPER);
           // Embeds the case definition of the second row in each of the three tokens.
           d.SetEmbeddedCaseDefinition(token, "CA Proper");
         }
         AddToGroup<NodeLibRegexNormalization>(d, GROUP_LIB_REGEX_NORMALIZATION).Library("blanks.rgx");
         d.AddScheme("Given Name", "nicknames", false, true, CASE_NONE);
       },
       NAMES, true},
      {DEFINITION_GENDER, "CA Name", PERSON,
       [](DefinitionImp& d) {
         d.SetEmbeddedParseDefinition("CA Name");
         d.UseToken("Given Name", true);
         d.SetChop("", "names.chp");
         AddToGroup<NodeLibVocab>(d, GROUP_LIB_VOCAB).Set("given_sex.vcb", false);
         d.AddTokenCategory("Given Name", CategoryValue{"MALE", "M"});
         d.AddTokenCategory("Given Name", CategoryValue{"FEMALE", "F"});
       },
       NAMES, true},
  };
}

// What a diagram shows that a save must keep.
struct DiagramFacts {
  // Types, members, places and comments run in parallel, one entry for each top-level box. The
  // output operator indexes all four by the size of this one, so FactsOf must add to them
  // together.
  std::vector<int> types;
  // Zero for a plain box and for an empty group alike. Boxes inside a group are only counted;
  // their own places and comments are not compared.
  std::vector<size_t> members;
  std::vector<std::pair<unsigned, unsigned>> places;
  Strings comments;
  Strings notes;
  bool operator==(const DiagramFacts& o) const {
    return types == o.types && members == o.members && places == o.places && comments == o.comments &&
           notes == o.notes;
  }
};
// Lets a failed EXPECT_EQ print both diagrams in readable form, each box as type[members]@x,y
// 'comment'.
std::ostream& operator<<(std::ostream& out, const DiagramFacts& facts) {
  for (size_t i = 0; i < facts.types.size(); ++i)
    out << facts.types[i] << "[" << facts.members[i] << "]@" << facts.places[i].first << ","
        << facts.places[i].second << " '" << facts.comments[i] << "' ";
  for (const std::string& note : facts.notes) out << "note '" << note << "' ";
  return out;
}
DiagramFacts FactsOf(Definition& definition) {
  DiagramFacts facts;
  for (Node* node : definition.Nodes()) {
    facts.types.push_back(node->Type());
    auto* group = dynamic_cast<Group*>(node);
    facts.members.push_back(group ? group->Nodes().size() : 0);
    facts.places.emplace_back(node->XCoord(), node->YCoord());
    facts.comments.push_back(node->Comment());
  }
  // Only a note's text is kept, not where it stands.
  for (Note* note : definition.Notes()) facts.notes.push_back(note->Comment());
  return facts;
}

// Every library the definitions of Kinds() name, as they name them.
const Strings LIBRARIES = {"names.chp",      "word_stops.rgx",  "given_names.vcb", "family_names.vcb",
                           "name_affixes.vcb", "initial.rgx",   "names.gmr",       "proper_names",
                           "roman.rgx",      "lang_en",         "lang_en.rgx",     "contact.chp",
                           "phone_join.rgx", "email_shape.rgx", "phone_shape.rgx", "contact.gmr",
                           "filler_words.vcb", "shape.rgx",     "common_en.vcb",   "words.gmr",
                           "nicknames",      "names.phx",       "name_norm.rgx",   "blanks.rgx",
                           "given_sex.vcb"};

// Kinds share names ("CA Name"): the kind's number with its name.
std::string Key(const Kind& kind) { return std::to_string(kind.type) + " " + kind.name; }

// Gives each test its own copy of the demonstration files with an empty ENCAN added. A test calls
// BuildEncan first, under ASSERT_NO_FATAL_FAILURE; that leaves the zem released and the results in
// shown_ and saved_, after which the test may open the files by Activate or by SavedEngine, but
// one at a time.
class EditRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests save into this copy, so the demonstration knowledge base itself stays as it was.
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteEncan();
    // Taken before any zem is obtained, so that the same number after a release shows that the
    // object model gave back all its pool blocks.
    blocksBefore_ = ZxbMemPool::liveBlocks();
  }
  // Covers a test that stopped early at a failed assertion with the zem still held. After a test
  // that ran through, this is a further call on a zem already released.
  void TearDown() override { ReleaseZem(); }

  // ENCAN as a bare locale file: English (Canada) below EN, nothing in it.
  void WriteEncan() {
    tvpptest::EngineSession engine;
    zx_xml_file* file = nullptr;
    ASSERT_EQ(zx_aaaaxe(engine, "Locale Settings", "7.0", &file), 0);
    for (const auto& property : std::vector<std::pair<const char*, const char*>>{
             {"Locale ISO Code", "ENCAN"},
             {"Locale Description", "English (Canada)"},
             {"Locale Code", "29124"},
             {"Parent Locale", "en.loc"},
             {"Encoding", "ISO-8859-1 (Latin 1)"}})
      ASSERT_EQ(zx_aaaaxf(engine, file, property.first, property.second), 0);
    // EXPECT and not ASSERT, since a fatal failure would return from here and skip the release of
    // the file below.
    EXPECT_EQ(zx_aaaaxd(engine, 0, kb_.Locale("encan.loc").c_str(), ZX_XML_ENCIPHERED, file), 0);
    zx_aaaaxj(engine, file);
  }

  // Keeps the zem in zem_ for the later Save, Export and release. It uses EXPECT because the fatal
  // assertions can't be used in a function that returns a value. The locale belongs to the zem, so
  // the pointer is of no use after ReleaseZem.
  LocaleDeepImp* Activate() {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    EXPECT_NE(zem_, nullptr);
    // The path has to be set before the activation, which looks for the locale there.
    zem_->Path(kb_.root());
    auto* encan = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENCAN"));
    EXPECT_NE(encan, nullptr);
    EXPECT_FALSE(encan->ReadOnly());
    // On the second activation in a test this also checks that what Save wrote loads without
    // errors.
    EXPECT_EQ(encan->LoadErrors().Errors(), Strings{});
    return encan;
  }

  // Step 1: ENCAN activated, a datatype of its own for the name kinds and a
  // definition of each kind built through the object model only, each with
  // a comment, a moved box and a note; what each showed is kept.  Saved and
  // released.
  void BuildEncan() {
    LocaleDeepImp* encan = Activate();
    ASSERT_NE(encan, nullptr);
    Datatype* person = encan->AddDatatype(PERSON);
    ASSERT_NE(person, nullptr);
    // The tokens are added before any definition is created, because the configure functions refer
    // to them by name.
    for (const std::string& token : PERSON_TOKENS) person->AddToken()->Name(token);
    for (const Kind& kind : kinds_) {
      SCOPED_TRACE(kind.name);
      auto* definition = dynamic_cast<DefinitionImp*>(encan->CreateDefinition(kind.type, kind.name, kind.datatype));
      // Fatal, so the rest of the table is not built on top of a missing definition. The caller's
      // ASSERT_NO_FATAL_FAILURE then ends the test.
      ASSERT_NE(definition, nullptr);
      ASSERT_NO_THROW(kind.configure(*definition));
      // The parameter operations write the engine definition; the diagram
      // shows them once rebuilt, as an editor does after such a change.
      definition->RepopulateNodes();
      // The comment, the move and the note come after the rebuild, so they are made on the boxes
      // that are recorded and saved.
      definition->Nodes().front()->Comment() = std::string("head of ") + kind.name;
      Node* last = definition->LastNode();
      // The two offsets differ, so swapped coordinates would show: a last box at 100,200 is
      // recorded at 140,225.
      last->XCoord(last->XCoord() + 40, true);
      last->YCoord(last->YCoord() + 25, true);
      definition->AddNote()->Comment() = std::string("note on ") + kind.name;
      EXPECT_EQ(WhyInvalid(*definition), "");
      // Recorded after the last edit and before the save, so this is the state that the reloaded
      // diagram must equal.
      saved_[Key(kind)] = FactsOf(*definition);
      if (kind.runs)
        for (const std::string& input : kind.inputs) shown_[Key(kind)][input] = ObjectResult(*definition, input);
    }
    ASSERT_NO_THROW(zem_->Save());
    // Released before anything else opens the files. The two checks below confirm that no pool
    // block and no lock file outlives the zem, and the definitions reached through encan are gone
    // from here on.
    ReleaseZem();
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocksBefore_);
    EXPECT_EQ(kb_.LockFiles(), Strings{});
  }

  const std::vector<Kind> kinds_ = Kinds();
  std::map<std::string, std::map<std::string, std::string>> shown_;  // kind -> input -> result
  std::map<std::string, DiagramFacts> saved_;                        // kind -> diagram

  tvpptest::Kb kb_;
  ZemImp* zem_ = nullptr;
  std::size_t blocksBefore_ = 0;
};

TEST_F(EditRoundTrip, EveryKindEditedSavedReloadedAndRunByTheEngine) {
  ASSERT_NO_FATAL_FAILURE(BuildEncan());
  // Not a vacuous comparison: each kind gives something for some input that
  // it does not give for the empty one.
  for (const Kind& kind : kinds_) {
    if (!kind.runs) continue;
    std::set<std::string> results;
    for (const auto& result : shown_[Key(kind)])
      if (result.second != shown_[Key(kind)][""]) results.insert(result.second);
    EXPECT_FALSE(results.empty()) << kind.name;
  }

  // The engine alone reads and runs what was shown.
  {
    // The block ends the engine session, and with it the loaded locale, before the object model
    // activates ENCAN again.
    SavedEngine engine(kb_.root(), "ENCAN");
    for (const Kind& kind : kinds_) {
      if (!kind.runs) continue;
      SCOPED_TRACE(kind.name);
      for (const std::string& input : kind.inputs)
        EXPECT_EQ(engine.Result(kind.type, kind.name, input), shown_[Key(kind)][input]) << input;
    }
  }

  // Activated again: the diagrams as saved, and the same results.
  LocaleDeepImp* encan = Activate();
  ASSERT_NE(encan, nullptr);
  for (const Kind& kind : kinds_) {
    SCOPED_TRACE(kind.name);
    // The kind is needed with the name, since parse, match, standardization and gender are all
    // called "CA Name".
    DefinitionImp* definition = encan->FindDefinition(kind.name, kind.type);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->Editable());
    // Covers the comment on the first box, the moved last box and the note that BuildEncan added,
    // now as read from the file.
    EXPECT_EQ(FactsOf(*definition), saved_[Key(kind)]);
    EXPECT_EQ(WhyInvalid(*definition), "");
    if (!kind.runs) continue;
    for (const std::string& input : kind.inputs)
      EXPECT_EQ(ObjectResult(*definition, input), shown_[Key(kind)][input]) << input;
  }
  ReleaseZem();
  // A second full cycle, this time of loading and running without a save, must also return all its
  // blocks.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), blocksBefore_);
  EXPECT_EQ(kb_.LockFiles(), Strings{});
}

// The name of the parse definition that the engine's definition of that
// kind embeds.
std::string EmbeddedParse(zx_session_info_* session, DefinitionType type, const std::string& name) {
  // The engine addresses a definition by index within its kind, so each case looks up the index by
  // name before asking for the embedded name.
  int index = -1;
  char parse[ZX_DEFN_NAME_SIZE] = {0};
  switch (type) {
    case DEFINITION_MATCH:
      EXPECT_EQ(zx_match_defn_index_get_by_name(session, name.c_str(), &index), 0);
      EXPECT_EQ(zx_match_defn_parse_defn_name_get(session, index, parse), 0);
      break;
    case DEFINITION_STANDARDIZATION:
      EXPECT_EQ(zx_stdzn_defn_index_get_by_name(session, name.c_str(), &index), 0);
      EXPECT_EQ(zx_stdzn_defn_parse_defn_name_get(session, index, parse), 0);
      break;
    // Stands for gender, the one other kind the tests pass in; any further kind would need a case
    // of its own.
    default:
      EXPECT_EQ(zx_gender_defn_index_get_by_name(session, name.c_str(), &index), 0);
      EXPECT_EQ(zx_gender_defn_parse_defn_name_get(session, index, parse), 0);
  }
  return parse;
}

// Step 4: the parse definition renamed, the match definition deep-copied
// with it; the engine reads the new names and runs both copies alike.
TEST_F(EditRoundTrip, ARenameAndADeepCopyReachTheEngine) {
  ASSERT_NO_FATAL_FAILURE(BuildEncan());
  LocaleDeepImp* encan = Activate();
  ASSERT_NE(encan, nullptr);
  DefinitionImp* parse = encan->FindDefinition("CA Name", DEFINITION_PARSE);
  DefinitionImp* match = encan->FindDefinition("CA Name", DEFINITION_MATCH);
  ASSERT_NE(parse, nullptr);
  ASSERT_NE(match, nullptr);
  static_cast<Definition*>(parse)->Name("CA Person");
  const DefinitionType EMBEDDING[] = {DEFINITION_MATCH, DEFINITION_STANDARDIZATION, DEFINITION_GENDER};
  // Checked in the object model first, before any save: the rename must reach the three
  // definitions that embed the parse definition, without any of them being edited here.
  for (DefinitionType type : EMBEDDING)
    EXPECT_EQ(encan->FindDefinition("CA Name", type)->GetEmbeddedParseDefinition(), "CA Person") << type;

  Datatype* person = nullptr;
  for (Datatype* datatype : encan->Datatypes())
    if (datatype->Name() == PERSON) person = datatype;
  ASSERT_NE(person, nullptr);
  // The prefix goes before each copied name, so "CA Person" becomes "Copy of CA Person" and the
  // datatype "Copy of Person". Both definitions are in the list, so the copied match definition
  // can embed the copied parse definition and not the original, as checked below.
  Datatype* copied = encan->DeepCopyDefinition(person, {match, parse}, "Copy of ", "");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Name(), "Copy of Person");
  DefinitionImp* parseCopy = encan->FindDefinition("Copy of CA Person", DEFINITION_PARSE);
  DefinitionImp* matchCopy = encan->FindDefinition("Copy of CA Name", DEFINITION_MATCH);
  ASSERT_NE(parseCopy, nullptr);
  ASSERT_NE(matchCopy, nullptr);
  EXPECT_EQ(matchCopy->GetEmbeddedParseDefinition(), "Copy of CA Person");
  EXPECT_EQ(matchCopy->Datatype(), "Copy of Person");
  EXPECT_EQ(WhyInvalid(*parseCopy), "");
  EXPECT_EQ(WhyInvalid(*matchCopy), "");
  // Whole diagrams are compared, so the copy must also carry over the moved box, the comments and
  // the note.
  EXPECT_EQ(FactsOf(*matchCopy), FactsOf(*match));
  std::map<std::string, std::string> copyShown;
  for (const std::string& input : NAMES) {
    copyShown[input] = ObjectResult(*parseCopy, input);
    // The results were recorded before the rename, so they are looked up under the old name "CA
    // Name".
    EXPECT_EQ(copyShown[input], shown_[std::to_string(DEFINITION_PARSE) + " CA Name"][input]) << input;
    EXPECT_EQ(ObjectResult(*matchCopy, input), shown_[std::to_string(DEFINITION_MATCH) + " CA Name"][input]) << input;
  }
  // Saved and released before the engine opens the files, so it reads the rename and the copies
  // from disk.
  ASSERT_NO_THROW(zem_->Save());
  ReleaseZem();
  EXPECT_EQ(ZxbMemPool::liveBlocks(), blocksBefore_);

  SavedEngine engine(kb_.root(), "ENCAN");
  // The same three kinds as above, now read from the saved files by the engine.
  for (DefinitionType type : EMBEDDING)
    EXPECT_EQ(EmbeddedParse(engine.session(), type, "CA Name"), "CA Person") << type;
  EXPECT_EQ(EmbeddedParse(engine.session(), DEFINITION_MATCH, "Copy of CA Name"), "Copy of CA Person");
  for (const std::string& input : NAMES) {
    // The original and the copy are both held against the object model's result for the copy,
    // which was itself compared with the result from before the rename.
    EXPECT_EQ(engine.Result(DEFINITION_PARSE, "Copy of CA Person", input), copyShown[input]) << input;
    EXPECT_EQ(engine.Result(DEFINITION_PARSE, "CA Person", input), copyShown[input]) << input;
    for (unsigned sensitivity : {95u, 85u, 50u})
      EXPECT_EQ(MatchCode(engine.session(), "Copy of CA Name", sensitivity, input),
                MatchCode(engine.session(), "CA Name", sensitivity, input))
          << input << " at " << sensitivity;
  }
  // Not vacuous: the codes tell names apart.
  EXPECT_NE(MatchCode(engine.session(), "CA Name", 85, "John Smith"), MatchCode(engine.session(), "CA Name", 85, "Mary Jones"));
  // The opposite check: names that differ only in upper and lower case must share a code.
  EXPECT_EQ(MatchCode(engine.session(), "CA Name", 85, "John Smith"), MatchCode(engine.session(), "CA Name", 85, "JOHN SMITH"));
}

// Step 5: ENCAN exported with its libraries: the folder holds the locale
// file and exactly the libraries its saved definitions name.
TEST_F(EditRoundTrip, TheExportHoldsExactlyTheLibrariesTheDefinitionsName) {
  ASSERT_NO_FATAL_FAILURE(BuildEncan());
  LocaleDeepImp* encan = Activate();
  ASSERT_NE(encan, nullptr);
  std::vector<Definition*> definitions;
  std::set<std::string> named;
  for (const Kind& kind : kinds_) {
    DefinitionImp* definition = encan->FindDefinition(kind.name, kind.type);
    ASSERT_NE(definition, nullptr);
    definitions.push_back(definition);
    LibraryFiles files;
    definition->AllLibraries(files);
    // The set merges repeats: given_names.vcb, for one, is named by the parse, identification and
    // extraction rows but counted once.
    for (const auto& file : files) named.insert(file.first);
  }
  // LIBRARIES is written out by hand as a list independent of the object model, so a library added
  // to or dropped from a row of Kinds() must be changed there too.
  EXPECT_EQ(named, std::set<std::string>(LIBRARIES.begin(), LIBRARIES.end()));
  const std::string folder = kb_.root() + "/export";
  // Created before the export, inside the fixture's own folder, and listed further down.
  fs::create_directories(folder);
  std::map<std::string, LibraryType> libraries;
  std::map<std::string, std::map<DefinitionType, std::vector<std::string>>> log;
  ASSERT_NO_THROW(zem_->Export(folder, encan->Datatypes(), definitions, libraries, log));
  std::set<std::string> exported;
  // Export fills this map with the libraries it took along. They are compared by name here, and as
  // files on disk below.
  for (const auto& library : libraries) exported.insert(library.first);
  EXPECT_EQ(exported, named);
  // In the folder: each library under its stored file name, ENCAN's file,
  // and L1's with the datatype Text its definitions use.
  std::set<std::string> listed, expected = {"encan.loc.zem", "l1.loc.zem"};
  for (const auto& entry : fs::directory_iterator(folder)) listed.insert(entry.path().filename().string());
  for (const std::string& library : named) {
    std::string file = library;
    // True for a name that ends in ".vcb" with something before it. So given_names.vcb is expected
    // as given_names.vcb.zmv, names.gmr as names.gmr.zem, and nicknames, which has no dot, as
    // nicknames.sch.zem.
    const bool vocabulary = file.size() > 4 && file.compare(file.size() - 4, 4, ".vcb") == 0;
    if (file.find('.') == std::string::npos) file += ".sch";
    expected.insert(file + (vocabulary ? ".zmv" : ".zem"));
  }
  // Equality of the sets fails for a file that is missing as well as for one too many.
  EXPECT_EQ(listed, expected);
}

}  // namespace
