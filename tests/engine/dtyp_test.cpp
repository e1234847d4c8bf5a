// Datatypes: records, token rules, the exports and the "Datatype" container.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/defn/dtyp.h"
#include "engine/core/fault.h"
#include "engine/store/xml.h"
#include "engine/core/sess.h"
#include "defn_fixture.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

// Adds a datatype that must be accepted and hands back the table's own record, not a copy, so what
// a test changes through the reference is changed in the table. The return type rules out
// ASSERT_EQ, which needs a void function.
datatype_record& add(zx_session_info_& s, datatype_table& t, const char* name) {
  int32_t index = -1;
  EXPECT_EQ(datatype_table_add(s, t, name, &index), 0) << name;
  return t.records[index];
}

// Appending makes an unnamed token and reports its position, and the name is then set at that
// position. A failed ASSERT_EQ leaves just this helper; the calling test still goes on.
void add_tokens(zx_session_info_& s, datatype_record& d, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    int32_t pos = -1;
    ASSERT_EQ(datatype_token_append(s, d, &pos), 0);
    ASSERT_EQ(datatype_token_name_set(s, d, pos, n), 0) << n;
  }
}

}  // namespace

// Adding trims the blanks around a name, then refuses an empty name, one with a comma, and one
// that is byte for byte the same as a name already in the table.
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
  // The index starts at 99 in each round, so a refused add is seen to leave the caller's variable
  // as it was.
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(datatype_table_add(*s.get(), t, c.name, &index), c.rc) << c.name;
    if (c.message) {
      EXPECT_EQ(s.last_error_text(), c.message);
      EXPECT_EQ(index, 99);
    } else {
      // The accepted "NAME" gets index 1, right after "Name" at 0: the three refused adds before
      // it used up no place.
      EXPECT_EQ(index, 1);
    }
  }
  EXPECT_EQ(t.count(), 2u);
  // The name check needs a table to compare with, so a null one is an argument error, -7000, and
  // not a refused name.
  EXPECT_EQ(datatype_name_check(*&s, nullptr, "x"), -7000);
  EXPECT_EQ(s.last_error_text(), "'loc_info' is null.");
}

// A token's key equals its position as tokens are appended, up to the limit of 32, which gives
// keys 0 to 31.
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
  // Starts at 5 so that the -1 is visible: a refused token append overwrites the position, while a
  // refused datatype add leaves its index alone.
  int32_t pos = 5;
  EXPECT_EQ(datatype_token_append(*s.get(), d, &pos), -316);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(s.last_error_text(), "A datatype holds at most 32 tokens; datatype 'Name' is full.");
  EXPECT_EQ(d.tokens.size(), 32u);
}

// Setting a token name stores the trimmed text even when it returns an error, so a caller can't
// take the stored value as accepted without looking at the return code. Unlike datatype names,
// token names are compared without regard to letter case.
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
  // The cases build on one another, since each renames token 1. Token 0 stays "Given Name" and is
  // what "given NAME" collides with; after the third case token 1 holds "a,b", and the fourth
  // gives it a valid name again.
  for (const Case& c : cases) {
    EXPECT_EQ(datatype_token_name_set(*s.get(), d, 1, c.name), c.rc) << c.name;
    EXPECT_EQ(d.tokens[1].value, c.stored);
    if (c.message) {
      EXPECT_EQ(s.last_error_text(), c.message);
    }
  }
  // The two tokens have positions 0 and 1, so position 2 is the first one out of range.
  EXPECT_EQ(datatype_token_name_set(*s.get(), d, 2, "x"), -2001);
  EXPECT_EQ(s.last_error_text(), "Datatype 'Name' has no token 2.");
}

