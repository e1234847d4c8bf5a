// zxbatch, run as a user runs it: a file in, CSV out, progress on stderr.
// The output is read back with a CSV reader of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/name_gen.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// RFC 4180: quoted fields may hold commas, doubled quotes and line breaks.
Rows read_csv(const std::string& text) {
  Rows rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field), field.clear(), any = true;
    } else if (c == '\n') {
      row.push_back(field), field.clear();
      rows.push_back(row), row.clear();
      any = false;
    } else {
      field += c, any = true;
    }
  }
  if (any || !field.empty() || !row.empty()) row.push_back(field), rows.push_back(row);
  return rows;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct BatchRun {
  int status;
  Rows out;
  std::string err;
};

BatchRun zxbatch(const zxtest::TempDir& dir, const std::string& args, const std::string& input) {
  const std::string in = dir.path() + "/in", out = dir.path() + "/out.csv", err = dir.path() + "/err";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = std::string(ZXBATCH) + " --kb " + TARVEX_DEMO_KB + " " + args + " --output " + out +
                              " " + in + " 2>" + err;
  const int status = std::system(command.c_str());
  return {status, read_csv(slurp(out)), slurp(err)};
}

class ZxBatch : public ::testing::Test {
 protected:
  std::string code(const std::string& name, unsigned sens = 85) {
    char buf[400] = {0};
    EXPECT_GE(zx_match(s, "Name", sens, name.c_str(), buf), 0) << name;
    return buf;
  }
  void SetUp() override {
    ASSERT_GE(zx_session_encoding_set(s, 13), 0);
    ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  }
  zxtest::TempDir dir;
  zxtest::Session s{TARVEX_DEMO_KB};
};

// Fields with a comma, a quote, a line break, blanks and nothing at all come
// out as they went in, beside the codes the engine gives them; a row without
// the column is counted, reported and written, and the run goes on.
TEST_F(ZxBatch, CsvFieldsRoundTripBesideTheirCodes) {
  const std::vector<std::string> names = {"Smith, John", "Kim \"KJ\" Nguyen", "Mary\nJones", "  Bill   Smith ", "",
                                          "JONES, MARY ANN"};
  std::string input = "id;name\r\n";
  for (size_t i = 0; i < names.size(); ++i) {
    std::string quoted;
    for (char c : names[i]) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    input += std::to_string(i) + ";\"" + quoted + "\"\r\n";
  }
  input += "99\r\n";  // no name column
  input += "100;Jane Smith";  // no final line break
  const BatchRun r = zxbatch(dir, "--column name --header --delimiter ';' --sensitivity 75", input);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), names.size() + 3) << r.err;
  EXPECT_EQ(r.out[0], (std::vector<std::string>{"input", "match_code", "standard_form", "gender"}));
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(r.out[i + 1].size(), 4u) << i;
    EXPECT_EQ(r.out[i + 1][0], names[i]);
    EXPECT_EQ(r.out[i + 1][1], code(names[i], 75)) << names[i];
  }
  EXPECT_EQ(r.out[1][2], "John Smith");  // the standard form
  EXPECT_EQ(r.out[6][2], "Mary Ann Jones");
  EXPECT_EQ(r.out[1][3], "M");
  EXPECT_EQ(r.out[4][1], code("William Smith", 75));
  EXPECT_EQ(r.out[names.size() + 1], (std::vector<std::string>{"", "", "", ""}));  // the failed row
  EXPECT_EQ(r.out[names.size() + 2][0], "Jane Smith");
  EXPECT_EQ(r.out[names.size() + 2][3], "F");
  EXPECT_NE(r.err.find("row 7 failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("done: 8 rows"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 failed"), std::string::npos) << r.err;
}

