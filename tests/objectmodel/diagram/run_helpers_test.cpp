// The word-analysis boxes' results, read through a table reader: every
// stage on one analysis, the stages without a vocabulary, no record, an
// unsupported box type, and a reader that fails at each of its calls.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "objectmodel/definition/MorphAnalysisReader.h"
#include "objectmodel/support/ImplementException.h"
#include "recording_kind.h"
#include "tvpp/Output.h"

namespace {

using namespace TVPP;
using Strings = std::vector<std::string>;

// A default Category, empty with likelihood 0, is how a table says "nothing found". The "" cells
// of Analysis() use it, and no category shows up for them in the expected texts.
struct Category {
  std::string abbreviation;
  int likelihood = 0;
};

// The rows are read with at(), so a vector shorter than the index asked for throws
// std::out_of_range instead of answering. That makes the table strict: a helper that asks about a
// library a word has no row for fails the test.
struct TableWord {
  std::string word, upper;
  std::vector<std::pair<std::string, bool>> normalized;  // per normalization regexlib
  std::vector<std::vector<Category>> vocab;              // per vocabulary
  Strings fuzzy;                                         // per vocabulary
  std::vector<Category> regex;                           // per categorization regexlib
  bool number = false;
  std::vector<Category> defaults;
};

// Counts and flags are stated apart from the words and are not derived from them. A test can
// therefore set vocabularies to 0 while the words keep their vocabulary rows, and see that the
// count is what the helper follows.
struct Table {
  std::vector<TableWord> words;
  int normalizations = 0, vocabularies = 0, categorizations = 0;
  bool anyNormalization = false, anyVocab = false, fuzzy = false, anyCategorization = false;
};

// Answers from the table; the n-th call from now fails with -2001.
class TableReader final : public MorphAnalysisReader {
 public:
  explicit TableReader(Table table) : t_(std::move(table)) {}
  // Zero means no call fails: Call() increments before it compares, so the first call is number 1.
  unsigned failAt = 0;
  // Mutable because the questions are const methods, yet each has to be counted.
  mutable unsigned calls = 0;

  int WordCount() const override { return Call(static_cast<int>(t_.words.size())); }
  std::string Word(int i) const override { return Call(W(i).word); }
  std::string Uppercased(int i) const override { return Call(W(i).upper); }
  int NormalizationCount() const override { return Call(t_.normalizations); }
  bool AnyNormalizationMatched() const override { return Call(t_.anyNormalization); }
  // The flag is written before Call() runs, so a failing call has already changed matched when the
  // exception leaves.
  std::string NormalizedBy(int i, int r, bool& matched) const override {
    matched = W(i).normalized.at(r).second;
    return Call(W(i).normalized.at(r).first);
  }
  int VocabCount() const override { return Call(t_.vocabularies); }
  bool AnyVocabFound() const override { return Call(t_.anyVocab); }
  int CategoryCount(int i, int v) const override { return Call(static_cast<int>(W(i).vocab.at(v).size())); }
  std::string CategoryAbbreviation(int i, int v, int j) const override {
    return Call(W(i).vocab.at(v).at(j).abbreviation);
  }
  int CategoryLikelihood(int i, int v, int j) const override { return Call(W(i).vocab.at(v).at(j).likelihood); }
  bool FuzzyEnabled() const override { return Call(t_.fuzzy); }
  std::string Fuzzy(int i, int v) const override { return Call(W(i).fuzzy.at(v)); }
  int CategorizationCount() const override { return Call(t_.categorizations); }
  bool AnyCategorizationMatched() const override { return Call(t_.anyCategorization); }
  // As in NormalizedBy, the out parameter is set before the call that may fail.
  std::string RegexCategory(int i, int r, int& likelihood) const override {
    likelihood = W(i).regex.at(r).likelihood;
    return Call(W(i).regex.at(r).abbreviation);
  }
  bool NumberFlagged(int i) const override { return Call(W(i).number); }
  int DefaultCount(int i) const override { return Call(static_cast<int>(W(i).defaults.size())); }
  std::string DefaultCategory(int i, int j, int& likelihood) const override {
    likelihood = W(i).defaults.at(j).likelihood;
    return Call(W(i).defaults.at(j).abbreviation);
  }

