// The error list, the reporter and the entry checks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "support/test_support.h"

using zxtest::Session;

// Provokes failures on a session and reads back what its error list kept. The entries come from
// exports called with a null out pointer (-7000) or a locale code that cannot be set (-1101), or
// straight from zx::error_report after error_location_set has named the place. Results are checked
// through the exported getters and through the last-error values. Other tests hold the status
// table to its rules and fix the order in which entry checks refuse a call.
TEST(Errors, NewSessionHasNoErrors) {
  Session s;
  int code = 5;
  char text[4200];
  EXPECT_EQ(zx_error_info_get(s, &code, text), 0);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(text, "No error info available");
  EXPECT_EQ(s.error_count(), 0);
}

TEST(Errors, ByIndexOutOfRangeRecordsNothing) {
  Session s;
  int code;
  char text[4200];
  // Asking for an entry that is not there fails with -2001 but must leave the list alone, or a
  // host that reads until the getter fails would lengthen the list by reading it.
  EXPECT_EQ(zx_error_info_get_by_index(s, 0, &code, text), -2001);
  EXPECT_EQ(zx_error_info_get_by_index(s, 0, nullptr, text), -7000);
  EXPECT_EQ(zx_error_info_get_by_index(nullptr, 0, &code, text), -101);
  EXPECT_EQ(s.error_count(), 0);
}

TEST(Errors, NullOutPointerIsRecordedWithItsName) {
  Session s;
  EXPECT_EQ(zx_error_allow_msgs_get(s, nullptr), -7000);
  ASSERT_EQ(s.error_count(), 1);
  int code;
  char text[4200];
  ASSERT_EQ(zx_error_info_get_by_index(s, 0, &code, text), 0);
  EXPECT_EQ(code, -7000);
  EXPECT_STREQ(text, "'allow' is null.");
  EXPECT_EQ(s.last_error_code(), -7000);
}

TEST(Errors, MessagesOffRecordNothing) {
  Session s;
  ASSERT_EQ(zx_error_allow_msgs_set(s, 0), 0);
  // Turning messages off suppresses the entry, not the result: the caller still gets -7000.
  EXPECT_EQ(zx_error_allow_msgs_get(s, nullptr), -7000);
  EXPECT_EQ(s.error_count(), 0);
  zx::error_location_set(s, "unit", 1);
  // A suppressed report answers 1101, a positive code, where a recorded one answers 0.
  EXPECT_EQ(zx::error_report(s, -7000, 57, {"x"}), 1101);
  EXPECT_EQ(s.error_count(), 0);
  int allow = 9;
  // The switch is stored as given, so 7 reads back as 7 and not as 1.
  zx_error_allow_msgs_set(s, 7);
  EXPECT_EQ(zx_error_allow_msgs_get(s, &allow), 0);
  EXPECT_EQ(allow, 7);
}

// A host that never clears the list: it keeps the newest ZX_ERROR_LIST_MAX
// entries, oldest first, and a clone copies them.
TEST(Errors, ListKeepsTheNewestEntriesUpToItsCap) {
  Session s;
  const int calls = 5000;
  // A different code per call makes the texts distinguishable. The last call uses 1004999, so that
  // number must be in the newest entry.
  for (int i = 0; i < calls; ++i) ASSERT_EQ(zx_locale_set(s, 1000000 + i), -1101);
  ASSERT_EQ(s.error_count(), ZX_ERROR_LIST_MAX);
  auto text_at = [](zx_session_info_* session, unsigned index) {
    int code = 0;
    char text[4200] = {0};
    EXPECT_EQ(zx_error_info_get_by_index(session, index, &code, text), 0);
    EXPECT_EQ(code, -1101);
    return std::string(text);
  };
  EXPECT_NE(text_at(s, 0).find(std::to_string(1000000 + calls - ZX_ERROR_LIST_MAX)), std::string::npos);
  const std::string newest = text_at(s, ZX_ERROR_LIST_MAX - 1);
  EXPECT_NE(newest.find(std::to_string(1000000 + calls - 1)), std::string::npos) << newest;
  EXPECT_EQ(s.last_error_text(), newest);

  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(s, &clone), 0);
  int count = 0;
  EXPECT_EQ(zx_error_count_get(clone, &count), 0);
  EXPECT_EQ(count, ZX_ERROR_LIST_MAX);
  EXPECT_EQ(text_at(clone, ZX_ERROR_LIST_MAX - 1), newest);
  zx_close(clone);
}

