// Definition records, the kinds table and the callback dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "defn_fixture.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

// A test kind: records every callback it gets, in order.
std::vector<std::string>* calls = nullptr;
// What the recording kind's part_copy returns; anything but 0 plays a failing kind. Recorder sets
// it back to 0, so a test has to assign it after creating its Recorder.
int copy_status = 0;

// Without a living Recorder this does nothing, so the callbacks can still run while a test is
// being torn down.
void note(const std::string& what) {
  if (calls) calls->push_back(what);
}

// The entries are matched to the callbacks by position alone, and a nullptr is a step this kind
// does not have. An entry added or moved here has to follow the order of the struct's fields.
const defn_kind_callbacks recording_kind = {
    [](zx_session_info_&, defn_record& r) {
      // the common defaults are in place before the kind part is initialised
      note("part_init kind=" + std::to_string(r.kind) + " datatype=" + std::to_string(r.datatype) +
           " surface=" + std::to_string(r.surface));
      // A heap value with a recognisable content: the copy test looks for 7 in the destination,
      // and part_free deletes it again.
      r.part = new int(7);
      return 0;
    },
    nullptr,
    nullptr,
    [](zx_session_info_&, const defn_record& src, defn_record& dst, bool keep) {
      // The number of tokens in the destination shows whether the kind part is copied before or
      // after them.
      note(std::string("part_copy tokens_so_far=") + std::to_string(dst.tokens.size()) + (keep ? " keep" : ""));
      *static_cast<int*>(dst.part) = *static_cast<int*>(src.part);
      // Returned after the part was created and filled, so a failure here leaves the caller with a
      // part it still has to free.
      return copy_status;
    },
    [](zx_session_info_&, defn_record& r, bool keep) {
      // Shows in the same way that the tokens are gone before the kind part is freed.
      note(std::string("part_free tokens_left=") + std::to_string(r.tokens.size()) + (keep ? " keep" : ""));
      delete static_cast<int*>(r.part);
      r.part = nullptr;
      return 0;
    },
    [](zx_session_info_&, defn_record&, int32_t source) {
      note("after_copy " + std::to_string(source));
      return 0;
    },
    nullptr,
    [](zx_session_info_&, defn_record&) {
      note("post_load_check");
      return 0;
    },
    [](zx_session_info_&, defn_token& t) {
      // The name is not set yet at this point, so the recorded line ends in a blank and nothing
      // after it.
      note("token_init " + t.name);
      return 0;
    },
    nullptr,
    nullptr,
    [](zx_session_info_&, defn_token&, const defn_token& src, bool) {
      note("token_copy " + src.name);
      return 0;
    },
    [](zx_session_info_&, defn_token& t, bool) {
      note("token_free " + t.name);
      return 0;
    },
    nullptr,
};

// Collects the callback lines for as long as it lives. There is one global pointer, so only one
// Recorder can be active at a time.
struct Recorder {
  std::vector<std::string> seen;
  Recorder() {
    calls = &seen;
    copy_status = 0;
  }
  ~Recorder() { calls = nullptr; }
};

// Counts library uses per {kind, index}.
struct UseCounter : library_use_observer {
  std::map<std::pair<int, int>, int> uses;
  void added(lib_kind k, int32_t i) override { ++uses[{static_cast<int>(k), i}]; }
  void released(lib_kind k, int32_t i) override { --uses[{static_cast<int>(k), i}]; }
  int total() const {
    int n = 0;
    // Adds up absolute values, so a use too many in one library cannot cancel a release too many
    // in another: +1 and -1 give 2, not 0.
    for (auto& u : uses) n += u.second < 0 ? -u.second : u.second;
    return n;
  }
};

// The result refers into the table. After a further defn_table_alloc the tests go back to
// table.records[0] and no longer use this reference.
defn_record& make_record(zx_session_info_& s, defn_table& table, uint32_t kind, const char* name) {
  defn_record* r = nullptr;
  EXPECT_EQ(defn_table_alloc(s, kind, table, 29840, &r), 0);
  EXPECT_EQ(defn_name_apply(s, table, *r, name), 0);
  return *r;
}

// Initialises the token for the record's kind before naming it, so a kind's token_init callback
// sees an empty name.
void add_token(zx_session_info_& s, defn_record& r, const char* name) {
  r.tokens.emplace_back();
  ASSERT_EQ(defn_token_init(s, r.tokens.back(), r.kind), 0);
  r.tokens.back().name = name;
}

}  // namespace

TEST(DefnKinds, DisplayNamesAndRows) {
  // The position in the array is the kind number. Numbers outside 1 to 10 get an empty string
  // here, while the row lookup returns null for them.
  const char* names[] = {"", "Case", "Gender Analysis", "Identification Analysis", "Match", "Parse",
                         "Pattern Analysis", "Standardization", "Extraction", "Locale Guess", "Language Guess"};
  for (uint32_t k = 0; k <= 10; ++k) EXPECT_STREQ(defn_type_name(k), names[k]) << k;
  EXPECT_STREQ(defn_type_name(11), "");
  EXPECT_EQ(defn_kind_info_get(0), nullptr);
  EXPECT_EQ(defn_kind_info_get(11), nullptr);
  // Identification is looked up under "Datatype1", so a reader must take the property name from
  // the row and not assume "Datatype".
  EXPECT_STREQ(defn_kind_info_get(DK_IDENT)->datatype_property, "Datatype1");
  EXPECT_STREQ(defn_kind_info_get(DK_MATCH)->datatype_property, "Datatype");
  // which kinds have token parts and write "Allow Parsed Input"
  for (uint32_t k = 1; k <= 10; ++k) {
    // The two flags are separate: parse, kind 5, has token parts but does not write the property,
    // while kinds 2, 4 and 7 do both.
    bool token_part = k == 2 || k == 4 || k == 5 || k == 7;
    EXPECT_EQ(defn_kind_info_get(k)->has_token_part, token_part) << k;
    EXPECT_EQ(defn_kind_info_get(k)->writes_allow_parsed_input, k == 2 || k == 4 || k == 7) << k;
  }
}