// Removal keeps the rule that key equals position: with A, B, C at 0, 1, 2, taking out A moves B
// from key 1 to 0 and C from 2 to 1.
TEST(DatatypeRecord, RemovingATokenRenumbersTheKeys) {
  Session s;
  datatype_table t;
  datatype_record& d = add(*s.get(), t, "Name");
  add_tokens(*s.get(), d, {"A", "B", "C"});
  // Position 3 is one past the last of three tokens; the refusal must leave the list whole for the
  // removal that follows.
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

// Unloading clears a record but keeps its slot in the table, so the indices of the other datatypes
// stay valid. The cleared record is marked by index -1 and an empty name.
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

// An add that runs out of memory returns -1001 and has no side effect: no half-made record in the
// table and no index written.
TEST(DatatypeRecord, AddFailsCleanlyWhenMemoryRunsOut) {
  Session s;
  datatype_table t;
  int32_t index = 7;
  fault_arm(1);
  // EXPECT and not ASSERT, because a failed ASSERT would leave the test here with the fault still
  // armed.
  EXPECT_EQ(datatype_table_add(*s.get(), t, "Name", &index), -1001);
  fault_disarm();
  EXPECT_EQ(t.count(), 0u);
  EXPECT_EQ(index, 7);
}

// ---- the exports ---------------------------------------------------------------

namespace {

using zxtest::LocaleChain;

// The kind of session an export accepts: one opened normally, one opened for editing, or both.
enum class mode { normal_only, edit_only, any };

// One row of the matrix test: an export, the sessions it accepts and a call that succeeds wherever
// it is allowed, so that a refusal can come just from the session.
struct Export {
  const char* name;
  mode rule;
  int (*call)(zx_session_info_* s);  // a well-formed call on datatype 0
};

// Shared targets for the calls in the table. The lambdas are stored as plain function pointers and
// so can't capture a local variable; the matrix test looks at return codes, not at what is written
// here.
int out_int;
char out_text[1100];

// The arguments rely on the chain the matrix test builds: locale 29840 whose datatype 0 is "Name"
// with the tokens "Given" and "Family". A new export belongs here with its rule.
const Export exports[] = {
    {"zx_datatype_count_get", mode::normal_only, [](zx_session_info_* s) { return zx_datatype_count_get(s, &out_int); }},
    {"zx_datatype_count_get_by_locale", mode::any,
     [](zx_session_info_* s) { return zx_datatype_count_get_by_locale(s, 29840, &out_int); }},
    {"zx_datatype_name_get_by_index", mode::any,
     [](zx_session_info_* s) { return zx_datatype_name_get_by_index(s, 0, out_text); }},
    {"zx_datatype_index_get_by_name", mode::any,
     [](zx_session_info_* s) { return zx_datatype_index_get_by_name(s, "name", &out_int); }},
    {"zx_datatype_example_get", mode::any, [](zx_session_info_* s) { return zx_datatype_example_get(s, 0, out_text); }},
    {"zx_datatype_editable_flag_get", mode::any,
     [](zx_session_info_* s) { return zx_datatype_editable_flag_get(s, 0, &out_int); }},
    {"zx_datatype_token_count_get", mode::any,
     [](zx_session_info_* s) { return zx_datatype_token_count_get(s, 0, &out_int); }},
    {"zx_datatype_token_value_get", mode::any,
     [](zx_session_info_* s) { return zx_datatype_token_value_get(s, 0, 0, out_text); }},
    {"zx_aaaabt", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabt(s, "Other", &out_int); }},
    {"zx_aaaabl", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabl(s, 0, "Renamed"); }},
    {"zx_aaaabn", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabn(s, 0, "John Smith"); }},
    {"zx_aaaabq", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabq(s, 0, 0, "Given"); }},
    {"zx_aaaabr", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabr(s, 0, &out_int); }},
    {"zx_aaaabs", mode::edit_only, [](zx_session_info_* s) { return zx_aaaabs(s, 0, 0); }},
    {"zx_aaaapc", mode::edit_only, [](zx_session_info_* s) { return zx_aaaapc(s, "Name", "Copy", &out_int); }},
    {"zx_aaaapi", mode::any, [](zx_session_info_* s) { return zx_aaaapi(s, 0); }},
    {"zx_datatype_write", mode::edit_only,
     [](zx_session_info_* s) {
       // Writing needs a file to write into, so the call makes one and frees it again, keeping the
       // return code of the write itself.
       zx_xml_file* f = nullptr;
       xml_file_create(s, "Locale Settings", "7.0", &f);
       int rc = zx_datatype_write(s, f, 0);
       xml_file_free(s, f);
       return rc;
     }},
    {"zx_datatype_comments_get", mode::any,
     [](zx_session_info_* s) {
       // Nothing is freed after this call: a block that is handed out still belongs to the
       // datatype.
       zx_xml_file* block = nullptr;
       return zx_datatype_comments_get(s, 0, &block);
     }},
    {"zx_datatype_comments_set", mode::any,
     [](zx_session_info_* s) {
       zx_xml_file* block = nullptr;
       xml_file_create(s, "Comments", "7.0", &block);
       int rc = zx_datatype_comments_set(s, 0, block);
       xml_file_free(s, block);  // empty: still the caller's
       return rc;
     }},
};

}  // namespace

