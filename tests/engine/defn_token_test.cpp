// Per-token definition settings: token operations, library uses, and the
// token containers of a definition file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_token.h"
#include "engine/library/scheme/sch.h"

using namespace zx;
using zxtest::Session;
using zxtest::SettingsKb;

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Appends a token to definition d, names it and returns its position. EXPECT rather than ASSERT is
// used because ASSERT cannot return from a function with a result, so a failed add or naming is
// recorded and the caller still runs on.
int32_t add_named_token(SettingsKb& kb, uint32_t kind, int32_t d, const char* name) {
  int32_t pos = -1;
  EXPECT_EQ(defn_token_add(kb.s(), kind, d, &pos), 0);
  EXPECT_EQ(defn_token_name_set(kb.s(), kind, d, pos, name, 0), 0) << name;
  return pos;
}

TEST(DefnToken, AddDeleteBalancesLibraryUsesAndRekeys) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  const char* names[] = {"Given", "Middle", "Family"};
  // All three tokens refer to the same regexlib and the same scheme, so each library is held once
  // per token and its use count reaches 3.
  for (const char* n : names) {
    int32_t pos = add_named_token(kb, DK_MATCH, d, n);
    ASSERT_EQ(defn_token_regexlib_add(kb.s(), DK_MATCH, d, pos, "names.rgx", 90, 60, 0), 0) << kb.session().last_error_text();
    // Success is any result from 0 up here, unlike the regexlib call above, which gives exactly 0.
    ASSERT_GE(defn_token_scheme_add(kb.s(), DK_MATCH, d, pos, "streets", 0, 0, 100, 50, 0), 0)
        << kb.session().last_error_text();
  }
  // The regexlib is looked up without the .rgx ending that it was added with.
  int32_t rx = kb.regexlib_slot("names"), sch = kb.scheme_slot("streets");
  ASSERT_GE(rx, 0);
  ASSERT_GE(sch, 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 3);
  EXPECT_EQ(kb.scheme_uses(sch), 3);

  ASSERT_EQ(defn_token_delete(kb.s(), DK_MATCH, d, 0), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 2);
  EXPECT_EQ(kb.scheme_uses(sch), 2);
  // The remaining tokens move down one position but keep the keys of their names: Middle is now at
  // position 0 with key 1, Family at position 1 with key 2. Code must not take a key for a
  // position.
  const defn_record& r = kb.defn(DK_MATCH, d);
  ASSERT_EQ(r.tokens.size(), 2u);
  EXPECT_EQ(r.tokens[0].name, "Middle");
  EXPECT_EQ(r.tokens[0].key, 1);
  EXPECT_EQ(r.tokens[1].key, 2);
  // The add took 90 and then 60, so the higher bound comes first in the call. The range also has
  // to move together with its token when the one before it is deleted.
  EXPECT_EQ(r.tokens[0].regexlib_ranges[0].low, 60u);

  // The higher position goes first, since deleting position 0 would move the other token down and
  // leave position 1 out of range.
  ASSERT_EQ(defn_token_delete(kb.s(), DK_MATCH, d, 1), 0);
  ASSERT_EQ(defn_token_delete(kb.s(), DK_MATCH, d, 0), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 0);  // back to where they started: unloaded
  EXPECT_EQ(kb.scheme_uses(sch), 0);
  // With no token left, even position 0 is out of range.
  EXPECT_EQ(defn_token_delete(kb.s(), DK_MATCH, d, 0), -2001);
}

