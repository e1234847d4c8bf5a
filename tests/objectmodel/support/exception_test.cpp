// How the object model's exceptions make their messages, and the one
// wrapper every engine call goes through.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_session.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace {

using namespace TVPP;
using tvpptest::EngineSession;

// Checks how exception objects build their text from an engine session or a fixed message, and how
// the call wrappers turn a status into an exception. Tests first make the session fail on purpose,
// then construct exceptions from it and compare the text and the session's error count. Order
// matters: a single exception leaves the error list as it was, while a multiple one empties it, so
// expected lines are read beforehand.
TEST(ExceptionMessage, OneTable) {
  EngineSession session;
  // This status is the code of the session's last error, which is what makes the first row below
  // pick up the engine's text.
  const int status = session.Fail();
  ASSERT_LT(status, 0);
  const std::string engineText = session.LastErrorText();
  ASSERT_FALSE(engineText.empty());
  const std::string code = std::to_string(status);

  struct Case {
    const char* name;
    std::function<std::string()> message;  // Message(), checked against what() too
    std::string expected;
  };
  // The reference binds to a temporary that lives until the call ends; the lambda returns its own
  // copy of the string, so nothing dangles.
  auto single = [](const ExceptionSingle& e) {
    EXPECT_EQ(e.Message(), e.what());
    return e.Message();
  };
  // The engine's text is used only when the status equals the last error's code. With a status of
  // -7000, say, the second row passes -7001, finds no match and gets the fallback sentence, as
  // does a null session.
  const Case cases[] = {
      {"status equal to the last error's code", [&] { return single(ExceptionSingleImp(status, session)); },
       "TV error " + code + ": " + engineText},
      {"another status", [&] { return single(ExceptionSingleImp(status - 1, session)); },
       "TV error " + std::to_string(status - 1) + ": No further details could be provided"},
      {"no session", [&] { return single(ExceptionSingleImp(-101, nullptr)); },
       "TV error -101: No further details could be provided"},
      {"fixed text", [&] { return single(ExceptionSingleImp("ImplementZem", MSG_LOCALE_NOT_VALID)); },
       "Error: At least one locale is not valid"},
      {"fixed text with argument",
       [&] {
         return single(
             ExceptionInvalidInputImp("ImplementZem", WithArgument(MSG_LOCALE_NOT_SUPPORTED, "XXYYY")));
       },
       "Error: Locale not supported: XXYYY"},
      {"constraint", [&] { return single(ExceptionConstraintViolatedImp("ImplementDefinition", MSG_NOT_APPLICABLE)); },
       "Error: Method is not applicable for this definition"},
      {"used by other", [&] { return single(ExceptionUsedByOtherImp(DefinitionUser{})); }, "Error: "},
  };
  // The exceptions are built here, one per row, not when the table is filled, so a failure carries
  // the row's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message(), c.expected);
  }
  // Reading the last error for a message leaves the error list alone.
  EXPECT_EQ(session.ErrorCount(), 1);
}

TEST(ExceptionMessage, SourceIsKeptButNotShown) {
  ExceptionInvalidInputImp e("ImplementDefaults", MSG_NODE_TYPE_NOT_VALID);
  EXPECT_STREQ(e.Source(), "ImplementDefaults");
  EXPECT_EQ(std::string(e.what()).find("ImplementDefaults"), std::string::npos);
}

TEST(ExceptionMultipleMessage, TakesEveryEngineErrorAndEmptiesTheList) {
  EngineSession session;
  for (int i = 0; i < 3; ++i) ASSERT_LT(session.Fail(), 0);
  ASSERT_EQ(session.ErrorCount(), 3);
  std::vector<std::string> expected;
  // The lines must be copied now, since constructing the exception below clears the list they come
  // from.
  for (unsigned i = 0; i < 3; ++i) expected.push_back(session.ErrorLine(i));
  // Searching backwards from position 0 can match only at the start, so 0 means the line begins
  // with a bracket and a negative code.
  EXPECT_EQ(expected[0].rfind("[-", 0), 0u) << expected[0];

  ExceptionMultipleImp e(session, 3);
  EXPECT_EQ(e.Message(), "Errors encountered upon load");
  EXPECT_STREQ(e.what(), "Errors encountered upon load");
  EXPECT_EQ(e.Errors(), expected);
  EXPECT_EQ(session.ErrorCount(), 0);
}

