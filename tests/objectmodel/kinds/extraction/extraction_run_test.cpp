// The extraction run through the real engine: the tokens against another
// engine session's own extraction (the fixture's and the demonstration
// knowledge base's "Contact"), and each box against the engine's record.
// Fixture: see extraction_kb.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "extraction_kb.h"
#include "kb_fixture.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/extraction/ImplementDefinitionExtraction.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Each line goes both through the object model and through a fresh engine session. Even the line
// without a known word and the empty one must give a pair for each of Contact's three tokens, only
// with empty values.
const char* const LINES[] = {"12 Main St Springfield Texas",  // every token
                             "Springfield",                   // a city alone
                             "Ohio 7 Elm Ave",                // another order
                             "Bob then Texas and ohio",        // both schemes
                             "nothing known here",            // none
                             ""};

// (token, value) pairs as text.
Strings Pairs(const OutputNodeTokenMappings& output) {
  // A token without a value still gives an entry, such as "Name=", so a missing token and an
  // unfilled one look different when two lists are compared.
  Strings pairs;
  for (const TokenPair& pair : output.Result()) pairs.push_back(pair.first + "=" + pair.second);
  return pairs;
}

// Another engine session's own extraction of text, as pairs.
Strings EngineExtract(const std::string& root, int code, const std::string& name, const std::string& text) {
  // This session shares nothing with the one behind contact_: it loads the locale from the files
  // under root. An edit that is only in the object model and has not been saved therefore does not
  // show here. The order matters: the path comes before the load, and the locale must be loaded
  // before it can be made current.
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  // The load and the extraction below may answer with a positive number, so only a negative one
  // counts as a failure. The plain setters must answer exactly 0.
  EXPECT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0);
  EXPECT_EQ(zx_locale_set(session, code), 0);
  // The extraction takes the definition's name, but the token names are read by its index, so both
  // are needed.
  int index = -1;
  EXPECT_EQ(zx_extraction_defn_index_get_by_name(session, name.c_str(), &index), 0);
  // The engine is handed a bare pointer and no size, so the buffer must have room for the greatest
  // number of tokens.
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  EXPECT_GE(zx_extract(session, name.c_str(), text.c_str(), tokens.data(), &count), 0) << text;
  Strings pairs;
  for (int i = 0; i < count; ++i) {
    // The position i serves twice: as the token's index in the definition and as its place in the
    // result. The pairs thus come out in the definition's token order, not in the order of the
    // text.
    char token[ZX_DEFN_NAME_SIZE] = {0};
    EXPECT_EQ(zx_extraction_defn_token_name_get(session, index, i, token), 0);
    pairs.push_back(std::string(token) + "=" + tokens[static_cast<std::size_t>(i)].value);
  }
  return pairs;
}

// A pattern result as text: each cluster (nested) with its patterns.
void Dump(const OutputClusterSolutionStruct& cluster, std::ostringstream& out, int depth) {
  // The indent shows the nesting: a cluster at depth 0 starts at the margin, its patterns stand
  // one blank in, and a child cluster two blanks in with its own patterns at three.
  out << std::string(static_cast<std::size_t>(depth), ' ') << "[" << cluster.text << "] " << cluster.start << "-"
      << cluster.end << "\n";
  for (const OutputClusterPatternStruct& pattern : cluster.patterns) {
    // The blanks around "w" and the winner value are part of the format, as a test below searches
    // the dump for " w1 ".
    out << std::string(static_cast<std::size_t>(depth) + 1, ' ') << pattern.index << " " << pattern.rootCategory
        << " w" << pattern.winner << " '" << pattern.matchedText << "' " << pattern.start << "-" << pattern.stop
        << " solutions " << pattern.solutions.size();
    for (const SoughtCategoryTokenStruct& sought : pattern.soughtCategories)
      out << " " << sought.category << ">" << sought.token;
    out << "\n";
  }
  for (const OutputClusterSolutionStruct* child : cluster.children) Dump(*child, out, depth + 2);
}
// The changed flag goes on the first line, so two equal dumps mean equal flags as well as equal
// clusters.
std::string Dump(const OutputNodePatternExtraction& output) {
  std::ostringstream out;
  out << "changed " << output.Changed() << "\n";
  for (const OutputClusterSolutionStruct* cluster : output.Result()) Dump(*cluster, out, 0);
  return out.str();
}

