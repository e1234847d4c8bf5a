// Definition common fields and the common part of a definition's file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_token.h"
#include "engine/core/fault.h"

using namespace zx;
using zxtest::SettingsKb;

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Builds the text that defn_read_all is given: an outer Locale file with one include whose name
// and file type are both the table name, so a single string decides which kind picks it up. props
// and rest are pasted in unescaped and in that order, so they must already be well-formed
// elements.
std::string locale_file(const std::string& table, const std::string& props, const std::string& rest = "") {
  return "<file type=\"Locale\" version=\"7.0\"><include name=\"" + table + "\"><file type=\"" + table +
         "\" version=\"7.0\">" + props + rest + "</file></include></file>";
}

// Neither argument is escaped, so a name or value with an ampersand, an angle bracket or a quote
// would break the document.
std::string p(const char* name, const char* value) {
  return std::string("<property name=\"") + name + "\">" + value + "</property>";
}

// Builds a table whose records have a key and no fields. The data length is taken from the number
// of keys, so it agrees with the records that follow: {"names.rgx"} gives length 1 and one record.
std::string key_table(const char* name, std::initializer_list<const char*> keys) {
  std::string out = std::string("<include name=\"") + name + "\"><file type=\"" + name +
                    "\" version=\"7.0\"><data length=\"" + std::to_string(keys.size()) + "\">";
  for (const char* k : keys) out += std::string("<record key=\"") + k + "\"/>";
  return out + "</data></file></include>";
}

// Looks only at the text of the last error, so it has to be asked before another call reports
// something new.
bool errors_mention(const zxtest::Session& s, const std::string& what) {
  return s.last_error_text().find(what) != std::string::npos;
}

// One row of the read table. kind and table must belong together, because table becomes the
// include name that the kind looks for. rc is the code of the whole read, valid is the record's
// flag afterwards, and check may be null when those two say enough.
struct ReadCase {
  const char* what;
  uint32_t kind;
  const char* table;
  std::string body;
  int rc;
  uint32_t valid;
  std::function<void(SettingsKb&, const defn_record&)> check;
};