// Runs each export with no session, in a normal session and in an edit session, and compares the
// outcome with its rule.
TEST(DatatypeExports, EditModeMatrix) {
  for (const Export& e : exports) {
    // A null session is reported as -101 whatever the export's rule is.
    EXPECT_EQ(e.call(nullptr), -101) << e.name;
    for (bool edit : {false, true}) {
      // A new chain for each call, since some of the exports rename, unload or change datatype 0
      // and would spoil it for the next.
      LocaleChain chain(edit);
      locale_record& l = chain.add_locale(29840);
      chain.add_datatype(l, "Name", {"Given", "Family"});
      int rc = e.call(chain.session());
      // For the two restricted rules the comparison reads "wants edit" equals "is edit". A
      // normal_only export in an edit session gives false == true, so it is refused; in a normal
      // session it gives false == false and is allowed.
      bool allowed = e.rule == mode::any || (e.rule == mode::edit_only) == edit;
      if (allowed) {
        EXPECT_GE(rc, 0) << e.name << (edit ? " edit" : " normal");
      } else {
        // The code tells which way the session was wrong: -901 for a normal-only export in an edit
        // session, -902 for an edit-only export in a normal one.
        EXPECT_EQ(rc, edit ? -901 : -902) << e.name;
      }
    }
  }
}

// The calls run while the array is being initialised, in the order written, so all seven have
// already failed when the loop starts.
TEST(DatatypeExports, NullArgumentsAreNamed) {
  LocaleChain chain(true);
  chain.add_datatype(chain.add_locale(29840), "Name");
  zx_session_info_* s = chain.session();
  struct Case {
    int rc;
    const char* text;
  } cases[] = {
      {zx_datatype_count_get_by_locale(s, 29840, nullptr), "'count' is null."},
      {zx_datatype_name_get_by_index(s, 0, nullptr), "'name' is null."},
      {zx_datatype_index_get_by_name(s, "x", nullptr), "'index' is null."},
      {zx_datatype_token_value_get(s, 0, 0, nullptr), "'value' is null."},
      {zx_aaaabq(s, 0, 0, nullptr), "'value' is null."},
      {zx_aaaabr(s, 0, nullptr), "'token_index' is null."},
      {zx_aaaapc(s, "Name", nullptr, &out_int), "'dest' is null."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, -7000) << c.text;
  }
  // One error is recorded for each call. The text kept is that of the last one, so this is the one
  // message compared; the others just label a failing row.
  EXPECT_EQ(chain.errors().error_count(), 7);
  EXPECT_EQ(chain.errors().last_error_text(), "'dest' is null.");
}