class ExtractionRunTest : public ::testing::Test {
 protected:
  // The files must be in the knowledge base before the path is set and the locale activated, since
  // activation is what finds L2 and its definitions there.
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddExtractionKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    contact_ = dynamic_cast<DefinitionExtractionImp*>(locale_->FindDefinition("Contact", DEFINITION_EXTRACTION));
    ASSERT_NE(contact_, nullptr);
  }
  void TearDown() override {
    // The failure setting lives outside the fixture. Without this reset, a test that stops at a
    // failed assertion could leave it armed for the next one; 0 switches it off.
    runbuild::FailNthRuleCopy(0);
    ReleaseZem();
  }
  // Runs one box of contact_ and hands the output to the caller as the expected type. A null
  // output or one of another type is recorded as a failure and comes back as null, but the test
  // goes on, so a caller should assert before it dereferences the result.
  template <class O>
  std::unique_ptr<O> RunAs(const std::string& input, NodeType type, unsigned index = 0) {
    Output* output = contact_->Run(input, type, index, std::string());
    auto* typed = dynamic_cast<O*>(output);
    // After a failed cast nobody else holds the output, so it is deleted here. If the run gave
    // null, the delete does nothing.
    if (!typed) delete output;
    EXPECT_NE(typed, nullptr) << static_cast<int>(type);
    return std::unique_ptr<O>(typed);
  }

  // The raw pointers are borrowed and the fixture deletes none of them. TearDown runs before the
  // members are destroyed, so the object model is released while the files of kb_ still exist.
  ZemImp* zem_ = nullptr;
  Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionExtractionImp* contact_ = nullptr;
};

TEST_F(ExtractionRunTest, TokensAreTheEnginesOwnExtraction) {
  // Guards against an empty success: if both sides left every value empty, the comparisons in the
  // loop would all still hold.
  bool someFilled = false;
  for (const char* line : LINES) {
    SCOPED_TRACE(line);
    std::unique_ptr<OutputNodeTokenMappings> output(contact_->OutputOfDefinition(line));
    ASSERT_NE(output, nullptr);
    const Strings pairs = Pairs(*output);
    EXPECT_EQ(pairs, EngineExtract(kb_.root(), tvpptest::EXTRACTION_L2, "Contact", line));
    EXPECT_EQ(pairs.size(), 3u);
    // A pair that ends in "=" has no value. The separator is always written, so the string is
    // never empty and back() is valid.
    for (const std::string& pair : pairs) someFilled = someFilled || pair.back() != '=';
    // The token box answers the same.
    std::unique_ptr<Output> box(dynamic_cast<NodeTokenMappingsExtraction&>(*contact_->Nodes().back()).Run(std::string(line)));
    EXPECT_EQ(Pairs(dynamic_cast<OutputNodeTokenMappings&>(*box)), pairs);
  }
  EXPECT_TRUE(someFilled);
}

TEST_F(ExtractionRunTest, HeadIndexAndTypeAnswersComeBeforeTheEngine) {
  // The head hands the input back as it came, blanks included, although this definition has a
  // preprocessing regexlib that would trim them.
  std::unique_ptr<OutputNodeSubstitution> head = RunAs<OutputNodeSubstitution>(" Ohio ", NODE_DEFINITION_EXTRACTION);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Result(), " Ohio ");
  EXPECT_FALSE(head->Changed());
  // An index of ~0u gives a null output, not an exception, and this holds for the group and the
  // token box as well as for boxes that come in numbers.
  for (NodeType type : {NODE_LIB_REGEX_PREPROCESSING, NODE_PATTERN_EXTRACTION, NODE_TOKEN_MAPPINGS_EXTRACTION,
                        GROUP_CATEGORIZATION})
    EXPECT_EQ(std::unique_ptr<Output>(contact_->Run("Ohio", type, ~0u, "")), nullptr) << static_cast<int>(type);
  // Refused also where no cluster would have asked for it.
  for (const char* input : {"", "12 Main St"})
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete contact_->Run(input, NODE_LIB_PHONETICS, 0, ""); }),
              "Error: Node type is not valid for this definition");
  // The type and index are valid here, so it is the parsed form of the input alone that is
  // refused.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(
                [&] { delete contact_->Run(ParsedInput{{"Name", "x"}}, NODE_TOKEN_MAPPINGS_EXTRACTION, 0, ""); }),
            "Error: Parse input not allowed");
  // An invalid definition refuses every box, the head included.
  auto* fresh =
      dynamic_cast<DefinitionExtractionImp*>(locale_->CreateDefinition(DEFINITION_EXTRACTION, "Fresh", "Contact"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete fresh->Run("x", NODE_DEFINITION_EXTRACTION, 0, ""); }),
            "Error: Definition is not valid");
}