// Reads one definition per row in a session of its own, so that loaded libraries, use counts and
// the last error of one row cannot influence the next.
TEST(DefnReadCommon, FixturesFromTheEdgeCases) {
  const std::string name_dt = p("Datatype", "Name");
  // A pattern-analysis definition needs its regexlib to be valid.
  const std::string with_rx = p("Regexlib", "names.rgx");
  // In these rows rc and valid move together: a read that answers 520 leaves the record with valid
  // 0, and a read that answers 0 leaves it with valid 1.
  const std::vector<ReadCase> cases = {
      {"bad Surface", DK_PATTERN, "Pattern Analysis Def", p("Name", "A") + p("Surface", "Maybe") + name_dt,
       520, 0,
       [](SettingsKb&, const defn_record& r) {
         // "Maybe" is not taken over: surface stays at 1, the value a new record starts with, and
         // bit 0 of valid_info remains set.
         EXPECT_EQ(r.surface, 1u);
         EXPECT_EQ(r.valid_info & 1u, 1u);
       }},
      {"kind 3 falls back to Name", DK_IDENT, "Vuderereriz V8", p("Name", "I") + p("Vocabulary", "small.vcb"), 0, 1,
       [](SettingsKb&, const defn_record& r) {
         // The body names no datatype, yet the index is 0 and not -1, because the fixture's one
         // datatype, at index 0, is called "Name".
         EXPECT_EQ(r.datatype, 0);
         EXPECT_EQ(r.vocabs.size(), 1u);
         EXPECT_EQ(r.valid_info, 0u);
       }},
      {"kind 4 without datatype", DK_MATCH, "Rirarerodod", p("Name", "M"), 520, 0,
       [](SettingsKb& kb, const defn_record& r) {
         // Kind 4 has no such fallback. The index stays at -1, which stands for no datatype, since
         // 0 is a usable index.
         EXPECT_EQ(r.datatype, -1);
         EXPECT_TRUE(errors_mention(kb.session(), "names no datatype"));
       }},
      {"unknown datatype", DK_MATCH, "Rirarerodod", p("Name", "M") + p("Datatype", "Address"), 520, 0,
       [](SettingsKb&, const defn_record& r) { EXPECT_EQ(r.datatype, -1); }},
      {"table wins over property", DK_PATTERN, "Pattern Analysis Def",
       p("Name", "A") + name_dt + with_rx + p("Preprocessing Regexlib", "missing.rgx") +
           key_table("Preprocessing Regexlibs", {"names.rgx"}),
       0, 1,
       [](SettingsKb& kb, const defn_record& r) {
         // One entry, together with rc 0 for the row, shows that "missing.rgx" from the property
         // was neither added beside the table's entry nor counted as a problem.
         ASSERT_EQ(r.preproc_regexlibs.size(), 1u);
         EXPECT_EQ(r.preproc_regexlibs[0], kb.regexlib_slot("names"));
       }},
      // With its (empty) gender values, so that the vocabulary is the one problem.
      {"gender needs a vocabulary", DK_GENDER, "Devoredeva",
       p("Name", "G") + name_dt +
           "<include name=\"Gender Values\"><file type=\"Gender Values\" version=\"7.0\"><data length=\"0\">"
           "<layout width=\"3\"><column type=\"string\">Description</column><column type=\"string\">Value</column>"
           "<column type=\"int\">Default</column></layout></data></file></include>",
       520, 0,
       [](SettingsKb& kb, const defn_record&) { EXPECT_TRUE(errors_mention(kb.session(), "at least one vocabulary")); }},
      {"parse needs a vocabulary", DK_PARSE, "Zivivuruvu", p("Name", "P") + name_dt, 520, 0, nullptr},
      {"pattern does not", DK_PATTERN, "Pattern Analysis Def", p("Name", "A") + name_dt + with_rx, 0, 1, nullptr},
      {"folder part refused", DK_PATTERN, "Pattern Analysis Def",
       p("Name", "A") + name_dt + with_rx + p("Postprocessing Regexlib", "../regexlib/names.rgx"), 520, 0,
       [](SettingsKb& kb, const defn_record& r) {
         // The refused name leaves the single library reference at -1, and the message quotes the
         // name as it was written, folder part included.
         EXPECT_EQ(r.postproc_regexlib, -1);
         EXPECT_EQ(kb.session().last_error_code(), -7000);
         EXPECT_TRUE(errors_mention(kb.session(), "../regexlib/names.rgx"));
       }},
      {"auto uppercase kept with normalization", DK_PATTERN, "Pattern Analysis Def",
       p("Name", "A") + name_dt + with_rx + p("Automatic Uppercasing", "No") +
           key_table("Normalization Regexlibs", {"names.rgx"}),
       0, 1,
       [](SettingsKb&, const defn_record& r) {
         // The "No" has to survive the reading of the normalization table. The two are linked:
         // clearing that list sets the flag back to 1, as ListsSinglesAndBlocks shows.
         EXPECT_EQ(r.auto_uppercase, 0u);
         EXPECT_EQ(r.norm_regexlibs.size(), 1u);
       }},
      {"comments block moves in", DK_CASE, "Vevivevazi",
       p("Name", "C") + name_dt +
           "<include name=\"Comments\"><file type=\"Notes\" version=\"1.0\">" + key_table("Note", {"a"}) +
           "</file></include>",
       0, 1,
       [](SettingsKb&, const defn_record& r) {
         // The record holds the inner Notes container and not the Comments include around it, and
         // the Note table inside came along as its one include.
         ASSERT_NE(r.comments, nullptr);
         EXPECT_STREQ(r.comments->type, "Notes");
         EXPECT_EQ(r.comments->include_count, 1);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsKb kb;
    // Declared after kb, so the container is destroyed while the session that parsed it still
    // exists.
    xml_ptr loc(zxtest::parse_container(kb.s(), locale_file(c.table, c.body)));
    ASSERT_TRUE(loc);
    EXPECT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, c.kind, loc.get()), c.rc) << kb.session().last_error_text();
    // A definition with problems keeps its place in the table, so the count is 1 for the 520 rows
    // too. This must be an ASSERT, because kb.defn below indexes without a range check.
    ASSERT_EQ(locale_defs_of(kb.locale()).tables[c.kind].count(), 1u);
    const defn_record& r = kb.defn(c.kind, 0);
    EXPECT_EQ(r.valid, c.valid);
    if (c.check) c.check(kb, r);
  }
}

