// The time backstop of a call: work the counters do not foresee (here made
// so in the test build, every counter started many times whole) stops at
// the backstop with its own warning, through every kind of run that
// matches expressions; with the backstop off, the same work ends at the
// counters alone.  The bound asserted is the CPU time of the call.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/regexlib/regx.h"
#include "support/hostile_content.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;

constexpr int ENUSA = 29840;
constexpr int W_CALL_STOPPED = 4104;
const std::string STOPPED_TEXT = "The call stopped at its time backstop: ";

// The thread's CPU time, in ms.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The hooks of the test build as they were when it began, whatever way a
// test ends.
struct hooks {
  hooks(uint32_t scale, uint64_t backstop) {
    zx::fault_budget_scale_set(scale);
    zx::fault_backstop_set(backstop);
  }
  ~hooks() {
    zx::fault_budget_scale_set(1);
    zx::fault_backstop_set(0);
  }
  hooks(const hooks&) = delete;
  hooks& operator=(const hooks&) = delete;
};

// Rules whose every search on a run of a tries 3 * 2^6 ways at each
// position and matches nowhere: each rule a short call into the library
// (well under a ms), n of them far past the expression steps of a call.
std::vector<std::string> hostile_rules(size_t n) {
  std::vector<std::string> x;
  for (size_t i = 0; i < n; ++i) x.push_back(hostile::expression(4, static_cast<int64_t>(i)));
  return x;
}

// The demonstration's chopper name, its rules the expressions alone.
void chopper_rules_set(zx_session_info_* s, const char* name, const std::vector<std::string>& expressions) {
  int c = -1, id = -1;
  ASSERT_EQ(zx_chopper_index_get_by_name(s, name, &c), 0);
  ASSERT_EQ(zx_chopper_rules_list_clear(s, c), 0);
  for (const std::string& x : expressions)
    ASSERT_EQ(zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id), 0);
}

// The demonstration's regexlib name, its elements the expressions alone.
void regexlib_elements_set(zx_session_info_* s, const char* name, const std::vector<std::string>& expressions) {
  int32_t index = -1;
  zx_regexlib* lib = nullptr;
  ASSERT_EQ(zx_aaaalj(s, name, &index), 0);
  ASSERT_EQ(zx::regexlib_get_by_index(s, index, &lib), 0);
  ASSERT_EQ(zx_aaaalc(s, lib, static_cast<int>(expressions.size())), 0);
  for (size_t i = 0; i < expressions.size(); ++i)
    ASSERT_EQ(zx_aaaald(s, lib, static_cast<int>(i), expressions[i].c_str(), "x", ""), 0);
}

// A run of a kind that the counters end, given work they would under-charge.
struct Kind {
  const char* name;
  // Puts the hostile content where the run reads it (in an edit session of
  // the demonstration), once.
  std::function<void(zx_session_info_*, const TempDir&)> prepare;
  // The run on its hostile text: its status.
  std::function<int(zx_session_info_*)> run;
  int counter_warning;  // where the counters as shipped end it
  bool edit;  // the session edits (its choppers, regexlibs and patterns are made so)
  // The backstop the row runs under (ms): the one an optimised build ships
  // (set so in every build), but where the whole work, counters aside,
  // takes less.
  double backstop = 200;
};

const std::string a1024(1024, 'a');
const std::vector<std::string>& rules() {
  static const std::vector<std::string> x = hostile_rules(2000);
  return x;
}

