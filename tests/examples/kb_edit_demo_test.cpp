// The editor demo, run as a user runs it on the demonstration knowledge
// base: its exit status, its lines, and the knowledge base left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored, so comparisons see the exact bytes. A file that cannot be
// opened reads as empty.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keys are paths relative to root, so comparing two maps shows added, removed, renamed and changed
// files. Empty folders and file times go unnoticed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = slurp(entry.path());
  return files;
}

struct DemoRun {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

// The shell sees args exactly as given, so a non-empty args must begin with a space to stand apart
// from the program's name. A second run in the same dir overwrites the first one's streams.
DemoRun demo(const zxtest::TempDir& dir, const std::string& args) {
  const std::string out = dir.file("out"), err = dir.file("err");
  const int status = std::system((std::string(KB_EDIT_DEMO) + args + " >" + out + " 2>" + err).c_str());
  // std::system returns a wait status, not the exit code, so it has to be decoded first; -1 stands
  // for a shell that did not exit normally.
  DemoRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, slurp(err)};
  std::istringstream text(slurp(out));
  for (std::string line; std::getline(text, line);) run.lines.push_back(line);
  return run;
}

// Ends each line with a line feed, the last one too, so a search text ending in "\n" matches only
// at a line's end.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const char* const KINDS[] = {"parse",    "match",          "gender",       "standardization", "analysis",
                             "extraction", "identification", "case", "language guess", "locale guess"};

// On build/kb: every check holds, each kind runs once with a result, the
// engine alone and the reload agree with the edit, and build/kb is as it was.
TEST(KbEditDemo, EditsACopyAndLeavesTheKnowledgeBaseAsItWas) {
  // Must be taken before the demo runs, as it is the reference for the last check.
  const std::map<std::string, std::string> before = snapshot(TARVEX_DEMO_KB);
  zxtest::TempDir dir;
  const DemoRun run = demo(dir, "");
  const std::string all = joined(run.lines);
  EXPECT_EQ(run.status, 0) << all << run.err;
  for (const char* kind : KINDS) {
    // The closing ": " makes the kind match as a whole, and rfind(head, 0) == 0 accepts it only at
    // the start of a line.
    const std::string head = std::string("   run ") + kind + ": ";
    const auto count = std::count_if(run.lines.begin(), run.lines.end(),
                                     [&](const std::string& line) { return line.rfind(head, 0) == 0; });
    EXPECT_EQ(count, 1) << kind;
    for (const std::string& line : run.lines) {
      if (line.rfind(head, 0) != 0) continue;
      const size_t arrow = line.find(" -> ");
      // Has to stop the test here: npos + 4 would wrap round to 3 and pass the next check.
      ASSERT_NE(arrow, std::string::npos) << line;
      // The arrow text is four characters long, so at least one character must follow it. In "
      // run case: x -> Y" the arrow is at 14 and the size is 19, so 18 < 19 holds; without the Y
      // the size is 18 and it fails.
      EXPECT_LT(arrow + 4, line.size()) << line;
    }
  }
  // These must equal whole lines, with no indent or trailing text.
  for (const char* ok : {"ok: the engine gives the object model's result for \"My Address\"",
                         "ok: the engine's result differs from the shipped definition's",
                         "ok: the reloaded copy shows every edit", "ok: the reloaded copy gives the engine's result"})
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), ok), run.lines.end()) << ok << "\n" << all;
  // The one result README.md quotes.
  EXPECT_NE(all.find("   zx_standardize(\"My Address\", \"1600 north main street\") -> 1600 N Main St (status 0)\n"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("FAILED"), std::string::npos) << all;
  EXPECT_TRUE(snapshot(TARVEX_DEMO_KB) == before) << "build/kb changed";
}

// A root that is missing, or one without ENUSA: one line naming it, exit 1.
TEST(KbEditDemo, RefusesARootWithoutEnusa) {
  zxtest::TempDir dir;
  const fs::path withoutEnusa = fs::path(dir.path()) / "kb";
  // The deletions below work on this copy, so the demonstration knowledge base keeps its files.
  fs::copy(TARVEX_DEMO_KB, withoutEnusa, fs::copy_options::recursive);
  size_t removed = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(withoutEnusa)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // The dot in the prefix limits the match to names whose first part is exactly enusa, in either
    // case.
    if (entry.is_regular_file() && name.rfind("enusa.", 0) == 0) removed += fs::remove(entry.path());
  }
  // With nothing removed the copy would still hold the locale, and the first case below would not
  // test a refusal.
  ASSERT_GT(removed, 0u);
  const struct {
    std::string root, message;
  } cases[] = {
      {withoutEnusa.string(), withoutEnusa.string() + " holds no locale ENUSA"},
      {dir.file("missing"), "no knowledge base at " + dir.file("missing")},
  };
  for (const auto& c : cases) {
    const DemoRun run = demo(dir, " " + c.root);
    EXPECT_EQ(run.status, 1) << c.root;
    // Compared whole, so any further output on stderr fails too.
    EXPECT_EQ(run.err, "tvpp_kb_edit_demo: " + c.message + "\n");
    EXPECT_TRUE(run.lines.empty()) << joined(run.lines);
  }
}

}  // namespace
