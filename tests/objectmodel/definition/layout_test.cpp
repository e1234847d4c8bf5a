// The text helpers of the layout and comment blocks: lines, decimals,
// element look-up and comment records.  Blocks are built here with the
// engine's container calls directly, apart from the code under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "tvpp/Exception.h"

namespace {

using namespace TVPP;
using tvpptest::EngineSession;

// The separator is line feed followed by carriage return, in that order. A text with n separators
// gives n + 1 lines, except that the empty text gives none. Every row is also joined again, so
// splitting must lose nothing.
TEST(Lines, SplitAndJoin) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one line", {"one line"}},
      {"a\n\rb", {"a", "b"}},
      {"a\n\rb\n\r", {"a", "b", ""}},
      {"\n\r", {"", ""}},
      {"a\n\r\n\rb", {"a", "", "b"}},
      // The other order is no separator.
      {"a\r\nb", {"a\r\nb"}},
      {"a\n\n\rb\r", {"a\n", "b\r"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    EXPECT_EQ(JoinLines(c.lines), c.text) << c.text;
  }
  // One empty line joins to the same text as no lines at all, and that text splits to no lines.
  // This is the one list here that does not survive the way back.
  EXPECT_EQ(JoinLines({""}), "");
}

TEST(Decimals, BothWays) {
  EXPECT_EQ(UIntToDecimal(0), "0");
  EXPECT_EQ(UIntToDecimal(42), "42");
  // The number is written in its signed 32-bit form, so values from 0x80000000 up come out
  // negative. The element look-up below relies on this to find an index stored as "-1".
  EXPECT_EQ(UIntToDecimal(0xFFFFFFFFu), "-1");
  EXPECT_EQ(UIntToDecimal(0x80000000u), "-2147483648");

  // Leading white space and a plus sign are skipped, and reading stops at the first character that
  // is no digit, so "\t 3 4" gives 3. Negative text gives 0, and so does a value above 4294967295:
  // it is neither wrapped nor cut to the maximum.
  const std::pair<const char*, unsigned> cases[] = {
      {"17", 17},         {"  17", 17},      {"+17", 17},     {"17px", 17},       {"007", 7},
      {"-5", 0},          {"-1", 0},         {"", 0},         {"px", 0},          {"- 5", 0},
      {"4294967295", 4294967295u},           {"4294967296", 0}, {"99999999999999999999", 0},
      {"\t 3 4", 3},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalToUInt(text), value) << text;
}

// A block of elements made with the engine's own calls.
class Block {
 public:
  // The block owns the container made here until its destructor hands it back to the engine, so
  // the session has to outlive the block.
  explicit Block(zx_session_info_* session) : session_(session) {
    EXPECT_EQ(zx_aaaaxe(session_, "Layouts", "1.0", &block_), 0);
  }
  ~Block() { zx_aaaaxj(session_, block_); }
  // A copy would hold the same container, and both destructors would then free it.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // An element under a parent (the block when null) with properties.
  zx_xml_file* Add(const char* type, const std::vector<std::pair<const char*, const char*>>& properties,
                   const std::vector<const char*>& records = {}, zx_xml_file* parent = nullptr) {
    // The element gets its properties and records first and is put under its parent last. The
    // pointer handed back is the one the parent holds, which is why tests can compare it with the
    // result of a look-up. It must not be freed on its own.
    zx_xml_file* element = nullptr;
    EXPECT_EQ(zx_aaaaxe(session_, type, "1.0", &element), 0);
    for (const auto& [name, value] : properties) EXPECT_EQ(zx_aaaaxf(session_, element, name, value), 0);
    // The text goes in as the value of the record under an empty key, the form that the comment
    // records test expects of the writer too.
    for (const char* record : records) EXPECT_EQ(zx_xml_addrec(session_, element, "", record, nullptr), 0);
    EXPECT_EQ(zx_aaaaxg(session_, parent ? parent : block_, type, ZX_XML_INCLUDE_EMBEDDED, element), 0);
    return element;
  }
  zx_xml_file* get() const { return block_; }

