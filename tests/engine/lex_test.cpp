// The line lexer that reads the knowledge base's version file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/lex.h"
#include "support/test_support.h"

namespace {

struct line_result {
  int split;
  zx::lex_line_kind kind;
  std::vector<std::string> fields;
};

std::vector<line_result> lex_all(const std::string& content, int* last) {
  zxtest::TempDir dir;
  zxtest::write_file(dir.file("f"), content);
  zx::line_lexer lex;
  EXPECT_EQ(lex.open(dir.file("f").c_str()), 0);
  std::vector<line_result> out;
  int rc;
  while ((rc = lex.next_line()) == 0) {
    line_result r;
    r.split = lex.split(&r.kind);
    r.fields = lex.fields();
    out.push_back(r);
  }
  *last = rc;
  return out;
}

}  // namespace

TEST(LineLexer, SplitsLinesIntoFields) {
  int last = 0;
  auto lines = lex_all("a  b\tc\r\n  \"x y\"\t\"\" z\n\n   # note\n\"open\nq\"r s\n", &last);
  EXPECT_EQ(last, 1);  // end of file
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].kind, zx::LEX_LIST);
  EXPECT_EQ(lines[0].fields, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(lines[1].fields, (std::vector<std::string>{"x y", "", "z"}));
  EXPECT_EQ(lines[2].kind, zx::LEX_EMPTY);
  EXPECT_EQ(lines[3].kind, zx::LEX_COMMENT);
  EXPECT_LT(lines[4].split, 0);  // unclosed quote
  EXPECT_EQ(lines[5].split, 0);  // a quote inside a plain field is text
  EXPECT_EQ(lines[5].fields, (std::vector<std::string>{"q\"r", "s"}));
}

TEST(LineLexer, TextRightAfterAClosingQuoteIsMalformed) {
  int last = 0;
  auto lines = lex_all("\"a\"b\nlast", &last);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[0].split, 0);
  EXPECT_EQ(lines[1].fields, std::vector<std::string>{"last"});  // no final line end
  EXPECT_EQ(last, 1);
}

TEST(LineLexer, OpenFailureAndOverlongLine) {
  zx::line_lexer lex;
  EXPECT_LT(lex.open("/nonexistent/zxx.meta"), 0);
  EXPECT_NE(std::string(lex.message()), "");
  EXPECT_LT(lex.next_line(), 0);
  // A folder or a FIFO is refused at once instead of blocking the reader.
  zxtest::TempDir dir;
  EXPECT_LT(lex.open(dir.path().c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_LT(lex.open(dir.file("fifo").c_str()), 0);
  int last = 0;
  auto lines = lex_all(std::string(zx::LEX_LINE_MAX + 1, 'x'), &last);
  EXPECT_TRUE(lines.empty());
  EXPECT_LT(last, 0);
}