// A normal session numbers the datatypes of the whole chain in one list: the child's own first,
// then those of the parent that the child doesn't hide by name.
TEST(DatatypeExports, CountsAndLookupsAcrossTheChain) {
  LocaleChain chain(false);
  locale_record& p = chain.add_locale(29000);
  chain.add_datatype(p, "Name", {"Given"});
  chain.add_datatype(p, "Address");
  locale_record& c = chain.add_locale(29840, 29000);
  chain.add_datatype(c, "Name", {"First", "Last"});  // hides the parent's
  chain.add_datatype(c, "Phone");
  // Makes the merged list that the indices below refer to; the parent is passed before the child.
  chain.build_inherited({&p, &c});
  zx_session_info_* s = chain.session();
  int count = 0;
  ASSERT_EQ(zx_datatype_count_get(s, &count), 0);
  // Two of the child and two of the parent, less the parent's hidden "Name", make 3.
  EXPECT_EQ(count, 3);
  ASSERT_EQ(zx_datatype_count_get_by_locale(s, 29000, &count), 0);
  EXPECT_EQ(count, 2);
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"NAME", 0}, {"phone", 1}, {"Address", 2}};
  // Lookup ignores letter case, although adding treats "NAME" and "Name" as two datatypes.
  // "Address" comes from the parent and so follows the child's 0 and 1.
  for (const Case& k : cases) {
    int index = -5;
    ASSERT_EQ(zx_datatype_index_get_by_name(s, k.name, &index), 0) << k.name;
    EXPECT_EQ(index, k.index) << k.name;
  }
  char name[400];
  ASSERT_EQ(zx_datatype_name_get_by_index(s, 2, name), 0);
  EXPECT_STREQ(name, "Address");
  // Two tokens show that index 0 is the child's "Name"; the parent's has one.
  ASSERT_EQ(zx_datatype_token_count_get(s, 0, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_datatype_name_get_by_index(s, 3, name), -2001);
  // Starts at 7 to show that a failed lookup writes -1.
  int index = 7;
  EXPECT_EQ(zx_datatype_index_get_by_name(s, "Fax", &index), -2002);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(chain.errors().last_error_text(), "Datatype 'Fax' not found.");
}

// In an edit session an index carries the level in the chain above its low byte, 0 for the
// session's own locale and 1 for its parent, and the position in that locale's table in the low
// byte.
TEST(DatatypeExports, EditSessionIndicesAndCopyFromTheParent) {
  LocaleChain chain(true);
  locale_record& p = chain.add_locale(29000);
  chain.add_datatype(p, "Address");
  datatype_record& name = chain.add_datatype(p, "Name", {"Given", "Family"});
  name.example = "Jo Smith";
  locale_record& c = chain.add_locale(29840, 29000);
  zx_session_info_* s = chain.session();
  int index = -5;
  ASSERT_EQ(zx_datatype_index_get_by_name(s, "name", &index), 0);
  // The child has no datatypes yet, so the name is found in the parent: level 1, position 1 after
  // "Address", hence 0x101.
  EXPECT_EQ(index, 0x101);
  char text[1100];
  ASSERT_EQ(zx_datatype_token_value_get(s, 0x101, 1, text), 0);
  EXPECT_STREQ(text, "Family");
  EXPECT_EQ(zx_datatype_token_value_get(s, 0x101, 2, text), -2001);
  EXPECT_EQ(chain.errors().last_error_text(), "Datatype 'Name' has no token 2.");
  // Two different failures: 0x102 names a position the parent doesn't have, -2001, while 0x200
  // names a third level the chain doesn't have, -601.
  EXPECT_EQ(zx_datatype_name_get_by_index(s, 0x102, text), -2001);
  EXPECT_EQ(zx_datatype_name_get_by_index(s, 0x200, text), -601);

  // copy under the same name: the source is the parent's, not the new datatype
  ASSERT_EQ(zx_aaaapc(s, "NAME", "Name", &index), 0);
  // The copy is made in the session's own locale, so its index has level 0, although its source
  // was at 0x101.
  EXPECT_EQ(index, 0);
  ASSERT_EQ(c.defs->datatypes.count(), 1u);
  const datatype_record& copy = c.defs->datatypes.records[0];
  EXPECT_EQ(copy.example, "Jo Smith");
  ASSERT_EQ(copy.tokens.size(), 2u);
  EXPECT_EQ(copy.tokens[1].value, "Family");
  EXPECT_EQ(copy.tokens[1].key, 1);
  EXPECT_EQ(copy.editable, 1u);
  // a missing source removes the half-made datatype again
  EXPECT_EQ(zx_aaaapc(s, "Fax", "MyFax", &index), -2002);
  // The failed copy also resets the index, and the count below still shows just the earlier copy.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(c.defs->datatypes.count(), 1u);
  EXPECT_EQ(zx_aaaapc(s, "", "x", &index), -7000);
  EXPECT_EQ(chain.errors().last_error_text(), "The datatype name is empty.");
}