// Reads the same include twice from one locale file. The second definition cannot have the name
// "C" as well, so it stays at index 1 with an empty name and valid 0, and the read answers 520
// while the first one is untouched.
TEST(DefnReadCommon, DuplicateNameStaysAsNamelessInvalidRecord) {
  SettingsKb kb;
  const std::string one = "<include name=\"Vevivevazi\"><file type=\"Vevivevazi\" version=\"7.0\">" +
                          p("Name", "C") + p("Datatype", "Name") + "</file></include>";
  xml_ptr loc(zxtest::parse_container(kb.s(), "<file type=\"Locale\" version=\"7.0\">" + one + one + "</file>"));
  EXPECT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, DK_CASE, loc.get()), 520);
  ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_CASE].count(), 2u);
  EXPECT_EQ(kb.defn(DK_CASE, 0).valid, 1u);
  EXPECT_EQ(kb.defn(DK_CASE, 1).valid, 0u);
  EXPECT_EQ(kb.defn(DK_CASE, 1).name, "");
  // With no container at all the answer is -601, which keeps this case apart from the 520 of a
  // definition with problems.
  EXPECT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, DK_CASE, nullptr), -601);
}

// Writes definition d of the kind into a fresh container.
xml_ptr write_one(SettingsKb& kb, uint32_t kind, int32_t d, int expect = 0) {
  // The raw pointer goes into an xml_ptr straight after creation, so the container is freed on
  // every way out of the test.
  zx_xml_file* made = nullptr;
  // A kind can have several table names; the first one serves as the type of the new container.
  EXPECT_EQ(xml_file_create(kb.s(), defn_kind_info_get(kind)->table_names[0], "7.0", &made), 0);
  xml_ptr c(made);
  // An EXPECT, as ASSERT cannot be used in a function that returns a value. The container is
  // returned even after a refused write, which lets InvalidRecordWritesNothing look inside it.
  EXPECT_EQ(defn_write_common(kb.s(), c.get(), &kb.defn(kind, d)), expect) << kb.session().last_error_text();
  return c;
}

// The record from add_defn has not been marked valid, so the write is refused with -2110. The
// refusal has to come before the first property is written, or the caller would be left with half
// a definition in its container.
TEST(DefnWriteCommon, InvalidRecordWritesNothing) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_MATCH, "M");
  xml_ptr c = write_one(kb, DK_MATCH, d, -2110);
  EXPECT_EQ(c->property_count, 0);
  EXPECT_EQ(c->include_count, 0);
  // A null container and a null session have codes of their own, and neither is the -2110 of an
  // invalid record.
  EXPECT_EQ(defn_write_common(kb.s(), nullptr, &kb.defn(DK_MATCH, d)), -7000);
  EXPECT_EQ(defn_write_common(nullptr, c.get(), &kb.defn(DK_MATCH, d)), -101);
}