// zxbatch parses a name once and runs the three definitions on its tokens;
// names the parse cannot split must still get what the by-string runs give
// (the tokens of the no-solution pass would say "F" for "Mary Elli" and
// reorder "Maury Howard").
TEST_F(ZxBatch, RowsEqualTheByStringRuns) {
  const std::vector<std::string> names = {"Mary Elli",    "Demetria Kit",   "Maury Howard",
                                          "Mick Andreas", "Bab Lee",        "Alf Allison",
                                          "O Emery",      "o'brien-smith", "van der berg, anna",
                                          "1600 north main street", "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
                                          "John Smith",   "Smith, John",    "mr  john smith jr"};
  std::string input;
  for (const std::string& n : names) input += n + "\n";
  const BatchRun r = zxbatch(dir, "--quiet", input);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), names.size() + 1);
  int stdzn = -1;
  ASSERT_GE(zx_stdzn_defn_index_get_by_name(s, "Name", &stdzn), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<std::string>& row = r.out[i + 1];
    ASSERT_EQ(row.size(), 4u) << names[i];
    char standard[ZX_TOKEN_VALUE_SIZE] = {0}, gender[ZX_GENDER_VALUE_SIZE] = {0};
    ASSERT_GE(zx_standardize_by_index(s, stdzn, names[i].c_str(), standard), 0) << names[i];
    ASSERT_GE(zx_gender_determine(s, "Name", names[i].c_str(), gender), 0) << names[i];
    EXPECT_EQ(row[1], code(names[i])) << names[i];
    EXPECT_EQ(row[2], standard) << names[i];
    EXPECT_EQ(row[3], gender) << names[i];
  }
  EXPECT_EQ(r.out[1][3], "U");
  EXPECT_EQ(r.out[3][2], "Maury Howard");
}

TEST_F(ZxBatch, BadOptionsAndMissingColumnsStopBeforeAnyRow) {
  EXPECT_NE(zxbatch(dir, "--sensitivity 101", "x\n").status, 0);
  EXPECT_NE(zxbatch(dir, "--delimiter ab", "x\n").status, 0);
  EXPECT_NE(zxbatch(dir, "--bogus", "x\n").status, 0);
  const BatchRun r = zxbatch(dir, "--column surname --header", "name\nJohn Smith\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no column surname"), std::string::npos) << r.err;
  // By number, without a header.
  const BatchRun n = zxbatch(dir, "--column 2", "1,John Smith\n2,\"Smith, John\"\n");
  ASSERT_EQ(n.status, 0) << n.err;
  ASSERT_EQ(n.out.size(), 3u);
  EXPECT_EQ(n.out[1][1], n.out[2][1]);
}

// 100,000 generated names, one a line: one output row per input row, in order.
TEST_F(ZxBatch, OneRowOutPerRowIn) {
  zxtest::NameLists lists;
  ASSERT_TRUE(lists.load(std::string(TARVEX_SOURCE_KB) + "/data"));
  zxtest::NameGenerator gen(lists, 7);
  std::vector<std::string> names;
  std::string input;
  for (int i = 0; i < 100000; ++i) {
    names.push_back(gen.next().text);
    input += names.back() + "\n";
  }
  const BatchRun r = zxbatch(dir, "", input);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), names.size() + 1);
  size_t coded = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(r.out[i + 1].size(), 4u) << i;
    EXPECT_EQ(r.out[i + 1][0], names[i]) << i;
    coded += !r.out[i + 1][1].empty();
  }
  EXPECT_EQ(coded, names.size());
  for (size_t i = 0; i < names.size(); i += 9973) EXPECT_EQ(r.out[i + 1][1], code(names[i])) << names[i];
  // Progress lines name the rows, the rate and the time; the last says done.
  std::istringstream lines(r.err);
  std::string line, last;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind("zxbatch: ", 0), 0u) << line;
    EXPECT_NE(line.find(" rows/s, "), std::string::npos) << line;
    last = line;
  }
  EXPECT_EQ(last.rfind("zxbatch: done: 100000 rows, ", 0), 0u) << r.err;
}

}  // namespace
