// The demonstration's results on a knowledge-base root: the demo's printout
// and zxbatch's rows, as the host programs give them, against the files
// under tests/examples/demo_results that the shipped knowledge base gave.
// With TARVEX_RECORD_DEMO_RESULTS set, Compare writes those files instead.
// Needs DEMO_RESULTS (the fixture folder), TARVEX_DEMO and ZXBATCH (the
// programs) and TARVEX_SOURCE_KB (kb/ of the sources).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace demoresults {

inline bool Recording() { return std::getenv("TARVEX_RECORD_DEMO_RESULTS") != nullptr; }
inline std::string Fixture(const std::string& name) { return std::string(DEMO_RESULTS) + "/" + name; }

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output of command, which must exit 0; scratch is a folder for
// the streams.
inline std::string Output(const std::string& command, const std::string& scratch) {
  const std::string out = scratch + "/stdout", err = scratch + "/stderr";
  const int status = std::system((command + " >" + out + " 2>" + err).c_str());
  EXPECT_EQ(status, 0) << command << "\n" << Slurp(err);
  return Slurp(out);
}

// The demo's printout on root without its first two lines, which name the
// engine's version and the folder.
inline std::string DemoPrintout(const std::string& root, const std::string& scratch) {
  const std::string text = Output(std::string(TARVEX_DEMO) + " " + root, scratch);
  size_t at = text.find('\n');
  if (at != std::string::npos) at = text.find('\n', at + 1);
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// zxbatch's inputs: the shipped sample file by its name column, and the
// generated names of the fixture folder one a line; each at three
// sensitivities.
struct BatchInput {
  const char* fixture;
  std::string arguments;
};
inline const BatchInput* BatchInputs() {
  static const BatchInput inputs[] = {
      {"sample", "--column name --header " + std::string(TARVEX_SOURCE_KB) + "/data/sample_names.csv"},
      {"generated", Fixture("names.txt")}};
  return inputs;
}
const unsigned BATCH_INPUTS = 2;
const unsigned SENSITIVITIES[] = {95, 85, 50};

inline std::string BatchRows(const std::string& root, const BatchInput& input, unsigned sensitivity,
                             const std::string& scratch) {
  const std::string out = scratch + "/rows.csv";
  Output(std::string(ZXBATCH) + " --kb " + root + " --quiet --sensitivity " + std::to_string(sensitivity) +
             " --output " + out + " " + input.arguments,
         scratch);
  return Slurp(out);
}
inline std::string BatchFixture(const BatchInput& input, unsigned sensitivity) {
  return std::string("zxbatch_") + input.fixture + "_" + std::to_string(sensitivity) + ".csv";
}

// now against the fixture file (or written to it when recording); a
// difference names the first line that differs.
inline void Compare(const std::string& fixture, const std::string& now) {
  if (Recording()) {
    std::ofstream(Fixture(fixture), std::ios::binary | std::ios::trunc) << now;
    return;
  }
  const std::string before = Slurp(Fixture(fixture));
  ASSERT_FALSE(before.empty()) << fixture;
  if (before == now) return;
  std::istringstream a(before), b(now);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la)), moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) break;
    if (la != lb || moreA != moreB) {
      ADD_FAILURE() << fixture << " line " << line << "\n before: " << la << "\n now:    " << lb;
      return;
    }
  }
  ADD_FAILURE() << fixture << " differs";
}

// Every result on root against the fixtures.
inline void ExpectResultsAsShipped(const std::string& root, const std::string& scratch) {
  const std::string printout = DemoPrintout(root, scratch);
  EXPECT_NE(printout.find("standard forms by the standardization definitions"), std::string::npos);
  Compare("tarvex_demo.txt", printout);
  for (unsigned i = 0; i < BATCH_INPUTS; ++i)
    for (unsigned sensitivity : SENSITIVITIES) {
      SCOPED_TRACE(sensitivity);
      Compare(BatchFixture(BatchInputs()[i], sensitivity), BatchRows(root, BatchInputs()[i], sensitivity, scratch));
    }
}

}  // namespace demoresults