 private:
  // The argument is evaluated first, so an index outside the table throws before the question is
  // counted. The answer is handed over only after the failure check, which is how one number in
  // failAt can stand for any question of a run.
  template <class T>
  T Call(T value) const {
    if (++calls == failAt) ZxCheck(nullptr, -2001);
    return value;
  }
  // A negative index becomes a huge size_t in the cast, so at() refuses it like any other index
  // past the end.
  const TableWord& W(int i) const { return t_.words.at(static_cast<size_t>(i)); }
  Table t_;
};

// Engine likelihoods 10 .. 90 show as 0 .. 4.
// Three words: "Main" found in both vocabularies (fuzzy texts on), "12"
// categorized by the regexlib and flagged by the number check, "the",
// which the second normalization regexlib empties.
Table Analysis() {
  Table t;
  t.normalizations = 2;
  t.vocabularies = 2;
  t.categorizations = 1;
  t.anyNormalization = t.anyVocab = t.fuzzy = t.anyCategorization = true;
  // Each row gives word, upper-cased word, normalizations, vocabularies, fuzzy texts, regexlib
  // categories, number flag and defaults, in the member order of TableWord. The inner lists have
  // two, two, two and one entries, matching the three counts set above.
  t.words = {
      {"Main", "MAIN", {{"MAIN", false}, {"MAIN", false}}, {{{"NAME", 90}}, {{"ADJ", 30}, {"", 0}}},
       {"MAINE", ""}, {{"", 0}}, false, {{"UNK", 10}}},
      {"12", "12", {{"12", false}, {"12", false}}, {{}, {}}, {"", ""}, {{"NUM", 70}}, true,
       {{"NUM", 70}, {"ORD", 50}}},
      {"the", "THE", {{"THE", false}, {"", true}}, {{}, {}}, {"", ""}, {{"", 0}}, false, {{"UNK", 10}}},
  };
  return t;
}

// A kind that lets the test call the helpers.
class Runner : public tvpptest::RecordingKind<DefinitionParse> {
 public:
  Runner() = default;
  // Needed where the helper reads an engine record. The table tests use the default constructor,
  // as their reader answers without an engine.
  explicit Runner(zx_session_info_* session) : RecordingKind(session, 0u, nullptr) {}
  using DefinitionImp::RunHelperMorphAnalyzer;
};

// The result as text: "changed|pairs" or "changed|WORD: CAT/fuzzy/likelihood ...; ...".
std::string Shown(const Output* output) {
  // The concrete output class picks the form of the text. An output of neither class gives "?",
  // and a missing one "null", so neither can be mistaken for an empty result, which gives "false|"
  // or "true|".
  std::string text;
  if (auto* t = dynamic_cast<const OutputNodeMultiWordTransform*>(output)) {
    text = t->Changed() ? "true|" : "false|";
    for (const OutputWordTransform& pair : t->Result()) text += pair.word + ">" + pair.transformed + " ";
  } else if (auto* v = dynamic_cast<const OutputNodeLibVocab*>(output)) {
    text = v->Changed() ? "true|" : "false|";
    for (const OutputWordCategories& entry : v->Result()) {
      text += entry.word + ":";
      // An empty fuzzy text leaves two slashes together: ADJ with likelihood 1 reads "ADJ//1".
      for (const OutputCategoryLikelihood* c : entry.categories)
        text += " " + c->Category() + "/" + c->FuzzyMatch() + "/" + std::to_string(c->Likelihood());
      text += "; ";
    }
  } else {
    text = output ? "?" : "null";
  }
  return text;
}

// Runs one box on a fresh Runner and returns the text of its result. The helper hands the same
// object back twice, as return value and through the out parameter, so only one of the two may be
// given an owner.
std::string Stage(const MorphAnalysisReader& reader, NodeType type, unsigned index = 0) {
  Runner runner;
  Output* out = nullptr;
  Output* returned = runner.RunHelperMorphAnalyzer(reader, type, index, &out);
  std::unique_ptr<Output> owned(out);
  EXPECT_EQ(returned, out);
  return Shown(out);
}

TEST(RunHelpers, EveryStageShowsTheStateAfterItsBox) {
  const TableReader reader(Analysis());
  // Words with no category keep an entry, and the entries carry the normalized word: "Main" is
  // listed as MAIN. "the" was emptied by the second regexlib and is listed by its original text
  // instead.
  const std::string vocab0 = "MAIN: NAME/MAINE/4; 12:; the:; ";
  // The second vocabulary adds ADJ, 30 shown as 1. The text puts it before NAME although it was
  // found later: the expected categories stand in alphabetical order. The empty cell beside ADJ
  // adds nothing.
  const std::string vocab1 = "MAIN: ADJ//1 NAME/MAINE/4; 12:; the:; ";
  const std::string regex = "MAIN: ADJ//1 NAME/MAINE/4; 12: NUM//3; the:; ";
  // The index picks a library for the NODE types, and ~0u asks for the state before the first one.
  // The flag tells whether that box changed something: regexlib 0 matches no word and gives false,
  // regexlib 1 empties "the" and gives true. The number check adds defaults to the flagged "12"
  // only, and its NUM, already present, is not doubled. The default step then reaches "Main" but
  // not the emptied "the", whose UNK never appears.
  struct Case {
    NodeType type;
    unsigned index;
    std::string shown;
  } cases[] = {
      {NODE_NORMALIZATION_UPPERCASE, 0, "true|Main>MAIN 12>12 the>THE "},
      {NODE_LIB_REGEX_NORMALIZATION, 0, "false|Main>MAIN 12>12 the>THE "},
      {NODE_LIB_REGEX_NORMALIZATION, 1, "true|Main>MAIN 12>12 the> "},
      {NODE_LIB_REGEX_NORMALIZATION, ~0u, "false|Main>MAIN 12>12 the>THE "},
      {GROUP_LIB_REGEX_NORMALIZATION, 0, "true|Main>MAIN 12>12 the> "},
      {GROUP_NORMALIZATION, 0, "true|Main>MAIN 12>12 the> "},
      {NODE_LIB_VOCAB, 0, "true|" + vocab0},
      {NODE_LIB_VOCAB, 1, "true|" + vocab1},
      {GROUP_LIB_VOCAB, 0, "true|" + vocab1},
      {NODE_LIB_REGEX_CATEGORIZATION, 0, "true|" + regex},
      {GROUP_LIB_REGEX_CATEGORIZATION, 0, "true|" + regex},
      {NODE_NUMBER_CHECK, 0, "true|MAIN: ADJ//1 NAME/MAINE/4; 12: NUM//3 ORD//2; the:; "},
      {NODE_DEFAULT_CATEGORIES, 0, "true|MAIN: ADJ//1 NAME/MAINE/4 UNK//0; 12: NUM//3 ORD//2; the:; "},
      {GROUP_CATEGORIZATION, 0, "true|MAIN: ADJ//1 NAME/MAINE/4 UNK//0; 12: NUM//3 ORD//2; the:; "},
  };
  for (const Case& c : cases) EXPECT_EQ(Stage(reader, c.type, c.index), c.shown) << c.type << " " << c.index;
}

// Records read as one: the words one after the other, each asked of its
// own record; a record without words takes none; a record that lists fewer
// libraries than the first answers none for the rest.
TEST(RunHelpers, JoinedRecordsReadAsOne) {
  Table second;
  second.normalizations = 2;
  second.vocabularies = 1;
  second.categorizations = 0;
  // This row has one vocabulary and no regexlib entry, while the first record counts two and one.
  // Passing the larger indexes on to this record would throw from at(), so the joined reader has
  // to answer those itself.
  second.words = {{"Elm", "ELM", {{"ELM", false}, {"ELM", false}}, {{{"NAME", 70}}}, {""}, {}, false, {}}};
  JoinedMorphAnalysisReader joined;
  joined.Add(std::make_unique<TableReader>(Analysis()));
  // The empty record still counts as a part, but it shifts no word: "Elm" stays at index 3, right
  // after the three words of the first record.
  joined.Add(std::make_unique<TableReader>(Table{}));
  joined.Add(std::make_unique<TableReader>(second));
  EXPECT_EQ(joined.Parts(), 3u);
  EXPECT_EQ(joined.WordCount(), 4);
  EXPECT_EQ(joined.Word(3), "Elm");
  EXPECT_EQ(joined.CategorizationCount(), 1);
  EXPECT_EQ(Stage(joined, NODE_NORMALIZATION_UPPERCASE), "true|Main>MAIN 12>12 the>THE Elm>ELM ");
  EXPECT_EQ(Stage(joined, GROUP_CATEGORIZATION),
            "true|MAIN: ADJ//1 NAME/MAINE/4 UNK//0; 12: NUM//3 ORD//2; the:; ELM: NAME//3; ");
  // Four words in all, so 3 is the last valid index and 4 the first refused.
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>([&] { joined.Word(4); }), "Error: Index out of range");
  const JoinedMorphAnalysisReader none;
  EXPECT_EQ(Stage(none, GROUP_CATEGORIZATION), "false|");
}