 private:
  zx_session_info_* session_;
  zx_xml_file* block_ = nullptr;
};

TEST(FindNodeElement, ByNameIndexTextAndToken) {
  EngineSession session;
  Block block(session);
  // Both elements have the same type and index, so only the token tells them apart.
  zx_xml_file* chopFirst = block.Add("Chop", {{"Index", "0"}, {"Token", "Given Name"}});
  zx_xml_file* chopSecond = block.Add("Chop", {{"Index", "0"}, {"Token", "Family Name"}});
  block.Add("Vocab", {{"Index", "007"}});
  zx_xml_file* unbound = block.Add("Vocab", {{"Index", "-1"}});
  block.Add("Vocab", {{"Token", "Given Name"}});  // no index: never found

  // An empty token matches whatever the element holds, and the first match in block order wins:
  // chopFirst, not chopSecond.
  EXPECT_EQ(FindNodeElement(session, block.get(), "Chop", 0, ""), chopFirst);
  EXPECT_EQ(FindNodeElement(session, block.get(), "Chop", 0, "Given Name"), chopFirst);
  EXPECT_EQ(FindNodeElement(session, block.get(), "Chop", 0, "Family Name"), chopSecond);
  // Token and type are both compared with case: "family name" here and "chop" below find nothing.
  EXPECT_EQ(FindNodeElement(session, block.get(), "Chop", 0, "family name"), nullptr);
  EXPECT_EQ(FindNodeElement(session, block.get(), "Chop", 1, ""), nullptr);
  EXPECT_EQ(FindNodeElement(session, block.get(), "chop", 0, ""), nullptr);
  // Compared as text: "007" is not 7.
  EXPECT_EQ(FindNodeElement(session, block.get(), "Vocab", 7, ""), nullptr);
  // 0xFFFFFFFF is turned into the text "-1" before comparing, so it meets the stored "-1" and not
  // "4294967295".
  EXPECT_EQ(FindNodeElement(session, block.get(), "Vocab", 0xFFFFFFFFu, ""), unbound);
  EXPECT_EQ(FindNodeElement(session, nullptr, "Vocab", 0, ""), nullptr);
}

TEST(ReadNoteLayout, FieldsPresentAndNotEmptyOverride) {
  EngineSession session;
  Block block(session);
  block.Add("Note",
            {{"Index", "1"},
             {"BackgroundColor", "0xff"},
             {"BorderColor", ""},
             {"XCoord", "12"},
             {"YCoord", "-4"},
             {"Height", "30"},
             {"Width", ""},
             {"Title", "Why"}},
            {"first", "", "third"});

  // The starting values differ from the stored ones, so each check below can tell a field that was
  // kept from one that was read.
  unsigned x = 1, y = 2, height = 3, width = 4;
  std::string background = "bg", border = "bd", title = "t", text = "old";
  // The block holds a note with index 1 only. Asking for 0 returns false and must leave the
  // arguments alone.
  EXPECT_FALSE(ReadNoteLayout(session, block.get(), 0, x, y, height, width, background, border, title, text));
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(text, "old");

  EXPECT_TRUE(ReadNoteLayout(session, block.get(), 1, x, y, height, width, background, border, title, text));
  EXPECT_EQ(background, "0xff");
  EXPECT_EQ(border, "bd");  // empty: kept
  EXPECT_EQ(x, 12u);
  EXPECT_EQ(y, 0u);  // negative: 0
  EXPECT_EQ(height, 30u);
  EXPECT_EQ(width, 4u);  // empty: kept
  EXPECT_EQ(title, "Why");
  // The empty middle record comes back as an empty line, which gives two separators in a row.
  // Skipping it would turn three lines into two.
  EXPECT_EQ(text, "first\n\r\n\rthird");
}

TEST(CommentRecords, OneRecordPerLineAndBack) {
  EngineSession session;
  // The number is the record count, one for each line that SplitLines gives: none for the empty
  // text, three for "a\n\rb\n\r" because of its empty last line, and one for "a\r\nb", which has
  // no separator.
  const std::pair<std::string, int> cases[] = {
      {"", 0}, {"one", 1}, {"a\n\rb", 2}, {"a\n\rb\n\r", 3}, {"a\r\nb", 1}, {"\n\r", 2},
  };
  for (const auto& [text, records] : cases) {
    zx_xml_file* container = nullptr;
    ASSERT_EQ(zx_aaaaxe(session, "Comments", "1.0", &container), 0);
    // The container passed in is also the return value, so no second element has been made that
    // would need freeing.
    EXPECT_EQ(WriteCommentRecords(session, container, text), container);
    EXPECT_EQ(container->record_count, records) << text;
    for (int i = 0; i < container->record_count; ++i) {
      // The key has to be there and be empty; a null key would not do.
      ASSERT_NE(container->records[i].key, nullptr);
      EXPECT_STREQ(container->records[i].key, "");
    }
    EXPECT_EQ(ReadCommentRecords(container), text);
    zx_aaaaxj(session, container);
  }
  // A null container is accepted on both sides: writing returns null, and reading gives the empty
  // text.
  EXPECT_EQ(WriteCommentRecords(session, nullptr, "text"), nullptr);
  EXPECT_EQ(ReadCommentRecords(nullptr), "");
}

// Box geometry: within 0..2147483647, so that the signed form reads back.
TEST(Decimals, Coordinates) {
  // Too large a value is cut to 2147483647 here, where DecimalToUInt keeps 4294967295 and turns
  // anything larger into 0. With the cut, UIntToDecimal cannot write a coordinate as a negative
  // number, which would read back as 0.
  const std::pair<const char*, unsigned> cases[] = {
      {"17", 17},         {" +17px", 17},     {"-5", 0},          {"abc", 0},
      {"", 0},            {"2147483647", 2147483647u},             {"2147483648", 2147483647u},
      {"4294967295", 2147483647u},             {"99999999999", 2147483647u},
      {"-99999999999", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalToCoordinate(text), value) << text;
}

// The file the engine's plain writer makes of the container.
std::string Saved(zx_session_info_* session, zx_xml_file* container, const std::string& name) {
  // The file goes to the temporary folder and is removed once read, so the name only has to tell
  // the cases of this test apart.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("tvpp_layout_" + name);
  EXPECT_EQ(zx_aaaaxd(session, 0, path.c_str(), ZX_XML_NAME_AS_IS, container), 0);
  // Both this and the expected file are read in binary mode, so the comparison is byte for byte,
  // line ends included.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

std::string Expected(const std::string& name) {
  // A fixture that cannot be opened gives an empty string, so a missing file shows up as a failed
  // comparison and not as an exception.
  std::ifstream in(std::string(TVPP_TEST_KB) + "/layout/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Elements as other editors read them: property order, "Token" only when
// set, a note's "Title" even when empty, one record per line.
TEST(LayoutWriters, ElementsAsStored) {
  EngineSession session;
  {
    // Each part has its own block, so a saved file holds only the elements written in that part.
    Block block(session);
    EXPECT_NE(WriteNodeLayout(session, block.get(), NODE_LIB_VOCAB, 0xFFFFFFFFu, "Given Name", "0xB0", "0xF0",
                              5, 6, 7, 8),
              nullptr);
    // The second box has no token and uses 2147483647, the largest coordinate that still reads
    // back unchanged.
    WriteNodeLayout(session, block.get(), GROUP_LIB_CHOP, 0, "", "0xB1", "", 2147483647u, 0, 1, 2);
    EXPECT_EQ(Saved(session, block.get(), "box.xml"), Expected("box.xml"));
  }
  {
    Block block(session);
    // A written note hands back the parent it was given and not the new element.
    EXPECT_EQ(WriteNoteLayout(session, block.get(), 3, "0x1", "0x2", 10, 20, 30, 40, "", "first line\n\rsecond line"),
              block.get());
    EXPECT_EQ(Saved(session, block.get(), "note.xml"), Expected("note.xml"));
  }
  {
    // This container needs another type name than Block makes, so it is created and freed by hand.
    zx_xml_file* comments = nullptr;
    ASSERT_EQ(zx_aaaaxe(session, "Comments", "1.0", &comments), 0);
    WriteNodeComment(session, "", comments, NODE_LIB_CHOP, 0, "Given Name");  // empty: nothing
    WriteNodeComment(session, "a\n\rb\n\r", comments, NODE_LIB_CHOP, 0, "Family Name");
    EXPECT_EQ(Saved(session, comments, "comment.xml"), Expected("comment.xml"));
    // The comment ends in a separator, so its empty last line has to survive writing and reading.
    EXPECT_EQ(ReadNodeComment(session, comments, NODE_LIB_CHOP, 0, "Family Name"), "a\n\rb\n\r");
    // Nothing was written for this token, so reading gives the empty text and does not fall back
    // to the other token's comment.
    EXPECT_EQ(ReadNodeComment(session, comments, NODE_LIB_CHOP, 0, "Given Name"), "");
    zx_aaaaxj(session, comments);
  }
  // No parent, or no such box type: nothing.
  EXPECT_EQ(WriteNodeLayout(session, nullptr, NODE_LIB_VOCAB, 0, "", "", "", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(WriteNoteLayout(session, nullptr, 0, "", "", 0, 0, 0, 0, "", ""), nullptr);
  Block block(session);
  // An unusable box type is answered with null and not with an exception, and nothing may have
  // been added to the block by then.
  EXPECT_EQ(WriteNodeLayout(session, block.get(), NODE_TYPE_NONE, 0, "", "", "", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(block.get()->include_count, 0);
}

// A refused engine call throws the engine's status and leaves the block's
// includes as they were; what was half built is freed (the sanitizer run
// sees any leak).
TEST(LayoutWriters, RefusedCallsChangeNothing) {
  EngineSession session;
  Block block(session);
  // One element is there from the start, so a count of 1 afterwards shows both that nothing was
  // added and that nothing was lost.
  block.Add("Note", {{"Index", "0"}});
  // Session and text are parameters so that each writer can be made to fail in both ways. The text
  // serves as the token of the box and of the comment, and as the title of the note.
  const std::vector<std::function<void(zx_session_info_*, const std::string&)>> writers = {
      [&](zx_session_info_* s, const std::string& text) {
        WriteNodeLayout(s, block.get(), NODE_LIB_CHOP, 0, text, "0x1", "0x2", 1, 2, 3, 4);
      },
      [&](zx_session_info_* s, const std::string& text) {
        WriteNoteLayout(s, block.get(), 1, "0x1", "0x2", 1, 2, 3, 4, text, "one\n\rtwo");
      },
      [&](zx_session_info_* s, const std::string& text) {
        WriteNodeComment(s, "one\n\rtwo", block.get(), NODE_LIB_CHOP, 0, text);
      },
  };
  // Refused at once (no session: -101), and half way (a text too long for
  // a session that refuses to cut, after the element was made).
  zx_options_set(session, zx_options_get(session) | ZX_OPT_TRUNCATE_ERROR);
  // With the truncate option turned into an error, 5000 characters are refused with -9002 where
  // they would otherwise be cut.
  const std::string tooLong(5000, 'x');
  for (const auto& write : writers) {
    EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { write(nullptr, "Given Name"); }).rfind("TV error -101", 0), 0u);
    EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { write(session, tooLong); }).rfind("TV error -9002", 0), 0u);
    // Checked once after both failures: neither the early nor the late one may leave an element
    // behind.
    EXPECT_EQ(block.get()->include_count, 1);
  }
}

// Reading a box's element: present, non-empty values replace, numbers as
// coordinates; the element is handed back.
TEST(ReadNodeLayout, PresentValuesWithinRange) {
  EngineSession session;
  Block block(session);
  // The values cover the coordinate rules in one element: "-5" and "abc" become 0, 4294967295 is
  // cut to 2147483647, and the empty width and background leave the caller's values.
  zx_xml_file* element = block.Add("Chop", {{"Index", "0"},
                                            {"Token", "Given Name"},
                                            {"BorderColor", "0xB"},
                                            {"BackgroundColor", ""},
                                            {"XCoord", "-5"},
                                            {"YCoord", "abc"},
                                            {"Height", "4294967295"},
                                            {"Width", ""}});
  // Same type and index but another token, with only a width, so the second read must change that
  // one value.
  block.Add("Chop", {{"Index", "0"}, {"Token", "Family Name"}, {"Width", "99999999999"}});
  unsigned x = 1, y = 2, height = 3, width = 4;
  std::string background = "bg", border = "bd";
  EXPECT_EQ(ReadNodeLayout(session, block.get(), NODE_LIB_CHOP, 0, "Given Name", x, y, height, width, background,
                           border),
            element);
  // From 1, 2, 3 and 4, the first three are replaced and the width stays 4.
  EXPECT_EQ(std::vector<unsigned>({x, y, height, width}), std::vector<unsigned>({0, 0, 2147483647u, 4}));
  EXPECT_EQ(border, "0xB");
  EXPECT_EQ(background, "bg");
  EXPECT_NE(ReadNodeLayout(session, block.get(), NODE_LIB_CHOP, 0, "Family Name", x, y, height, width, background,
                           border),
            nullptr);
  // Absent properties keep what was there.
  EXPECT_EQ(std::vector<unsigned>({x, y, height, width}), std::vector<unsigned>({0, 0, 2147483647u, 2147483647u}));
  EXPECT_EQ(border, "0xB");
  // No element: nothing changes.
  x = 9;
  // There is no box with index 1, so the result is null and the 9 put into x just before must
  // survive.
  EXPECT_EQ(ReadNodeLayout(session, block.get(), NODE_LIB_CHOP, 1, "", x, y, height, width, background, border),
            nullptr);
  EXPECT_EQ(x, 9u);
}

}  // namespace