// Sets the common fields through their setters, writes the record, then reads the container back
// as a second definition in the same session. Keeping both definitions alive lets the use counts
// show that each holds its own references.
TEST(DefnWriteCommon, RoundTripOfTheCommonPart) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_GENDER, "G");
  // Without this the write below would answer -2110, as in InvalidRecordWritesNothing.
  ASSERT_EQ(defn_valid_set(kb.s(), DK_GENDER, d, 1), 0);
  ASSERT_EQ(defn_vocab_add(kb.s(), DK_GENDER, d, "small.vcb", 1, 0), 0) << kb.session().last_error_text();
  // The same library is named in three places from here on: as preprocessing, normalization and
  // postprocessing regexlib.
  ASSERT_EQ(defn_preproc_regexlib_single_set(kb.s(), DK_GENDER, d, "names.rgx", 0), 0);
  ASSERT_EQ(defn_regexlib_add(kb.s(), DK_GENDER, d, regexlib_list::norm, "names.rgx", 0), 0);
  ASSERT_EQ(defn_postproc_regexlib_name_set(kb.s(), DK_GENDER, d, "names.rgx", 0), 0);
  ASSERT_EQ(defn_auto_uppercase_set(kb.s(), DK_GENDER, d, 0), 0);
  ASSERT_EQ(defn_chopper_name_set(kb.s(), DK_GENDER, d, "basic.chp", 0), 0) << kb.session().last_error_text();
  int32_t chopper = kb.defn(DK_GENDER, d).chopper;
  // A chopper name with a folder part is refused, just like a regexlib name with one.
  EXPECT_LT(defn_chopper_name_set(kb.s(), DK_GENDER, d, "sub/basic.chp", 0), 0);
  EXPECT_EQ(kb.defn(DK_GENDER, d).chopper, chopper);  // a refused replace keeps the old one
  int32_t e = -1;
  ASSERT_EQ(defn_default_category_add(kb.s(), DK_GENDER, d, &e), 0);
  // The category is given as "noun" and is found again as "NOUN" after the round trip.
  ASSERT_EQ(defn_default_category_info_set(kb.s(), DK_GENDER, d, e, "noun", 70, 0), 0);
  int32_t t = -1;
  ASSERT_EQ(defn_token_add(kb.s(), DK_GENDER, d, &t), 0);
  ASSERT_EQ(defn_token_name_set(kb.s(), DK_GENDER, d, t, "Given", 0), 0);
  int32_t rx = kb.regexlib_slot("names");
  // Three references to one loaded library count as three uses, not one.
  EXPECT_EQ(kb.regexlib_uses(rx), 3);

  xml_ptr c = write_one(kb, DK_GENDER, d);
  // A single vocabulary is written as a property as well as in the table, so a reader has to merge
  // the two.
  EXPECT_STREQ(xml_property_get(nullptr, *c, "Vocabulary"), "small.vcb");
  EXPECT_STREQ(xml_property_get(nullptr, *c, "Preprocessing Regexlib"), "names.rgx");
  EXPECT_STREQ(xml_property_get(nullptr, *c, "Allow Parsed Input"), "No");
  EXPECT_STREQ(xml_property_get(nullptr, *c, "Automatic Uppercasing"), "No");
  // The normalization library gets no property of the single form, even with just one entry. That
  // the list comes back with one entry shows it travels by its table.
  EXPECT_EQ(xml_property_exists(nullptr, *c, "Normalization Regexlib"), 0);
  EXPECT_STREQ(xml_property_get(nullptr, *c, "Chop Table"), "basic.chp");

  // Read it back as a second definition of another name.
  xml_property_set(nullptr, *c, "Name", "G2");
  zx_xml_file* loc = nullptr;
  ASSERT_EQ(xml_file_create(kb.s(), "Locale", "7.0", &loc), 0);
  xml_ptr locale(loc);
  // release() gives up ownership because the embedded include takes the container over. c is empty
  // from here on and must not be used again.
  ASSERT_EQ(xml_include_add(kb.s(), *locale, "Devoredeva", ZX_XML_INCLUDE_EMBEDDED, c.release()), 0);
  ASSERT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, DK_GENDER, locale.get()), 0) << kb.session().last_error_text();
  const defn_record& back = kb.defn(DK_GENDER, 1);
  EXPECT_EQ(back.valid, 1u);
  ASSERT_EQ(back.vocabs.size(), 1u);  // property and table give one vocabulary
  // The Vocabulary property holds nothing but the name, so the stop flag cannot have come from
  // there.
  EXPECT_EQ(back.vocabs[0].stop, 1u);
  EXPECT_EQ(back.preproc_regexlibs.size(), 1u);
  EXPECT_EQ(back.norm_regexlibs.size(), 1u);
  EXPECT_EQ(back.auto_uppercase, 0u);
  // The same slot as before: the library was found among the loaded ones and not loaded a second
  // time.
  EXPECT_EQ(back.postproc_regexlib, rx);
  EXPECT_EQ(back.chopper, chopper);
  // One use for each of the two definitions. The refused replace above has not changed the count.
  EXPECT_EQ(kb.s()->zem->choppers.at(chopper)->uses, 2);
  ASSERT_EQ(back.default_cats->size(), 1u);
  EXPECT_STREQ((*back.default_cats)[0]->category->name, "NOUN");
  ASSERT_EQ(back.tokens.size(), 1u);
  // "Given" is the first of the three tokens the fixture gives its datatype, hence key 0.
  EXPECT_EQ(back.tokens[0].key, 0);
  // Three uses for each definition, and 2 times 3 makes 6.
  EXPECT_EQ(kb.regexlib_uses(rx), 6);
}