TEST_F(ExtractionRunTest, EarlyStagesShowTheRecord) {
  // names.rgx trims the blanks: changed.
  std::unique_ptr<OutputNodeSubstitution> node = RunAs<OutputNodeSubstitution>("  Elm Ave ", NODE_LIB_REGEX_PREPROCESSING);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Result(), "Elm Ave");
  EXPECT_TRUE(node->Changed());
  std::unique_ptr<OutputNodeSubstitution> group =
      RunAs<OutputNodeSubstitution>("  Elm Ave ", GROUP_LIB_REGEX_PREPROCESSING);
  EXPECT_EQ(group->Result(), "Elm Ave");
  EXPECT_TRUE(group->Changed());
  // An input without outer blanks leaves nothing to trim, so the box must not report a change
  // merely because it ran.
  EXPECT_FALSE(RunAs<OutputNodeSubstitution>("Elm Ave", GROUP_LIB_REGEX_PREPROCESSING)->Changed());

  // The group holds a single chopper, so the box and its group must show the same words.
  for (NodeType type : {NODE_LIB_CHOP, GROUP_LIB_CHOP}) {
    std::unique_ptr<OutputNodeMultiStrings> words = RunAs<OutputNodeMultiStrings>("12 Main St Texas", type);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->Result(), (Strings{"12", "Main", "St", "Texas"}));
  }
}

Strings Transforms(const OutputNodeMultiWordTransform& output) {
  Strings words;
  // The right side stays empty for a word that no scheme claimed: "then>" against "Texas>Phone".
  for (const OutputWordTransform& word : output.Result()) words.push_back(word.word + ">" + word.transformed);
  return words;
}

TEST_F(ExtractionRunTest, SchemeNodeShowsOnlyWhatSchemesUpToItClaimed) {
  // states (0) takes Texas for Phone, keyed (1) takes Bob for E-mail.
  const std::string input = "Bob then Texas";
  // The whole definition would also give Bob to E-mail, but that is the work of scheme 1, so the
  // view at scheme 0 must leave Bob unclaimed.
  std::unique_ptr<OutputNodeMultiWordTransform> first =
      RunAs<OutputNodeMultiWordTransform>(input, NODE_LIB_SCHEME_EXTRACTION, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Transforms(*first), (Strings{"Bob>", "then>", "Texas>Phone"}));
  EXPECT_TRUE(first->Changed());
  std::unique_ptr<OutputNodeMultiWordTransform> second =
      RunAs<OutputNodeMultiWordTransform>(input, NODE_LIB_SCHEME_EXTRACTION, 1);
  EXPECT_EQ(Transforms(*second), (Strings{"Bob>E-mail", "then>", "Texas>Phone"}));
  EXPECT_TRUE(second->Changed());
  // Only the later scheme claimed a word: the first is unchanged.
  EXPECT_FALSE(RunAs<OutputNodeMultiWordTransform>("Bob only", NODE_LIB_SCHEME_EXTRACTION, 0)->Changed());
  EXPECT_TRUE(RunAs<OutputNodeMultiWordTransform>("Bob only", NODE_LIB_SCHEME_EXTRACTION, 1)->Changed());
  // RunAs passes index 0 here, yet the group answers like the last scheme and not like scheme 0: a
  // group shows the result of all its members.
  std::unique_ptr<OutputNodeMultiWordTransform> group =
      RunAs<OutputNodeMultiWordTransform>(input, GROUP_LIB_SCHEME_EXTRACTION);
  EXPECT_EQ(Transforms(*group), Transforms(*second));
  EXPECT_TRUE(group->Changed());
  EXPECT_FALSE(RunAs<OutputNodeMultiWordTransform>("nothing", GROUP_LIB_SCHEME_EXTRACTION)->Changed());

  // This edits the shared definition, so it must come after the checks above. With no scheme left
  // the group still answers, but with no words at all, not with the three words unclaimed.
  contact_->RemoveAllExtractionSchemes();
  std::unique_ptr<OutputNodeMultiWordTransform> none =
      RunAs<OutputNodeMultiWordTransform>(input, GROUP_LIB_SCHEME_EXTRACTION);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->Result().empty());
  EXPECT_FALSE(none->Changed());
}