TEST(DefnToken, NamingRules) {
  // Each row gives the kind, the name, the expected result and the key the token ends up with. A
  // nonzero message turns on the check of the error text.
  struct Case {
    uint32_t kind;
    const char* name;
    int rc;
    int32_t key;
    int message;
  };
  // Family gets key 2 although it is the only token, at position 0, so the key follows from the
  // name and not from the place. Refused names leave the key at -1.
  const Case cases[] = {
      {DK_STDZN, "Name", 0, 0, 0},         // single token named like the datatype
      {DK_PARSE, "Name", -320, -1, 87},    // a parse definition needs a datatype token
      {DK_MATCH, "Family", 0, 2, 0},
      {DK_MATCH, "Suffix", -320, -1, 87},  // keeps the new name
      {DK_MATCH, "", -320, -1, 86},
  };
  // A new session for each row keeps the token at position 0 and makes sure that the last error
  // text comes from this row.
  for (const Case& c : cases) {
    SettingsKb kb;
    int32_t d = kb.add_defn(c.kind, "D");
    int32_t pos = -1;
    ASSERT_EQ(defn_token_add(kb.s(), c.kind, d, &pos), 0);
    EXPECT_EQ(defn_token_name_set(kb.s(), c.kind, d, pos, c.name, 0), c.rc) << c.name;
    const defn_token& t = kb.defn(c.kind, d).tokens[0];
    EXPECT_EQ(t.key, c.key) << c.name;
    // This is checked for refused rows too: a result of -320 still leaves the new name in the
    // token, with key -1.
    EXPECT_EQ(t.name, c.name);
    if (c.message) {
      // The text has to name the kind of definition. Only parse and match rows expect a message,
      // so two words are enough.
      EXPECT_NE(kb.session().last_error_text().find(c.kind == DK_PARSE ? "Parse" : "Match"), std::string::npos);
    }
  }
}

TEST(DefnToken, RearrangeNeedsAPermutation) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  for (const char* n : {"Given", "Middle", "Family"}) add_named_token(kb, DK_MATCH, d, n);
  // In turn: 0 appears twice and 2 is missing; two entries for three tokens; 3 is past the last
  // position; -1 is below the first.
  const std::vector<std::vector<int32_t>> bad = {{0, 0, 1}, {0, 1}, {0, 1, 3}, {-1, 1, 2}};
  for (const auto& order : bad)
    EXPECT_EQ(defn_token_rearrange(kb.s(), DK_MATCH, d, order.data(), static_cast<int32_t>(order.size())), -7000);
  EXPECT_EQ(kb.defn(DK_MATCH, d).tokens[0].name, "Given");
  // Entry i gives the old position of the token that moves to i, so {2, 0, 1} turns Given, Middle,
  // Family into Family, Given, Middle. Read the other way round, it would give Middle, Family,
  // Given, so this order tells the two meanings apart.
  const int32_t good[] = {2, 0, 1};
  ASSERT_EQ(defn_token_rearrange(kb.s(), DK_MATCH, d, good, 3), 0);
  const defn_record& r = kb.defn(DK_MATCH, d);
  EXPECT_EQ(r.tokens[0].name, "Family");
  EXPECT_EQ(r.tokens[1].name, "Given");
  EXPECT_EQ(r.tokens[2].name, "Middle");
}

TEST(DefnToken, NamesBeyondThirtyTwoAreNotReturned) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "Wide");
  for (int i = 0; i < 40; ++i) {
    int32_t pos = -1;
    ASSERT_EQ(defn_token_add(kb.s(), DK_MATCH, d, &pos), 0);
    // The name is written straight into the record, so the rules of defn_token_name_set do not
    // come into play for these made-up names.
    kb.defn(DK_MATCH, d).tokens[static_cast<size_t>(pos)].name = "T" + std::to_string(i);
  }
  // Every buffer is filled with 'x', so a write into a buffer past the limit would show.
  std::vector<std::vector<char>> buffers(40, std::vector<char>(330, 'x'));
  std::vector<char*> names;
  // The pointers stay good only as long as buffers is not resized after this.
  for (auto& b : buffers) names.push_back(b.data());
  int32_t count = 0;
  ASSERT_EQ(defn_token_names_get(kb.s(), DK_MATCH, "Wide", 0, names.data(), &count), 0);
  // 40 tokens give 32 names, T0 to T31, and the count is the number returned, not the number the
  // definition has.
  EXPECT_EQ(count, 32);
  EXPECT_STREQ(names[31], "T31");
  EXPECT_EQ(buffers[32][0], 'x');  // never touched
}

