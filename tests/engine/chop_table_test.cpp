// Chopping tables: the fixed names, the built-in rows, editing through the
// exports, lookups, and the table part of chopper files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chop_test_util.h"
#include "engine/library/chopper/chop.h"
#include "engine/store/xml.h"

using choptest::edit_session;

namespace {

struct row {
  int cp, classif, oper;
};

// Both outputs and the code point start at -9, a value no test here expects, so an export that
// returned 0 without writing its outputs would still fail the comparison that follows. EXPECT is
// used because gtest's ASSERT macros need a function returning void.
row row_at(zx_session_info_* s, int chopper, int index) {
  row r{-9, -9, -9};
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_index(s, chopper, index, &r.cp, &r.classif, &r.oper), 0);
  return r;
}

// The export reports no code point, so cp is just the argument carried along. A successful lookup
// therefore doesn't prove that the table has a row: a character without one answers with the
// default.
row lookup(zx_session_info_* s, int chopper, int cp) {
  row r{cp, -9, -9};
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_codepoint(s, chopper, cp, &r.classif, &r.oper), 0);
  return r;
}

// Expects status 0, so it can't be called between set_begin and set_end, where the export answers
// -901. The edit test calls the export directly at that point.
int count(zx_session_info_* s, int chopper) {
  int n = -1;
  EXPECT_EQ(zx_chopper_table_char_count_get(s, chopper, &n), 0);
  return n;
}

}  // namespace