TEST(RunHelpers, WithoutVocabularyTheCategoryStagesMakeOneEntryPerWord) {
  Table t = Analysis();
  t.vocabularies = 0;
  t.anyVocab = false;
  // The reader holds its own copy of the table, so the later change to t does not reach it. That
  // is why the last check builds a new reader.
  const TableReader reader(t);
  // The vocabulary stage makes no entries here at all. They first appear at the categorization
  // stage, one for each word, even where no category was found.
  EXPECT_EQ(Stage(reader, GROUP_LIB_VOCAB), "false|");
  EXPECT_EQ(Stage(reader, NODE_LIB_REGEX_CATEGORIZATION), "true|MAIN:; 12: NUM//3; the:; ");
  EXPECT_EQ(Stage(reader, NODE_NUMBER_CHECK), "true|MAIN:; 12: NUM//3 ORD//2; the:; ");
  EXPECT_EQ(Stage(reader, NODE_DEFAULT_CATEGORIES), "true|MAIN: UNK//0; 12: NUM//3 ORD//2; the:; ");

  // Every word the defaults reach is a number: nothing changed there.
  t.words[0].number = true;
  // Flagged as a number, "Main" gets its UNK from the number check already. The default step shows
  // it as part of the state but adds nothing itself, hence false.
  EXPECT_EQ(Stage(TableReader(t), NODE_DEFAULT_CATEGORIES), "false|MAIN: UNK//0; 12: NUM//3 ORD//2; the:; ");
}