TEST(DefnToken, KeyByNameIgnoresCaseAndLibraryReplaceKeepsOldOnFailure) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  int32_t pos = add_named_token(kb, DK_MATCH, d, "Family");
  // The start value 0 differs from both expected results, 2 for a name that is found and -1 for
  // one that is not, so each call must have written the key.
  int32_t key = 0;
  EXPECT_EQ(defn_token_key_get_by_name(kb.s(), DK_MATCH, d, "FAMILY", 0, &key), 0);
  EXPECT_EQ(key, 2);
  EXPECT_EQ(defn_token_key_get_by_name(kb.s(), DK_MATCH, d, "Other", 0, &key), -1119);
  EXPECT_EQ(key, -1);

  ASSERT_EQ(defn_token_regexlib_add(kb.s(), DK_MATCH, d, pos, "names.rgx", 100, 50, 0), 0);
  int32_t rx = kb.regexlib_slot("names");
  // A replacement that cannot be loaded must leave the token as it was: the same slot in its list
  // and still exactly one use of the old library.
  EXPECT_LT(defn_token_regexlib_name_set(kb.s(), DK_MATCH, d, pos, 0, 0, "missing.rgx"), 0);
  EXPECT_EQ(kb.defn(DK_MATCH, d).tokens[0].regexlibs[0], rx);
  EXPECT_EQ(kb.regexlib_uses(rx), 1);
  // A name with a directory part is refused with -7000, for replacing and for adding alike, even
  // where its last part is a library already in use.
  EXPECT_EQ(defn_token_regexlib_name_set(kb.s(), DK_MATCH, d, pos, 0, 0, "../regexlib/names.rgx"), -7000);
  EXPECT_EQ(defn_token_regexlib_add(kb.s(), DK_MATCH, d, pos, "sub/names.rgx", 100, 50, 0), -7000);
  // The refused add must not leave a half-made entry behind, so the list still holds one library.
  EXPECT_EQ(kb.defn(DK_MATCH, d).tokens[0].regexlibs.size(), 1u);
  // Uppercasing is turned off first so that the 1 read at the end can only come from clearing the
  // regexlibs, which sets it back on and also gives up the library's use.
  ASSERT_EQ(defn_token_auto_uppercase_set(kb.s(), DK_MATCH, d, pos, 0), 0);
  ASSERT_EQ(defn_token_regexlibs_clear(kb.s(), DK_MATCH, d, pos), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 0);
  int32_t flag = 0;
  EXPECT_EQ(defn_token_auto_uppercase_get(kb.s(), DK_MATCH, d, pos, &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST(DefnToken, SchemeInfoSetSameNameChangesSharedOptions) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  int32_t pos = add_named_token(kb, DK_MATCH, d, "Family");
  // The scheme starts with options 0 and flag word 3, so the call below changes the options while
  // the flag word has to stay.
  ASSERT_GE(defn_token_scheme_add(kb.s(), DK_MATCH, d, pos, "streets", 0, 3, 100, 50, 0), 0);
  // The name is the one already in this entry, so no other scheme is brought in and the new
  // options go to the scheme in use. The three 0xFFFFFFFF values are -1 in 32 bits and mean "leave
  // as it is".
  ASSERT_EQ(defn_token_scheme_info_set(kb.s(), DK_MATCH, d, pos, 0, "streets", SCH_ELEMENT | SCH_OUT_UPPER,
                                       0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0),
            0);
  char name[4100];
  uint32_t options = 0;
  ASSERT_EQ(defn_token_scheme_info_get(kb.s(), DK_MATCH, d, pos, 0, 0, name, &options), 0);
  EXPECT_STREQ(name, "streets");
  // Only the low byte is compared, as it holds the options set above; higher bits may carry other
  // things.
  EXPECT_EQ(options & 0xFFu, SCH_ELEMENT | SCH_OUT_UPPER);
  const defn_token& t = kb.defn(DK_MATCH, d).tokens[0];
  EXPECT_EQ(t.scheme_flags[0], 3u);  // -1 leaves the flag word
  EXPECT_EQ(t.scheme_ranges[0].high, 100u);
}

// ---- file form ----

const char* token_fixture = R"(<file type="Rirarerodod" version="7.0">
  <property name="Name">M</property>
  <include name="Token"><file type="Token" version="7.0">
    <property name="Name">Given</property>
    <property name="Automatic Uppercasing">No</property>
    <include name="Regexlibs"><file type="Regexlibs" version="7.0">
      <data length="1"><record key="names.rgx"/></data>
    </file></include>
    <include name="Stdz Schemes"><file type="Stdz Schemes" version="7.0">
      <data length="2">
        <layout width="3">
          <column type="string">Stdz Type</column>
          <column type="string">Case Insensitive</column>
          <column type="string">Scheme Output Case</column>
        </layout>
        <record key="streets">
          <field column="Stdz Type">Phrase</field>
          <field column="Case Insensitive">Yes</field>
          <field column="Scheme Output Case">Lower</field>
        </record>
        <record key="nosuch">
          <field column="Stdz Type">Element</field>
          <field column="Case Insensitive">No</field>
          <field column="Scheme Output Case">Exact</field>
        </record>
      </data>
    </file></include>
  </file></include>
  <include name="Token"><file type="Token" version="7.0">
    <property name="Name">Family</property>
  </file></include>
  <include name="Token"><file type="Token" version="7.0">
    <property name="Name">Middle</property>
    <include name="Regexlibs"><file type="Regexlibs" version="7.0">
      <data length="2"><record key="missing.rgx"/><record key="names.rgx"/></data>
    </file></include>
  </file></include>
</file>)";