// Tells a position in the offered list apart from the value found there. Position 1 holds
// classification 3 and position 4 holds 6, so a loop over the count has to translate each position
// before using it.
TEST(ChopTableNames, OfferedClassificationsAndOperations) {
  int n = 0;
  EXPECT_EQ(zx_chopper_table_char_classif_count_get(&n), 0);
  EXPECT_EQ(n, 5);
  // Positions 5 and -1 lie just outside the five offered. They return -1 and still overwrite v
  // with 8, which is why v is reset to -5 for each case.
  struct {
    int index, result, value;
  } classif[] = {{0, 0, 0}, {1, 0, 3}, {2, 0, 4}, {4, 0, 6}, {5, -1, 8}, {-1, -1, 8}};
  for (const auto& c : classif) {
    int v = -5;
    EXPECT_EQ(zx_chopper_table_char_classif_get_by_index(c.index, &v), c.result) << c.index;
    EXPECT_EQ(v, c.value) << c.index;
  }
  EXPECT_EQ(zx_chopper_table_char_oper_count_get(&n), 0);
  EXPECT_EQ(n, 3);
  // For operations position 2 and value 2 coincide. Position 3 is one past the end: it returns -1
  // and writes 4, the operations' counterpart of the 8 above.
  int v = -5;
  EXPECT_EQ(zx_chopper_table_char_oper_get_by_index(2, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(zx_chopper_table_char_oper_get_by_index(3, &v), -1);
  EXPECT_EQ(v, 4);

  // Names are fetched by value, not by position: classification 6 and operation 3 have names
  // although neither number is a valid position in its list. The 8 that a failed lookup writes has
  // no name and gives -7000.
  zxtest::Session s;
  char name[1100];
  EXPECT_EQ(zx_chopper_table_char_classif_name_get(s, 0, name), 0);
  EXPECT_STREQ(name, "LETTER/SYMBOL");
  EXPECT_EQ(zx_chopper_table_char_classif_name_get(s, 6, name), 0);
  EXPECT_STREQ(name, "FULL SEPARATOR");
  EXPECT_EQ(zx_chopper_table_char_oper_name_get(s, 3, name), 0);
  EXPECT_STREQ(name, "REPLACE");
  EXPECT_EQ(zx_chopper_table_char_classif_name_get(s, 8, name), -7000);
  EXPECT_EQ(zx_chopper_table_char_oper_name_get(s, -1, name), -7000);
}

// A classification can be read under two spellings, such as LEAD_SEPARATOR and LEAD SEPARATOR,
// both giving 4. Nothing is trimmed or case-folded: a trailing blank or lower case returns -1 and
// writes 8.
TEST(ChopTableNames, ReadingAcceptsEitherNameExactly) {
  struct {
    const char* name;
    int result, value;
  } cases[] = {{"LETTER/SYMBOL", 0, 0}, {"LETTER", 0, 0},          {"LEAD_SEPARATOR", 0, 4},
               {"LEAD SEPARATOR", 0, 4}, {"FULL_SEPARATOR", 0, 6}, {"letter", -1, 8},
               {"NUMBER ", -1, 8}};
  for (const auto& c : cases) {
    int32_t v = -5;
    EXPECT_EQ(zx::chop_class_by_name(c.name, &v), c.result) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  int32_t op = -5;
  EXPECT_EQ(zx::chop_oper_by_name("use", &op), -1);
  EXPECT_EQ(op, 4);
}

TEST(ChopTable, NewTableHasTheAsciiRows) {
  edit_session s;
  int c = s.create("new.chp");
  EXPECT_EQ(count(s, c), 128);
  // The rows of a new table stand in code point order, so the character itself serves as the
  // index. Tab, line feed, form feed, carriage return and space are full separators; vertical tab,
  // 11, is missing from this set and is checked below as class 0.
  for (int cp : {9, 10, 12, 13, 32}) {
    row r = row_at(s, c, cp);
    EXPECT_EQ(r.cp, cp);
    EXPECT_EQ(r.classif, 6);
    EXPECT_EQ(r.oper, 1);
  }
  EXPECT_EQ(row_at(s, c, '7').classif, 3);
  EXPECT_EQ(row_at(s, c, 11).classif, 0);
  EXPECT_EQ(row_at(s, c, 127).classif, 0);
  // Characters without a row are letters in use.
  row r = lookup(s, c, 0x10FFFF);
  EXPECT_EQ(r.classif, 0);
  EXPECT_EQ(r.oper, 0);
  int cl, op;
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_codepoint(s, c, 0x110000, &cl, &op), -7000);
  // The last valid index is 127, so 128 is refused, while the lookup by code point accepts values
  // far beyond the stored rows up to 0x10FFFF.
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_index(s, c, 128, &r.cp, &cl, &op), -7000);
  int enabled = -1;
  EXPECT_EQ(zx_chopper_table_enabled_get(s, c, &enabled), 0);
  EXPECT_EQ(enabled, 1);
}

// Rows are changed between set_begin and set_end. While the edit is open, counting and looking up
// answer -901, so the results can be checked only once set_end has run.
TEST(ChopTable, EditStoresSortsAndDropsRows) {
  edit_session s;
  int c = s.create("edit.chp");
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(s, c), 0);
  // The default is not stored.
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x4E00, "CJK", 0, 0), 0);
  int n = 0;
  EXPECT_EQ(zx_chopper_table_char_count_get(s, c, &n), -901);
  int cl, op;
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_codepoint(s, c, 'a', &cl, &op), -901);
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x00E9, "E ACUTE", 3, 0), 0);
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x4E00, "CJK", 3, 0), 0);
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, '-', "HYPHEN-MINUS", 0, 2), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_end(s, c), 0);
  // 128 built-in rows plus the two for 0x00E9 and 0x4E00 make 130. The hyphen already had a row,
  // which is changed in place and adds nothing.
  EXPECT_EQ(count(s, c), 130);
  // Behind the ASCII rows the order is not by code point: 0x4E00 comes before 0x00E9, although it
  // is larger and its stored values were set later. Code that walks the rows must not rely on
  // ascending characters.
  EXPECT_EQ(row_at(s, c, 128).cp, 0x4E00);
  EXPECT_EQ(row_at(s, c, 129).cp, 0x00E9);
  EXPECT_EQ(lookup(s, c, 0x00E9).classif, 3);
  EXPECT_EQ(lookup(s, c, '-').oper, 2);
  EXPECT_EQ(lookup(s, c, 0x00E8).classif, 0);

  // Setting a row back to the default removes it at the end of the edit.
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(s, c), 0);
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x4E00, "CJK", 0, 0), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_end(s, c), 0);
  // One row fewer, 130 - 1 = 129, and 0x00E9 moves down from index 129 to 128. An index kept from
  // before an edit may thus name another row afterwards.
  EXPECT_EQ(count(s, c), 129);
  EXPECT_EQ(row_at(s, c, 128).cp, 0x00E9);
  EXPECT_EQ(lookup(s, c, 0x4E00).classif, 0);
}