// Follows datatypes of the session's own locale through adding, renaming, filling with tokens and
// unloading, with the same name rules as the table functions underneath.
TEST(DatatypeExports, AddRenameAndTokens) {
  LocaleChain chain(true);
  chain.add_locale(29840);
  zx_session_info_* s = chain.session();
  int index = -5;
  ASSERT_EQ(zx_aaaabt(s, " Name ", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(zx_aaaabt(s, "Name", &index), -2002);
  ASSERT_EQ(zx_aaaabt(s, "NAME", &index), 0);  // other letter case: another datatype
  EXPECT_EQ(index, 1);
  EXPECT_EQ(zx_aaaabt(s, "", &index), -7000);
  // Renaming is held to the same uniqueness rule as adding: "Name" is taken by datatype 0, and the
  // refused rename doesn't stop the next one.
  EXPECT_EQ(zx_aaaabl(s, 1, "Name"), -2002);
  ASSERT_EQ(zx_aaaabl(s, 1, "Phone"), 0);
  int flag = -1;
  ASSERT_EQ(zx_datatype_editable_flag_get(s, 1, &flag), 0);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(zx_aaaabn(s, 0, "Jo Smith"), 0);
  char text[1100];
  ASSERT_EQ(zx_datatype_example_get(s, 0, text), 0);
  EXPECT_STREQ(text, "Jo Smith");

  int token = -5;
  // Fills datatype 0 to its limit with T0 to T31. Each token is named before the next is appended.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(zx_aaaabr(s, 0, &token), 0);
    ASSERT_EQ(zx_aaaabq(s, 0, token, ("T" + std::to_string(i)).c_str()), 0);
  }
  EXPECT_EQ(zx_aaaabr(s, 0, &token), -316);
  EXPECT_EQ(token, -1);
  // "t0" collides with "T0" at position 0, because token names ignore letter case.
  EXPECT_EQ(zx_aaaabq(s, 0, 1, "t0"), -316);
  ASSERT_EQ(zx_datatype_token_value_get(s, 0, 1, text), 0);
  EXPECT_STREQ(text, "t0");  // the rejected name stays

  // After unloading, datatype 0 can still be read, as a nameless record without tokens, and
  // "Phone" keeps index 1.
  ASSERT_EQ(zx_aaaapi(s, 0), 0);
  ASSERT_EQ(zx_datatype_name_get_by_index(s, 0, text), 0);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(zx_datatype_token_count_get(s, 0, &token), 0);
  EXPECT_EQ(token, 0);
  ASSERT_EQ(zx_datatype_name_get_by_index(s, 1, text), 0);
  EXPECT_STREQ(text, "Phone");
}

// A definition token refers to a datatype token by key, so removing a datatype token has to update
// the definitions that use that datatype, even when they belong to a child locale.
TEST(DatatypeExports, RemovingATokenFixesDefinitionTokenKeys) {
  LocaleChain chain(true);
  locale_record& p = chain.add_locale(29000);
  chain.add_datatype(p, "Name", {"A", "B", "C"});
  locale_record& c = chain.add_locale(29840, 29000);
  // a definition of the child whose datatype is the parent's Name
  defn_record& d = chain.add_defn(c, DK_MATCH, "M");
  // Level 1, position 0: the parent's "Name" as seen from the child.
  d.datatype = 0x100;
  // Listed as C then B, the reverse of the datatype's order, so that a token's place in the
  // definition can't pass for its key.
  for (const char* n : {"C", "B"}) {
    d.tokens.emplace_back();
    defn_token_init(*chain.session(), d.tokens.back(), DK_MATCH);
    d.tokens.back().name = n;
  }
  d.tokens[0].key = 2;
  d.tokens[1].key = 1;
  defn_record& other = chain.add_defn(c, DK_MATCH, "Other");  // no datatype: untouched
  other.tokens.emplace_back();
  other.tokens.back().name = "C";
  other.tokens.back().key = 2;
  // Removes A. The definition's C goes from key 2 to 1 and its B from 1 to 0, while the definition
  // without a datatype keeps its 2.
  ASSERT_EQ(zx_aaaabs(chain.session(), 0x100, 0), 0);
  EXPECT_EQ(d.tokens[0].key, 1);
  EXPECT_EQ(d.tokens[1].key, 0);
  EXPECT_EQ(other.tokens[0].key, 2);
  ASSERT_EQ(zx_aaaabs(chain.session(), 0x100, 0), 0);  // B is gone: its token names nothing
  EXPECT_EQ(d.tokens[0].key, 0);
  EXPECT_EQ(d.tokens[1].key, -1);
  // C is the one token left, at position 0, so position 1 is refused.
  EXPECT_EQ(zx_aaaabs(chain.session(), 0x100, 1), -2001);
}

// ---- the "Datatype" container --------------------------------------------------

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Reads a test file from the dtyp folder and gives the caller ownership. If the read fails the
// pointer may be null, which is why callers check it before use.
xml_ptr read_fixture(zx_session_info_* s, const char* name) {
  EXPECT_EQ(zx_path_set(s, TARVEX_TEST_KB "/dtyp"), 0);
  zx_xml_file* f = nullptr;
  EXPECT_EQ(zx_xml_read(s, name, 0, &f), 0) << name;
  return xml_ptr(f);
}

}  // namespace

