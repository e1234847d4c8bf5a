// Category records and the category registry of the loaded knowledge base.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/locale/cat.h"
#include "engine/core/casemap.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"
#include "support/test_support.h"

using zxtest::Session;

namespace {

// Hands back the id the registry gave, with the record's upper-cased name copied into a string
// because rec ends with the call. The check is EXPECT, since ASSERT cannot be used in a function
// that returns a value.
int32_t register_name(zx_session_info_* s, const char* name, std::string* stored = nullptr) {
  category_record rec;
  EXPECT_EQ(zx::category_register(s, rec, name, "a description"), 0) << name;
  if (stored) *stored = rec.name;
  return rec.id;
}

}  // namespace

TEST(Categories, IdsInRegistrationOrderWhateverTheCase) {
  Session s;
  // A new session already holds NUM under id 0, so the first new name gets 1.
  EXPECT_EQ(zx::category_registry_count(s.get()->zem->categories), 1);
  std::string stored;
  EXPECT_EQ(register_name(s, "num"), 0);
  EXPECT_EQ(register_name(s, "street", &stored), 1);
  EXPECT_EQ(stored, "STREET");
  EXPECT_EQ(register_name(s, "Road"), 2);
  EXPECT_EQ(register_name(s, "STREET"), 1);
  EXPECT_EQ(register_name(s, "sTrEeT"), 1);
  // Five calls but two new names, STREET and ROAD, on top of NUM.
  EXPECT_EQ(zx::category_registry_count(s.get()->zem->categories), 3);
}

TEST(Categories, NamesAreUpperCasedByTheCurrentLocale) {
  Session s;
  int32_t i = -1;
  ASSERT_EQ(zx::locale_record_new(*s.get(), &i), 0);
  zx::locale_record_at(*s.get(), i)->code = 123792;  // Turkish (Turkey)
  std::string stored;
  register_name(s, "istanbul", &stored);
  EXPECT_EQ(stored, "ISTANBUL");  // no current locale yet: general rules
  ASSERT_EQ(zx_locale_set(s, 123792), 0);
  register_name(s, "izmir", &stored);
  // U+0130 takes two bytes in UTF-8. Z and R are not hex digits, so each escape ends where it
  // should.
  EXPECT_EQ(stored, "\xC4\xB0ZM\xC4\xB0R");  // dotted capital I
}

TEST(Categories, NameAndDescriptionAreCut) {
  Session s;
  std::string long_name(300, 'a'), long_description(400, 'd');
  category_record rec;
  ASSERT_EQ(zx::category_register(s, rec, long_name.c_str(), long_description.c_str()), 0);
  // Overlong text is shortened, not refused: 300 bytes become 128 and 400 become 256, terminator
  // not counted.
  EXPECT_EQ(std::strlen(rec.name), 128u);
  EXPECT_EQ(std::strlen(rec.description), 256u);
  EXPECT_EQ(rec.id, 1);
}

TEST(Categories, ClonesShareIdsAndRecordsCopy) {
  Session s;
  zx_session_info_* c = nullptr;
  ASSERT_EQ(zx_clone(s, &c), 0);
  // Ids are given out across both sessions: the clone's CITY is found from the original, whose
  // next new name then gets 2.
  EXPECT_EQ(register_name(c, "city"), 1);
  EXPECT_EQ(register_name(s, "CITY"), 1);
  EXPECT_EQ(register_name(s, "state"), 2);
  zx_close(c);
  category_record num, copy;
  zx::category_number_init(s, num);
  EXPECT_STREQ(num.name, "NUM");
  EXPECT_STREQ(num.description, "Number");
  EXPECT_EQ(num.id, 0);
  zx::category_record_copy(s, num, copy);
  EXPECT_STREQ(copy.name, "NUM");
  EXPECT_EQ(copy.id, 0);
}

TEST(Categories, FailedRegistrationLeavesIdMinusOne) {
  Session s;
  category_record rec;
  char warm[] = "x";
  zx::text_uppercase(s, warm, sizeof warm);  // the casing work area is made on first use
  // Fails the first counted allocation from here on, so it has to fall inside the registration and
  // not in the casing set-up.
  zx::fault_arm(1);
  EXPECT_EQ(zx::category_register(s, rec, "town", ""), -1001);
  zx::fault_disarm();
  // Not 0, which is NUM's id.
  EXPECT_EQ(rec.id, -1);
  EXPECT_EQ(register_name(s, "town"), 1);  // the failed one took no id
}
