// The demonstration knowledge base on realistic data: its name vocabularies
// and schemes are made at build time from the census lists of kb/data.
// Match codes of name variants, gender of names drawn from the lists, the
// address and phone match definitions of ENUSA, and standard forms.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;

class DemoNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(zx_session_encoding_set(s, 13), 0);
    ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  }
  std::string code(const char* defn, unsigned sens, const std::string& text) {
    char buf[400] = {0};
    const int rc = zx_match(s, defn, sens, text.c_str(), buf);
    EXPECT_GE(rc, 0) << text << ": " << s.last_error_text();
    return buf;
  }
  Session s{TARVEX_DEMO_KB};
};

// Each variant against "John Smith": the highest sensitivity at which they
// still share a code, and the lowest at which they differ (0: never).
TEST_F(DemoNames, NameVariantsShareCodesDownToTheirLevel) {
  const struct {
    const char* variant;
    unsigned shares_at;  // shares a code at this sensitivity and below
    unsigned differs_at; // and differs at this one (0: nowhere checked)
  } rows[] = {
      {"JOHN SMITH", 95, 0},
      {"  john   smith ", 95, 0},
      {"Smith, John", 95, 0},
      {"SMITH,JOHN", 95, 0},
      {"John Smyth", 85, 90},   // the sound-alike rules run at 85 and below
      {"J Smith", 75, 80},      // the given name shrinks to its initial at 75
      {"J. Smith", 75, 80},
      {"Jon Smith", 0, 85},     // a name of its own
      {"John Smart", 0, 85},
      {"Jane Smith", 0, 85},
  };
  for (const auto& r : rows) {
    if (r.shares_at) {
      EXPECT_EQ(code("Name", r.shares_at, r.variant), code("Name", r.shares_at, "John Smith")) << r.variant;
      EXPECT_EQ(code("Name", 50, r.variant), code("Name", 50, "John Smith")) << r.variant;
    }
    if (r.differs_at) {
      EXPECT_NE(code("Name", r.differs_at, r.variant), code("Name", r.differs_at, "John Smith")) << r.variant;
    }
  }
  // A nickname and its formal name take the same path at 85 and below.
  const char* pairs[][2] = {{"Bill Smith", "William Smith"}, {"Bob Jones", "Robert Jones"},
                            {"Peggy Lopez", "Margaret Lopez"}, {"Smith, Bill", "William Smith"}};
  for (const auto& p : pairs) {
    EXPECT_EQ(code("Name", 85, p[0]), code("Name", 85, p[1])) << p[0];
    EXPECT_NE(code("Name", 90, p[0]), code("Name", 90, p[1])) << p[0];
  }
}

// The family name put first parses: its tokens are the same as the name's
// written the usual way, and the comma is in no token.
TEST_F(DemoNames, FamilyNameFirstParses) {
  const struct {
    const char* text;
    const char* given;
    const char* middle;
    const char* family;
    const char* suffix;
  } rows[] = {
      {"Smith, John", "John", "", "Smith", ""},
      {"GARCIA,MARIA ELENA", "MARIA", "ELENA", "GARCIA", ""},
      {"Smith, John Q., Jr.", "John", "Q.", "Smith", "Jr."},
      {"John Smith, Jr.", "John", "", "Smith", "Jr."},
      {"Oliver Smithjr", "Oliver", "", "Smith", "jr"},  // a glued suffix is set apart, IV inside a name is not
      {"Olivia Ivanov", "Olivia", "", "Ivanov", ""},
  };
  for (const auto& r : rows) {
    zx_token_ tokens[ZX_TOKENS_MAX];
    int count = 0;
    ASSERT_EQ(zx_parse(s, "Name", r.text, tokens, &count), 0) << r.text;
    ASSERT_EQ(count, 5) << r.text;
    EXPECT_STREQ(tokens[1].value, r.given) << r.text;
    EXPECT_STREQ(tokens[2].value, r.middle) << r.text;
    EXPECT_STREQ(tokens[3].value, r.family) << r.text;
    EXPECT_STREQ(tokens[4].value, r.suffix) << r.text;
  }
}

