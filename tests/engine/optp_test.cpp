// Parse-optimisation and fuzzy parameters: session exports, records, file forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/defn/optp.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "support/test_support.h"
#include "tarvex82.h"

using namespace zx;
using zxtest::Session;

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

xml_ptr container(const char* type = "Zivivuruvu") {
  zx_xml_file* f = nullptr;
  EXPECT_EQ(xml_file_create(nullptr, type, "7.0", &f), 0);
  return xml_ptr(f);
}

TEST(OptParamsSession, NewSessionDefaultsAndNoOverride) {
  Session s;
  int levels = 0, limit = 0, length = -1, is_set = -1, value = 1234;
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_default_get(s, &levels), 0);
  EXPECT_EQ(zx_parse_opt_params_resource_limit_default_get(s, &limit), 0);
  EXPECT_EQ(zx_parse_opt_params_input_length_default_get(s, &length), 0);
  EXPECT_EQ(levels, 6);
  EXPECT_EQ(limit, 2800);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(zx_parse_opt_params_resource_limit_override_get(s, &is_set, &value), 0);
  EXPECT_EQ(is_set, 0);
  EXPECT_EQ(value, 1234);  // untouched when not set
  opt_params p;
  opt_params_init(*s.get(), p);
  // A new record starts with levels 5, while the session default is 6. As long as override_flag is
  // 0 the record's number is not in effect, so the field must not be read as the value that
  // applies.
  EXPECT_EQ(p.levels, 5);
  EXPECT_EQ(p.override_flag, 0);
}

// Runs one refused and one accepted value through each setter. A refusal must return -7000, keep
// that code in the session and name the refused value in the error text; `message` only labels a
// failing check.
TEST(OptParamsSession, SettersValidate) {
  struct Case {
    int (*set)(zx_session_info_*, int);
    int bad;
    int good;
    int message;
  };
  // In the levels rows 4 and 11 are refused, 5 and 10 accepted. The limit rows show that a limit
  // is not checked by range alone: 3000 is refused although it lies between the default 2800 and
  // the accepted 7000.
  const Case cases[] = {
      {zx_parse_opt_params_scoring_levels_default_set, 11, 10, 128},
      {zx_parse_opt_params_scoring_levels_override_set, 4, 5, 128},
      {zx_parse_opt_params_resource_limit_default_set, 3000, 7000, 129},
      {zx_parse_opt_params_resource_limit_override_set, 0, 50000, 129},
      {zx_parse_opt_params_input_length_default_set, 3, 2, 1359},
      {zx_parse_opt_params_input_length_override_set, -1, 1, 1359},
  };
  for (const Case& c : cases) {
    Session s;
    EXPECT_EQ(c.set(s, c.bad), -7000) << c.message;
    EXPECT_EQ(s.last_error_code(), -7000);
    EXPECT_NE(s.last_error_text().find(std::to_string(c.bad)), std::string::npos) << s.last_error_text();
    EXPECT_EQ(c.set(s, c.good), 0);
  }
  Session s;
  // A refused value must not be stored, so the getter still reports 2800.
  EXPECT_EQ(zx_parse_opt_params_resource_limit_default_set(s, 3000), -7000);
  int limit = 0;
  EXPECT_EQ(zx_parse_opt_params_resource_limit_default_get(s, &limit), 0);
  EXPECT_EQ(limit, 2800);
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_default_get(nullptr, &limit), -101);
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_default_get(s, nullptr), -7000);
  EXPECT_NE(s.last_error_text().find("levels"), std::string::npos);
  EXPECT_EQ(zx_parse_opt_params_input_length_override_get(s, nullptr, &limit), -7000);
  EXPECT_NE(s.last_error_text().find("is_set"), std::string::npos);
}

TEST(OptParamsSession, OverrideSetGetRemoveAll) {
  Session s;
  ASSERT_EQ(zx_parse_opt_params_scoring_levels_override_set(s, 8), 0);
  ASSERT_EQ(zx_parse_opt_params_resource_limit_override_set(s, 25000), 0);
  ASSERT_EQ(zx_parse_opt_params_input_length_override_set(s, 2), 0);
  int set = 0, v = 0;
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_override_get(s, &set, &v), 0);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_override_remove(s), 0);
  // Marks v so that a getter writing it would show. After the removal the getter reports `set` as
  // 0 and must leave v alone, although 8 is still stored in the session.
  v = -5;
  EXPECT_EQ(zx_parse_opt_params_scoring_levels_override_get(s, &set, &v), 0);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(v, -5);
  EXPECT_EQ(s.get()->opt_overrides.levels, 8);  // the value stays
  EXPECT_EQ(zx_parse_opt_params_override_remove_all(s), 0);
  EXPECT_EQ(zx_parse_opt_params_resource_limit_override_get(s, &set, &v), 0);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(zx_parse_opt_params_input_length_override_get(s, &set, &v), 0);
  EXPECT_EQ(set, 0);
}