TEST(ExceptionMultipleMessage, NoErrorsGivesNoLinesAndStillEmptiesTheList) {
  EngineSession session;
  session.Fail();
  // One error is waiting but the count says zero: no line is taken, yet the list is still cleared.
  ExceptionMultipleImp e(session, 0);
  EXPECT_EQ(e.Message(), "Errors encountered upon load");
  EXPECT_TRUE(e.Errors().empty());
  EXPECT_EQ(session.ErrorCount(), 0);
}

TEST(ExceptionMultipleMessage, ACountBeyondTheListTakesWhatTheListHolds) {
  EngineSession session;
  session.Fail();
  // The count is an upper limit, not a promise: a million asked for and one held gives one line.
  ExceptionMultipleImp e(session, 1000000);
  EXPECT_EQ(e.Errors().size(), 1u);
  // With a null session there is no list to read, so the count of 5 yields nothing.
  ExceptionMultipleImp none(nullptr, 5);
  EXPECT_TRUE(none.Errors().empty());
  EXPECT_TRUE(ExceptionMultipleImp().Message().empty());
}

TEST(ExceptionCopy, CopiesKeepEverything) {
  EngineSession session;
  session.Fail();
  session.Fail();
  // Construction has already emptied the session, so the copy below can get its two lines only
  // from this object.
  const ExceptionMultipleImp multiple(session, 2);
  const ExceptionMultipleImp multipleCopy(multiple);
  EXPECT_EQ(multipleCopy.Message(), multiple.Message());
  EXPECT_EQ(multipleCopy.Errors(), multiple.Errors());
  EXPECT_EQ(multipleCopy.Errors().size(), 2u);

  const ExceptionUsedByOtherImp used(DefinitionUser{"DEDEU", DEFINITION_MATCH, "Name (2)"});
  const ExceptionUsedByOtherImp usedCopy(used);
  EXPECT_EQ(usedCopy.User().iso, "DEDEU");
  EXPECT_EQ(usedCopy.User().definitionType, DEFINITION_MATCH);
  EXPECT_EQ(usedCopy.User().definitionName, "Name (2)");
  // The user record travels beside the text and never enters it, which leaves the bare prefix.
  EXPECT_STREQ(usedCopy.what(), "Error: ");

  const ExceptionConstraintViolatedImp constraint("ImplementGroup", MSG_CANNOT_ADD_NODE);
  const ExceptionConstraintViolatedImp constraintCopy(constraint);
  EXPECT_EQ(constraintCopy.Message(), "Error: Cannot add node");
  EXPECT_STREQ(constraintCopy.Source(), "ImplementGroup");

  // Thrown by value and caught by an interface: the caught object is a copy.
  try {
    throw ExceptionSingleImp(-7000, nullptr);
  } catch (const ExceptionSingle& e) {
    EXPECT_EQ(e.Message(), "TV error -7000: No further details could be provided");
  }
}

TEST(EngineCall, NegativeStatusThrowsWithTheEngineText) {
  EngineSession session;
  try {
    ZxCall(session, zx_locale_set, 99999);
    FAIL() << "nothing thrown";
  } catch (const ExceptionSingle& e) {
    // The error can still be read after the throw, because building the message did not remove it;
    // code and text are then compared with what the exception said.
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE];
    ASSERT_EQ(zx_error_info_get(session, &code, text), 0);
    EXPECT_EQ(e.Message(), "TV error " + std::to_string(code) + ": " + text);
  }
}

TEST(EngineCall, OtherStatusesAreHandedBack) {
  EngineSession session;
  EXPECT_EQ(ZxCall(session, zx_session_encoding_set, 13), 0);
  // Only negative statuses count as failures, so a positive one comes back unchanged as a result.
  EXPECT_EQ(ZxCheck(session, 9002), 9002);
  EXPECT_THROW(ZxCheck(session, -1), ExceptionSingle);
  // The throw for -1 came from the number alone and put no entry in the engine's list.
  EXPECT_EQ(session.ErrorCount(), 0);
}

}  // namespace