// Every fifth census given name, as "<name> Smith": a name that at least
// 90% of its bearers share one sex gets that sex; a name near parity (40%
// to 60%) gets U.  The expectation is worked out here from the frequency
// list itself.
TEST_F(DemoNames, GenderAgreesWithTheCensusLists) {
  std::ifstream in(std::string(TARVEX_SOURCE_KB) + "/data/given_frequency.tsv");
  ASSERT_TRUE(in) << "kb/data/given_frequency.tsv";
  std::string line;
  int checked = 0, one_sex = 0, parity = 0;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % 5) continue;
    std::istringstream fields(line);
    std::string name;
    double male = 0, female = 0;
    fields >> name >> male >> female;
    const double share = male / (male + female);  // of the name's bearers, the men
    char expected = 0;
    if (share >= 0.9 + 1e-9) expected = 'M';
    else if (share <= 0.1 - 1e-9) expected = 'F';
    else if (share >= 0.4 && share <= 0.6) expected = 'U';
    else continue;  // between: a name of both sexes, the vote decides
    std::string text = name;
    for (size_t i = 1; i < text.size(); ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    text += " Smith";
    char gender[ZX_GENDER_VALUE_SIZE] = {0};
    ASSERT_GE(zx_gender_determine(s, "Name", text.c_str(), gender), 0) << text;
    EXPECT_EQ(gender[0], expected) << text << " (" << share << " male)";
    ++checked;
    (expected == 'U' ? parity : one_sex) += 1;
  }
  EXPECT_GE(checked, 1000);
  EXPECT_GT(parity, 0);
  EXPECT_GT(one_sex, 900);
}

// Addresses and phone numbers: each row's variants share a code with its
// first at the sensitivity given, and the rows differ from one another.
TEST_F(DemoNames, AddressAndPhoneVariantsShareCodes) {
  const struct {
    const char* defn;
    unsigned sens;
    std::vector<const char*> same;
  } rows[] = {
      {"Address", 95, {"1600 N Main St Apt 4", "1600 North Main Street, Apartment 4", "1600 n. main st. apt. 4",
                       "1600  NORTH  MAIN  STR  APT 4"}},
      {"Address", 95, {"350 Fifth Ave Suite 200", "350 FIFTH AVENUE STE 200", "350 Fifth Av., Suite 200"}},
      {"Address", 95, {"12 W Elm Blvd", "12 West Elm Boulevard", "12 west elm boul"}},
      {"Address", 95, {"1600 N Main St Apt 5"}},
      {"Phone", 95, {"(217) 555-0123", "217.555.0123", "+1 217 555 0123", "1-217-555-0123", "2175550123"}},
      {"Phone", 95, {"217-555-0123 ext. 45", "(217) 555-0123 x45", "+1 217 555 0123 extension 45"}},
      {"Phone", 95, {"(217) 555-0124"}},
  };
  std::vector<std::string> firsts;
  for (const auto& r : rows) {
    const std::string first = code(r.defn, r.sens, r.same[0]);
    for (const char* v : r.same) EXPECT_EQ(code(r.defn, r.sens, v), first) << r.same[0] << " ~ " << v;
    for (const std::string& other : firsts) EXPECT_NE(first, other) << r.same[0];
    firsts.push_back(first);
  }
  // Below 90 the extension no longer counts.
  EXPECT_EQ(code("Phone", 85, "(217) 555-0123 x45"), code("Phone", 85, "217 555 0123"));
}

// Standard forms: names through their parse (the family name first too),
// addresses word by word, phone numbers as (area) exchange-line x extension.
TEST_F(DemoNames, StandardForms) {
  const struct {
    const char* defn;
    const char* in;
    const char* out;
  } rows[] = {
      {"Name", "Smith, John", "John Smith"},
      {"Name", "JONES, MARY ANN", "Mary Ann Jones"},
      {"Name", "bill o'neil jr", "Bill O'Neil, Jr"},
      {"Address", "1600 north main street apartment 4", "1600 N MAIN ST APT 4"},
      {"Address", "350 Fifth Avenue Suite 200", "350 FIFTH AVE STE 200"},
      {"Address", "12 southwest elm boul", "12 SW ELM BLVD"},
      {"Phone", "+1 217.555.0123 ext. 45", "(217) 555-0123 x45"},
      {"Phone", "1-217-555-0123", "(217) 555-0123"},
      {"Phone", "217 555 0123 X45", "(217) 555-0123 x45"},
      {"Phone", "555-0123", "555-0123"},  // no area code: left as it is
  };
  for (const auto& r : rows) {
    char out[ZX_TOKEN_VALUE_SIZE] = {0};
    EXPECT_GE(zx_standardize(s, r.defn, r.in, out), 0) << r.in << ": " << s.last_error_text();
    EXPECT_STREQ(out, r.out) << r.in;
  }
}

}  // namespace