// The chopper the chop row made; the similar-word row's parse definition.
int made_chopper = -1;
int similar_parse = -1;

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"chop (a chopper of the rules)",
       [](zx_session_info_* s, const TempDir&) { ASSERT_EQ(hostile::chopper_make(s, rules(), &made_chopper), 0); },
       [](zx_session_info_* s) {
         static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
         int count = ZX_CHOP_TEXT_MAX + 1;
         return zx_aaaaxb(s, made_chopper, a1024.c_str(), words, &count);
       },
       4101, true},
      {"regexlib apply", [](zx_session_info_* s, const TempDir&) { regexlib_elements_set(s, "shape", rules()); },
       [](zx_session_info_* s) {
         int32_t index = -1;
         zx_regexlib* lib = nullptr;
         EXPECT_EQ(zx_aaaalj(s, "shape", &index), 0);
         EXPECT_EQ(zx::regexlib_get_by_index(s, index, &lib), 0);
         char out[ZX_REGEXLIB_OUTPUT_SIZE];
         return zx_aaaali(s, lib, a1024.c_str(), out);
       },
       4101, true},
      // Each element's search alone dear (3 * 2^9 ways at each position):
      // the clock is looked at between the positions of one search.
      {"regexlib apply (elements of long searches)",
       [](zx_session_info_* s, const TempDir&) {
         std::vector<std::string> x;
         for (int64_t i = 0; i < 100; ++i) x.push_back(hostile::expression(9, i));
         regexlib_elements_set(s, "shape", x);
       },
       [](zx_session_info_* s) {
         int32_t index = -1;
         zx_regexlib* lib = nullptr;
         EXPECT_EQ(zx_aaaalj(s, "shape", &index), 0);
         EXPECT_EQ(zx::regexlib_get_by_index(s, index, &lib), 0);
         char out[ZX_REGEXLIB_OUTPUT_SIZE];
         return zx_aaaali(s, lib, a1024.c_str(), out);
       },
       4101, true},
      {"pattern analysis \"Shape\"",
       [](zx_session_info_* s, const TempDir&) { regexlib_elements_set(s, "shape", rules()); },
       [](zx_session_info_* s) {
         char out[ZX_PATTERN_SIZE];
         return zx_pattern_analyze(s, "Shape", a1024.c_str(), out);
       },
       4101, true},
      {"parse \"Name\" (names.chp)",
       [](zx_session_info_* s, const TempDir&) { chopper_rules_set(s, "names.chp", rules()); },
       [](zx_session_info_* s) {
         static zx_token_ tokens[ZX_TOKENS_MAX];
         int n = 0;
         return zx_parse(s, "Name", a1024.c_str(), tokens, &n);
       },
       4101, true},
      {"match \"Name\" at 85 (names.chp)",
       [](zx_session_info_* s, const TempDir&) { chopper_rules_set(s, "names.chp", rules()); },
       [](zx_session_info_* s) {
         char code[1024];
         return zx_match(s, "Name", 85, a1024.c_str(), code);
       },
       4101, true},
      {"extraction \"Contact\" (contact.chp)",
       [](zx_session_info_* s, const TempDir&) { chopper_rules_set(s, "contact.chp", rules()); },
       [](zx_session_info_* s) {
         static zx_token_ tokens[ZX_TOKENS_MAX];
         int n = 0;
         return zx_extract(s, "Contact", a1024.c_str(), tokens, &n);
       },
       4101, true},
      {"proper case \"Proper Name\" (its known patterns)",
       [](zx_session_info_* s, const TempDir& dir) {
         std::vector<hostile::element> elements;
         for (const std::string& e : rules()) elements.push_back({e, "x"});
         hostile::regexlib_file_write(dir.file("known.rgx.xml"), elements, "ENUSA", "English (United States)",
                                      ENUSA);
         ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
         int index = -1;
         ASSERT_EQ(zx_case_defn_index_get_by_name(s, "Proper Name", &index), 0);
         ASSERT_GE(zx_case_defn_known_patrn_rgx_name_set(s, index, "known.rgx"), 0);
       },
       [](zx_session_info_* s) {
         int index = -1;
         EXPECT_EQ(zx_case_defn_index_get_by_name(s, "Proper Name", &index), 0);
         char out[ZX_CASE_TEXT_SIZE];
         return zx_propercase_by_index(s, index, a1024.c_str(), out, -1);
       },
       4101, true},
      // Patterns of a grammar whose roots each derive any run of the words.
      {"extraction \"Contact\" (251 patterns of any run of words)",
       [](zx_session_info_* s, const TempDir&) {
         int d = -1;
         ASSERT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
         ASSERT_EQ(hostile::any_words_grammar(s, "anywords.gmr", 251), 0);
         ASSERT_EQ(hostile::extract_patterns_add(s, d, hostile::any_words_patterns("anywords.gmr", 251)), 0);
       },
       [](zx_session_info_* s) {
         static const std::string text = hostile::contact_words(1005);
         static zx_token_ tokens[ZX_TOKENS_MAX];
         int n = 0;
         return zx_extract(s, "Contact", text.c_str(), tokens, &n);
       },
       4102, true},
      // Similar-word lookups among 20,000 words of 200 letters A and B.
      {"parse with similar-word lookups (20,000 words of 200 letters A and B)",
       [](zx_session_info_* s, const TempDir&) {
         const std::vector<std::string> words =
             hostile::drawn_words(20000, "S", {"A", "B"}, 199, 199, 1);
         ASSERT_EQ(hostile::family_names_replace(s, words, 0, &similar_parse), 0);
       },
       [](zx_session_info_* s) {
         static const std::string text =
             hostile::joined(hostile::drawn_words(5, "S", {"A", "B"}, 199, 199, 2), 1020);
         zx_token_ tokens[ZX_TOKENS_MAX];
         int count = 0;
         return zx_parse_by_index(s, similar_parse, text.c_str(), tokens, &count);
       },
       4103, false, 20},
  };
  return all;
}