// Reading fills the table of the locale whose number is passed, in file order, and applies the
// trimming and numbering that adding by hand does.
TEST(DatatypeFile, ReadsEveryDatatypeOfALocaleContainer) {
  LocaleChain chain;
  locale_record& l = chain.add_locale(29840);
  xml_ptr f = read_fixture(chain.session(), "datatypes");
  ASSERT_TRUE(f);
  ASSERT_EQ(datatype_read_all(chain.session(), 29840, f.get()), 0);
  const datatype_table& t = l.defs->datatypes;
  ASSERT_EQ(t.count(), 2u);
  const datatype_record& name = t.records[0];
  EXPECT_EQ(name.name, "Name");
  EXPECT_EQ(name.example, "Jo Smith");
  EXPECT_EQ(name.editable, 1u);
  EXPECT_EQ(name.index, 0);
  ASSERT_EQ(name.tokens.size(), 2u);
  EXPECT_EQ(name.tokens[1].value, "Family Name");  // trimmed
  EXPECT_EQ(name.tokens[1].key, 1);
  ASSERT_NE(name.comments, nullptr);
  EXPECT_EQ(name.comments->record_count, 1);
  EXPECT_EQ(t.records[1].editable, 0u);
  // A datatype without comments has a null pointer and not an empty block.
  EXPECT_EQ(t.records[1].comments, nullptr);
  EXPECT_EQ(datatype_read_all(chain.session(), 29840, nullptr), -7000);
  // Locale 29000 isn't in this chain, so there is no table to read into.
  EXPECT_EQ(datatype_read_all(chain.session(), 29000, f.get()), -601);
}

