// Gender analysis: the vote and its decision, the input paths (empty,
// unparsed, parsed), the word analysis details, the file part and the
// zx_gender_defn_* / zx_gender_info exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/locl_load.h"
#include "engine/run/gender/gender_defn.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

const std::string KB = TARVEX_TEST_KB;

// An allocator whose n-th call fails (alloc_countdown counts down to it).
long alloc_countdown = 0;
// The countdown is lowered before the test, so exactly one call sees zero. With alloc_countdown =
// 3, the first two calls leave 2 and 1 and allocate, the third leaves 0 and returns null, and the
// fourth leaves -1 and allocates again. A value still above zero after a run means the run made
// fewer allocations than asked for.
void* failing_malloc(std::size_t n) { return --alloc_countdown == 0 ? nullptr : std::malloc(n); }

// Searches the whole error list of the session and not just the last entry, since one fault may be
// followed by further reports. Code 0 matches an entry of any code, so then the text alone
// decides.
bool reported(zx_session_info_* s, int code, const char* text) {
  for (const auto& [c, t] : zxtest::listed_errors(s))
    if ((code == 0 || c == code) && t.find(text) != std::string::npos) return true;
  return false;
}

// Ties a gender info record to a scope: the constructor has the library create it, the destructor
// hands it back. Tests pass on the bare p and keep the holder where it is, because a copy of the
// holder would release the same record twice.
struct InfoPtr {
  zx_gender_info* p = nullptr;
  InfoPtr() { EXPECT_EQ(zx_aaaasw(&p), 0); }
  ~InfoPtr() { zx_aaaasx(p); }
};

// An in-memory locale: datatype Name (Given, Middle, Family), an empty
// parse definition P on it, and the gender definition "Name" (index 0)
// with values M, F and U (default), the vocabularies genders.vcb (ANN,
// JANE, MARY FEMALE; JOHN, PAUL MALE; KIM both; TED NICK) and more.vcb
// (KIM, TED MALE) as asked, and tokens Given, Middle, Family each voting
// MALE M, FEMALE F, NICK U.  Given has the match regexlib endings.rgx
// ("a$", F).  Edits run in an edit session.
class GenderKb : public SettingsKb {
 public:
  // Order matters here: the search path is set and the binary vocabularies are written into the
  // fixture's folder before the definition asks for them by file name. with_more adds a second
  // vocabulary behind the first, which lets a test tell a search that goes on from one that stops.
  explicit GenderKb(bool with_more = false) {
    const std::string path = folder() + ";" + KB + "/regexlib;" + KB + "/gender";
    EXPECT_EQ(zx_path_set(s(), path.c_str()), 0);
    for (const char* v : {"genders", "more"})
      EXPECT_EQ(zx_aaaaof(s(), 0, (KB + "/gender/" + v + ".vcb.xml").c_str(), (folder() + "/" + v + ".vcb").c_str()),
                0);
    // The edit calls below return -902 while no edit session is open, so this has to come before
    // the first of them. It stays at 1, which lets the tests edit the definition further.
    s()->edit = 1;
    add_defn(DK_PARSE, "P");
    add_defn(DK_GENDER, "Name");
    defn_record& g = defn(DK_GENDER, 0);
    // Determination refuses the definition unless these three fields are set: a parse_defn of -1
    // gives -1107, allow_parsed_input at 0 gives -4002 for parsed input, and valid at 0 gives
    // -409. Index 0 is the parse definition P added above.
    g.parse_defn = 0;
    g.allow_parsed_input = 1;
    g.valid = 1;
    // The order of adding fixes the order of the scores: index 0 is M, 1 is F, 2 is U. Only U gets
    // the default flag, so a tie or a run without votes shows up as U.
    for (const char* v : {"M", "F", "U"}) EXPECT_EQ(zx_aaaard(s(), 0, v, v, std::string(v) == "U"), 0);
    EXPECT_EQ(zx_gender_defn_vocabulary_add(s(), 0, "genders.vcb", 0), 0) << session().last_error_text();
    if (with_more) {
      EXPECT_EQ(zx_gender_defn_vocabulary_add(s(), 0, "more.vcb", 0), 0);
    }
    // The added token's index comes back in at, and it is then bound to a datatype token by name.
    // All three tokens get the same three categories, so a word votes the same way in whichever
    // token it stands.
    for (const char* t : {"Given", "Middle", "Family"}) {
      int at = -1;
      EXPECT_EQ(zx_aaaare(s(), 0, &at), 0);
      EXPECT_EQ(zx_aaaapx(s(), 0, at, t), 0) << session().last_error_text();
      EXPECT_EQ(zx_aaaarh(s(), 0, at, "MALE", "M"), 0);
      EXPECT_EQ(zx_aaaarh(s(), 0, at, "FEMALE", "F"), 0);
      EXPECT_EQ(zx_aaaarh(s(), 0, at, "NICK", "U"), 0);
    }
    // Only token 0, Given, gets the match regexlib. A word ending in a small a that no vocabulary
    // knows therefore votes F there and nothing in Middle or Family.
    EXPECT_EQ(zx_aaaarj(s(), 0, 0, "endings.rgx", "F"), 0) << session().last_error_text();
  }

