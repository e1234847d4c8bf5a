// Session lifecycle, path, options and version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "support/test_support.h"

using zxtest::Session;

// Exercises the session C API through its return codes, the path text it reports and fields read
// straight off the session struct. Most tests take a session from the Session helper; those that
// check creation, cloning or closing itself hold raw pointers and pair zx_init or zx_clone with
// zx_close. Output pointers are often preset to a junk non-null value, so that a later check can
// tell "cleared" from "left alone". The fault tests first count the steps of a successful call,
// then repeat it once per step with that step failing.
TEST(Session, NewSessionDefaults) {
  Session s;
  EXPECT_EQ(zx_options_get(s), 1u);
  EXPECT_EQ(s.error_count(), 0);
  EXPECT_EQ(s.get()->edit, 0);
  EXPECT_EQ(s.get()->encoding, 0);
  EXPECT_EQ(s.get()->current_locale, -1);
  EXPECT_STREQ(s.get()->message_locale, "EN");
  char path[64] = "x";
  EXPECT_EQ(zx_path_get(s, path, sizeof path), 0);
  EXPECT_STREQ(path, "");
}

TEST(Session, InitNeedsOutPointer) { EXPECT_EQ(zx_init(nullptr, nullptr), -7000); }

TEST(Session, ZemPathSetBuildsTheEightFoldersInOrder) {
  struct Case {
    const char* root;
    const char* prefix;
  } cases[] = {{"/kb", "/kb/"}, {"/kb/", "/kb/"}};
  for (const Case& c : cases) {
    Session s;
    ASSERT_EQ(zx_zem_path_set(s, c.root), 0);
    char path[1024];
    ASSERT_EQ(zx_path_get(s, path, sizeof path), 0);
    std::string p = c.prefix;
    // Both roots must give the same text: a slash is added to "/kb" but not doubled for "/kb/",
    // and no ';' follows the last folder.
    EXPECT_EQ(std::string(path), p + "casetab;" + p + "chopinfo;" + p + "grammar;" + p + "locale;" + p + "sonvex;" +
                                     p + "regexlib;" + p + "scheme;" + p + "vocab")
        << c.root;
  }
}

TEST(Session, EmptyRootChangesNothing) {
  Session s("/kb");
  ASSERT_EQ(zx_zem_path_set(s, ""), 0);
  char path[1024];
  zx_path_get(s, path, sizeof path);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(path).rfind("/kb/casetab;", 0), 0u);
}

// The search path is split at ';': a root holding one would search folders
// it does not name, one of them relative to the working folder.
TEST(Session, ARootHoldingTheSeparatorIsRefused) {
  for (const char* root : {"/kb/semi;colon", ";", "colon;"}) {
    SCOPED_TRACE(root);
    // Any non-null value will do here; it makes the null check below prove that zx_init cleared
    // the pointer on refusal.
    zx_session_info_* made = reinterpret_cast<zx_session_info_*>(&made);
    EXPECT_EQ(zx_init(&made, root), -7000);
    EXPECT_EQ(made, nullptr);
    // The second half covers a live session: the refused root must leave both the old path and the
    // stored root in place, and record an error text.
    Session s("/kb");
    EXPECT_EQ(zx_zem_path_set(s, root), -7000);
    EXPECT_EQ(s.last_error_text(),
              std::string("The knowledge-base root '") + root + "' holds ';', the separator of the search path.");
    char path[1024];
    ASSERT_EQ(zx_path_get(s, path, sizeof path), 0);
    EXPECT_EQ(std::string(path).rfind("/kb/casetab;/kb/chopinfo;", 0), 0u);
    EXPECT_EQ(*s.get()->root, "/kb");
  }
}

TEST(Session, PathGetIsBoundedByTheCallersMaximum) {
  Session s("/a-long-knowledge-base-root");
  char buf[16];
  std::memset(buf, 'Z', sizeof buf);
  ASSERT_EQ(zx_path_get(s, buf, 10), 0);
  // A maximum of 10 counts the terminator, so nine characters survive and buf[10] is the first
  // byte out of bounds.
  EXPECT_EQ(std::string(buf), "/a-long-k");
  EXPECT_EQ(buf[10], 'Z');  // nothing written past the maximum
  ASSERT_EQ(zx_path_get(s, buf, 1), 0);
  EXPECT_STREQ(buf, "");
}