TEST_F(ExtractionRunTest, PatternNodeChainsThePatternsBeforeIt) {
  const std::string input = "12 Main St Springfield";
  std::unique_ptr<OutputNodePatternExtraction> third = RunAs<OutputNodePatternExtraction>(input, NODE_PATTERN_EXTRACTION, 2);
  ASSERT_NE(third, nullptr);
  ASSERT_FALSE(third->Result().empty());
  // Every cluster that shows patterns (a winner's copy holds its cluster's)
  // shows 0, 1 and 2.
  unsigned shown = 0;
  // The lambda calls itself for the child clusters, which it can do only through a variable of a
  // named type, hence std::function and not auto.
  std::function<void(const OutputClusterSolutionStruct&)> check = [&](const OutputClusterSolutionStruct& cluster) {
    std::vector<unsigned> indices;
    for (const OutputClusterPatternStruct& pattern : cluster.patterns) indices.push_back(pattern.index);
    // Clusters without patterns are passed over, so the count of the others must be above zero at
    // the end, or the check would have looked at nothing.
    if (!indices.empty()) {
      ++shown;
      EXPECT_EQ(indices, (std::vector<unsigned>{0, 1, 2})) << cluster.text;
    }
    for (const OutputClusterSolutionStruct* child : cluster.children) check(*child);
  };
  for (const OutputClusterSolutionStruct* cluster : third->Result()) check(*cluster);
  EXPECT_GT(shown, 0u);
  // Changed follows pattern 2 alone, as the engine's record says.
  zx_extract_info* info = nullptr;
  // The raw record is taken in the definition's own session for the same text, so any difference
  // from the boxes comes from how the object model reads it.
  ASSERT_EQ(zx_extract_info_init(&info), 0);
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  ASSERT_GE(zx_extract_with_info(contact_->Session(), "Contact", input.c_str(), tokens.data(), &count, info), 0);
  int clusters = 0;
  ASSERT_EQ(zx_extract_info_cluster_count_get(contact_->Session(), info, &clusters), 0);
  bool found[3] = {false, false, false};
  for (int q = 0; q < clusters; ++q)
    for (int p = 0; p < 3; ++p) {
      int type = 0;
      ASSERT_EQ(zx_extract_info_pattern_solution_type_get(contact_->Session(), info, q, p, &type), 0);
      // A pattern counts as found when at least one cluster has a type other than 0 for it. Types
      // 0 and 1 in two clusters give true, 0 and 0 give false.
      found[p] = found[p] || type != 0;
    }
  zx_extract_info_free(info);
  // Pattern 0 has to match here. If pattern 2 does not, a Changed that also counted the earlier
  // patterns would be caught on the next line.
  EXPECT_TRUE(found[0]);
  EXPECT_EQ(third->Changed(), found[2]);
  for (unsigned p = 0; p < 3; ++p)
    EXPECT_EQ(RunAs<OutputNodePatternExtraction>(input, NODE_PATTERN_EXTRACTION, p)->Changed(), found[p]) << p;

  std::unique_ptr<OutputNodePatternExtraction> patterns = RunAs<OutputNodePatternExtraction>(input, GROUP_PATTERN_EXTRACTION);
  std::unique_ptr<OutputNodePatternExtraction> stage = RunAs<OutputNodePatternExtraction>(input, GROUP_EXTRACTION);
  ASSERT_NE(patterns, nullptr);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(Dump(*patterns), Dump(*stage));
  EXPECT_TRUE(patterns->Changed());
  EXPECT_NE(Dump(*patterns).find(" w1 "), std::string::npos) << Dump(*patterns);

  // The word analysis of every top-level cluster in one result: Texas, which
  // a scheme takes, splits the words into two clusters.
  std::unique_ptr<OutputNodeLibVocab> categorized =
      RunAs<OutputNodeLibVocab>("12 Main St Texas Springfield", GROUP_CATEGORIZATION);
  ASSERT_NE(categorized, nullptr);
  Strings words;
  for (const OutputWordCategories& word : categorized->Result()) words.push_back(word.word);
  EXPECT_EQ(words, (Strings{"12", "MAIN", "ST", "SPRINGFIELD"}));
  std::unique_ptr<OutputNodeMultiWordTransform> uppercased =
      RunAs<OutputNodeMultiWordTransform>("12 Main St Texas Springfield", NODE_NORMALIZATION_UPPERCASE);
  ASSERT_NE(uppercased, nullptr);
  EXPECT_EQ(Transforms(*uppercased), (Strings{"12>12", "Main>MAIN", "St>ST", "Springfield>SPRINGFIELD"}));
  // The scheme takes the only word, so no cluster is left to analyse and the answer is null, not
  // an empty output.
  EXPECT_EQ(std::unique_ptr<Output>(contact_->Run("Texas", GROUP_CATEGORIZATION, 0, "")), nullptr);

  // Unlike the null just above, a stage without patterns still gives an output, one with no
  // clusters. It comes last because it empties the shared definition.
  contact_->RemoveAllPatterns();
  std::unique_ptr<OutputNodePatternExtraction> empty = RunAs<OutputNodePatternExtraction>(input, GROUP_EXTRACTION);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Result().empty());
  EXPECT_FALSE(empty->Changed());
}