// Works through one record step by step; each block starts from the state the block before it left
// behind.
TEST(DefnCommonAccessors, ListsSinglesAndBlocks) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_PARSE, "P");
  ASSERT_EQ(defn_regexlib_add(kb.s(), DK_PARSE, d, regexlib_list::norm, "names.rgx", 0), 0);
  // The flag is switched off while a normalization library is in place, so that the clear that
  // follows has something to reset.
  ASSERT_EQ(defn_auto_uppercase_set(kb.s(), DK_PARSE, d, 0), 0);
  ASSERT_EQ(defn_regexlibs_clear(kb.s(), DK_PARSE, d, regexlib_list::norm), 0);
  int32_t flag = 0;
  ASSERT_EQ(defn_auto_uppercase_get(kb.s(), DK_PARSE, d, &flag), 0);
  EXPECT_EQ(flag, 1);  // clearing normalization resets it
  // Clearing the list also gives its use of the library back.
  EXPECT_EQ(kb.regexlib_uses(kb.regexlib_slot("names")), 0);

  // A failed replace keeps the old library; position 0 with "" clears.
  ASSERT_EQ(defn_regexlib_add(kb.s(), DK_PARSE, d, regexlib_list::preproc, "names.rgx", 0), 0);
  int32_t rx = kb.regexlib_slot("names");
  EXPECT_LT(defn_regexlib_name_set(kb.s(), DK_PARSE, d, regexlib_list::preproc, 0, 0, "missing.rgx"), 0);
  EXPECT_EQ(kb.defn(DK_PARSE, d).preproc_regexlibs[0], rx);
  // The list has one entry, at position 0, so position 1 is out of range and is not treated as an
  // append.
  EXPECT_EQ(defn_regexlib_name_set(kb.s(), DK_PARSE, d, regexlib_list::preproc, 1, 0, "names.rgx"), -2001);
  ASSERT_EQ(defn_regexlib_name_set(kb.s(), DK_PARSE, d, regexlib_list::preproc, 0, 0, ""), 0);
  EXPECT_TRUE(kb.defn(DK_PARSE, d).preproc_regexlibs.empty());

  ASSERT_EQ(defn_vocab_single_set(kb.s(), DK_PARSE, d, "small.vcb", 0), 0);
  // The call passes no buffer length, so the array has to be large enough for whatever is written.
  char name[16400];
  ASSERT_EQ(defn_vocab_single_get(kb.s(), DK_PARSE, d, 0, name), 0);
  EXPECT_STREQ(name, "small.vcb");
  // Starts at a value that is neither 0 nor 1, so the 0 found after the failed call was written by
  // the getter.
  int32_t stop = 9;
  EXPECT_EQ(defn_vocab_info_get(kb.s(), DK_PARSE, d, 1, 0, name, &stop), -2001);
  EXPECT_EQ(stop, 0);
  // A vocabulary that cannot be found leaves the old entry in place, as a failed regexlib replace
  // does.
  EXPECT_LT(defn_vocab_info_set(kb.s(), DK_PARSE, d, 0, 0, "nosuch.vcb", 1), 0);
  EXPECT_EQ(kb.defn(DK_PARSE, d).vocabs.size(), 1u);
  // An empty name removes the entry, so the list shrinks and does not keep a blank place.
  ASSERT_EQ(defn_vocab_info_set(kb.s(), DK_PARSE, d, 0, 0, "", 0), 0);
  EXPECT_TRUE(kb.defn(DK_PARSE, d).vocabs.empty());

  // An empty block is not taken (and stays the caller's); a block with an include is.
  zx_xml_file* empty = nullptr;
  ASSERT_EQ(xml_file_create(kb.s(), "Notes", "1.0", &empty), 0);
  // The setter leaves an empty block with the caller, so it is freed here. If the record took it
  // as well, it would be freed twice.
  xml_ptr empty_owner(empty);
  ASSERT_EQ(defn_comments_set(kb.s(), DK_PARSE, d, empty), 0);
  // Starts out non-null, so a null afterwards shows that the getter wrote it.
  zx_xml_file* got = empty;
  ASSERT_EQ(defn_comments_get(kb.s(), DK_PARSE, d, &got), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(defn_comments_set(kb.s(), DK_PARSE, d, nullptr), -7000);
  // Not wrapped in an xml_ptr, because the layouts setter takes this block over and the record
  // owns it from then on.
  zx_xml_file* full = zxtest::parse_container(kb.s(), "<file type=\"Notes\" version=\"1.0\">" +
                                                          key_table("Note", {"x"}) + "</file>");
  ASSERT_EQ(defn_layouts_set(kb.s(), DK_PARSE, d, full), 0);
  // A setter that freed the old block before storing the new one would be left with a dangling
  // pointer here, because both are the same container.
  ASSERT_EQ(defn_layouts_set(kb.s(), DK_PARSE, d, full), 0);  // the same block again: still held
  ASSERT_EQ(defn_layouts_get(kb.s(), DK_PARSE, d, &got), 0);
  EXPECT_EQ(got, full);
}