TEST(DefnTokenFile, ReadingColumnsDefaultsAndFailingRows) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  xml_ptr c(zxtest::parse_container(kb.s(), token_fixture));
  ASSERT_TRUE(c);
  defn_record& r = kb.defn(DK_MATCH, d);
  // Both fields are set to the state of a good definition, so the checks at the end show that the
  // reading itself changed them.
  r.valid = 1;
  r.valid_info = 0;
  // The result is nonzero, yet reading does not stop at the bad row: all three tokens are there
  // afterwards, so a caller must not take a nonzero result to mean that nothing was read.
  EXPECT_NE(defn_tokens_read(*kb.s(), *c, r), 0) << "a failing row is a problem the caller notes";
  ASSERT_EQ(r.tokens.size(), 3u);
  const defn_token& t = r.tokens[0];
  EXPECT_EQ(t.auto_uppercase, 0u);
  ASSERT_EQ(t.regexlibs.size(), 1u);
  // The row in the file has a key and no range columns, so the range falls back to 50 to 100.
  EXPECT_EQ(t.regexlib_ranges[0].low, 50u);
  EXPECT_EQ(t.regexlib_ranges[0].high, 100u);
  ASSERT_EQ(t.schemes.size(), 1u);  // the failing row was skipped after its message
  scheme* sc = nullptr;
  // A token holds only the scheme's index; the scheme itself, with its options, is fetched through
  // the session.
  ASSERT_EQ(scheme_get_by_index(kb.s(), t.schemes[0], &sc), 0);
  // Phrase, Yes and Lower from the streets row together give 66 in the low byte.
  EXPECT_EQ(sc->flags & 0xFFu, 66u);
  EXPECT_EQ(t.scheme_flags[0], 0u);
  // Family comes second in the file but has key 2, since keys follow the names while tokens keep
  // the order of the file.
  EXPECT_EQ(r.tokens[1].key, 2);
  // a failing regexlib row: message 88, and the next row is still read
  EXPECT_EQ(r.tokens[2].regexlibs.size(), 1u);
  // (the match kind part reads on and reports the token's missing windows after it)
  bool row_reported = false;
  // One and the same entry must name both the library and the token. The whole list is searched
  // because later messages may follow this one.
  for (const auto& [code, text] : zxtest::listed_errors(kb.s()))
    row_reported |= text.find("missing.rgx") != std::string::npos && text.find("Middle") != std::string::npos;
  EXPECT_TRUE(row_reported);
  EXPECT_EQ(r.valid, 0u);  // the failing row is a problem of the definition
  EXPECT_EQ(r.valid_info & 1u, 1u);
}