  struct result {
    int rc = 0;
    std::string gender;
  };
  // Parsed input: Given, Middle, Family with keys 0, 1, 2.
  result parsed(const std::vector<std::string>& values, zx_gender_info* info = nullptr) {
    // Each value is keyed by its position, so an empty string has to hold the place of an unused
    // Middle. A shorter list leaves the last tokens unsupplied; they still count as read, so
    // {"JOHN"} gives three mappings.
    std::vector<zx_token_> tokens(values.size());
    for (size_t k = 0; k < values.size(); ++k) {
      tokens[k].key = static_cast<int32_t>(k);
      std::snprintf(tokens[k].value, sizeof tokens[k].value, "%s", values[k].c_str());
    }
    result r;
    // The question mark is neither a gender of the fixture nor the empty string that a refused
    // call leaves, so an output the call did not write stands out.
    char out[ZX_GENDER_VALUE_SIZE] = "?";
    r.rc = zx_aaaate(s(), "Name", tokens.data(), static_cast<int>(tokens.size()), out, info);
    r.gender = out;
    return r;
  }
  // Returns one score for each gender value of the definition, in the order the values were added.
  // The vector is sized from the record's own count, so a test that compares it with a list checks
  // the number of values too.
  std::vector<int> scores(zx_gender_info* info) {
    int v = 0;
    EXPECT_EQ(zx_gender_info_gender_value_count_get(s(), info, &v), 0);
    std::vector<int> out(static_cast<size_t>(v));
    for (int i = 0; i < v; ++i) EXPECT_EQ(zx_gender_info_score_get(s(), info, i, &out[static_cast<size_t>(i)]), 0);
    return out;
  }
};

// Reads a flag or a count through the getter passed in. Starting at -1 keeps a getter that returns
// 0 without writing its output from passing as a real zero.
int flag_of(int (*get)(const zx_gender_info*, int*), const zx_gender_info* info) {
  int f = -1;
  EXPECT_EQ(get(info, &f), 0);
  return f;
}

// ---- the vote and the decision ----