TEST(ChopTable, BadRowsAndEditStateAreRefused) {
  edit_session s;
  int c = s.create("bad.chp");
  // Outside an open table edit.
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0xE9, "x", 3, 0), -902);
  EXPECT_EQ(zx_chopper_table_char_metadata_set_end(s, c), -902);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(s, c), 0);
  // Each case has a single member out of range, so a refusal can be pinned to that member.
  // Classification 8 and operation 4 are the values a failed name lookup leaves behind; they can't
  // be stored as a row.
  struct {
    int cp, classif, oper;
  } bad[] = {{-1, 3, 0}, {-5, 3, 0}, {0x110000, 3, 0}, {0xE9, 8, 0}, {0xE9, -1, 0}, {0xE9, 3, 4}, {'a', 3, -1}};
  for (const auto& b : bad)
    EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, b.cp, "x", b.classif, b.oper), -7000) << b.cp;
  EXPECT_EQ(zx_chopper_table_char_metadata_set(s, c, 0xE9, nullptr, 3, 0), -7000);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_end(s, c), 0);
  EXPECT_EQ(count(s, c), 128);
  // One refused case carried classification 3 for this letter. Reading 0 shows that a bad
  // operation stops the whole row, not just its own member.
  EXPECT_EQ(lookup(s, c, 'a').classif, 0);

  // A loaded chopper only; built-in indices are not accepted here.
  int flag = 0;
  // The one chopper created here doesn't reach index 7. Index -1 is a built-in chopper, which the
  // locale export accepts but this one refuses with the same -2001 as an unknown index.
  EXPECT_EQ(zx_chopper_table_impsep_flag_get(s, 7, &flag), -2001);
  EXPECT_EQ(zx_chopper_table_impsep_flag_get(s, -1, &flag), -2001);
  EXPECT_NE(s.s.last_error_text().find("names no loaded chopper"), std::string::npos);
}

TEST(ChopTable, ImplicitSeparationNeedsAnEditSessionAndSwitchesTheMatrix) {
  edit_session s;
  int c = s.create("sep.chp");
  // A nonzero value other than 1 is passed on purpose: the flag reads back as 1, so it is stored
  // as a truth value and not as given.
  ASSERT_EQ(zx_chopper_table_impsep_flag_set(s, c, 5), 0);
  int flag = -1;
  EXPECT_EQ(zx_chopper_table_impsep_flag_get(s, c, &flag), 0);
  EXPECT_EQ(flag, 1);
  chopper* rec = nullptr;
  ASSERT_EQ(zx::chopper_get_by_index(s, c, &rec), 0);
  EXPECT_EQ(rec->table.matrix, &zx::chop_matrix_on);
  // A letter followed by a number splits only with implicit separation on;
  // a lower- or upper-case letter followed by a number never does.
  EXPECT_EQ(zx::chop_matrix_on[0][3], 1);
  EXPECT_EQ(zx::chop_matrix_off[0][3], 0);
  EXPECT_EQ(zx::chop_matrix_on[3][1], 1);
  EXPECT_EQ(zx::chop_matrix_off[3][1], 0);
  EXPECT_EQ(zx::chop_matrix_on[1][3], 0);
  ASSERT_EQ(zx_chopper_table_impsep_flag_set(s, c, 0), 0);
  // The record fetched earlier shows the change, so switching the flag replaces the matrix pointer
  // inside the same record.
  EXPECT_EQ(rec->table.matrix, &zx::chop_matrix_off);

  // The use-table flag needs no edit session; implicit separation does.
  zxtest::Session plain;
  // Nothing has been loaded into this session, yet the answer is -902 and not -2001: the missing
  // edit right is reported before the index is looked at.
  EXPECT_EQ(zx_chopper_table_impsep_flag_set(plain, 0, 1), -902);
  EXPECT_EQ(zx_chopper_table_char_metadata_set_begin(plain, 0), -902);
}

