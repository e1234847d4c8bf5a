// Datatypes: records, token rules, the exports and the "Datatype" container.
#include <gtest/gtest.h>

#include <string>

#include "engine/dtyp.h"
#include "engine/fault.h"
#include "engine/sess.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

datatype_record& add(zx_session_info_& s, datatype_table& t, const char* name) {
  int32_t index = -1;
  EXPECT_EQ(datatype_table_add(s, t, name, &index), 0) << name;
  return t.records[index];
}

void add_tokens(zx_session_info_& s, datatype_record& d, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    int32_t pos = -1;
    ASSERT_EQ(datatype_token_append(s, d, &pos), 0);
    ASSERT_EQ(datatype_token_name_set(s, d, pos, n), 0) << n;
  }
}

}  // namespace

TEST(DatatypeRecord, NameRules) {
  Session s;
  datatype_table t;
  datatype_record& d = add(*s.get(), t, " Name ");
  EXPECT_EQ(d.name, "Name");
  EXPECT_EQ(d.editable, 1u);
  EXPECT_EQ(d.index, 0);
  struct Case {
    const char* name;
    int rc;
    const char* message;
  } cases[] = {
      {"Name", -2002, "Datatype 'Name' already exists."},
      {"a,b", -2002, "Datatype name 'a,b' contains a comma."},
      {"", -7000, "'name' is empty."},
      {"NAME", 0, nullptr},  // byte comparison: other letter case is another datatype
  };
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(datatype_table_add(*s.get(), t, c.name, &index), c.rc) << c.name;
    if (c.message) {
      EXPECT_EQ(s.last_error_text(), c.message);
      EXPECT_EQ(index, 99);
    } else {
      EXPECT_EQ(index, 1);
    }
  }
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(datatype_name_check(*&s, nullptr, "x"), -7000);
  EXPECT_EQ(s.last_error_text(), "'loc_info' is null.");
}

TEST(DatatypeRecord, AtMost32Tokens) {
  Session s;
  datatype_table t;
  datatype_record& d = add(*s.get(), t, "Name");
  for (int i = 0; i < 32; ++i) {
    int32_t pos = -1;
    ASSERT_EQ(datatype_token_append(*s.get(), d, &pos), 0);
    EXPECT_EQ(pos, i);
    EXPECT_EQ(d.tokens[i].key, i);
  }
  int32_t pos = 5;
  EXPECT_EQ(datatype_token_append(*s.get(), d, &pos), -316);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(s.last_error_text(), "A datatype holds at most 32 tokens; datatype 'Name' is full.");
  EXPECT_EQ(d.tokens.size(), 32u);
}

TEST(DatatypeRecord, TokenNameRulesKeepTheRejectedName) {
  Session s;
  datatype_table t;
  datatype_record& d = add(*s.get(), t, "Name");
  add_tokens(*s.get(), d, {"Given Name", "Family Name"});
  struct Case {
    const char* name;
    int rc;
    const char* stored;
    const char* message;
  } cases[] = {
      {"given NAME", -316, "given NAME", "Token name 'given NAME' is already used in datatype 'Name'."},
      {"  Middle  ", 0, "Middle", nullptr},
      {"a,b", -345, "a,b", "Token name 'a,b' contains a comma."},
      {"Family Name", 0, "Family Name", nullptr},  // its own name again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(datatype_token_name_set(*s.get(), d, 1, c.name), c.rc) << c.name;
    EXPECT_EQ(d.tokens[1].value, c.stored);
    if (c.message) {
      EXPECT_EQ(s.last_error_text(), c.message);
    }
  }
  EXPECT_EQ(datatype_token_name_set(*s.get(), d, 2, "x"), -2001);
  EXPECT_EQ(s.last_error_text(), "Datatype 'Name' has no token 2.");
}

TEST(DatatypeRecord, RemovingATokenRenumbersTheKeys) {
  Session s;
  datatype_table t;
  datatype_record& d = add(*s.get(), t, "Name");
  add_tokens(*s.get(), d, {"A", "B", "C"});
  EXPECT_EQ(datatype_token_remove(*s.get(), d, 3), -2001);
  ASSERT_EQ(datatype_token_remove(*s.get(), d, 0), 0);
  ASSERT_EQ(d.tokens.size(), 2u);
  EXPECT_EQ(d.tokens[0].value, "B");
  EXPECT_EQ(d.tokens[0].key, 0);
  EXPECT_EQ(d.tokens[1].value, "C");
  EXPECT_EQ(d.tokens[1].key, 1);
  ASSERT_EQ(datatype_token_remove(*s.get(), d, 1), 0);
  ASSERT_EQ(datatype_token_remove(*s.get(), d, 0), 0);
  EXPECT_TRUE(d.tokens.empty());
}

TEST(DatatypeRecord, UnloadEmptiesInPlace) {
  Session s;
  datatype_table t;
  add(*s.get(), t, "First");
  datatype_record& d = add(*s.get(), t, "Second");
  d.example = "x";
  add_tokens(*s.get(), d, {"A"});
  datatype_unload(d);
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(d.index, -1);
  EXPECT_TRUE(d.name.empty());
  EXPECT_TRUE(d.example.empty());
  EXPECT_TRUE(d.tokens.empty());
  EXPECT_EQ(d.editable, 1u);
  // the freed name can be taken again
  EXPECT_EQ(add(*s.get(), t, "Second").index, 2);
}

TEST(DatatypeRecord, AddFailsCleanlyWhenMemoryRunsOut) {
  Session s;
  datatype_table t;
  int32_t index = 7;
  fault_arm(1);
  EXPECT_EQ(datatype_table_add(*s.get(), t, "Name", &index), -1001);
  fault_disarm();
  EXPECT_EQ(t.count(), 0u);
  EXPECT_EQ(index, 7);
}