TEST(RunHelpers, NoRecordGivesEmptyResultsAndAsksNothing) {
  // No session either: any question would fail.
  const EngineMorphAnalysisReader none(nullptr, nullptr);
  for (NodeType type : {NODE_NORMALIZATION_UPPERCASE, NODE_LIB_REGEX_NORMALIZATION, GROUP_LIB_REGEX_NORMALIZATION,
                        GROUP_NORMALIZATION})
    EXPECT_EQ(Stage(none, type), "false|") << type;
  // An empty vocabulary result prints "false|" just like an empty transform, while a null output
  // would print "null". These checks thus also prove that a result object is made.
  for (NodeType type : {NODE_LIB_VOCAB, GROUP_LIB_VOCAB, NODE_LIB_REGEX_CATEGORIZATION, GROUP_LIB_REGEX_CATEGORIZATION,
                        NODE_NUMBER_CHECK, NODE_DEFAULT_CATEGORIES})
    EXPECT_EQ(Stage(none, type), "false|") << type;
  EXPECT_EQ(Stage(none, GROUP_CATEGORIZATION), "false|");
}

TEST(RunHelpers, RefusesOtherBoxesAndLibrariesTheRecordLacks) {
  const TableReader reader(Analysis());
  Runner runner;
  Output* out = nullptr;
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>(
                [&] { runner.RunHelperMorphAnalyzer(reader, NODE_LIB_CHOP, 0, &out); }),
            "Error: Node type is not valid for this definition");
  // The table counts two vocabularies, so 2 is the first index past the end.
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>(
                [&] { runner.RunHelperMorphAnalyzer(reader, NODE_LIB_VOCAB, 2, &out); }),
            "Error: Index out of range");
  EXPECT_EQ(out, nullptr);
}

TEST(RunHelpers, AFailingReaderLeavesNoResult) {
  for (NodeType type : {GROUP_NORMALIZATION, GROUP_CATEGORIZATION}) {
    unsigned n = 1;
    // Fails the first call, then the second, and so on, until a run finishes before its n-th call.
    // Each round needs a new reader, because calls has to start from zero.
    for (;; ++n) {
      TableReader reader(Analysis());
      reader.failAt = n;
      Runner runner;
      Output* out = nullptr;
      const std::string what = tvpptest::WhatOf<ExceptionSingle>(
          [&] { runner.RunHelperMorphAnalyzer(reader, type, 0, &out); });
      // Null after a failure; in the last round it frees the finished result.
      std::unique_ptr<Output> owned(out);
      if (what == "nothing thrown") break;
      // A search from position 0 that yields 0 means the text starts with these words; what
      // follows them is left open.
      EXPECT_EQ(what.rfind("TV error -2001", 0), 0u) << n;
      EXPECT_EQ(out, nullptr) << n;
    }
    // Keeps the loop from passing by ending early: n is the first call number not reached, so at
    // least ten different calls were made to fail.
    EXPECT_GT(n, 10u);
  }
}