TEST(ChopTableFile, ReadsAliasesDuplicatesAndImplicitSeparation) {
  edit_session s;
  int c = -1;
  ASSERT_EQ(zx_chopper_load(s, "basic.chp", &c), 0) << s.s.last_error_text();
  EXPECT_EQ(lookup(s, c, 'A').classif, 0);  // "LETTER"
  EXPECT_EQ(lookup(s, c, '/').classif, 4);  // "LEAD_SEPARATOR"
  EXPECT_EQ(lookup(s, c, '-').oper, 2);
  EXPECT_EQ(lookup(s, c, 0xE9).classif, 3);
  // The code point listed twice keeps one row: the first one in the file.
  EXPECT_EQ(count(s, c), 130);
  row r = lookup(s, c, 0x4E00);
  EXPECT_EQ(r.classif, 6);
  EXPECT_EQ(r.oper, 0);
  int flag = 0;
  EXPECT_EQ(zx_chopper_table_impsep_flag_get(s, c, &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST(ChopTableFile, ValuesOfANonUtf8FileAreBytesOfItsEncoding) {
  edit_session s;
  int c = -1;
  // Latin-1 numbers its characters as Unicode does, so byte 0xE9 has to turn up as U+00E9. That
  // row on top of the 128 ASCII ones gives the 129 below.
  ASSERT_EQ(zx_chopper_load(s, "latin1.chp", &c), 0) << s.s.last_error_text();
  EXPECT_EQ(lookup(s, c, 0xE9).classif, 3);
  EXPECT_EQ(count(s, c), 129);
}

TEST(ChopTableFile, BadFilesAreRefusedWithTheirMessages) {
  struct {
    const char* file;
    int code;
    const char* text;
  } cases[] = {
      {"bad_class.chp", -308, "'letter' is not a character classification (chopper 'bad_class.chp', record 2)"},
      {"bad_value.chp", -308, "the character value 300 is not a character"},
      {"no_column.chp", -308, "lacks the column 'Char Operation'"},
  };
  for (const auto& k : cases) {
    // A fresh session per file keeps the messages of one failed load from satisfying the search
    // for the next.
    edit_session s;
    int c = 5;
    EXPECT_EQ(zx_chopper_load(s, k.file, &c), k.code) << k.file;
    EXPECT_EQ(c, -1);
    // The specific message comes first; the load's own follows it.
    bool found = false;
    int n = s.s.error_count();
    for (int i = 0; i < n; ++i) {
      int code = 0;
      char text[4200];
      zx_error_info_get_by_index(s, static_cast<unsigned>(i), &code, text);
      // Text and code must belong to the same message. The last message won't do, since it comes
      // from the load as a whole, so the list is searched from the start.
      if (std::string(text).find(k.text) != std::string::npos) found = code == k.code;
    }
    EXPECT_TRUE(found) << k.file << ": " << s.s.last_error_text();
    int index = 0;
    // An unknown name is not an error for this export: the status is 0 and the index is -1.
    EXPECT_EQ(zx_chopper_index_get_by_name(s, k.file, &index), 0);
    EXPECT_EQ(index, -1) << "no slot is left behind";
  }
}

TEST(ChopTableFile, WritesTheAsciiRowsFirstWithFirstNames) {
  edit_session s;
  int c = s.create("w.chp");
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(s, c), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x2014, "EM DASH", 5, 1), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_end(s, c), 0);
  chopper* rec = nullptr;
  ASSERT_EQ(zx::chopper_get_by_index(s, c, &rec), 0);
  // The built file is handed over to the test, which frees it with xml_file_free once the checks
  // are done.
  zx_xml_file* f = nullptr;
  ASSERT_EQ(zx::chopper_file_build(s, *rec, &f), 0);
  ASSERT_EQ(f->record_count, 129);
  ASSERT_EQ(f->column_count, 4);
  EXPECT_STREQ(f->columns[0].name, "Char Description");
  EXPECT_STREQ(f->columns[1].name, "Char Value");
  // For the ASCII part the record number equals the character: 45 is the hyphen, 65 is A, 97 is a.
  // The fields run description, value, classification, operation. The added dash follows as record
  // 128.
  EXPECT_EQ(f->records[0].fields[1].value.number, 0);
  EXPECT_STREQ(f->records[0].fields[0].value.text, "NULL");
  EXPECT_STREQ(f->records[45].fields[0].value.text, "HYPHEN-MINUS");
  EXPECT_STREQ(f->records[65].fields[2].value.text, "LETTER/SYMBOL");
  EXPECT_STREQ(f->records[95].fields[0].value.text, "LOW LINE");
  EXPECT_STREQ(f->records[97].fields[0].value.text, "LATIN SMALL LETTER A");
  EXPECT_STREQ(f->records[32].fields[3].value.text, "TRIM");
  EXPECT_EQ(f->records[128].fields[1].value.number, 0x2014);
  EXPECT_STREQ(f->records[128].fields[2].value.text, "TRAIL SEPARATOR");
  EXPECT_STREQ(zx::xml_property_get(s, *f, "Implicit Separation"), "Off");
  EXPECT_STREQ(zx::xml_property_get(s, *f, "Use Table"), "Yes");
  EXPECT_STREQ(zx::xml_property_get(s, *f, "Encoding"), "UTF-8");
  zx::xml_file_free(s, f);
}

TEST(ChopTable, CjkDefaultAppliesToHangulAndCompatibilityIdeographs) {
  zxtest::Session s;
  chopper* cjk = nullptr;
  ASSERT_EQ(zx::chopper_builtin_get(s, -3, &cjk), 0);
  chopper* ws = nullptr;
  ASSERT_EQ(zx::chopper_builtin_get(s, -1, &ws), 0);
  struct {
    int32_t cp, cjk_class;
  } cases[] = {{0xAC00, 6}, {0xD7A3, 6}, {0xD7A4, 0}, {0xF900, 6}, {0xFA6A, 6}, {0xFA6B, 0}, {0x4E00, 0}};
  for (const auto& k : cases) {
    int32_t cl = -1, op = -1;
    EXPECT_EQ(zx::chop_table_char_lookup(s, cjk, k.cp, &cl, &op), 0);
    EXPECT_EQ(cl, k.cjk_class) << std::hex << k.cp;
    EXPECT_EQ(op, 0);
    // The same characters through the whitespace chopper give 0, so the default for a character
    // without a row depends on which chopper is asked.
    EXPECT_EQ(zx::chop_table_char_lookup(s, ws, k.cp, &cl, &op), 0);
    EXPECT_EQ(cl, 0);
  }
  // Without a chopper the lookup uses the session's first built-in one.
  int32_t cl = -1, op = -1;
  EXPECT_EQ(zx::chop_table_char_lookup(s, nullptr, ' ', &cl, &op), 0);
  EXPECT_EQ(cl, 6);
  EXPECT_EQ(op, 1);
}