TEST(DefnTokenFile, WriteReadRoundTripAndGenderContainerType) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_GENDER, "G");
  int32_t pos = add_named_token(kb, DK_GENDER, d, "Given");
  ASSERT_EQ(defn_token_regexlib_add(kb.s(), DK_GENDER, d, pos, "names.rgx", 80, 55, 0), 0);
  // Flag word 7 and the ranges 95 to 65 and 80 to 55 differ from the defaults and from each other,
  // so a value lost or swapped on the way through the file would show.
  ASSERT_GE(defn_token_scheme_add(kb.s(), DK_GENDER, d, pos, "streets", SCH_ELEMENT | SCH_OUT_PROPER, 7, 95, 65, 0), 0);
  zx_xml_file* made = nullptr;
  ASSERT_EQ(xml_file_create(kb.s(), "Devoredeva", "7.0", &made), 0);
  // The container belongs to the smart pointer from here on and is released when the test ends,
  // also when an ASSERT leaves early.
  xml_ptr c(made);
  ASSERT_EQ(defn_tokens_write(*kb.s(), *c, kb.defn(DK_GENDER, d)), 0);
  ASSERT_EQ(c->include_count, 1);
  EXPECT_STREQ(c->includes[0].name, "Token");
  // The include is named Token as for other kinds, but the file inside has its own type for gender
  // definitions; the match fixture above uses Token for both.
  EXPECT_STREQ(c->includes[0].file->type, "Parse Substring");

  // The second definition lives in the same session, which lets the reader find the scheme that
  // the first one already uses.
  int32_t d2 = kb.add_defn(DK_GENDER, "G2");
  defn_record& back = kb.defn(DK_GENDER, d2);
  ASSERT_EQ(defn_tokens_read(*kb.s(), *c, back), 0) << kb.session().last_error_text();
  ASSERT_EQ(back.tokens.size(), 1u);
  const defn_token& t = back.tokens[0];
  EXPECT_EQ(t.name, "Given");
  ASSERT_EQ(t.regexlibs.size(), 1u);
  EXPECT_EQ(t.regexlib_ranges[0].high, 80u);
  EXPECT_EQ(t.regexlib_ranges[0].low, 55u);
  ASSERT_EQ(t.schemes.size(), 1u);
  EXPECT_EQ(t.scheme_flags[0], 7u);
  EXPECT_EQ(t.scheme_ranges[0].high, 95u);
  EXPECT_EQ(t.schemes[0], kb.defn(DK_GENDER, d).tokens[0].schemes[0]);  // same settings: reused
}

