// The demonstration knowledge base gives the results it gave when the
// fixtures of tests/examples/demo_results were recorded: the demo's
// printout and zxbatch's rows, byte for byte.  With
// TARVEX_RECORD_DEMO_RESULTS set the suite records them again, names.txt
// (generated names, one a line) included.
#include <gtest/gtest.h>

#include <string>

#include "examples/demo_results.h"
#include "support/name_gen.h"
#include "support/test_support.h"

namespace {

TEST(DemoResults, TheShippedKnowledgeBaseGivesTheRecordedResults) {
  if (demoresults::Recording()) {
    zxtest::NameLists lists;
    ASSERT_TRUE(lists.load(std::string(TARVEX_SOURCE_KB) + "/data"));
    zxtest::NameGenerator generate(lists, 88);
    std::string names;
    for (int i = 0; i < 400; ++i) names += generate.next().text + "\n";
    zxtest::write_file(demoresults::Fixture("names.txt"), names);
  }
  zxtest::TempDir scratch;
  demoresults::ExpectResultsAsShipped(TARVEX_DEMO_KB, scratch.path());
}

}  // namespace