TEST(Session, PathSetReplacesTheListButNotTheRoot) {
  Session s("/kb");
  ASSERT_EQ(zx_path_set(s, "/x;;/y;"), 0);
  char path[256];
  zx_path_get(s, path, sizeof path);
  // Empty entries are dropped: the doubled and the trailing ';' of "/x;;/y;" both vanish.
  EXPECT_STREQ(path, "/x;/y");
  EXPECT_EQ(*s.get()->root, "/kb");
}

TEST(Session, NullArguments) {
  EXPECT_EQ(zx_close(nullptr), -101);
  EXPECT_EQ(zx_zem_path_set(nullptr, "/kb"), -101);
  EXPECT_EQ(zx_path_set(nullptr, "/kb"), -101);
  Session s;
  EXPECT_EQ(zx_zem_path_set(s, nullptr), -7000);
  EXPECT_EQ(zx_path_get(s, nullptr, 10), -7000);
  EXPECT_EQ(s.error_count(), 0);  // these record nothing
  // Zero marks the null session here, as a new session starts with options 1.
  EXPECT_EQ(zx_options_get(nullptr), 0u);
  EXPECT_EQ(zx_options_set(nullptr, 5), 0u);
}

TEST(Session, OptionsSetReturnsThePreviousValue) {
  Session s;
  EXPECT_EQ(zx_options_set(s, 0x40001), 1u);
  EXPECT_EQ(zx_options_set(s, 0x40001), 0x40001u);
  EXPECT_EQ(zx_options_get(s), 0x40001u);
}

TEST(Session, Version) {
  char text[65];
  EXPECT_EQ(zx_version_get(text), 2050);
  EXPECT_STREQ(text, "Tarvex version 8.2 (build 65)");
  EXPECT_EQ(zx_version_get(nullptr), 2050);
}

TEST(Session, EditSessionVariant) {
  Session s(nullptr, true);
  EXPECT_EQ(s.get()->edit, 1);
  zx_session_info_* c = reinterpret_cast<zx_session_info_*>(1);
  EXPECT_EQ(zx_clone(s, &c), -901);
  // Unlike a failed zx_init, which nulls its output, refusing to clone an edit session leaves the
  // caller's pointer as it was.
  EXPECT_EQ(c, reinterpret_cast<zx_session_info_*>(1));  // nothing created or touched
}

TEST(Session, CloneCopiesSettingsAndErrorsAndSharesTheKnowledgeBase) {
  zx_session_info_* src = nullptr;
  ASSERT_EQ(zx_init(&src, "/kb"), 0);
  zx_options_set(src, 0x80001);
  int dummy;
  // The null output pointer makes this call fail on purpose, giving the source an error for the
  // clone to copy.
  zx_error_allow_msgs_get(src, nullptr);  // one recorded error
  (void)dummy;
  zx_session_info_* c = nullptr;
  ASSERT_EQ(zx_clone(src, &c), 0);
  // Pointer equality shows that the knowledge base is shared, which is why the source is closed
  // first further down.
  EXPECT_EQ(c->zem, src->zem);
  EXPECT_EQ(zx_options_get(c), 0x80001u);
  int n = 0;
  zx_error_count_get(c, &n);
  EXPECT_EQ(n, 1);
  char a[1024], b[1024];
  zx_path_get(src, a, sizeof a);
  zx_path_get(c, b, sizeof b);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(zx_clone(src, nullptr), -7000);
  ASSERT_EQ(zx_close(src), 0);
  // The clone keeps working after its source is gone.
  zx_path_get(c, b, sizeof b);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(zx_error_allow_msgs_get(c, nullptr), -7000);
  zx_error_count_get(c, &n);
  // One error copied from the source plus the one just recorded on the clone itself.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_close(c), 0);
}