// A token set aside follows its kind's own token delete: where that needs
// an edit session, so does the set-aside (and its put-back).
TEST(DefnToken, ATokenIsSetAsideUnderTheRuleOfItsKindsOwnDelete) {
  // Pairs each kind with the public call that deletes its tokens, whose result decides what the
  // set-aside is expected to do.
  const struct {
    uint32_t kind;
    int (*erase)(zx_session_info_*, int, int);
  } kinds[] = {{DK_GENDER, zx_aaaapy}, {DK_MATCH, zx_aaaafc}, {DK_PARSE, zx_aaaapv}, {DK_STDZN, zx_aaaang},
               {DK_EXTRACT, zx_extraction_defn_token_delete}};
  SettingsKb kb;  // not an edit session
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    const int32_t d = kb.add_defn(k.kind, "Kept");
    add_named_token(kb, k.kind, d, "Given");
    add_named_token(kb, k.kind, d, "Family");
    zx_defn_token_kept* kept = nullptr;
    // Position 1 is deleted first, so a token is still at position 0 for the set-aside whether or
    // not the delete was allowed.
    const int deleted = k.erase(kb.s(), d, 1);
    const int aside = zx_defn_token_set_aside(kb.s(), static_cast<int>(k.kind), d, 0, &kept);
    EXPECT_EQ(deleted == ZX_E_EDIT_NEEDED, aside == ZX_E_EDIT_NEEDED) << deleted << " " << aside;
    // Either both calls were refused and the two tokens remain, or both went through and 2 - 1 - 1
    // leaves none.
    EXPECT_EQ(kb.defn(k.kind, d).tokens.size(), deleted == ZX_E_EDIT_NEEDED ? 2u : 0u);
    // Only a successful set-aside hands out a token, and putting it back ends the caller's hold on
    // it.
    if (kept) {
      EXPECT_EQ(zx_defn_token_put_back(kb.s(), static_cast<int>(k.kind), d, 0, kept), 0);
    }
  }
  zx_defn_token_kept* kept = nullptr;
  EXPECT_EQ(zx_defn_token_set_aside(kb.s(), DK_CASE, 0, 0, &kept), ZX_E_ARG);  // the kind deletes no token
  EXPECT_EQ(kept, nullptr);
}