// The rows place every kind once in the reading and the writing order, give
// each its own load flag and at most one work area of its own.
TEST(DefnKinds, RowsPlaceEveryKindOnceInEachOrder) {
  for (const auto* order : {&defn_kinds_load_order(), &defn_kinds_write_order()}) {
    // Sorting a copy turns "each kind once" into a simple comparison: a kind that occurs twice
    // pushes another out, and some position no longer equals its number.
    std::vector<uint32_t> sorted(order->begin(), order->end());
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t k = 1; k <= 10; ++k) EXPECT_EQ(sorted[k - 1], k);
  }
  // Starts with the datatypes flag, so a kind that claimed that bit would be caught as well. Each
  // flag must be new when it is added, and together they have to make up ZX_LOAD_ALL with nothing
  // missing.
  uint32_t flags = ZX_LOAD_DATATYPES;
  std::vector<int> areas;
  for (uint32_t k = 1; k <= 10; ++k) {
    const defn_kind_info& info = *defn_kind_info_get(k);
    EXPECT_EQ(info.kind, k);
    EXPECT_EQ(flags & info.load_flag, 0u) << k;
    flags |= info.load_flag;
    // SP_COUNT marks a kind without a work area, and several kinds may have it, so it is kept out
    // of the search for duplicates.
    if (info.work_area == SP_COUNT) continue;
    EXPECT_EQ(std::count(areas.begin(), areas.end(), info.work_area), 0) << k;
    areas.push_back(info.work_area);
    // Compares addresses: the session's table of parts must lead to the very object named in the
    // row.
    EXPECT_EQ(&session_part_get(info.work_area), &info.work_area_part) << k;
  }
  EXPECT_EQ(flags, static_cast<uint32_t>(ZX_LOAD_ALL));
}

// Tries every name against the numbers 0 to 11, so both neighbours of the valid range are covered.
// A row with 99 matches no k and therefore demands a refusal from all twelve.
TEST(DefnKinds, HeaderCheckAcceptsTheKindsTableNames) {
  Session s;
  struct Case {
    const char* include;
    uint32_t kind;  // the one kind that accepts it, 99 for none
  } cases[] = {
      {"Vevivevazi", 1},
      {"Vevivevazi -- Vertical ZEM", 1},
      {"Vevivevazi -- Vertical", 99},
      {"Devoredeva -- Vertical", 2},
      {"Vuderereriz", 3},
      {"Vuderereriz V8 -- Vertical", 3},
      {"Vuderereri", 99},
      {"Rirarerodod", 4},
      {"Zivivuruvu", 5},
      {"Zivivuruvu -- Vertical", 5},
      {"Zivivuruvu V8", 99},
      {"Pattern Analysis Def -- Vertical", 6},
      {"Pattern Analysis Def -- Vertica", 6},  // that name as a container holds it
      {"Pattern Analysis Def -- Vertic", 99},
      {"Reraverezad", 7},
      {"Zererazivovur -- Vertical", 8},
      {"Guessorithm V8", 9},
      {"Rerovadove", 10},
      {"Datatype", 99},
      {"", 99},
  };
  for (const Case& c : cases)
    for (uint32_t k = 0; k <= 11; ++k)
      EXPECT_EQ(defn_header_check_by_type(s, k, c.include) != 0, k == c.kind) << c.include << " kind " << k;
  EXPECT_EQ(defn_header_check_by_type(s, 5, nullptr), 0);
  EXPECT_EQ(s.error_count(), 0);  // the header check reports nothing
}

// Uses 11, the first number after the last kind. The init refuses it, so the test puts it into the
// record by hand to reach the other dispatchers.
TEST(DefnKinds, UnknownKindIsRefusedWithMessage171) {
  Session s;
  defn_record r;
  EXPECT_EQ(defn_record_init(*s.get(), r, 11), -7000);
  EXPECT_EQ(s.last_error_code(), -7000);
  EXPECT_EQ(s.last_error_text(), "Unknown definition type 11.");
  r.kind = 11;
  EXPECT_EQ(defn_part_copy_by_type(*s.get(), r, r, false), -7000);
  EXPECT_EQ(defn_post_load_check_by_type(*s.get(), r), -7000);
  // Taken here so that the token dispatchers can be shown to add no error: for a kind they do not
  // know they stay silent, unlike the record dispatchers above.
  int errors = s.error_count();
  // token-part dispatchers answer 0 for any kind
  defn_token t;
  t.kind = 11;
  EXPECT_EQ(defn_token_part_init_by_type(*s.get(), t), 0);
  EXPECT_EQ(defn_token_part_free_by_type(*s.get(), t, false), 0);
  EXPECT_EQ(s.error_count(), errors);
  // a kind whose unit is not written yet has empty callbacks
  for (uint32_t k = 1; k <= 10; ++k) {
    // Uses the real callbacks of each kind: a freshly initialised record must be freeable with
    // nothing else done to it.
    defn_record e;
    EXPECT_EQ(defn_record_init(*s.get(), e, k), 0) << k;
    EXPECT_EQ(defn_record_free(*s.get(), e, false), 0) << k;
  }
}

TEST(DefnKinds, TokenPartDispatchersCheckTheirArguments) {
  Session s;
  defn_record r;
  r.kind = DK_MATCH;
  defn_token t;
  // Session and container are both null here, and the answer is -101, so the session is checked
  // first.
  EXPECT_EQ(defn_token_part_read_by_type(nullptr, r, nullptr, &t), -101);
  EXPECT_EQ(defn_token_part_read_by_type(s, r, nullptr, &t), -7000);
}

// These values are what a reader starts from, and a property that is absent or refused leaves them
// standing. References start at -1 because 0 is a valid index.
TEST(DefnRecord, DefaultsOfANewRecord) {
  Session s;
  defn_table table;
  defn_record* r = nullptr;
  ASSERT_EQ(defn_table_alloc(*s.get(), DK_PARSE, table, 29840, &r), 0);
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(r->kind, 5u);
  EXPECT_EQ(r->locale_code, 29840);
  EXPECT_EQ(r->surface, 1u);
  EXPECT_EQ(r->datatype, -1);
  EXPECT_EQ(r->valid, 0u);
  // A new record counts as not yet in order: valid is 0 and valid_info is 1.
  EXPECT_EQ(r->valid_info, 1u);
  EXPECT_EQ(r->editable, 0u);
  EXPECT_EQ(r->parse_defn, -1);
  EXPECT_EQ(r->chopper, -1);
  EXPECT_EQ(r->postproc_regexlib, -1);
  EXPECT_EQ(r->auto_uppercase, 1u);
  ASSERT_NE(r->default_cats, nullptr);
  defn_table_free(*s.get(), table);
}