TEST_F(ExtractionRunTest, AFailingRuleCopyLeavesNothingBehind) {
  const std::string input = "12 Main St Springfield";
  // Failing the first, second and third copy in turn stops the run with more and more of the
  // output already built. The input must need at least three copies, or the last round would throw
  // nothing.
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // The balance is made anew in each round and before the failing run, so that a leak is tied to
    // one value of n.
    tvpptest::PoolBalance balance;
    runbuild::FailNthRuleCopy(n);
    EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete contact_->Run(input, GROUP_EXTRACTION, 0, ""); }),
              "Error: Out of memory");
    runbuild::FailNthRuleCopy(0);
  }
  tvpptest::PoolBalance balance;
  // Declared after the balance and so destroyed before it: the output is already freed when the
  // balance goes. Swapping the two lines would count a live output.
  std::unique_ptr<Output> whole(contact_->Run(input, GROUP_EXTRACTION, 0, ""));
  EXPECT_NE(whole, nullptr);
}

TEST(DemonstrationKb, ContactExtractsAsTheEngineDoes) {
  namespace fs = std::filesystem;
  Kb kb;
  // The test works on a copy in the temporary root, so nothing it does reaches the demonstration
  // files themselves.
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<DefinitionType> others = tvpptest::RecordingRows::AllKinds();
  // Extraction is taken off the list so that the real kind stays in place while the others are
  // stubbed. The kind must be in the list, as erasing end() is undefined.
  others.erase(std::find(others.begin(), others.end(), DEFINITION_EXTRACTION));
  tvpptest::RecordingRows stubs(others);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  auto* contact = dynamic_cast<DefinitionExtractionImp*>(enusa->FindDefinition("Contact", DEFINITION_EXTRACTION));
  ASSERT_NE(contact, nullptr);
  int code = -1;
  // Activation goes by ISO name, but the other session loads its locale by number, so the code is
  // looked up here.
  ASSERT_EQ(zx_locale_code_get_by_iso_name(contact->Session(), "ENUSA", &code), 0);
  const char* const lines[] = {
      "Call Dr. Jane Q. Smith at (217) 555-0123 or jane.smith@example.com, 1600 N Main St, Springfield, IL 62701",
      "jane.smith@example.com (217) 555-0123",
      "62701 IL Springfield",
      "Jane Smith",
      ""};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::unique_ptr<OutputNodeTokenMappings> output(contact->OutputOfDefinition(line));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(Pairs(*output), EngineExtract(kb.root(), code, "Contact", line));
  }
  // The loop only proves that two sessions agree; this pins the values themselves. The order is
  // that of the tokens: the e-mail address stands before the street in the text but last in the
  // result. The phone number also loses the blank after its area code.
  std::unique_ptr<OutputNodeTokenMappings> readme(contact->OutputOfDefinition(lines[0]));
  EXPECT_EQ(Pairs(*readme), (Strings{"Name=Dr. Jane Q. Smith", "Street Address=1600 N Main St", "State=IL",
                                     "Postal Code=62701", "Phone=(217)555-0123", "E-mail=jane.smith@example.com"}));
  // There is no fixture to do this, so the release is written out, ahead of the end of the scope
  // where stubs and kb are destroyed.
  ReleaseZem();
}

}  // namespace