// Goes the whole way round: fixture into locale 29000, both datatypes into a new file, that file
// to text, the text parsed again and read into locale 29840. The two tables are then compared
// field by field. The chain is an edit one because the write export demands it.
TEST(DatatypeFile, WriteThenReadGivesTheSameDatatypes) {
  LocaleChain chain(true);
  locale_record& a = chain.add_locale(29000);
  xml_ptr in = read_fixture(chain.session(), "datatypes");
  ASSERT_EQ(datatype_read_all(chain.session(), 29000, in.get()), 0);
  zx_xml_file* made = nullptr;
  ASSERT_EQ(xml_file_create(chain.session(), "Locale Settings", "7.0", &made), 0);
  xml_ptr out(made);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(zx_datatype_write(chain.session(), out.get(), i), 0);
  std::string text;
  ASSERT_EQ(xml_document_build(chain.session(), *out, 0, text), 0);
  zx_xml_file* parsed = nullptr;
  ASSERT_EQ(xml_document_parse(chain.session(), text.data(), text.size(), "mem", 0, &parsed), 0);
  xml_ptr back(parsed);
  // Added after the writing, so that indices 0 and 1 there could mean nothing but the datatypes of
  // 29000.
  locale_record& b = chain.add_locale(29840);
  ASSERT_EQ(datatype_read_all(chain.session(), 29840, back.get()), 0);
  ASSERT_EQ(b.defs->datatypes.count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const datatype_record& x = a.defs->datatypes.records[i];
    const datatype_record& y = b.defs->datatypes.records[i];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.example, y.example);
    EXPECT_EQ(x.editable, y.editable);
    ASSERT_EQ(x.tokens.size(), y.tokens.size());
    for (size_t k = 0; k < x.tokens.size(); ++k) EXPECT_EQ(x.tokens[k].value, y.tokens[k].value);
    // Compares just whether comments are present; the text of the first datatype's block is
    // checked after the loop.
    EXPECT_EQ(x.comments == nullptr, y.comments == nullptr);
  }
  EXPECT_EQ(std::string(b.defs->datatypes.records[0].comments->records[0].value), "Checked by hand");
  EXPECT_EQ(zx_datatype_write(chain.session(), nullptr, 0), -7000);
}

// A bad token list ends the reading with an error, but what was read before it stays in the
// locale: with 33 tokens in the file, "Long" is left holding the first 32.
TEST(DatatypeFile, BrokenTokenListsStopTheReading) {
  struct Case {
    const char* fixture;
    int rc;
    size_t read;         // datatypes in the locale afterwards
    size_t last_tokens;  // tokens of the last one
    const char* message;
  } cases[] = {
      {"tokens33", -316, 2, 32, "A datatype holds at most 32 tokens; datatype 'Long' is full."},
      {"duptoken", -316, 2, 2, "Token name 'GIVEN' is already used in datatype 'Broken'."},
  };
  for (const Case& c : cases) {
    LocaleChain chain;
    locale_record& l = chain.add_locale(29840);
    xml_ptr f = read_fixture(chain.session(), c.fixture);
    ASSERT_TRUE(f);
    EXPECT_EQ(datatype_read_all(chain.session(), 29840, f.get()), c.rc) << c.fixture;
    ASSERT_EQ(l.defs->datatypes.count(), c.read) << c.fixture;
    EXPECT_EQ(l.defs->datatypes.records.back().tokens.size(), c.last_tokens) << c.fixture;
    EXPECT_EQ(chain.errors().last_error_text(), c.message);
  }
}