// A kept token goes back only into the definition it came from, still
// loaded, and is put back or freed only through the session that kept it;
// every refusal leaves it to the caller, who can still put it back.
TEST(DefnToken, AKeptTokenGoesBackOnlyWhereItCameFromThroughItsOwnSession) {
  // Sets up one kept token for each row. The members are initialized in the order written, so kb
  // has to come before the definitions made from it. Nothing here frees kept, so each row must put
  // it back or free it.
  struct Kept {
    SettingsKb kb{true};
    Session other{nullptr, true};
    int32_t from = kb.add_defn(DK_GENDER, "From"), elsewhere = kb.add_defn(DK_GENDER, "Elsewhere");
    // With equal indexes, only the kind can tell this definition from the one the token was taken
    // from.
    int32_t match = kb.add_defn(DK_MATCH, "Match");  // at the same index as from
    int32_t regexlib = -1;
    zx_defn_token_kept* kept = nullptr;
    Kept() {
      for (int32_t d : {from, elsewhere}) add_named_token(kb, DK_GENDER, d, "Given");
      // The library's use count shows later whether the kept token still holds what it refers to.
      EXPECT_EQ(defn_token_regexlib_add(kb.s(), DK_GENDER, from, 0, "names.rgx", 90, 60, 0), 0);
      regexlib = kb.regexlib_slot("names");
      EXPECT_EQ(zx_defn_token_set_aside(kb.s(), DK_GENDER, from, 0, &kept), 0);
    }
  };
  const struct {
    const char* what;
    std::function<int(Kept&)> refused;  // the call that must refuse
    const char* text;
    bool back_after;  // the token can still go back where it came from
  } rows[] = {
      {"put back into another definition",
       [](Kept& k) { return zx_defn_token_put_back(k.kb.s(), DK_GENDER, k.elsewhere, 0, k.kept); },
       "taken from another definition", true},
      {"put back as another kind",
       [](Kept& k) { return zx_defn_token_put_back(k.kb.s(), DK_MATCH, k.match, 0, k.kept); },
       "taken from another definition", true},
      {"put back into its definition unloaded in place",
       [](Kept& k) {
         // The index stays the same after unloading, so the refusal has to notice that the
         // definition behind it is gone.
         EXPECT_EQ(defn_unload(k.kb.s(), DK_GENDER, k.from), 0);
         return zx_defn_token_put_back(k.kb.s(), DK_GENDER, k.from, 0, k.kept);
       },
       "no longer loaded", false},
      {"put back through another session",
       [](Kept& k) { return zx_defn_token_put_back(k.other, DK_GENDER, k.from, 0, k.kept); },
       "belongs to another session", true},
      {"freed through another session", [](Kept& k) { return zx_defn_token_kept_free(k.other, k.kept); },
       "belongs to another session", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Kept k;
    ASSERT_NE(k.kept, nullptr);
    ASSERT_EQ(k.kb.regexlib_uses(k.regexlib), 1);  // held by the kept token
    EXPECT_EQ(row.refused(k), ZX_E_ARG);
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    // The error is recorded in the session that the refused call went through, which differs
    // between rows, so both are asked until one reports ZX_E_ARG.
    for (zx_session_info_* s : {k.kb.s(), k.other.get()})
      if (zx_error_info_get(s, &code, text) == 0 && code == ZX_E_ARG) break;
    EXPECT_NE(std::string(text).find(row.text), std::string::npos) << text;
    // Elsewhere still has just its own token, so nothing was put in before the refusal.
    EXPECT_EQ(k.kb.defn(DK_GENDER, k.elsewhere).tokens.size(), 1u);
    // A refusal must not give up the library: the count stays at 1 until the token is put back or
    // freed.
    EXPECT_EQ(k.kb.regexlib_uses(k.regexlib), 1);
    if (row.back_after) {
      EXPECT_EQ(zx_defn_token_put_back(k.kb.s(), DK_GENDER, k.from, 0, k.kept), 0);
      EXPECT_EQ(k.kb.defn(DK_GENDER, k.from).tokens.size(), 1u);
    } else {
      // With its definition unloaded the token can only be freed. That still works, and it
      // releases the library, taking the count from 1 to 0.
      EXPECT_EQ(zx_defn_token_kept_free(k.kb.s(), k.kept), 0);
      EXPECT_EQ(k.kb.regexlib_uses(k.regexlib), 0);
    }
  }
}

// A position or definition out of range gives -2001 with its entry in the
// error list, for a kept token's way out and back alike; the token can go
// back where it came from after every refusal.
TEST(DefnToken, AKeptTokenOutOfRangeIsReportedAndStaysTheCallers) {
  SettingsKb kb{true};
  const int32_t d = kb.add_defn(DK_GENDER, "D");
  add_named_token(kb, DK_GENDER, d, "Given");
  zx_defn_token_kept* kept = nullptr;
  ASSERT_EQ(zx_defn_token_set_aside(kb.s(), DK_GENDER, d, 0, &kept), 0);
  // A separate pointer for the failing set-asides keeps them from overwriting kept, and shows that
  // they hand out nothing.
  zx_defn_token_kept* none = nullptr;
  const struct {
    const char* what;
    std::function<int()> call;
  } rows[] = {
      {"put back at 99", [&] { return zx_defn_token_put_back(kb.s(), DK_GENDER, d, 99, kept); }},
      {"put back at -1", [&] { return zx_defn_token_put_back(kb.s(), DK_GENDER, d, -1, kept); }},
      {"put back into definition -1", [&] { return zx_defn_token_put_back(kb.s(), DK_GENDER, -1, 0, kept); }},
      {"set aside at 99", [&] { return zx_defn_token_set_aside(kb.s(), DK_GENDER, d, 99, &none); }},
      {"set aside at -1", [&] { return zx_defn_token_set_aside(kb.s(), DK_GENDER, d, -1, &none); }},
  };
  // All rows share the same kept token, so each refusal must leave it usable for the next one and
  // for the put-back at the end.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Comparing with the count before the call shows that each refusal adds exactly one entry,
    // neither none nor two.
    const int before = kb.session().error_count();
    EXPECT_EQ(row.call(), ZX_E_INDEX);
    EXPECT_EQ(kb.session().error_count(), before + 1);
    EXPECT_EQ(kb.session().last_error_code(), ZX_E_INDEX) << kb.session().last_error_text();
  }
  EXPECT_EQ(none, nullptr);
  // The definition is empty by now, and position 0 is still accepted: a token may go in right
  // after the last one.
  EXPECT_EQ(zx_defn_token_put_back(kb.s(), DK_GENDER, d, 0, kept), 0);
  EXPECT_EQ(kb.defn(DK_GENDER, d).tokens.size(), 1u);
}

}  // namespace