// Follows one bare record, in no table and with a null session, through the possible load results:
// success, warning, error and memory running out.
TEST(DefnCommonAccessors, LoadStatusNote) {
  defn_record r;
  r.valid = 1;
  r.valid_info = 0;
  int holder = 0;
  EXPECT_EQ(defn_load_status_note(nullptr, &r, 0, &holder), 0);
  EXPECT_EQ(r.valid, 1u);
  EXPECT_EQ(defn_load_status_note(nullptr, &r, 520, &holder), 0);  // warnings mark too
  EXPECT_EQ(r.valid, 0u);
  EXPECT_EQ(r.valid_info, 1u);
  // An error is not returned: the call answers 0, so that reading can go on, and the code is kept
  // in holder for later.
  EXPECT_EQ(defn_load_status_note(nullptr, &r, -320, &holder), 0);
  EXPECT_EQ(holder, -320);
  // Running out of memory is the exception. It is returned itself, so the caller stops at once.
  EXPECT_EQ(defn_load_status_note(nullptr, &r, -1001, &holder), -1001);
  EXPECT_EQ(defn_load_status_note(nullptr, nullptr, -1, &holder), -7000);
}

}  // namespace

namespace {

// A locale file with definitions of three kinds, read kind by kind as the
// locale loader does.
TEST(DefnReadAll, LocaleFileWithSeveralKinds) {
  SettingsKb kb;
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(zx_xml_read(kb.s(), (std::string(TARVEX_TEST_KB) + "/defn/mixed.loc.xml").c_str(), ZX_XML_NAME_AS_IS,
                        &raw),
            0);
  xml_ptr loc(raw);
  // Parse definitions come first because others refer to them by index: stdz.parse_defn is 0
  // below, the place of the only parse definition.
  for (uint32_t kind : {DK_PARSE, DK_MATCH, DK_STDZN})
    EXPECT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, kind, loc.get()), 0) << kind << kb.session().last_error_text();
  ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_PARSE].count(), 1u);  // "Zivivuruvu Old" is not a parse table name
  const defn_record& parse = kb.defn(DK_PARSE, 0);
  EXPECT_EQ(parse.surface, 0u);
  EXPECT_GE(parse.chopper, 0);
  const defn_record& match = kb.defn(DK_MATCH, 0);
  EXPECT_EQ(match.valid, 1u);
  EXPECT_EQ(match.allow_parsed_input, 0u);  // no parse definition
  ASSERT_EQ(match.default_cats->size(), 2u);
  EXPECT_EQ((*match.default_cats)[0]->likelihood, 95u);
  // A row without a category is kept as an entry with a null category, so code that walks this
  // list has to test the pointer.
  EXPECT_EQ((*match.default_cats)[1]->category, nullptr);
  EXPECT_EQ(match.tokens[0].key, 2);
  const defn_record& stdz = kb.defn(DK_STDZN, 0);
  EXPECT_EQ(stdz.parse_defn, 0);
  EXPECT_EQ(stdz.allow_parsed_input, 1u);
  ASSERT_EQ(stdz.tokens.size(), 1u);
  EXPECT_EQ(stdz.tokens[0].scheme_flags[0], 1u);
  EXPECT_EQ(stdz.tokens[0].scheme_ranges[0].low, 60u);

  // Written back, the match definition's default-category rows keep their
  // empty category and carry no key.
  xml_ptr c = write_one(kb, DK_MATCH, 0);
  const zx_xml_file* cats = nullptr;
  // cats points into the container that c owns, so it is usable only as long as c is.
  for (int i = 0; i < c->include_count; ++i)
    if (!std::strcmp(c->includes[i].name, "Deflt Cat List")) cats = c->includes[i].file;
  ASSERT_NE(cats, nullptr);
  ASSERT_EQ(cats->record_count, 2);
  // The entry with the null category comes back as a row with empty text and is not left out.
  EXPECT_STREQ(cats->records[1].fields[0].value.text, "");
  EXPECT_TRUE(!cats->records[1].key || !*cats->records[1].key);
}

}  // namespace