TEST(Errors, ClearEmptiesTheListAndTheLastError) {
  Session s;
  EXPECT_EQ(zx_errors_clear(s), 0);  // empty list
  // Two identical failures count as two entries; repeats are not merged.
  zx_error_allow_msgs_get(s, nullptr);
  zx_error_allow_msgs_get(s, nullptr);
  EXPECT_EQ(s.error_count(), 2);
  EXPECT_EQ(zx_errors_clear(s), 0);
  EXPECT_EQ(s.error_count(), 0);
  EXPECT_EQ(s.last_error_code(), 0);
  EXPECT_EQ(zx_errors_clear(nullptr), -101);
}

TEST(Errors, CriticalCodes) {
  for (int c : {-101, -102, -104, -105, -109, -1001, -1102}) EXPECT_EQ(zx_error_is_critical(c), 1) << c;
  // -103 is not critical although -102 and -104 are, and 1101 and -1101 are both harmless, so the
  // answer cannot be a range test.
  for (int c : {0, -7000, -103, -2001, 1101, -1101}) EXPECT_EQ(zx_error_is_critical(c), 0) << c;
}

// Each code has one row, so its critical flag and default message are
// unambiguous, and the public constants carry the internal values.
TEST(Errors, StatusTableRowsAreUniqueAndDriveTheChecks) {
  struct row {
    int code, critical, msgno;
  };
// Turns every table row into an array element and drops the name column.
#define ROW(code, name, critical, msgno) row{code, critical, msgno},
  const row rows[] = {ZX_STATUS_TABLE(ROW)};
#undef ROW
  std::set<int> codes;
  int critical = 0;
  for (const row& r : rows) {
    EXPECT_TRUE(codes.insert(r.code).second) << r.code;
    EXPECT_EQ(zx_error_is_critical(r.code), r.critical) << r.code;
    EXPECT_EQ(zx::status_message_default(r.code), r.msgno) << r.code;
    critical += r.critical;
  }
  // The same seven codes are spelled out in CriticalCodes, so a new critical status has to be
  // added there as well.
  EXPECT_EQ(critical, 7);
  EXPECT_EQ(ZX_E_NO_MEMORY, zx::E_NO_MEMORY);
  EXPECT_EQ(ZX_W_TRUNCATED, zx::W_TRUNCATED);
}

TEST(Errors, LongMessageArgumentIsCutWithoutOverrun) {
  Session s;
  std::string big(9000, 'x');
  big[4098] = '\xC3';  // a two-byte character straddling the cut
  big[4099] = '\xA9';
  zx::error_location_set(s, "unit", 1);
  EXPECT_EQ(zx::error_report(s, -5, 57, {big.c_str()}), 0);
  const zx_session_info_* raw = s.get();
  EXPECT_EQ(std::string(raw->last_error.text).size(), 4098u);  // cut before the split character
  EXPECT_EQ(raw->errors->items.back().code, -5);
}

TEST(Errors, UnknownMessageNumberGetsAGenericText) {
  Session s;
  zx::error_location_set(s, "unit", 1);
  zx::error_report(s, -1, 999999, {"abc", 12});
  EXPECT_EQ(s.last_error_text(), "Message 999999: abc: 12");
}

// Session first, then edit mode, then pointers.
TEST(Errors, EntryCheckOrder) {
  Session normal;
  Session edit(nullptr, true);
  zx_session_info_* out = nullptr;
  EXPECT_EQ(zx_clone(nullptr, nullptr), -101);
  // Both the mode and the pointer are wrong here; the mode wins, and the refusal leaves no entry.
  EXPECT_EQ(zx_clone(edit, nullptr), -901);
  EXPECT_EQ(edit.error_count(), 0);
  EXPECT_EQ(zx_clone(normal, nullptr), -7000);
  EXPECT_EQ(normal.last_error_text(), "'result' is null.");
  EXPECT_EQ(zx::entry_checks(normal, "u", 1, zx::edit_rule::needed, {{"p", nullptr}}), -902);
  // The address of out is what gets checked, so it passes although out itself is null.
  EXPECT_EQ(zx::entry_checks(edit, "u", 1, zx::edit_rule::needed, {{"p", &out}}), 0);
  EXPECT_EQ(zx::check_nonzero(normal, "u", 1, "max_len", 0), -7000);
  EXPECT_EQ(normal.last_error_text(), "'max_len' is 0.");
  EXPECT_EQ(zx::check_false(normal, "u", 1, "threshold > 100", true), -7000);
  EXPECT_EQ(normal.last_error_text(), "'threshold > 100' is false.");
  EXPECT_EQ(zx::check_not_empty(normal, "u", 1, "name", ""), -7000);
  EXPECT_EQ(normal.last_error_text(), "'name' is empty.");
}