// An allocation failure at any step of session start returns -1001 and
// leaves no session (and, under the sanitizers, no leak).
TEST(Session, InitUndoesEveryStepOnFailure) {
  // The limit is far above the number of steps, so nothing fails and the run only counts them.
  zx::fault_arm(1 << 30);
  zx_session_info_* s = nullptr;
  ASSERT_EQ(zx_init(&s, "/kb"), 0);
  int steps = zx::fault_steps_seen();
  zx::fault_disarm();
  zx_close(s);
  // Guards against an empty loop: with no steps counted, the test would pass without injecting a
  // single failure.
  ASSERT_GT(steps, 3);
  for (int i = 1; i <= steps; ++i) {
    zx::fault_arm(i);
    s = reinterpret_cast<zx_session_info_*>(1);
    int rc = zx_init(&s, "/kb");
    // Disarmed before the checks, so that an armed fault cannot reach code outside the call under
    // test.
    zx::fault_disarm();
    EXPECT_EQ(rc, -1001) << "step " << i;
    EXPECT_EQ(s, nullptr) << "step " << i;
  }
}

TEST(Session, CloneUndoesOnFailure) {
  Session src("/kb");
  zx::fault_arm(1 << 30);
  zx_session_info_* c = nullptr;
  ASSERT_EQ(zx_clone(src, &c), 0);
  int steps = zx::fault_steps_seen();
  zx::fault_disarm();
  zx_close(c);
  for (int i = 1; i <= steps; ++i) {
    zx::fault_arm(i);
    c = nullptr;
    int rc = zx_clone(src, &c);
    zx::fault_disarm();
    EXPECT_EQ(rc, -1001) << "step " << i;
    EXPECT_EQ(c, nullptr);
  }
}

TEST(Session, PathGetIsBoundedByTheCallersMaximumInUcs2) {
  for (int id : {14, 15}) {
    Session s("/a-long-knowledge-base-root");
    ASSERT_EQ(zx_session_encoding_set(s, id), 0);
    // The odd maximum gives the same result as 10, since the spare byte cannot hold half a unit.
    for (int max : {10, 11}) {
      char buf[16];
      std::memset(buf, 'Z', sizeof buf);
      ASSERT_EQ(zx_path_get(s, buf, max), 0);
      // Four 16-bit units and the 2-byte terminator: 10 bytes, never more than max.
      std::string expected = id == 14 ? std::string("\0/\0a\0-\0l\0\0", 10) : std::string("/\0a\0-\0l\0\0\0", 10);
      // The length is given explicitly because the text holds zero bytes; encoding 14 puts the
      // high byte first, 15 the low byte.
      EXPECT_EQ(std::string(buf, 10), expected) << id << " " << max;
      EXPECT_EQ(buf[10], 'Z');
    }
    char tiny[4] = {'Z', 'Z', 'Z', 'Z'};
    // Three bytes have room for the 2-byte terminator but not for a character as well, so the
    // third byte stays 'Z'.
    ASSERT_EQ(zx_path_get(s, tiny, 3), 0);
    EXPECT_EQ(std::string(tiny, 4), std::string("\0\0ZZ", 4));  // the empty text, in bounds
    std::memset(tiny, 'Z', sizeof tiny);
    // With one byte even the terminator does not fit whole; a single zero is written and the next
    // byte is untouched.
    ASSERT_EQ(zx_path_get(s, tiny, 1), 0);
    EXPECT_EQ(std::string(tiny, 2), std::string("\0Z", 2));
  }
}

namespace {

// Resident bytes of this process.
long long resident_bytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  // The first two fields of statm are total and resident size, both in pages, hence the
  // multiplication by the page size below.
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident < 0 ? -1 : static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}

}  // namespace

// An idle session keeps little resident: its pools take their chunks with
// their first blocks, and its lock pool comes with its first lock.
TEST(Session, TwoHundredIdleSessionsStayWellUnderAHundredMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator pads and shadows every block, so resident size
  // there says nothing about the engine's own footprint.
  GTEST_SKIP() << "resident size is not the engine's under the address sanitizer";
#endif
  const long long before = resident_bytes();
  ASSERT_GT(before, 0);
  std::vector<zx_session_info_*> sessions(200, nullptr);
  for (auto& s : sessions) ASSERT_GE(zx_init(&s, "/kb"), 0);
  // Measured while all 200 sessions are still open; closing them first could hide their cost.
  const long long grown = resident_bytes() - before;
  EXPECT_EQ(sessions[0]->lock_pool, nullptr);
  for (auto* s : sessions) zx_close(s);
  // 100 << 20 is 104857600 bytes, which allows each of the 200 sessions 524288 bytes, or 512 KiB.
  EXPECT_LT(grown, 100LL << 20) << grown / 200 << " bytes per session";
}