namespace {

// Memory running out at any step of reading a locale's definitions ends the
// reading with -1001 and leaves no library use behind once the definitions
// are gone.
TEST(DefnReadAll, AllocationFailuresLeaveNoUsesBehind) {
  // The container is read once, in a session that has ended before the trials begin. The armed
  // faults therefore strike while definitions are read, not while the XML is parsed.
  zx_xml_file* raw = nullptr;
  {
    zxtest::Session s;
    ASSERT_EQ(zx_xml_read(s, (std::string(TARVEX_TEST_KB) + "/defn/mixed.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw),
              0);
  }
  xml_ptr loc(raw);
  int steps = 0;
  {
    SettingsKb kb;
    // The limit of 1 << 30 steps is far beyond what the reading takes, so nothing fails in this
    // first pass and the steps are merely counted.
    fault_arm(1 << 30);
    for (uint32_t kind : {DK_PARSE, DK_MATCH, DK_STDZN}) defn_read_all(kb.s(), zxtest::ENUSA, kind, loc.get());
    steps = fault_steps_seen();
    fault_disarm();
  }
  ASSERT_GT(steps, 0);
  // Fails step 1, then step 2, and so on up to the number counted above. Each round builds its
  // session before arming, so the fixture's own set-up is not hit.
  for (int n = 1; n <= steps; ++n) {
    SettingsKb kb;
    fault_arm(n);
    int rc = 0;
    for (uint32_t kind : {DK_PARSE, DK_MATCH, DK_STDZN}) {
      rc = zx::boundary([&] { return defn_read_all(kb.s(), zxtest::ENUSA, kind, loc.get()); });
      // Only a negative code ends the reading. A 520 lets the next kind run, so after a full round
      // rc is the code of the last kind.
      if (rc < 0) break;
    }
    fault_disarm();
    EXPECT_TRUE(rc == 0 || rc == -1001 || rc == 520) << n << ": " << rc;
    // The definitions hold the uses, so they have to go before the counts are looked at. Whatever
    // is still above 0 after that is a use that a failed step did not give back.
    locale_defs_free(*kb.s(), locale_defs_of(kb.locale()));
    for (int32_t i = 0; i < kb.s()->zem->regexlibs.size(); ++i) EXPECT_EQ(kb.regexlib_uses(i), 0) << n;
    for (int32_t i = 0; i < kb.s()->zem->schemes.size(); ++i) EXPECT_EQ(kb.scheme_uses(i), 0) << n;
    for (int32_t i = 0; i < kb.s()->zem->vocabularies.size(); ++i) EXPECT_EQ(kb.vocab_uses(i), 0) << n;
  }
}

}  // namespace