TEST(OptParamsCompat, ForwardToSessionExports) {
  Session s;
  int levels = 0, limit = 0, levels_set = 0, limit_set = 9;
  EXPECT_EQ(zx_parse_optimization_params_default_set(s, 7, 10000), 0);
  EXPECT_EQ(zx_parse_optimization_params_default_get(s, &levels, &limit), 0);
  EXPECT_EQ(levels, 7);
  EXPECT_EQ(limit, 10000);
  EXPECT_EQ(zx_parse_optimization_params_default_set(s, 7, 1), -7000);
  // The flags choose what is stored: levels 9 with flag 1 are, while the limit 1 with flag 0 is
  // neither stored nor refused, although the same 1 was refused as a default above.
  EXPECT_EQ(zx_parse_optimization_params_user_set(s, 1, 9, 0, 1), 0);
  // Unlike the override getters, this form writes the value even when its flag is 0, so 77 becomes
  // 0.
  limit = 77;
  EXPECT_EQ(zx_parse_optimization_params_user_get(s, &levels_set, &levels, &limit_set, &limit), 0);
  EXPECT_EQ(levels_set, 1);
  EXPECT_EQ(levels, 9);
  EXPECT_EQ(limit_set, 0);
  EXPECT_EQ(limit, 0);
  EXPECT_EQ(zx_parse_optimization_params_user_remove(s, 1, 0), 0);
  EXPECT_EQ(zx_parse_optimization_params_user_get(s, &levels_set, &levels, &limit_set, &limit), 0);
  EXPECT_EQ(levels_set, 0);
  // input length is never touched by the older forms
  EXPECT_EQ(s.get()->opt_defaults.input_length, 0);
}