// The parse-record fixture, loaded from a temporary folder: the locale file
// and grammar enciphered, the vocabulary in its stored form.
class RecordsKb {
 public:
  RecordsKb() {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so it needs a writable string and the final
    // name exists only after the call.
    std::string pattern = (fs::temp_directory_path() / "tvpp-run-XXXXXX").string();
    EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/locale");
    const std::string kb = TVPP_TEST_KB;
    {
      // The inner block ends this session once the files are written, before the fixture's own
      // session loads them.
      tvpptest::EngineSession writer;
      Encipher(writer, kb + "/parse/records.loc.xml", root_ + "/locale/l2.loc");
      Encipher(writer, kb + "/parse/people.gmr.xml", root_ + "/people.gmr");
      EXPECT_EQ(zx_aaaaof(writer, 0, (kb + "/parse/people.vcb.xml").c_str(), (root_ + "/people.vcb").c_str()), 0);
    }
    // The path has to be set before the load below, which names the locale by number and gives no
    // file.
    const std::string path = root_ + "/locale;" + root_ + ";" + kb + "/parse;" + kb + "/regexlib";
    EXPECT_EQ(zx_path_set(session, path.c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(session, 13), 0);
    EXPECT_EQ(zx_zem_locale_load(session, 800001, ZX_LOAD_ALL), 0);
  }
  // The folder goes while the session is still open, since members are destroyed after the
  // destructor's body.
  ~RecordsKb() { std::filesystem::remove_all(root_); }

  tvpptest::EngineSession session;

 private:
  // Reads the plain XML and writes it back enciphered. The tree belongs to the caller between the
  // two calls and is released through the same session.
  static void Encipher(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zx_xml_file* c = nullptr;
    EXPECT_EQ(zx_xml_read(writer, from.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << from;
    EXPECT_EQ(zx_aaaaxd(writer, 0, to.c_str(), ZX_XML_ENCIPHERED, c), 0) << to;
    zx_aaaaxj(writer, c);
  }
  std::string root_;
};

// "mr-ann . smith" through Traced: the dash became a blank before chopping;
// the normalization regexlib removes the lone full stop; the vocabulary
// knows the three names; no categorization regexlib.
TEST(RunHelpers, AParseRecordReadsAsItsTableDescription) {
  // Declared first so that the session outlives everything the test takes from it.
  RecordsKb kb;
  zx_parse_info* info = nullptr;
  ASSERT_EQ(zx_aaaahb(&info), 0);
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  ASSERT_EQ(zx_aaaahd(kb.session, "Traced", "mr-ann . smith", tokens, &count, info), 0);
  // The record is fetched out of info, so info is released only after the last box has been run.
  zx_morph_analyzer_info* record = nullptr;
  ASSERT_EQ(zx_parse_info_morph_analyzer_info_get(kb.session, info, &record), 0);

  // The same analysis written by hand. Fuzzy texts and the categorization count keep their
  // defaults, off and zero.
  Table t;
  t.normalizations = 1;
  t.vocabularies = 1;
  t.anyNormalization = t.anyVocab = true;
  t.words = {
      {"mr", "MR", {{"MR", false}}, {{{"T", 90}}}, {""}, {}, false, {}},
      {"ann", "ANN", {{"ANN", false}}, {{{"G", 90}}}, {""}, {}, false, {}},
      {".", ".", {{"", true}}, {{}}, {""}, {}, false, {}},
      {"smith", "SMITH", {{"SMITH", false}}, {{{"F", 90}}}, {""}, {}, false, {}},
  };
  const TableReader table(t);
  Runner runner(kb.session);
  for (NodeType type : {NODE_NORMALIZATION_UPPERCASE, NODE_LIB_REGEX_NORMALIZATION, GROUP_LIB_REGEX_NORMALIZATION,
                        GROUP_NORMALIZATION, NODE_LIB_VOCAB, GROUP_LIB_VOCAB, GROUP_LIB_REGEX_CATEGORIZATION,
                        NODE_NUMBER_CHECK, NODE_DEFAULT_CATEGORIES, GROUP_CATEGORIZATION}) {
    Output* out = nullptr;
    runner.RunHelperMorphAnalyzer(record, type, 0, &out);
    std::unique_ptr<Output> owned(out);
    // Both sides come from the same helpers, one fed by the engine's record and one by the table,
    // so a difference points at how the record is read.
    EXPECT_EQ(Shown(out), Stage(table, type)) << type;
  }
  // Pins the text itself, as the loop only shows that both readers agree. The 90 of each name
  // shows as 4, and the emptied full stop keeps an entry without categories.
  EXPECT_EQ(Stage(table, GROUP_CATEGORIZATION), "true|MR: T//4; ANN: G//4; .:; SMITH: F//4; ");
  EXPECT_EQ(zx_aaaahf(info), 0);
}

}  // namespace