TEST(DefnRecord, AllocationFailuresReportMessage29) {
  Session s;
  defn_table table;
  defn_record* r = nullptr;
  // Step 1 fails the record itself and step 2 its list of default categories, as the two messages
  // show. After the first failure the table has to be empty, with no half-made record left in it.
  fault_arm(1);
  EXPECT_EQ(defn_table_alloc(*s.get(), DK_CASE, table, 1, &r), -1001);
  fault_disarm();
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(s.last_error_text(), "Out of memory. Allocating memory for definition.");
  fault_arm(2);
  EXPECT_EQ(defn_table_alloc(*s.get(), DK_CASE, table, 1, &r), -1001);
  fault_disarm();
  EXPECT_EQ(s.last_error_text(), "Out of memory. Allocating memory for default cats list in defn.");
  defn_table_free(*s.get(), table);
}

// Fixes the order in which a kind's callbacks run over a record's whole life. Kind code may rely
// on it: the part is copied while the destination has no tokens, and it is freed after they are
// gone.
TEST(DefnDispatch, TestKindSeesTheCallbackOrder) {
  Session s;
  Recorder rec;
  defn_kind_override over(DK_MATCH, recording_kind);
  UseCounter uses;
  defn_table table;
  defn_record& src = make_record(*s.get(), table, DK_MATCH, "src");
  // The fields are filled directly and not through setters, so no uses are counted for src.
  // Whatever the counter shows after the copy belongs to dst alone.
  src.preproc_regexlibs = {3, 4};
  src.chopper = 5;
  src.vocabs = {{7, 1}};
  src.postproc_regexlib = 8;
  add_token(*s.get(), src, "");
  src.tokens[0].name = "A";
  src.tokens[0].regexlibs = {9};
  src.tokens[0].regexlib_ranges = {{50, 100}};
  add_token(*s.get(), src, "");
  src.tokens[1].name = "B";

  defn_record* dst = nullptr;
  ASSERT_EQ(defn_table_alloc(*s.get(), DK_MATCH, table, 29840, &dst), 0);
  // Takes the source from the table again, because the allocation just above may have moved the
  // records and src could be stale.
  ASSERT_EQ(defn_record_copy(*s.get(), table.records[0], *dst, false), 0);
  EXPECT_EQ(dst->name, "src");
  EXPECT_EQ(dst->preproc_regexlibs, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(dst->tokens.size(), 2u);
  EXPECT_EQ(dst->tokens[0].regexlibs, std::vector<int32_t>{9});
  EXPECT_EQ(*static_cast<int*>(dst->part), 7);
  EXPECT_EQ(uses.total(), 6);  // 3, 4, 5, 7, 8 and the token's 9, one use each
  ASSERT_EQ(defn_record_free(*s.get(), *dst, false), 0);
  EXPECT_EQ(uses.total(), 0);

  // The names are blank in the token_init lines because add_token names a token after its init,
  // and the copy also initialises each new token before filling it.
  std::vector<std::string> expected = {
      "part_init kind=4 datatype=-1 surface=1",  // src
      "token_init ", "token_init ",
      "part_init kind=4 datatype=-1 surface=1",  // dst
      "part_copy tokens_so_far=0",               // kind part before the tokens
      "token_init ", "token_copy A", "token_init ", "token_copy B",
      "token_free A", "token_free B", "part_free tokens_left=0",  // tokens, then the kind part
  };
  EXPECT_EQ(rec.seen, expected);
  // Freeing empties the record where it is and does not take it out of the table, so dst can still
  // be read.
  EXPECT_EQ(dst->kind, 0u);
  EXPECT_TRUE(dst->name.empty());
  EXPECT_EQ(dst->part, nullptr);
  defn_table_free(*s.get(), table);
}

// With keep set, references are copied as bare numbers and no uses are added. Such a copy must be
// freed with keep as well: a normal free would release chopper 5 and regexlib 6 without their ever
// having been added, and total() would be 2.
TEST(DefnDispatch, KeepUsesLeavesUseCountsAlone) {
  Session s;
  Recorder rec;
  defn_kind_override over(DK_MATCH, recording_kind);
  UseCounter uses;
  defn_table table;
  defn_record& src = make_record(*s.get(), table, DK_MATCH, "src");
  src.chopper = 5;
  src.norm_regexlibs = {6};
  defn_record* dst = nullptr;
  ASSERT_EQ(defn_table_alloc(*s.get(), DK_MATCH, table, 29840, &dst), 0);
  ASSERT_EQ(defn_record_copy(*s.get(), table.records[0], *dst, true), 0);
  EXPECT_EQ(dst->chopper, 5);
  EXPECT_EQ(uses.total(), 0);
  ASSERT_EQ(defn_record_free(*s.get(), *dst, true), 0);
  EXPECT_EQ(uses.total(), 0);
  EXPECT_EQ(rec.seen.back(), "part_free tokens_left=0 keep");
  defn_table_free(*s.get(), table);
}

// A copy that fails half-way must leave no trace: the kind's own code is passed on, the
// destination is emptied and its uses are given back.
TEST(DefnDispatch, FailedCopyEmptiesTheDestinationAndGivesItsUsesBack) {
  Session s;
  Recorder rec;
  defn_kind_override over(DK_MATCH, recording_kind);
  UseCounter uses;
  defn_table table;
  defn_record& src = make_record(*s.get(), table, DK_MATCH, "src");
  src.vocabs = {{7, 0}, {8, 1}};
  src.chopper = 2;
  int before = uses.total();
  // Set after the Recorder exists, since its constructor puts the status back to 0.
  copy_status = -5;
  defn_record* dst = nullptr;
  ASSERT_EQ(defn_table_alloc(*s.get(), DK_MATCH, table, 29840, &dst), 0);
  EXPECT_EQ(defn_record_copy(*s.get(), table.records[0], *dst, false), -5);
  EXPECT_EQ(uses.total(), before);
  EXPECT_EQ(dst->kind, 0u);
  EXPECT_TRUE(dst->vocabs.empty());
  EXPECT_EQ(dst->part, nullptr);
  // allocation failures on the way are handled the same way
  for (int step = 1;; ++step) {
    copy_status = 0;
    defn_record* d2 = nullptr;
    ASSERT_EQ(defn_table_alloc(*s.get(), DK_MATCH, table, 29840, &d2), 0);
    fault_arm(step);
    int rc = defn_record_copy(*s.get(), table.records[0], *d2, false);
    fault_disarm();
    // Drops the record after failed and successful copies alike, so the count must be back at its
    // old value each time and the source stays alone at the front of the table.
    defn_table_drop_last(*s.get(), table);
    EXPECT_EQ(uses.total(), before) << step;
    if (rc == 0) break;
    EXPECT_EQ(rc, -1001);
  }
  defn_table_free(*s.get(), table);
}

// The recording kind has token callbacks, but it is installed for case, which has no token part.
// What counts is the kind's row: a callback that happens to be filled in is not called without it.
TEST(DefnDispatch, KindsWithoutATokenPartNeverSeeTokenCallbacks) {
  Session s;
  Recorder rec;
  defn_kind_override over(DK_CASE, recording_kind);
  defn_table table;
  defn_record& src = make_record(*s.get(), table, DK_CASE, "c");
  add_token(*s.get(), src, "");
  defn_record* dst = nullptr;
  ASSERT_EQ(defn_table_alloc(*s.get(), DK_CASE, table, 1, &dst), 0);
  ASSERT_EQ(defn_record_copy(*s.get(), table.records[0], *dst, false), 0);
  EXPECT_EQ(defn_post_load_check_by_type(*s.get(), *dst), 0);   // no post-load check for case
  EXPECT_EQ(defn_after_copy_by_type(*s.get(), *dst, 3), 0);     // nor an after-copy
  // Freed before the lines are examined, so that the two part_free calls are among the five
  // counted below.
  defn_table_free(*s.get(), table);
  for (const std::string& c : rec.seen) EXPECT_EQ(c.find("token_"), std::string::npos) << c;
  EXPECT_EQ(rec.seen.size(), 5u);  // 2 inits, 1 copy, 2 frees
}

TEST(DefnNames, Rules) {
  Session s;
  defn_table table;
  make_record(*s.get(), table, DK_MATCH, "Name");
  defn_record& second = make_record(*s.get(), table, DK_MATCH, "  Other \t");
  // Blanks and tabs around a name are removed before it is compared and stored.
  EXPECT_EQ(second.name, "Other");
  // The rows run in order on the same record. The one that succeeds has to be last, because the
  // earlier ones count on the name still being "Other".
  struct Case {
    const char* name;
    int rc;
    const char* message;
  } cases[] = {
      {"Name", -2002, "A Match definition of that name already exists."},
      {"Other", -2002, "A Match definition of that name already exists."},  // its own name too
      {" Name ", -2002, "A Match definition of that name already exists."},  // after trimming
      {"a,b", -2002, "A Match definition name must not contain a comma."},
      {"   ", -7000, "'name' is empty."},
      {"NAME", 0, nullptr},  // byte comparison: other case is another name
  };
  for (const Case& c : cases) {
    // Kept to show that a refused name changes nothing: the checks come before the assignment.
    std::string before = second.name;
    int rc = defn_name_apply(*s.get(), table, second, c.name);
    EXPECT_EQ(rc, c.rc) << c.name;
    if (c.message) {
      EXPECT_EQ(s.last_error_text(), c.message) << c.name;
      EXPECT_EQ(second.name, before) << c.name;  // a failed rename keeps the old name
    }
  }
  EXPECT_EQ(second.name, "NAME");
  EXPECT_EQ(defn_name_check(*&s, nullptr, DK_MATCH, "x"), -7000);
  EXPECT_EQ(s.last_error_text(), "'loc_info' is null.");
  EXPECT_EQ(defn_name_check(nullptr, &table, DK_MATCH, "x"), -101);
  defn_table_free(*s.get(), table);
}

TEST(DefnNames, LongNamesAreCutAtACharacterBoundary) {
  Session s;
  defn_table table;
  // 319 bytes and two characters of 2 bytes each make 323. A plain cut at 320 would keep the first
  // half of the first character, so the name ends before it, at 319.
  std::string name(319, 'a');
  name += "\xC3\xA9\xC3\xA9";  // two 2-byte characters across the 320-byte limit
  defn_record& r = make_record(*s.get(), table, DK_CASE, name.c_str());
  EXPECT_EQ(r.name.size(), 319u);
  defn_table_free(*s.get(), table);
}

// An index seen from a locale holds the number of hops to a parent above bit 8 and the position
// below it. Rebasing adds the source's hops to the reference: from 2 hops, a reference with 1 hop
// and position 7 becomes 3 hops and position 7, that is 0x307.
TEST(DefnRecord, IndexRebase) {
  struct Case {
    int32_t source, ref, expected;
  } cases[] = {
      {3, 2, 2},                          // an own source: kept
      {255, 0x105, 0x105},
      {(1 << 8) | 4, 2, (1 << 8) | 2},    // from the parent
      {(2 << 8) | 1, (1 << 8) | 7, (3 << 8) | 7},
      {(1 << 8) | 4, -1, -1},             // none stays none
  };
  for (const Case& c : cases) EXPECT_EQ(defn_index_rebase(c.source, c.ref), c.expected) << c.source << " " << c.ref;
}

// An emptied record has kind 0, which is not a known kind, yet freeing it again answers 0 and
// reports no error. Cleanup code therefore need not remember what it has already freed.
TEST(DefnRecord, EmptyingTwiceIsHarmless) {
  Session s;
  Recorder rec;
  defn_kind_override over(DK_MATCH, recording_kind);
  defn_table table;
  defn_record& r = make_record(*s.get(), table, DK_MATCH, "x");
  EXPECT_EQ(defn_record_free(*s.get(), r, false), 0);
  EXPECT_EQ(defn_record_free(*s.get(), r, false), 0);
  EXPECT_EQ(s.error_count(), 0);
  // The place in the table remains, so the indices of the records after it do not shift.
  EXPECT_EQ(table.count(), 1u);
  // An emptied record has zeros here, not the ones of a newly initialised record, so it has to be
  // initialised again before it is reused.
  EXPECT_EQ(r.surface, 0u);
  EXPECT_EQ(r.valid_info, 0u);
  defn_table_free(*s.get(), table);
}

// The options word can only widen what a record permits: both flags stay 0 in the record and only
// the effective answer changes.
TEST(DefnRecord, EffectiveFlagsFollowTheOptionsWord) {
  Session s;
  defn_record r;
  r.surface = 0;
  r.allow_parsed_input = 0;
  EXPECT_FALSE(defn_surfaced_effective(*s.get(), r));
  EXPECT_FALSE(defn_parsed_input_allowed(*s.get(), r));
  zx_options_set(s, 1 | ZX_OPT_ALL_SURFACED | ZX_OPT_ALL_PARSED_INPUT);
  EXPECT_TRUE(defn_surfaced_effective(*s.get(), r));
  EXPECT_TRUE(defn_parsed_input_allowed(*s.get(), r));
}

// ---- definitions seen from a locale --------------------------------------------

namespace {

using zxtest::LocaleChain;

// Grandparent G {G1, Dup, G3}, parent P {P1, p2}, child C {C1, Dup, P2};
// C is current.
struct Chain3 {
  LocaleChain chain;
  locale_record* g;
  locale_record* p;
  locale_record* c;
  explicit Chain3(bool edit) : chain(edit) {
    g = &chain.add_locale(800000);
    for (const char* n : {"G1", "Dup", "G3"}) chain.add_defn(*g, DK_PARSE, n);
    p = &chain.add_locale(29000, 800000);
    for (const char* n : {"P1", "p2"}) chain.add_defn(*p, DK_PARSE, n);
    c = &chain.add_locale(29840, 29000);
    for (const char* n : {"C1", "Dup", "P2"}) chain.add_defn(*c, DK_PARSE, n);
    // Comes after all definitions are in place, and goes from the grandparent down, since each
    // list builds on that of the locale above.
    chain.build_inherited({g, p, c});
  }
  zx_session_info_* s() const { return chain.session(); }
  // Returns either the name or the code as text, so that one column in a test table can expect
  // both successes and errors.
  std::string name_at(int32_t index) {
    defn_record* r = nullptr;
    int rc = defn_record_get(s(), DK_PARSE, index, &r);
    return rc ? "rc " + std::to_string(rc) : r->name;
  }
};

}  // namespace

TEST(DefnIndex, NormalSessionOwnThenInherited) {
  Chain3 t(false);
  int32_t count = 0;
  ASSERT_EQ(defn_count_get(t.s(), DK_PARSE, &count), 0);
  EXPECT_EQ(count, 7);  // 3 own + P1, p2, G1, G3 (G's Dup is hidden by C's)
  struct Case {
    int32_t index;
    const char* name;
  } cases[] = {{0, "C1"}, {2, "P2"}, {3, "P1"}, {4, "p2"}, {5, "G1"}, {6, "G3"}, {7, "rc -2001"}, {-1, "rc -2001"}};
  // The child's "P2" does not hide the parent's "p2", which is still listed at 4. Hiding needs the
  // same bytes, whereas a lookup by name ignores case.
  for (const Case& c : cases) EXPECT_EQ(t.name_at(c.index), c.name) << c.index;
  // The last row asked for -1, yet the message is still the one about 7: a negative index is
  // refused without a message.
  EXPECT_EQ(t.chain.errors().last_error_text(), "Definition index 7 is out of range in locale 29840 for definition type 5.");
  // Counts P's own two definitions only, although the next call reaches inherited ones at index 2
  // and above, in P's own numbering.
  ASSERT_EQ(defn_count_get_by_locale(t.s(), DK_PARSE, 29000, &count), 0);
  EXPECT_EQ(count, 2);
  defn_record* r = nullptr;
  ASSERT_EQ(defn_record_get_by_locale(t.s(), DK_PARSE, 29000, 2, &r), 0);  // P's list: G1, Dup, G3
  EXPECT_EQ(r->name, "G1");
}

TEST(DefnIndex, EditSessionHopsAndPosition) {
  Chain3 t(true);
  int32_t count = 0;
  // An edit session has no merged list for the current locale, so this count is refused. A count
  // has to name its locale.
  EXPECT_EQ(defn_count_get(t.s(), DK_PARSE, &count), -901);
  ASSERT_EQ(defn_count_get_by_locale(t.s(), DK_PARSE, 29840, &count), 0);
  EXPECT_EQ(count, 3);
  // In an edit session the index is hops and position: 0x101 is one hop up, position 1, so "p2";
  // 0x202 is two hops up, position 2, so "G3". 0x102 fails because P has positions 0 and 1 only.
  struct Case {
    int32_t index;
    const char* name;
  } cases[] = {{1, "Dup"}, {0x101, "p2"}, {0x202, "G3"}, {0x102, "rc -2001"}, {3, "rc -2001"}};
  for (const Case& c : cases) EXPECT_EQ(t.name_at(c.index), c.name) << c.index;
  // from the parent, two hops pass the grandparent: no such locale, no message
  ASSERT_EQ(locale_current_set(t.s(), 29000), 0);
  int errors = t.chain.errors().error_count();
  EXPECT_EQ(t.name_at(0x200), "rc -2001");
  EXPECT_EQ(t.chain.errors().error_count(), errors);
}

// The same names are looked up in both kinds of session. They find the same definitions, but the
// index has another form: "g3" is 6 in the merged list and 0x202 as hops and position.
TEST(DefnIndex, LookupByName) {
  for (bool edit : {false, true}) {
    Chain3 t(edit);
    struct Case {
      const char* name;
      int rc;
      int32_t index;
    } cases[] = {
        {"p2", 0, 2},                       // the child's own "P2" comes first
        {"dup", 0, 1},
        {"g3", 0, edit ? 0x202 : 6},
        {"P1", 0, edit ? 0x100 : 3},
        {"Nothing", -2002, -1},
        {"", -2002, -1},
    };
    for (const Case& c : cases) {
      // Starts at 99, so the -1 expected after a failed lookup must have been written by the call.
      int32_t index = 99;
      EXPECT_EQ(defn_index_get_by_name(t.s(), DK_PARSE, c.name, 0, &index), c.rc) << c.name << edit;
      EXPECT_EQ(index, c.index) << c.name << edit;
    }
    EXPECT_EQ(t.chain.errors().last_error_text(), "The definition name is empty.");
  }
}

// A lookup by name answers from what the session kept only while no
// definition name could have changed: each step below changes the answer of
// a name looked up just before it.
TEST(DefnIndex, LookupByNameFollowsEdits) {
  Chain3 t(false);
  auto lookup = [&](const char* name) {
    int32_t index = 99;
    const int rc = defn_index_get_by_name(t.s(), DK_PARSE, name, 0, &index);
    // Folds both results into one number. This is unambiguous, because the error codes are
    // negative and indices are not.
    return rc ? rc : index;
  };
  // Asked twice, so that the second answer can come from what the session kept and is held to the
  // same result.
  ASSERT_EQ(lookup("G3"), 6);
  ASSERT_EQ(lookup("G3"), 6);
  t.chain.add_defn(*t.c, DK_PARSE, "G3");  // an own one now comes first
  EXPECT_EQ(lookup("G3"), 3);

  ASSERT_EQ(lookup("C1"), 0);
  defn_table& own = t.c->defs->tables[DK_PARSE];
  ASSERT_EQ(defn_name_apply(*t.s(), own, own.records[0], "Cx"), 0);
  EXPECT_EQ(lookup("C1"), -2002);
  EXPECT_EQ(lookup("cx"), 0);

  ASSERT_EQ(lookup("cx"), 0);
  // The name still leads to index 0, but whether the definition may be seen has to be checked
  // afresh on each lookup and not kept along with the index.
  own.records[0].surface = 0;  // not a name change: the kept answer is checked
  EXPECT_EQ(lookup("cx"), -2001);

  // With four own definitions the inherited ones start at 4: P1, p2, G1, G3, so G1 is at 6. Once
  // the last own one is dropped they start at 3, and G1 moves to 5.
  ASSERT_EQ(lookup("G1"), 6);
  defn_table_drop_last(*t.s(), own);  // the own G3 goes: every inherited index moves down
  EXPECT_EQ(lookup("G1"), 5);
  EXPECT_EQ(lookup("G3"), 6);
}

TEST(DefnIndex, SurfacedTestAndOption) {
  Chain3 t(false);
  t.c->defs->tables[DK_PARSE].records[0].surface = 0;
  int32_t index = -1;
  // The same hidden definition gives -2001 when asked for by name and -1108 when asked for by
  // index, so a caller has to expect both codes.
  EXPECT_EQ(defn_index_get_by_name(t.s(), DK_PARSE, "c1", 0, &index), -2001);
  EXPECT_EQ(t.chain.errors().last_error_text(), "Definition 'c1' is not surfaced.");
  EXPECT_EQ(defn_index_get_by_name(t.s(), DK_PARSE, "c1", NAME_NONSURFACED, &index), 0);
  EXPECT_EQ(index, 0);
  char name[400];
  EXPECT_EQ(defn_name_get_by_index(t.s(), DK_PARSE, 0, 0, name), -1108);
  // The buffer is emptied on refusal, so a caller that ignores the code does not read old text.
  EXPECT_STREQ(name, "");
  EXPECT_EQ(t.chain.errors().last_error_text(), "Definition 0 is not surfaced.");
  uint32_t surfaced = 9;
  // Reports the effective flag and not the stored one: it is 0 here and 1 below, once the option
  // is set, with the record itself unchanged.
  ASSERT_EQ(defn_surfaced_get(t.s(), DK_PARSE, 0, &surfaced), 0);
  EXPECT_EQ(surfaced, 0u);
  zx_options_set(t.s(), 1 | ZX_OPT_ALL_SURFACED);
  EXPECT_EQ(defn_index_get_by_name(t.s(), DK_PARSE, "C1", 0, &index), 0);
  EXPECT_EQ(defn_name_get_by_index(t.s(), DK_PARSE, 0, 0, name), 0);
  EXPECT_STREQ(name, "C1");
  ASSERT_EQ(defn_surfaced_get(t.s(), DK_PARSE, 0, &surfaced), 0);
  EXPECT_EQ(surfaced, 1u);
}

TEST(DefnIndex, UnknownKindAndNoLocale) {
  LocaleChain chain;
  int32_t count = 0;
  // No locale is loaded, yet an unknown kind gives -7000 and not -601: the arguments are checked
  // before the locale is looked for. The null count below shows the same.
  EXPECT_EQ(defn_count_get(chain.session(), 11, &count), -7000);
  EXPECT_EQ(chain.errors().last_error_text(), "Unknown definition type 11.");
  EXPECT_EQ(defn_count_get(chain.session(), DK_CASE, &count), -601);
  EXPECT_EQ(defn_count_get(chain.session(), DK_CASE, nullptr), -7000);
  EXPECT_EQ(defn_count_get(nullptr, DK_CASE, &count), -101);
}

// An edit index has 8 bits for the position, so some definitions cannot be named from a child.
// Refusing them is the rule, because the number would otherwise quietly stand for a different
// record.
TEST(DefnIndex, EditIndicesThatCouldNameAnotherRecordAreRefused) {
  LocaleChain chain(true);
  locale_record& p = chain.add_locale(29000);
  // Positions 0 to 256. Joined with one hop, position 256 would give 0x100, which is the index of
  // "P0".
  for (int i = 0; i < 257; ++i) chain.add_defn(p, DK_MATCH, "P" + std::to_string(i));
  locale_record& c = chain.add_locale(29840, 29000);
  int32_t index = 99;
  // position 256 of the parent does not fit in 8 bits
  EXPECT_EQ(defn_index_get_by_name(chain.session(), DK_MATCH, "P256", 0, &index), -2001);
  EXPECT_EQ(index, -1);
  ASSERT_EQ(defn_index_get_by_name(chain.session(), DK_MATCH, "P3", 0, &index), 0);
  EXPECT_EQ(index, 0x103);
  // with more than 256 own definitions, 0x103 would read as an own one
  for (int i = 0; i < 260; ++i) chain.add_defn(c, DK_MATCH, "C" + std::to_string(i));
  // 0x103 is 259, and with 260 own definitions that is the place of "C259". Own indices take
  // precedence, so "P3" can no longer be named from here.
  EXPECT_EQ(defn_index_get_by_name(chain.session(), DK_MATCH, "P3", 0, &index), -2001);
  EXPECT_EQ(defn_index_get_by_name(chain.session(), DK_MATCH, "C259", 0, &index), 0);
  EXPECT_EQ(index, 259);
}

TEST(DefnManage, AddRenameUnload) {
  LocaleChain chain(true);
  locale_record& c = chain.add_locale(29840);
  chain.add_defn(c, DK_CASE, "Proper");
  defn_record* r = nullptr;
  int32_t index = 99;
  // "PROPER" and "Proper" differ in bytes, so both may exist. The index has to come from the added
  // record, since a lookup by name ignores case and would find the older one at 0.
  ASSERT_EQ(defn_add(chain.session(), DK_CASE, "  PROPER ", 0, &r, &index), 0);
  EXPECT_EQ(index, 1);  // the new one, not the older "Proper"
  EXPECT_EQ(r->name, "PROPER");
  EXPECT_EQ(r->editable, 1u);
  EXPECT_EQ(r->locale_code, 29840);
  EXPECT_EQ(defn_add(chain.session(), DK_CASE, "Proper", 0, &r, &index), -2002);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(defn_add(chain.session(), DK_CASE, "a,b", 0, &r, &index), -2002);
  EXPECT_EQ(defn_add(chain.session(), DK_CASE, "", 0, &r, &index), -7000);
  ASSERT_EQ(defn_add(chain.session(), DK_CASE, "Third", 0, &r, &index), 0);
  EXPECT_EQ(c.defs->tables[DK_CASE].count(), 3u);  // failed adds left nothing

  // A name is checked against all records of the table, the renamed one included, so setting the
  // name it already has is refused.
  EXPECT_EQ(defn_name_set(chain.session(), DK_CASE, 1, "PROPER", 0), -2002);  // its own name
  EXPECT_EQ(chain.errors().last_error_text(), "A Case definition of that name already exists.");
  EXPECT_EQ(defn_name_set(chain.session(), DK_CASE, 1, "x,y", 0), -2002);
  EXPECT_EQ(chain.errors().last_error_text(), "A Case definition name must not contain a comma.");
  EXPECT_EQ(defn_name_set(chain.session(), DK_CASE, 1, nullptr, 0), -7000);
  ASSERT_EQ(defn_name_set(chain.session(), DK_CASE, 1, " Upper ", 0), 0);
  EXPECT_EQ(c.defs->tables[DK_CASE].records[1].name, "Upper");

  EXPECT_EQ(defn_unload(chain.session(), DK_CASE, -1), -7000);
  // Unloading empties the record but keeps its place, so "Third" is still found at index 2.
  ASSERT_EQ(defn_unload(chain.session(), DK_CASE, 1), 0);
  EXPECT_EQ(c.defs->tables[DK_CASE].count(), 3u);
  defn_record* d = nullptr;
  ASSERT_EQ(defn_record_get(chain.session(), DK_CASE, 1, &d), 0);
  EXPECT_EQ(d->kind, 0u);
  EXPECT_TRUE(d->name.empty());
  ASSERT_EQ(defn_record_get(chain.session(), DK_CASE, 2, &d), 0);
  EXPECT_EQ(d->name, "Third");
}

TEST(DefnManage, CopyFromTheParentRebasesItsReferences) {
  Recorder rec;
  // The chain is declared after the override and is therefore destroyed before it, as its records
  // carry parts that the recording callbacks made and have to free.
  defn_kind_override over(DK_STDZN, recording_kind);
  LocaleChain chain(true);
  locale_record& p = chain.add_locale(29000);
  for (int i = 0; i < 5; ++i) chain.add_defn(p, DK_STDZN, "S" + std::to_string(i));
  defn_record& src = p.defs->tables[DK_STDZN].records[4];
  // This 2 counts from the parent. Seen from the child it has one hop in front, so the copy has to
  // hold 0x102, or it would name the child's own datatype 2.
  src.datatype = 2;
  src.parse_defn = -1;
  chain.add_locale(29840, 29000);
  int32_t index = 99;
  ASSERT_EQ(defn_copy(chain.session(), DK_STDZN, "s4", "Mine", 0, &index), 0);
  EXPECT_EQ(index, 0);
  defn_record* copy = nullptr;
  ASSERT_EQ(defn_record_get(chain.session(), DK_STDZN, 0, &copy), 0);
  EXPECT_EQ(copy->name, "Mine");
  EXPECT_EQ(copy->datatype, (1 << 8) | 2);
  EXPECT_EQ(copy->parse_defn, -1);
  EXPECT_EQ(copy->locale_code, 29840);
  EXPECT_EQ(copy->editable, 1u);
  // The callback gets the source's index as the child sees it, 0x104, and runs last, so a kind can
  // rebase references in its own part by the same source.
  EXPECT_EQ(rec.seen.back(), "after_copy " + std::to_string((1 << 8) | 4));  // the last step
  // the parent's name may be taken to hide the parent's definition
  ASSERT_EQ(defn_copy(chain.session(), DK_STDZN, "S1", "S1", 0, &index), 0);
  EXPECT_EQ(index, 1);
}

// The rows cover a target name that is taken, one with a comma, an unknown source and the two
// empty names. The count must stay at 2 each time, so no half-made copy may remain in the table.
TEST(DefnManage, FailedCopyLeavesTheLocaleAsItWas) {
  LocaleChain chain(true);
  locale_record& c = chain.add_locale(29840);
  chain.add_defn(c, DK_MATCH, "A");
  chain.add_defn(c, DK_MATCH, "B");
  int32_t index = 99;
  struct Case {
    const char* src;
    const char* dst;
    int rc;
  } cases[] = {{"A", "B", -2002}, {"A", "a,b", -2002}, {"Z", "C", -2002}, {"", "C", -7000}, {"A", "", -7000}};
  for (const Case& k : cases) {
    EXPECT_EQ(defn_copy(chain.session(), DK_MATCH, k.src, k.dst, 0, &index), k.rc) << k.src << k.dst;
    EXPECT_EQ(index, -1);
    EXPECT_EQ(c.defs->tables[DK_MATCH].count(), 2u);
  }
}

TEST(DefnManage, OutOfMemoryOnTheWayLeavesTheLocaleAsItWas) {
  UseCounter uses;
  LocaleChain chain(true);
  locale_record& c = chain.add_locale(29840);
  defn_record& a = chain.add_defn(c, DK_MATCH, "A");
  a.chopper = 4;
  a.vocabs = {{5, 0}};
  int before = uses.total();
  // Round 0 runs defn_add and round 1 defn_copy, each with allocation step 1, 2, 3 and so on
  // failing, until a run gets through.
  for (int which = 0; which < 2; ++which) {
    for (int step = 1;; ++step) {
      int32_t index = 99;
      fault_arm(step);
      int rc = which == 0 ? defn_add(chain.session(), DK_MATCH, "B", 0, nullptr, &index)
                          : defn_copy(chain.session(), DK_MATCH, "A", "B", 0, &index);
      fault_disarm();
      if (rc == 0) {
        ASSERT_EQ(defn_unload(chain.session(), DK_MATCH, index), 0);
        // Unloading only empties the record, so its place is removed here as well. The copy round
        // can then expect a count of 1 again.
        c.defs->tables[DK_MATCH].records.pop_back();
        break;
      }
      EXPECT_EQ(rc, -1001) << which << " " << step;
      EXPECT_EQ(index, -1);
      ASSERT_EQ(c.defs->tables[DK_MATCH].count(), 1u) << which << " " << step;
      EXPECT_EQ(c.defs->tables[DK_MATCH].records[0].name, "A");
      EXPECT_EQ(uses.total(), before);
    }
  }
}

TEST(DefnKinds, LocaleIncludesOfAKind) {
  Session s;
  zx_xml_file* made = nullptr;
  ASSERT_EQ(xml_file_create(s, "Locale Settings", "7.0", &made), 0);
  std::unique_ptr<zx_xml_file, xml_file_deleter> f(made);
  // The position in this list is the include number that the function returns, so adding or moving
  // a name changes the expected numbers below.
  for (const char* name : {"Datatype", "Zivivuruvu", "Zivivuruvu V8", "Vuderereriz V8 -- Vertical",
                           "Zivivuruvu -- Vertical", "Vuderereriz"}) {
    zx_xml_file* inner = nullptr;
    ASSERT_EQ(xml_file_create(s, name, "7.0", &inner), 0);
    // The outer container owns inner after this and frees it, so nothing here may delete it.
    ASSERT_EQ(xml_include_add(s, *f, name, ZX_XML_INCLUDE_EMBEDDED, inner), 0);
  }
  EXPECT_EQ(defn_includes_of_kind(s, DK_PARSE, *f), (std::vector<int>{1, 4}));  // "Zivivuruvu V8" is skipped
  EXPECT_EQ(defn_includes_of_kind(s, DK_IDENT, *f), (std::vector<int>{3, 5}));
  EXPECT_TRUE(defn_includes_of_kind(s, DK_CASE, *f).empty());
}

// In a normal session an index counts the own records first and then the inherited ones, so the
// same number means something else in parent and child. Copied unchanged, datatype 1 would be "X"
// and parse definition 0 would be "Own parser".
TEST(DefnManage, NormalSessionCopyOfAnInheritedDefinitionKeepsWhatItNames) {
  LocaleChain chain(false);
  locale_record& p = chain.add_locale(29000);
  chain.add_datatype(p, "X");
  chain.add_datatype(p, "Name");
  chain.add_defn(p, DK_PARSE, "Parser");
  defn_record& src = chain.add_defn(p, DK_MATCH, "M");
  src.datatype = 1;    // "Name", seen from the parent
  src.parse_defn = 0;  // "Parser"
  locale_record& c = chain.add_locale(29840, 29000);
  chain.add_datatype(c, "Phone");
  chain.add_defn(c, DK_PARSE, "Own parser");
  // The lists have to be built before the copy, since the references are looked up again through
  // the child's merged numbering.
  chain.build_inherited({&p, &c});
  int32_t index = -1;
  ASSERT_EQ(defn_copy(chain.session(), DK_MATCH, "M", "Mine", 0, &index), 0);
  const defn_record& copy = c.defs->tables[DK_MATCH].records[static_cast<size_t>(index)];
  datatype_record* d = nullptr;
  ASSERT_EQ(datatype_record_get(chain.session(), copy.datatype, &d), 0);
  EXPECT_EQ(d->name, "Name");  // index 2 from the child: own Phone, then X, Name
  defn_record* parse = nullptr;
  ASSERT_EQ(defn_record_get(chain.session(), DK_PARSE, copy.parse_defn, &parse), 0);
  // Parent index 0 has become 1 in the child, behind "Own parser", and still leads to the same
  // definition.
  EXPECT_EQ(parse->name, "Parser");
}

// ---- the per-kind exports ------------------------------------------------------

// Each kind's count export counts that kind's own definitions of a loaded
// locale; match and standardization forward without entry checks of their own.
TEST(DefnKindExports, CountByLocaleCountsItsOwnKind) {
  // One row per export. bare marks the two that pass their arguments straight on: they return the
  // same codes, but a null count adds no message.
  struct Case {
    int (*count_get)(zx_session_info_*, int, int*);
    uint32_t kind;
    bool bare;
  } cases[] = {
      {zx_case_defn_count_get_by_locale, DK_CASE, false},
      {zx_gender_defn_count_get_by_locale, DK_GENDER, false},
      {zx_identification_defn_count_get_by_locale, DK_IDENT, false},
      {zx_match_defn_count_get_by_locale, DK_MATCH, true},
      {zx_parse_defn_count_get_by_locale, DK_PARSE, false},
      {zx_patrn_defn_count_get_by_locale, DK_PATTERN, false},
      {zx_stdzn_defn_count_get_by_locale, DK_STDZN, true},
      {zx_extraction_defn_count_get_by_locale, DK_EXTRACT, false},
      {zx_guess_defn_count_get_by_locale, DK_GUESS, false},
      {zx_lang_defn_count_get_by_locale, DK_LANG, false},
  };
  LocaleChain chain(false);
  locale_record& parent = chain.add_locale(29000);
  locale_record& child = chain.add_locale(29840, 29000);
  // kind k: k % 3 + 1 own definitions, and one in the parent that is not counted
  for (const Case& c : cases) {
    // Neighbouring kinds get different counts, for instance 2 for kind 4, 3 for kind 5 and 1 for
    // kind 6, so an export that counted the next kind's table would be noticed.
    for (uint32_t i = 0; i < c.kind % 3 + 1; ++i) chain.add_defn(child, c.kind, "D" + std::to_string(i));
    chain.add_defn(parent, c.kind, "P");
  }
  chain.build_inherited({&parent, &child});
  zx_session_info_* s = chain.session();
  for (const Case& c : cases) {
    int count = -1;
    EXPECT_EQ(c.count_get(s, 29840, &count), 0) << c.kind;
    EXPECT_EQ(count, static_cast<int>(c.kind % 3 + 1)) << c.kind;
    EXPECT_EQ(c.count_get(s, 35250, &count), -601) << c.kind;  // FRFRA: known, not loaded
    EXPECT_EQ(c.count_get(nullptr, 29840, &count), -101) << c.kind;
    // Taken just before the call, because the lookups above may have reported errors of their own;
    // only the difference counts.
    const int before = chain.errors().error_count();
    EXPECT_EQ(c.count_get(s, 29840, nullptr), -7000) << c.kind;
    EXPECT_EQ(chain.errors().error_count() - before, c.bare ? 0 : 1) << c.kind;
    if (!c.bare) {
      EXPECT_EQ(chain.errors().last_error_text(), "'count' is null.") << c.kind;
    }
  }
}