struct outcome {
  int status = 0;
  double cpu = 0;  // ms
  std::vector<int> warnings;  // of the bounds: 4101 to 4104, 8002
};

outcome run_once(Session& s, const std::function<int(zx_session_info_*)>& run) {
  zx_errors_clear(s);
  outcome out;
  const double before = cpu_ms();
  out.status = run(s);
  out.cpu = cpu_ms() - before;
  for (const auto& [code, message] : zxtest::listed_errors(s))
    if ((code >= 4101 && code <= 4104) || code == 8002) out.warnings.push_back(code);
  return out;
}

}  // namespace

// With every counter a thousand times whole, each row's work would take
// seconds: the call stops at its backstop within 250 ms of CPU time (the
// backstop's 200 ms and a few looks at the clock; for similar-word lookups,
// whose whole work here is shorter, the backstop is moved to 20 ms and the
// bound to 70 ms), with its warning alone,
// and the next call has its budgets and its backstop whole again.  With the
// backstop off and the counters as shipped, the same work ends at the
// counters alone, with the warning of the counter it spends.
TEST(TimeBackstop, WorkTheCountersMissStopsThereAndTheCountersStillDecideTheRest) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    Session s(TARVEX_DEMO_KB, k.edit);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    TempDir dir;
    k.prepare(s, dir);
    {
      hooks under_charged(1000, static_cast<uint64_t>(k.backstop * 1e6));
      const outcome o = run_once(s, k.run);
      // A look at the clock follows a stretch of work: a build made for
      // checking does that work several times slower, so it passes its
      // backstop by as many times more.
      EXPECT_LE(o.cpu, k.backstop + 50.0 * zx::CALL_CPU_BUILD_FACTOR);
      // (Before the first reading of the CPU clock, wall time counts as CPU
      // time: a ms at most.)
      EXPECT_GE(o.cpu, k.backstop * 0.75 - 10) << "stopped well before its backstop";
      EXPECT_EQ(o.warnings, std::vector<int>{W_CALL_STOPPED}) << s.last_error_text();
      EXPECT_EQ(s.last_error_text().rfind(STOPPED_TEXT, 0), 0u) << s.last_error_text();
      // The next call begins whole: an ordinary chop runs to its end.
      const outcome next = run_once(s, [](zx_session_info_* t) {
        static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
        int count = ZX_CHOP_TEXT_MAX + 1;
        int c = -1;
        EXPECT_EQ(zx_chopper_index_get_by_name(t, "names.chp", &c), 0);
        return zx_aaaaxb(t, c, "Ann Smith", words, &count);
      });
      EXPECT_EQ(next.status, 0);
      EXPECT_TRUE(next.warnings.empty());
    }
    {
      hooks backstop_off(1, UINT64_MAX);
      const outcome o = run_once(s, k.run);
      EXPECT_EQ(o.warnings, std::vector<int>{k.counter_warning}) << s.last_error_text();
    }
  }
}

// Time a call spends waiting (its thread put off on a loaded machine, a
// lock) is no work: a call that looked at its clock, then waited past the
// backstop while doing nothing, goes on.
TEST(TimeBackstop, TimeACallSpendsWaitingIsNotTakenForWork) {
  Session s;
  hooks h(1, 0);
  zx::call_begin(*s.get());
  ASSERT_TRUE(zx::call_clock_look(*s.get()));  // the first look
  timespec pause{0, 250 * 1000 * 1000};        // past the 200 ms a call may take
  while (nanosleep(&pause, &pause) != 0) {
  }
  EXPECT_TRUE(zx::call_clock_look(*s.get()));
  EXPECT_EQ(s.error_count(), 0) << s.last_error_text();
}