TEST(GenderRun, VotesDecideByStrictlyHighestCount) {
  struct row {
    const char* what;
    std::vector<std::string> tokens;  // Given, Middle, Family
    int stop_token;                   // -1 none
    std::string gender;
    std::vector<int> scores;  // M, F, U at the decision
    int stopped;
    int mappings;  // tokens read
  };
  // Votes add up over the words of all tokens. In the fourth row JOHN PAUL KIM gives M 3, F 1,
  // since KIM votes both ways; TED TED gives U 2; MARY JANE TED TED adds F 2 and U 2, which makes
  // 3, 3, 4. In the sixth row the stop flag is on Middle: after JOHN and MARY it stands 1 to 1, so
  // the run goes on and PAUL decides it with M 2.
  const row rows[] = {
      {"no hits: the default", {"ZED", "", "QUUX"}, -1, "U", {0, 0, 0}, 0, 3},
      {"M 2, F 2: a tie leaves the default", {"JOHN PAUL", "", "MARY JANE"}, -1, "U", {2, 2, 0}, 0, 3},
      {"M 2, F 3", {"JOHN PAUL", "ANN", "MARY JANE"}, -1, "F", {2, 3, 0}, 0, 3},
      {"M 3, F 3, U 4", {"JOHN PAUL KIM", "TED TED", "MARY JANE TED TED"}, -1, "U", {3, 3, 4}, 0, 3},
      {"a first token with stop flag voting F 1 ends the run", {"MARY", "JOHN", "PAUL"}, 0, "F", {0, 1, 0}, 1, 1},
      {"a stop-flag token that leaves a tie goes on", {"JOHN", "MARY", "PAUL"}, 1, "M", {2, 1, 0}, 0, 3},
      {"a stop-flag token without votes goes on", {"", "ZED", "JANE"}, 1, "F", {0, 1, 0}, 0, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row builds its own fixture, because the stop flag is written into the definition and
    // would otherwise carry over to the rows after it.
    GenderKb kb;
    if (r.stop_token >= 0) {
      ASSERT_EQ(zx_aaaarf(kb.s(), 0, r.stop_token, 1), 0);
    }
    InfoPtr info;
    const auto res = kb.parsed(r.tokens, info.p);
    EXPECT_EQ(res.rc, 0) << kb.session().last_error_text();
    EXPECT_EQ(res.gender, r.gender);
    EXPECT_EQ(kb.scores(info.p), r.scores);
    EXPECT_EQ(flag_of(zx_aaaath, info.p), r.stopped);
    EXPECT_EQ(flag_of(zx_aaaatf, info.p), r.mappings);
  }
}

// The token's substring categories are paid from the call's expression
// steps for each category of a word found, and for each entry that votes:
// a few hundred entries beside those that vote give what the three gave,
// far from the bound; 20,000 a token (generated names that vote for
// nothing, or copies of one that votes) on 128 known words a token end at
// the bound with warning 4101 once, and the words past it vote nothing.
TEST(GenderRun, ManySubstringCategoriesEndAtTheBound) {
  std::string kims, marys;
  // The comma makes both appends the loop body, so each string ends up with 128 words that
  // genders.vcb knows. KIM hits two categories and MARY one, which is why the checks on the two
  // bounded rows differ.
  for (int i = 0; i < 128; ++i) kims += "KIM ", marys += "MARY ";
  struct row {
    const char* what;
    int entries;  // added to each token
    bool copies;  // of FEMALE F, else C0 M, C1 M, ...
    std::vector<std::string> tokens;
    std::string gender;
    std::vector<int> scores;
    bool spent;
  } rows[] = {
      {"300 entries a token", 300, false, {"JOHN PAUL KIM", "TED TED", "MARY JANE TED TED"}, "U", {3, 3, 4}, false},
      {"20,000 entries a token", 20000, false, {kims, kims, kims}, "", {}, true},
      {"20,000 copies of FEMALE a token", 20000, true, {marys, marys, marys}, "F", {}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    GenderKb kb;
    for (int at = 0; at < 3; ++at)
      for (int j = 0; j < r.entries; ++j) {
        // A copy repeats the category name FEMALE, so each entry votes F again for the same word.
        // The generated names differ from one another and from the vocabulary's categories, so
        // they add only the work of comparing.
        const std::string name = r.copies ? "FEMALE" : "C" + std::to_string(j);
        ASSERT_EQ(zx_aaaarh(kb.s(), 0, at, name.c_str(), r.copies ? "F" : "M"), 0);
      }
    InfoPtr info;
    const auto res = kb.parsed(r.tokens, info.p);
    EXPECT_EQ(res.rc, 0) << kb.session().last_error_text();
    // An empty gender in the row means no expectation: when KIM's votes are cut off, M and F may
    // be level or one apart, so the winner depends on where the steps run out.
    if (!r.gender.empty()) {
      EXPECT_EQ(res.gender, r.gender);
    }
    // The step budget lives in the session's call state and still holds the figures of the last
    // call, so it can be read after the run. The unbounded row must have used less than a tenth of
    // it.
    const zx::rx::step_budget& budget = kb.s()->call.expressions;
    EXPECT_EQ(budget.spent, r.spent);
    int warnings = 0;
    // Both the code and the text are compared, so another warning under the same code is not
    // counted. All three tokens are heavy in the bounded rows, yet a single warning is expected
    // for the call.
    for (const auto& [code, said] : zxtest::listed_errors(kb.s()))
      if (code == 4101 && said.find("substring categories of token") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, r.spent ? 1 : 0);
    const std::vector<int> scores = kb.scores(info.p);
    if (!r.spent) {
      EXPECT_EQ(scores, r.scores);
      EXPECT_LT(zx::CALL_EXPRESSION_STEPS - budget.left, zx::CALL_EXPRESSION_STEPS / 10);
      continue;
    }
    ASSERT_EQ(scores.size(), 3u);
    if (r.copies) {
      // Each MARY would vote 20,001 times a token.
      EXPECT_GT(scores[1], 0);
      // The factor 20,001 is the fixture's own FEMALE entry plus the 20,000 copies. Three tokens
      // of 128 words would give 7,680,384 votes without the bound, so a smaller score shows that
      // the run was cut short.
      EXPECT_LT(scores[1], 3 * 128 * 20001);
      continue;
    }
    // KIM votes M and F (the bound may fall between the two); the words
    // past it vote nothing.
    EXPECT_LE(std::abs(scores[0] - scores[1]), 1);
    EXPECT_GT(scores[0], 0);
    // Each KIM gives one vote to M and one to F, so a complete run would reach 384 for both.
    // Staying below that while being above zero shows that the bound fell in the middle of the
    // words.
    EXPECT_LT(scores[0], 3 * 128);
  }
}

// ---- the input paths ----

// The definitions of tests/kb/gender/l2.loc.xml on the parse fixture's
// People definition (ANN G, BEA G, SMITH F; anything else unparsed):
// "Gender" first, then "Name" with M and U flagged default.
class LoadedKb {
 public:
  LoadedKb()
      : kb_(800001, {{"gender/l2.loc.xml", "locale/l2.loc"}, {"parse/people.gmr.xml", "people.gmr"}},
            vault_.path() + ";" + KB + "/gender", false) {}
  zx_session_info_* s() const { return kb_.s(); }
  int load_rc() const { return kb_.load_rc(); }
  std::string last_error() const { return kb_.session().last_error_text(); }

 private:
  // Writes the two vocabularies with a session of its own, which ends before the knowledge base is
  // opened. The result is true in any case, as failures are reported through EXPECT; it exists so
  // that the call can serve as a member initializer.
  static bool vaults_write(const zxtest::TempDir& dir) {
    zxtest::Session writer;
    EXPECT_EQ(zx_aaaaof(writer, 0, (KB + "/parse/people.vcb.xml").c_str(), dir.file("people.vcb").c_str()), 0);
    EXPECT_EQ(zx_aaaaof(writer, 0, (KB + "/gender/genders.vcb.xml").c_str(), dir.file("genders.vcb").c_str()), 0);
    return true;
  }
  zxtest::TempDir vault_;
  // This member is here for its side effect. Members are initialized in the order of declaration,
  // so the folder exists first, then the vocabularies are written into it, and only then does kb_
  // load the locale from that path. Moving kb_ above it would load before the files are there.
  bool written_ = vaults_write(vault_);
  zxtest::LocaleKb kb_;
};

TEST(GenderRun, InputPaths) {
  LoadedKb kb;
  ASSERT_EQ(kb.load_rc(), 0) << kb.last_error();
  int index = -1;
  EXPECT_EQ(zx_gender_defn_index_get_default(kb.s(), &index), 0);
  EXPECT_EQ(index, 1);  // "Name", though "Gender" comes first
  struct row {
    const char* what;
    const char* defn;
    const char* name;
    std::string gender;
    int parse_failed;
    int parse_tokens;
  };
  // The rows separate three ways of getting no vote. An empty name and an unparsed one take the
  // first default, M; a name that parses but finds no gender takes the last, U. BEA SMITH shows
  // the latter, because the grammar accepts BEA while genders.vcb does not list it.
  const row rows[] = {
      {"an empty name: the first default, no parse", "Name", "", "M", 0, 0},
      {"an unparsed name: the first default", "Name", "ZED QUUX", "M", 1, 0},
      {"a parsed name without a decision: the last default", "Name", "BEA SMITH", "U", 0, 4},
      {"a parsed name that votes", "Name", "ANN SMITH", "F", 0, 4},
      {"the default definition is Name", nullptr, "ANN SMITH", "F", 0, 4},
      {"another definition by name", "Gender", "ANN SMITH", "F", 0, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    InfoPtr info;
    char out[ZX_GENDER_VALUE_SIZE] = "?";
    EXPECT_EQ(zx_aaaatd(kb.s(), r.defn, r.name, out, info.p), 0) << kb.last_error();
    EXPECT_EQ(std::string(out), r.gender);
    EXPECT_EQ(flag_of(zx_aaaaxn, info.p), r.parse_failed);
    EXPECT_EQ(flag_of(zx_aaaasz, info.p), r.parse_tokens);
  }
  char out[ZX_GENDER_VALUE_SIZE] = "?";
  // Failed calls still write the output: the question mark set above has to be gone afterwards, so
  // a caller cannot take an old value for the result.
  EXPECT_EQ(zx_gender_determine(kb.s(), "Nobody", "ANN", out), -1110);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(reported(kb.s(), -1110, "No gender analysis definition found for 'ANN'"));
  EXPECT_EQ(zx_gender_determine_by_index(kb.s(), 7, "ANN", out), -1109);
  EXPECT_EQ(zx_gender_determine_by_index(kb.s(), 1, "ANN SMITH", out), 0);
  EXPECT_STREQ(out, "F");
  EXPECT_EQ(zx_gender_determine(nullptr, "Name", "ANN", out), -101);
  EXPECT_EQ(zx_gender_determine(kb.s(), "Name", nullptr, out), -7000);
}

TEST(GenderRun, ParsedInputChecks) {
  GenderKb kb;
  InfoPtr info;
  // Mapping by datatype token name; a slot keyed -1 is skipped.
  zx_token_ tokens[ZX_TOKENS_MAX + 1] = {};
  // MARY sits in the skipped slot and JOHN in the slot keyed to Family. If MARY were read too, F 1
  // and M 1 would tie and give U, so the answer M proves the skip.
  tokens[0].key = -1;
  std::strcpy(tokens[0].value, "MARY");
  tokens[1].key = 2;
  std::strcpy(tokens[1].value, "JOHN");
  char out[ZX_GENDER_VALUE_SIZE] = "?";
  EXPECT_EQ(zx_aaaate(kb.s(), "Name", tokens, 2, out, info.p), 0);
  EXPECT_STREQ(out, "M");
  char name[1028], value[1028];
  EXPECT_EQ(zx_aaaatg(kb.s(), info.p, 2, name, value), 0);
  EXPECT_EQ(std::string(name) + "=" + value, "Family=JOHN");
  EXPECT_EQ(zx_aaaatg(kb.s(), info.p, 0, name, value), 0);
  EXPECT_EQ(std::string(name) + "=" + value, "Given=");
  // The calls above count by the definition's tokens, where Family is index 2. This one is asked
  // for 1, the place JOHN has in the array passed in, and finds the same token.
  EXPECT_EQ(zx_aaaata(kb.s(), info.p, 1, name, value), 0);
  EXPECT_EQ(std::string(name) + "=" + value, "Family=JOHN");

  // One token over the limit is refused and clears the output, while exactly the limit is
  // accepted. The array has ZX_TOKENS_MAX + 1 elements, so the count passed stays within it in
  // both calls.
  EXPECT_EQ(zx_aaaate(kb.s(), "Name", tokens, ZX_TOKENS_MAX + 1, out, nullptr), -7000);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(zx_aaaate(kb.s(), "Name", tokens, ZX_TOKENS_MAX, out, nullptr), 0);

  // The definition is broken in one way at a time and mended before the next step, so each code
  // has a single cause. A missing parse definition stops both parsed and unparsed input.
  kb.defn(DK_GENDER, 0).parse_defn = -1;
  EXPECT_EQ(zx_gender_determine_parsed(kb.s(), "Name", tokens, 2, out), -1107);
  EXPECT_EQ(zx_gender_determine(kb.s(), "Name", "JOHN", out), -1107);
  kb.defn(DK_GENDER, 0).parse_defn = 0;
  kb.defn(DK_GENDER, 0).allow_parsed_input = 0;
  EXPECT_EQ(zx_gender_determine_parsed_by_index(kb.s(), 0, tokens, 2, out), -4002);
  kb.defn(DK_GENDER, 0).allow_parsed_input = 1;
  kb.defn(DK_GENDER, 0).valid = 0;
  EXPECT_EQ(zx_gender_determine_parsed(kb.s(), "Name", tokens, 2, out), -409);
}

// ---- word analysis ----

TEST(GenderRun, WordAnalysisDetails) {
  {
    SCOPED_TRACE("match regexlibs see the word as chopped, only when no vocabulary voted");
    GenderKb kb;
    InfoPtr info;
    EXPECT_EQ(kb.parsed({"andrea"}, info.p).gender, "F");
    char text[1028];
    EXPECT_EQ(zx_gender_info_word_uppercased_get_by_token(kb.s(), info.p, 0, 0, text), 0);
    EXPECT_STREQ(text, "ANDREA");
    EXPECT_EQ(zx_gender_info_cat_regexlib_info_by_token_get(kb.s(), info.p, 0, 0, 0, text), 0);
    EXPECT_STREQ(text, "F");
    // The expression a$ distinguishes case, so the same name in capitals misses and falls back to
    // U. The record above shows that the uppercased form is kept as well, but that is not what the
    // regexlib is matched against.
    EXPECT_EQ(kb.parsed({"ANDREA"}).gender, "U");
    EXPECT_EQ(kb.parsed({"MARY"}, info.p).gender, "F");
    int skipped = -1;
    EXPECT_EQ(zx_gender_info_cat_regexlibs_skipped_by_token_get(kb.s(), info.p, 0, &skipped), 0);
    EXPECT_EQ(skipped, 1);
    int count = -1;
    EXPECT_EQ(zx_gender_info_vocab_cat_by_token_count_get(kb.s(), info.p, 0, 0, 0, &count), 0);
    EXPECT_EQ(count, 1);
  }
  {
    SCOPED_TRACE("a vocabulary's stop flag ends the search for the word");
    GenderKb kb(true);
    EXPECT_EQ(kb.parsed({"KIM"}).gender, "M");  // M 2, F 1
    // With the flag on genders.vcb the MALE entry for KIM in more.vcb is not reached. What is left
    // is one vote each for M and F, a tie, so the default U is returned instead of M.
    ASSERT_EQ(zx_gender_defn_vocabulary_info_set_by_index(kb.s(), 0, 0, "genders.vcb", 1), 0);
    EXPECT_EQ(kb.parsed({"KIM"}).gender, "U");  // M 1, F 1
  }
  {
    SCOPED_TRACE("a fuzzy hit is recorded with the word found");
    GenderKb kb;
    // This run comes before fuzzy lookup is switched on, to show that JOHNN has no exact entry and
    // votes nothing. The M of the next run can then come only from the similar word JOHN.
    EXPECT_EQ(kb.parsed({"JOHNN"}).gender, "U");
    ASSERT_EQ(zx_gender_defn_fuzzy_vocab_lookup_params_set(kb.s(), 0, 1, 70), 0);
    InfoPtr info;
    EXPECT_EQ(kb.parsed({"JOHNN"}, info.p).gender, "M");
    char word[1028], norm[1028], fuzzy[1028], value[ZX_GENDER_VALUE_SIZE];
    EXPECT_EQ(zx_aaaatc(kb.s(), info.p, 0, word, norm, fuzzy, value), 0);
    EXPECT_EQ(std::string(word) + "|" + norm + "|" + fuzzy + "|" + value, "JOHNN|JOHNN|JOHN|M");
    EXPECT_EQ(zx_gender_info_fuzzy_match_by_token_get(kb.s(), info.p, 0, 0, 0, fuzzy), 0);
    EXPECT_STREQ(fuzzy, "JOHN");
  }
  {
    SCOPED_TRACE("an allocation failure in a lookup is returned, never a gender");
    // The n-th allocation of the run fails; the first run of a fuzzy lookup
    // builds the vocabulary's similar-word index, so some n fail there.
    bool failed = false;
    for (long n = 1; n < 400; ++n) {
      // A new fixture for each n, so that every run starts without the similar-word index and goes
      // through the same allocations as the one before, with the failure one step later.
      GenderKb kb;
      ASSERT_EQ(zx_gender_defn_fuzzy_vocab_lookup_params_set(kb.s(), 0, 1, 70), 0);
      zx_token_ given{0, "JOHNN"};
      char out[ZX_GENDER_VALUE_SIZE] = "?";
      alloc_countdown = n;
      zxtest::alloc_raw = failing_malloc;
      const int rc = zx_gender_determine_parsed(kb.s(), "Name", &given, 1, out);
      // The allocator is put back directly after the call, before any check runs, so that the
      // countdown covers only allocations of the run itself. A fixture built in the next round
      // must not meet the failing one either.
      zxtest::alloc_raw = std::malloc;
      if (rc < 0) {
        EXPECT_EQ(rc, -1001) << n;
        EXPECT_STREQ(out, "") << n;
        failed = true;
      } else {
        EXPECT_STREQ(out, "M") << n;
      }
      // The loop ends by itself once the failure point lies past the last allocation. If a run
      // makes 12 allocations, n = 13 leaves the countdown at 1. Without the check on failed below,
      // a run that never used the hook would pass unnoticed.
      if (alloc_countdown > 0) break;  // the run needed fewer than n
    }
    EXPECT_TRUE(failed);
  }
}

// ---- the file part ----

std::string prop(const std::string& name, const std::string& value) {
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// Builds the XML of a data table, pairing the cells of a row with the columns by position, so a
// row must not be longer than the column list. Text goes in unescaped and therefore must not
// contain markup characters. With an empty type the bare table is returned, to stand directly in a
// token; otherwise it is wrapped in an include of that type.
std::string table(const std::string& type, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<data length=\"" + std::to_string(rows.size()) + "\"><layout width=\"" +
                    std::to_string(columns.size()) + "\">";
  for (const std::string& c : columns)
    out += std::string("<column type=\"") + (c == "Default" ? "int" : "string") + "\">" + c + "</column>";
  out += "</layout>";
  for (const auto& row : rows) {
    out += "<record>";
    for (size_t i = 0; i < row.size(); ++i) out += "<field column=\"" + columns[i] + "\">" + row[i] + "</field>";
    out += "</record>";
  }
  out += "</data>";
  return type.empty() ? out
                      : "<include name=\"" + type + "\"><file type=\"" + type + "\" version=\"7.0\">" + out +
                            "</file></include>";
}

const std::string VALUES =
    table("Gender Values", {"Description", "Value", "Default"}, {{"Male", "M", "0"}, {"Female", "F", "1"}});

std::string token(const std::string& body) {
  return "<include name=\"Parse Substring\"><file type=\"Parse Substring\" version=\"7.0\">" + prop("Name", "Given") +
         body + "</file></include>";
}

const std::string CATEGORIES = table("", {"Category", "Gender"}, {{"FEMALE", "F"}});

// Puts one definition G with one token Given into a locale. The values and the token body are
// inserted as they are, so a row can leave out or damage either part without touching the rest.
std::string locale_text(const std::string& values, const std::string& token_body) {
  return "<file type=\"Locale\" version=\"7.0\"><include name=\"Devoredeva\"><file type=\"Devoredeva\" "
         "version=\"7.0\">" +
         prop("Name", "G") + prop("Datatype", "Name") + prop("Vocabulary", "small.vcb") + values + token(token_body) +
         "</file></include></file>";
}

TEST(GenderDefnFile, ReadingChecksAndRoundTrip) {
  struct row {
    const char* what;
    std::string values, token_body;
    int code;             // reported (0: read cleanly)
    const char* message;  // in that report
  };
  const row rows[] = {
      {"clean", VALUES, prop("Stop Flag", "1") + CATEGORIES, 0, nullptr},
      {"no Gender Values", "", CATEGORIES, -310, "\"Gender Values\" table is missing"},
      {"no Default column", table("Gender Values", {"Description", "Value"}, {{"Male", "M"}}), CATEGORIES, -310,
       "Column \"Default\""},
      {"no Category column", VALUES, table("", {"Gender"}, {{"F"}}), -310, "Column \"Category\""},
      {"no Gender column in Match Regexlibs", VALUES,
       table("Match Regexlibs", {"Regexlib"}, {{"names.rgx"}}) + CATEGORIES, -310,
       "Column \"Gender\" is missing from the match regexlibs of gender analysis definition 'G', token 'Given'"},
      {"a match regexlib that cannot load", VALUES,
       prop("Stop Flag", "1") + table("Match Regexlibs", {"Regexlib", "Gender"}, {{"missing.rgx", "F"}}) + CATEGORIES,
       0, "Unable to load a match regexlib of gender analysis definition 'G', token 'Given'"},
      {"values sharing a first byte", table("Gender Values", {"Description", "Value", "Default"},
                                            {{"a", "MA", "0"}, {"b", "MO", "1"}}),
       CATEGORIES, -310, "share their first byte"},
      {"a category naming no value", VALUES, table("", {"Category", "Gender"}, {{"FEMALE", "F"}, {"MALE", "X"}}),
       -310, "Column \"Gender\" of gender analysis definition 'G', token 'Given' names gender 'X'"},
      {"a match regexlib naming no value", VALUES,
       table("Match Regexlibs", {"Regexlib", "Gender"}, {{"missing.rgx", ""}}) + CATEGORIES, -310,
       "Column \"Match Regexlibs: Gender\" of gender analysis definition 'G', token 'Given' names gender ''"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    GenderKb kb;
    xml_ptr loc(zxtest::parse_container(kb.s(), locale_text(r.values, r.token_body)));
    const int rc = defn_read_all(kb.s(), zxtest::ENUSA, DK_GENDER, loc.get());
    // A row is clean only if it names no message. Code 0 together with a message means that some
    // report with that text is expected under any code, as for the regexlib that cannot load.
    const bool clean = r.code == 0 && !r.message;
    EXPECT_EQ(rc, clean ? 0 : 520) << kb.session().last_error_text();
    // The fixture's own definition keeps index 0 and G becomes index 1. G is expected in the table
    // even when reading finds a fault; it is then marked not valid instead of being dropped.
    ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_GENDER].count(), 2u);
    defn_record& g = kb.defn(DK_GENDER, 1);
    EXPECT_EQ(g.valid, clean ? 1u : 0u);
    if (r.message) {
      EXPECT_TRUE(reported(kb.s(), r.code, r.message)) << kb.session().last_error_text();
    }
    // Whatever was read is written back and reads the same.
    zx_xml_file* raw = nullptr;
    ASSERT_EQ(xml_file_create(kb.s(), "Locale", "7.0", &raw), 0);
    xml_ptr first(raw);
    // Reading left this at 0 in the faulty rows. Setting it puts every row through the same write,
    // and the same is done for the copy read back.
    g.valid = 1;
    ASSERT_EQ(locale_defn_write(*kb.s(), *first, g), 0) << kb.session().last_error_text();
    // This frees the records of the table, so g must not be used after it. The fixture's
    // definition goes as well, which is why the one read back is found at index 0.
    defn_table_free(*kb.s(), locale_defs_of(kb.locale()).tables[DK_GENDER]);
    defn_read_all(kb.s(), zxtest::ENUSA, DK_GENDER, first.get());
    ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_GENDER].count(), 1u);
    defn_record& again = kb.defn(DK_GENDER, 0);
    again.valid = 1;
    ASSERT_EQ(xml_file_create(kb.s(), "Locale", "7.0", &raw), 0);
    xml_ptr second(raw);
    ASSERT_EQ(locale_defn_write(*kb.s(), *second, again), 0);
    // The two written files are compared with each other and not with the input text, as a faulty
    // input has parts that were not read. The result of the second reading is not checked, because
    // the same faults may be reported again.
    xmltest::expect_equal(*first, *second);
  }
  // The stop flag and the unloadable regexlib survive the round trip.
  GenderKb kb;
  // Row 5 is the one with the stop flag and the regexlib that cannot load, picked by position, so
  // a row inserted before it shifts this index.
  xml_ptr loc(zxtest::parse_container(kb.s(), locale_text(VALUES, rows[5].token_body)));
  defn_read_all(kb.s(), zxtest::ENUSA, DK_GENDER, loc.get());
  int stop = -1;
  EXPECT_EQ(zx_aaaaqs(kb.s(), 1, 0, &stop), 0);
  EXPECT_EQ(stop, 1);
  char name[ZX_GENDER_REGEXLIB_NAME_SIZE], value[ZX_GENDER_VALUE_SIZE];
  EXPECT_EQ(zx_aaaauq(kb.s(), 1, 0, 0, name, value), 0);
  EXPECT_EQ(std::string(name) + "/" + value, "missing.rgx/F");
}

// ---- the exports ----

TEST(GenderDefnExports, ValuesCategoriesAndRegexlibs) {
  GenderKb kb;
  zx_session_info_* s = kb.s();
  char value[ZX_GENDER_VALUE_SIZE], desc[ZX_GENDER_DESC_SIZE], abbrev[ZX_GENDER_ABBREV_SIZE];
  int dflt = -1, count = -1;
  // Empties the value list of the fixture, so the count of 2 checked below covers only the two
  // values accepted here. The categories of the tokens stay in place.
  ASSERT_EQ(zx_aaaarc(s, 0), 0);
  // Values are kept in at most 4 bytes, so MALES is stored as MALE. That is why the clash with MO
  // names MALE: the two share the byte M.
  EXPECT_EQ(zx_aaaard(s, 0, "MALES", "Male", 1), 0);
  EXPECT_EQ(zx_aaaard(s, 0, "\xC3\x84\xC3\x96\xC3\x9C", "Umlauts", 0), 0);  // 6 bytes
  EXPECT_EQ(zx_aaaard(s, 0, "MO", "clash", 0), -7000);
  EXPECT_TRUE(reported(s, -7000, "shares its first byte with 'MALE'"));
  EXPECT_EQ(zx_aaaard(s, 0, "", "empty", 0), -7000);
  EXPECT_EQ(zx_aaaadg(s, 0, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_aaaadi(s, 0, 0, value, desc, &dflt), 0);
  EXPECT_EQ(std::string(value) + "/" + desc + "/" + std::to_string(dflt), "MALE/Male/1");
  EXPECT_EQ(zx_aaaadi(s, 0, 1, value, desc, &dflt), 0);
  EXPECT_STREQ(value, "\xC3\x84\xC3\x96");  // cut whole at 4 bytes
  EXPECT_EQ(zx_aaaadi(s, 0, 2, value, desc, &dflt), -2001);
  EXPECT_STREQ(value, "");

  // Token 1 already has MALE, FEMALE and NICK from the fixture, so this entry is the fourth, at
  // index 3. Its 90 letters are cut to 80.
  EXPECT_EQ(zx_aaaarh(s, 0, 1, std::string(90, 'C').c_str(), "F"), 0);
  EXPECT_EQ(zx_aaaaqt(s, 0, 1, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(zx_aaaaqu(s, 0, 1, 3, abbrev, value), 0);
  EXPECT_EQ(std::string(abbrev), std::string(80, 'C'));
  EXPECT_EQ(zx_aaaarh(s, 0, 1, "", "F"), -7000);
  EXPECT_EQ(zx_aaaarg(s, 0, 1), 0);
  EXPECT_EQ(zx_aaaaqt(s, 0, 1, &count), 0);
  EXPECT_EQ(count, 0);

  // Match regexlibs hold one use each.
  const int32_t endings = kb.regexlib_slot("endings");
  ASSERT_GE(endings, 0);
  // The single use is the one of token 0. Adding the library to token 2 makes it 2, and switching
  // that entry to names.rgx gives the use back. Copying the definition takes another for the
  // copy's token 0, and deleting the copy releases it.
  EXPECT_EQ(kb.regexlib_uses(endings), 1);
  EXPECT_EQ(zx_aaaarj(s, 0, 2, "endings.rgx", "F"), 0);
  EXPECT_EQ(kb.regexlib_uses(endings), 2);
  // An add that fails must leave no half-made entry behind, so the count stays at the one entry
  // added before.
  EXPECT_LT(zx_aaaarj(s, 0, 2, "missing.rgx", "F"), 0);
  EXPECT_EQ(zx_aaaaqq(s, 0, 2, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(zx_gender_defn_token_regexlib_info_set(s, 0, 2, 0, "names.rgx", "MALES"), 0);
  EXPECT_EQ(kb.regexlib_uses(endings), 1);
  char name[ZX_GENDER_REGEXLIB_NAME_SIZE];
  EXPECT_EQ(zx_aaaauq(s, 0, 2, 0, name, value), 0);
  EXPECT_EQ(std::string(name) + "/" + value, "names.rgx/MALE");
  // A name that does not load keeps the entry whole: name, value and the
  // regexlib's use.
  const int32_t names = kb.regexlib_slot("names");
  ASSERT_GE(names, 0);
  EXPECT_EQ(kb.regexlib_uses(names), 1);
  EXPECT_LT(zx_gender_defn_token_regexlib_info_set(s, 0, 2, 0, "missing.rgx", "F"), 0);
  EXPECT_EQ(zx_aaaauq(s, 0, 2, 0, name, value), 0);
  EXPECT_EQ(std::string(name) + "/" + value, "names.rgx/MALE");
  EXPECT_EQ(kb.regexlib_uses(names), 1);
  int copy = -1;
  EXPECT_EQ(zx_aaaauh(s, "Name", "Copy", &copy), 0);
  EXPECT_EQ(kb.regexlib_uses(endings), 2);
  EXPECT_EQ(zx_aaaauk(s, copy), 0);
  EXPECT_EQ(kb.regexlib_uses(endings), 1);
  EXPECT_EQ(zx_aaaari(s, 0, 0), 0);
  EXPECT_EQ(kb.regexlib_uses(endings), 0);

  // Edits need an edit session; the fuzzy setter and unloading do not.
  s->edit = 0;
  EXPECT_EQ(zx_aaaard(s, 0, "X", "x", 0), -902);
  EXPECT_EQ(zx_aaaarf(s, 0, 0, 1), -902);
  EXPECT_EQ(zx_gender_defn_fuzzy_vocab_lookup_params_set(s, 0, 1, 101), -7000);
  EXPECT_EQ(zx_gender_defn_fuzzy_vocab_lookup_params_set(s, 0, 1, 70), 0);
  unsigned enabled = 0;
  int threshold = 0;
  EXPECT_EQ(zx_gender_defn_fuzzy_vocab_lookup_params_get(s, 0, &enabled, &threshold), 0);
  // Folds both outputs into one number, so that 1070 stands for enabled 1 and threshold 70. The
  // refused threshold of 101 must not have been stored.
  EXPECT_EQ(enabled * 1000 + static_cast<unsigned>(threshold), 1070u);
  EXPECT_EQ(zx_aaaaqs(s, 0, 0, nullptr), -7000);
}

TEST(GenderInfo, AccessorsOnOneRunAndAReusedRecord) {
  GenderKb kb;
  zx_session_info_* s = kb.s();
  ASSERT_EQ(zx_gender_defn_normalization_regexlib_add(s, 0, "names.rgx"), 0);
  InfoPtr info;
  // F 1 and U 1 tie: the default.
  ASSERT_EQ(kb.parsed({"  mary  jo", "", "TED"}, info.p).gender, "U");
  int n = -1;
  EXPECT_EQ(zx_gender_info_word_count_per_token_get(info.p, 0, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_gender_info_word_count_per_token_get(info.p, 3, &n), -2001);
  char text[1028], value[ZX_GENDER_VALUE_SIZE];
  EXPECT_EQ(zx_gender_info_word_get_by_token(s, info.p, 0, 1, text), 0);
  EXPECT_STREQ(text, "jo");
  EXPECT_EQ(zx_gender_info_norm_regexlib_count_get(s, info.p, 0, &n), 0);
  EXPECT_EQ(n, 1);
  int matched = -1;
  EXPECT_EQ(zx_gender_info_word_norm_get_by_token(s, info.p, 0, 0, 0, text, &matched), 0);
  EXPECT_STREQ(text, "MARY");
  EXPECT_EQ(zx_gender_info_word_norm_get_by_token(s, info.p, 0, 0, 1, text, &matched), -2001);
  EXPECT_EQ(zx_gender_info_vocab_count_get(s, info.p, 0, &n), 0);
  EXPECT_EQ(n, 1);
  char category[1028];
  EXPECT_EQ(zx_gender_info_vocab_cat_by_token_get(s, info.p, 0, 0, 0, 0, category, value), 0);
  EXPECT_EQ(std::string(category) + "/" + value, "FEMALE/F");
  EXPECT_EQ(zx_gender_info_vocab_cat_by_token_get(s, info.p, 0, 0, 1, 0, category, value), -2001);
  EXPECT_EQ(zx_gender_info_vocab_cat_by_token_get(s, info.p, 2, 0, 0, 0, category, value), 0);
  EXPECT_EQ(std::string(category) + "/" + value, "NICK/U");
  EXPECT_EQ(zx_aaaatb(info.p, &n), 0);
  EXPECT_EQ(n, 3);  // MARY F, jo nothing, TED U
  EXPECT_EQ(kb.scores(info.p), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(zx_gender_info_score_get(s, info.p, 3, &n), -2001);
  // A null record reads as empty: every output is cleared.
  n = 7;
  EXPECT_EQ(zx_gender_info_score_get(s, nullptr, 0, &n), 0);
  EXPECT_EQ(n, 0);
  n = 7;
  EXPECT_EQ(zx_gender_info_cat_regexlibs_skipped_by_token_get(s, nullptr, 0, &n), 0);
  EXPECT_EQ(n, 0);

  // The record is emptied by the next run.
  ASSERT_EQ(kb.parsed({"JOHN"}, info.p).gender, "M");
  EXPECT_EQ(zx_aaaatb(info.p, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(zx_aaaatf(info.p, &n), 0);
  EXPECT_EQ(n, 3);
}

}  // namespace