// The export takes ownership of a comments block when it has records and leaves an empty one with
// the caller, so a caller has to know which case applies before freeing.
TEST(DatatypeFile, CommentsBlockOwnership) {
  LocaleChain chain;
  chain.add_datatype(chain.add_locale(29840), "Name");
  zx_session_info_* s = chain.session();
  zx_xml_file* empty = nullptr;
  ASSERT_EQ(xml_file_create(s, "Comments", "7.0", &empty), 0);
  ASSERT_EQ(zx_datatype_comments_set(s, 0, empty), 0);  // stays the caller's
  // A non-null start value, never dereferenced, shows that the call really writes null when there
  // are no comments.
  zx_xml_file* got = reinterpret_cast<zx_xml_file*>(1);
  ASSERT_EQ(zx_datatype_comments_get(s, 0, &got), 0);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(xml_record_add(s, *empty, "note", "text", nullptr), 0);
  ASSERT_EQ(zx_datatype_comments_set(s, 0, empty), 0);  // now the datatype's
  // Setting the block the datatype already holds must not free it first, or the stored pointer
  // would dangle.
  ASSERT_EQ(zx_datatype_comments_set(s, 0, empty), 0);  // the same block again: kept
  ASSERT_EQ(zx_datatype_comments_get(s, 0, &got), 0);
  EXPECT_EQ(got, empty);
  EXPECT_EQ(zx_datatype_comments_set(s, 0, nullptr), -7000);
  EXPECT_EQ(zx_datatype_comments_get(s, 0, nullptr), -7000);
  // the C++ side always takes the block: an empty one is freed
  zx_xml_file* other = nullptr;
  ASSERT_EQ(xml_file_create(s, "Comments", "7.0", &other), 0);
  datatype_record& d = locale_record_at(*s, 0)->defs->datatypes.records[0];
  datatype_comments_set(d, other);
  EXPECT_EQ(d.comments, nullptr);
}

// The low byte of an edit index has room for positions 0 to 255. "D256" would come out as 0x100 +
// 256 = 0x200, which reads as level 2, position 0, so the lookup fails instead of returning it.
TEST(DatatypeExports, EditIndicesThatCouldNameAnotherDatatypeAreRefused) {
  LocaleChain chain(true);
  locale_record& p = chain.add_locale(29000);
  for (int i = 0; i < 257; ++i) chain.add_datatype(p, "D" + std::to_string(i));
  chain.add_locale(29840, 29000);
  int index = 99;
  EXPECT_EQ(zx_datatype_index_get_by_name(chain.session(), "D256", &index), -2001);
  EXPECT_EQ(index, -1);
  ASSERT_EQ(zx_datatype_index_get_by_name(chain.session(), "D255", &index), 0);
  // Position 255 is the last that fits: 0x100 + 0xFF = 0x1FF.
  EXPECT_EQ(index, 0x1FF);
}

// A refused datatype name is milder than a bad token list: the reading still returns 0, and the
// record stays with its index and tokens but without a name.
TEST(DatatypeFile, ARefusedNameLeavesTheDatatypeNamelessAndReadingGoesOn) {
  LocaleChain chain;
  locale_record& l = chain.add_locale(29840);
  xml_ptr f = read_fixture(chain.session(), "dupname");
  ASSERT_TRUE(f);
  ASSERT_EQ(datatype_read_all(chain.session(), 29840, f.get()), 0);
  const datatype_table& t = l.defs->datatypes;
  ASSERT_EQ(t.count(), 3u);
  EXPECT_EQ(t.records[1].name, "");
  EXPECT_EQ(t.records[1].index, 1);
  EXPECT_EQ(t.records[1].tokens.size(), 1u);
  EXPECT_EQ(t.records[1].editable, 0u);  // no "Editable" property
  EXPECT_EQ(t.records[2].name, "Phone");
  int index = -1;
  ASSERT_EQ(zx_datatype_index_get_by_name(chain.session(), "phone", &index), 0);
  // The nameless record keeps its place at 1, so "Phone" is found at 2.
  EXPECT_EQ(index, 2);
}