TEST(OptParamsCompat, ImplementedForLocaleAndHooks) {
  int flag = 0;
  EXPECT_EQ(zx_guess_defn_implemented_for_locale(nullptr, 3, 4, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_guess_defn_implemented_for_locale(nullptr, 3, 4, nullptr), -7000);
  Session s;
  double score = 0.5;
  int guessed = 0;
  EXPECT_LT(zx_locale_score(s, "G", "text", 29840, &score), 0);
  EXPECT_EQ(score, 0.5);  // only on success
  EXPECT_LT(zx_locale_guess(s, "G", "text", &guessed, 1, &guessed), 0);
  int o = 0, l = 0, m = 0;
  EXPECT_LT(zx_parse_defn_optimization_params_get(s, "P", &o, &l, &m), 0);
}

TEST(OptParamsRecord, EffectiveValuesAndOverrideSwitch) {
  Session s;
  opt_params p;
  opt_params_init(*s.get(), p);
  EXPECT_EQ(opt_params_scoring_levels_effective(*s.get(), p), 6);
  // Writes the defaults straight into the session, past the setters' checks. A record with the
  // override off follows the session as it changes: the effective levels go from 6 to 9 with the
  // record untouched.
  s.get()->opt_defaults.levels = 9;
  s.get()->opt_defaults.resource_limit = 7000;
  EXPECT_EQ(opt_params_scoring_levels_effective(*s.get(), p), 9);
  // Switching from 0 to 1 copies the values in effect into the record. From then on the record
  // stands by itself: the default rises to 10 below, and the effective levels stay 9.
  opt_params_override_set(*s.get(), p, 1);
  EXPECT_EQ(p.levels, 9);
  EXPECT_EQ(p.resource_limit, 7000);
  s.get()->opt_defaults.levels = 10;
  EXPECT_EQ(opt_params_scoring_levels_effective(*s.get(), p), 9);
  opt_params_override_set(*s.get(), p, 1);  // already on: nothing copied
  EXPECT_EQ(p.levels, 9);
  // Off and on again takes a fresh copy, which is why levels become 10.
  opt_params_override_set(*s.get(), p, 0);
  opt_params_override_set(*s.get(), p, 1);
  EXPECT_EQ(p.levels, 10);
  opt_params copy;
  // The source has its override off, so its own 5 and 2000 are passed over and the copy receives
  // the session's 10 and 7000. The copied flag stays 0.
  opt_params_effective_copy(*s.get(), opt_params{0, 5, 2000, 1}, copy);
  EXPECT_EQ(copy.override_flag, 0);
  EXPECT_EQ(copy.levels, 10);
  EXPECT_EQ(copy.resource_limit, 7000);
}

TEST(OptParamsFile, PropertyFormRoundTripAndChecks) {
  Session s;
  opt_params p{1, 8, 25000, 1};
  xml_ptr f = container();
  ASSERT_EQ(opt_params_write(*s.get(), *f, p), 0);
  EXPECT_STREQ(xml_property_get(nullptr, *f, "Input Length"), "Long");
  opt_params back;
  opt_params_init(*s.get(), back);
  EXPECT_EQ(opt_params_read(*s.get(), *f, back), 0);
  EXPECT_EQ(back.override_flag, 1);
  EXPECT_EQ(back.levels, 8);
  EXPECT_EQ(back.resource_limit, 25000);
  EXPECT_EQ(back.input_length, 1);

  xml_ptr none = container();
  // With the override off nothing is written, and the reader takes the missing properties as
  // override off: `back` still had the flag at 1 from the read above.
  ASSERT_EQ(opt_params_write(*s.get(), *none, opt_params{0, 8, 25000, 1}), 0);
  EXPECT_EQ(none->property_count, 0);
  EXPECT_EQ(opt_params_read(*s.get(), *none, back), 0);
  EXPECT_EQ(back.override_flag, 0);

  // One good and one bad property. The read returns -320 yet still applies the good one: "Medium"
  // gives 2 and the override comes on, while 99 is dropped.
  xml_ptr odd = container();
  xml_property_add(nullptr, *odd, "Input Length", "Medium");
  xml_property_add(nullptr, *odd, "Levels To Score", "99");
  opt_params r;
  opt_params_init(*s.get(), r);
  EXPECT_EQ(opt_params_read(*s.get(), *odd, r), -320);
  EXPECT_EQ(r.input_length, 2);
  EXPECT_EQ(r.levels, 5);  // refused value not used
  EXPECT_EQ(r.override_flag, 1);
}

TEST(OptParamsFile, RowFormRoundTrip) {
  Session s;
  xml_ptr t = container("Table");
  std::vector<int32_t> types(1, ZX_XML_TYPE_TEXT);
  ASSERT_EQ(xml_column_add(nullptr, *t, "Pattern", ZX_XML_TYPE_TEXT), 0);
  int added = 0;
  ASSERT_EQ(opt_params_columns_add(*s.get(), *t, 1, types, &added), 0);
  EXPECT_EQ(added, 4);
  ASSERT_EQ(types.size(), 5u);
  const opt_params rows[] = {{1, 7, 10000, 2}, {0, 9, 50000, 1}};
  for (const opt_params& p : rows) {
    zx_xml_field fields[5];
    char pat[] = "x";
    fields[0].type = ZX_XML_TYPE_TEXT;
    fields[0].value.text = pat;
    ASSERT_EQ(opt_params_row_fill(*s.get(), p, fields, 1), 0);
    ASSERT_EQ(xml_record_add(nullptr, *t, "k", nullptr, fields), 0);
  }
  // Both records start with values unlike their rows, so what was read can be told from what was
  // left. Row 1 has the override off: b's flag drops to 0, but its levels stay 6 and do not become
  // that row's 9.
  opt_params a{0, 5, 2800, 0}, b{1, 6, 2000, 1};
  EXPECT_EQ(opt_params_row_read(*s.get(), *t, 0, a), 0);
  EXPECT_EQ(a.override_flag, 1);
  EXPECT_EQ(a.levels, 7);
  EXPECT_EQ(a.resource_limit, 10000);
  EXPECT_EQ(a.input_length, 2);
  EXPECT_EQ(opt_params_row_read(*s.get(), *t, 1, b), 0);
  EXPECT_EQ(b.override_flag, 0);
  EXPECT_EQ(b.levels, 6);  // left as it was

  xml_ptr missing = container("Table");
  xml_column_add(nullptr, *missing, "Opt Param Override", ZX_XML_TYPE_TEXT);
  EXPECT_LT(opt_params_row_read(*s.get(), *missing, 0, a), 0);
}

TEST(FuzzyParams, ReadWriteThreshold) {
  Session s;
  struct Case {
    const char* value;  // null: no property
    int rc;
    uint32_t enabled;
    int32_t threshold;
  };
  // Leading digits are enough, so "72abc" gives 72. An empty or absent property turns the lookup
  // off with status 0. "abc" and "150" give -320 and leave the starting state, enabled with 60.
  const Case cases[] = {
      {"85", 0, 1, 85}, {"72abc", 0, 1, 72}, {"", 0, 0, 60}, {nullptr, 0, 0, 60}, {"abc", -320, 1, 60},
      {"150", -320, 1, 60},
  };
  for (const Case& c : cases) {
    xml_ptr f = container();
    if (c.value) xml_property_add(nullptr, *f, "Fuzzy Vocab Threshold", c.value);
    fuzzy_params p{1, 60};
    EXPECT_EQ(fuzzy_params_read(*s.get(), *f, p), c.rc) << (c.value ? c.value : "(none)");
    EXPECT_EQ(p.enabled, c.enabled) << (c.value ? c.value : "(none)");
    EXPECT_EQ(p.threshold, c.threshold) << (c.value ? c.value : "(none)");
  }
  fuzzy_params p;
  fuzzy_params_init(p);
  int32_t th = -1;
  uint32_t en = 9;
  fuzzy_params_get(p, &en, &th);
  EXPECT_EQ(en, 0u);
  EXPECT_EQ(th, -1);
  // Switching off ignores the threshold passed in: the initial 80 stays, not 30.
  fuzzy_params_set(p, 0, 30);
  EXPECT_EQ(p.threshold, 80);
  fuzzy_params_set(p, 1, 30);
  xml_ptr f = container();
  ASSERT_EQ(fuzzy_params_write(*s.get(), *f, p), 0);
  EXPECT_STREQ(xml_property_get(nullptr, *f, "Fuzzy Vocab Threshold"), "30");
}

}  // namespace
