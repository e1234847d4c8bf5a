// Calls generated from the public header's declarations: every export that
// takes a session refuses a null one, and every accessor of a result record
// refuses an index outside the record, negative ones included, and a record
// of another kind, as does every run that fills one; every datatype setter
// refuses a datatype out of range.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/run_records.h"
#include "tarvex82.h"
#include "tarvex82_xml.h"

namespace {

// Every argument but the session: zero, or a pointer to zeroed memory, so
// that only the session can be what an export refuses.
alignas(16) char scratch[1 << 17];
struct any_arg {
  template <class T, std::enable_if_t<std::is_pointer_v<T>, int> = 0>
  operator T() const {
    return reinterpret_cast<T>(scratch);
  }
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  operator T() const {
    return T{};
  }
};
#define ZX_ANY any_arg{}

// Every export that takes a session answers -101 without one, but the one
// documented to answer for any arguments.
TEST(HeaderCalls, EveryExportRefusesANullSession) {
  const std::string any_arguments = "zx_guess_defn_implemented_for_locale";
  struct answer {
    const char* name;
    int rc;
  };
  std::vector<answer> wrong;
  int calls = 0;
#define ZX_NULL_SESSION_CALL(name, ...)           \
  {                                               \
    ++calls;                                      \
    const int rc = __VA_ARGS__;                   \
    if (rc != ZX_E_NO_SESSION && #name != any_arguments) wrong.push_back({#name, rc}); \
  }
#include "null_session_calls.inc"
#undef ZX_NULL_SESSION_CALL
  EXPECT_GT(calls, 0);
  for (const answer& a : wrong) ADD_FAILURE() << a.name << " answers " << a.rc;
}

// Each index argument of each accessor, the others 0: below zero, INT_MIN
// and INT_MAX answer -2001, and every index from 0 to well past the count
// answers (a sanitizer build sees any read outside the record).  Where index 0 is refused
// already (a record without such an item, or an item of another type), an
// index out of range gets that answer or -2001.
TEST(HeaderCalls, EveryRecordAccessorRefusesIndexesOutOfRange) {
  zxtest::RunRecords runs(TARVEX_DEMO_KB);
  ASSERT_TRUE(runs.ok()) << runs.failed();
  static zxtest::Outs o;
  int checked = 0;
  for (const zxtest::RecordCall& c : zxtest::record_calls()) {
    for (int j = 0; j < c.indexes; ++j) {
      int ix[8] = {0};
      const int at_zero = c.call(runs.s(), runs.R, o, ix);
      auto refused = [&](int v) {
        ix[j] = v;
        const int rc = c.call(runs.s(), runs.R, o, ix);
        if (rc == ZX_E_INDEX || (at_zero < 0 && rc == at_zero)) return;
        ADD_FAILURE() << c.name << " index " << j << " = " << v << " answers " << rc;
      };
      for (int v : zxtest::out_of_range_indexes) refused(v);
      // Up through the count and well past it: nothing but answers.
      for (int v = 0, refusals = 0; refusals < 64 && v < 4096; ++v) {
        ix[j] = v;
        refusals = c.call(runs.s(), runs.R, o, ix) == ZX_E_INDEX ? refusals + 1 : 0;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

// Every accessor given a record of another kind answers -7000 at once,
// whatever its indexes, and the free of each kind refuses a foreign record
// too (and frees nothing).
TEST(HeaderCalls, EveryRecordAccessorRefusesARecordOfAnotherKind) {
  zxtest::RunRecords runs(TARVEX_DEMO_KB);
  ASSERT_TRUE(runs.ok()) << runs.failed();
  static zxtest::Outs o;
  auto foreign_to = [&](const std::string& type) {
    void* other = type == "zx_case_info" ? static_cast<void*>(runs.R.of_zx_chop_info)
                                         : static_cast<void*>(runs.R.of_zx_case_info);
    zxtest::Records f;
#define ZX_FOREIGN_(field) f.field = reinterpret_cast<decltype(f.field)>(other);
    ZX_FOREIGN_(of_zx_parse_info) ZX_FOREIGN_(of_zx_match_info_) ZX_FOREIGN_(of_zx_stand_info_)
    ZX_FOREIGN_(of_zx_gender_info) ZX_FOREIGN_(of_zx_ident_info) ZX_FOREIGN_(of_zx_extract_info)
    ZX_FOREIGN_(of_zx_case_info) ZX_FOREIGN_(of_zx_lang_info) ZX_FOREIGN_(of_zx_guess_info)
    ZX_FOREIGN_(of_zx_morph_analyzer_info) ZX_FOREIGN_(of_zx_chop_info) ZX_FOREIGN_(of_zx_solution_rule)
    ZX_FOREIGN_(of_zx_patrn_info)
#undef ZX_FOREIGN_
    return f;
  };
  int checked = 0;
  for (const zxtest::RecordCall& c : zxtest::record_calls()) {
    const zxtest::Records f = foreign_to(c.type);
    for (int v : {0, 1, -1}) {
      int ix[8] = {v, v, v, v, v, v, v, v};
      const int rc = c.call(runs.s(), f, o, ix);
      if (rc != ZX_E_ARG) ADD_FAILURE() << c.name << " answers " << rc << " for a foreign record";
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);

  // Every run that fills a record refuses a foreign one before it writes,
  // on arguments it would otherwise run with (index 0, room for 8 words).
  for (const zxtest::RecordRun& r : zxtest::record_runs()) {
    const zxtest::Records f = foreign_to(r.type);
    const int ix[8] = {0};
    for (int64_t& n : o.num) n = 8;
    const int rc = r.call(runs.s(), f, o, ix);
    if (rc != ZX_E_ARG) ADD_FAILURE() << r.name << " answers " << rc << " for a foreign record";
  }

  zx_session_info_* s = runs.s();
  const zxtest::Records f = foreign_to("");
  const struct {
    const char* what;
    int rc;
  } frees[] = {
      {"parse", zx_aaaahf(f.of_zx_parse_info)},
      {"match", zx_aaaagl(f.of_zx_match_info_)},
      {"stdzn", zx_aaaann(f.of_zx_stand_info_)},
      {"gender", zx_aaaasx(f.of_zx_gender_info)},
      {"ident", zx_aaaatj(f.of_zx_ident_info)},
      {"extract", zx_extract_info_free(f.of_zx_extract_info)},
      {"case", zx_case_info_free(reinterpret_cast<zx_case_info*>(runs.R.of_zx_chop_info))},
      {"lang", zx_language_guess_info_free(s, f.of_zx_lang_info)},
      {"guess", zx_guess_info_free(s, f.of_zx_guess_info)},
      {"chop", zx_chop_info_free(s, f.of_zx_chop_info)},
      {"rule", zx_solution_rule_free(s, f.of_zx_solution_rule)},
      {"pattern", zx_patrn_info_free(f.of_zx_patrn_info)},
  };
  for (const auto& fr : frees) EXPECT_EQ(fr.rc, ZX_E_ARG) << fr.what;
  // The records passed as foreign ones are whole still.
  int count = -1;
  EXPECT_EQ(zx_case_info_word_count_get(runs.R.of_zx_case_info, &count), 0);
  EXPECT_GT(count, 0);
}

// Every setter of a definition's datatype, on the first definition of its
// kind in an edit session: a datatype the locale does not see answers -2001
// (in an edit session an index's bits above the eighth count parent hops).
TEST(HeaderCalls, EveryDatatypeSetterRefusesADatatypeOutOfRange) {
  zx_session_info_* s = nullptr;
  ASSERT_EQ(zx_aaaavg(&s, TARVEX_DEMO_KB), 0);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0);
  int en = 0;
  ASSERT_GE(zx_locale_code_get_by_iso_name(s, "EN", &en), 0);
  int checked = 0;
  auto sweep = [&](const char* name, int (*set)(zx_session_info_*, int, int)) {
    // A locale with a definition 0 of the kind, and a datatype it takes (its
    // own locale's or a parent's), so that a refusal below is the value's.
    bool takes = false;
    for (int code : {ZX_LOCALE_ENUSA, en}) {
      ASSERT_EQ(zx_locale_set(s, code), 0);
      for (int hop = 0; hop < 4 && !takes; ++hop)
        for (int at = 0; at < 16 && !takes; ++at) takes = set(s, 0, (hop << 8) | at) == 0;
      if (takes) break;
    }
    if (!takes) {
      ADD_FAILURE() << name << " takes no datatype on definition 0";
      return;
    }
    for (int v : {-1, INT_MIN, INT_MAX, 1 << 24}) {
      const int rc = set(s, 0, v);
      if (rc != ZX_E_INDEX) ADD_FAILURE() << name << " answers " << rc << " for datatype " << v;
    }
    ++checked;
  };
#define ZX_DATATYPE_SETTER(name) sweep(#name, name);
#include "datatype_setters.inc"
#undef ZX_DATATYPE_SETTER
  EXPECT_GT(checked, 0);
  zx_close(s);
}

// Sanitizers report the read of freed memory itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZX_TEST_SANITIZED_ 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZX_TEST_SANITIZED_ 1
#endif
#endif

#if !defined(ZX_TEST_SANITIZED_)
// A record passed again after its free: a diagnostic, not a guarantee, so
// only where nothing took the memory back, and not in sanitizer builds.
TEST(HeaderCalls, AFreedRecordIsRefusedWhileItsMemoryIsMapped) {
  zx_case_info* c = nullptr;
  ASSERT_EQ(zx_case_info_init(&c), 0);
  ASSERT_EQ(zx_case_info_free(c), 0);
  int count = 0;
  EXPECT_EQ(zx_case_info_word_count_get(c, &count), ZX_E_ARG);
  EXPECT_EQ(zx_case_info_free(c), ZX_E_ARG);
  zx_gender_info* g = nullptr;
  ASSERT_EQ(zx_aaaasw(&g), 0);
  ASSERT_EQ(zx_aaaasx(g), 0);
  int flag = 0;
  EXPECT_EQ(zx_aaaath(g, &flag), ZX_E_ARG);
  zx_patrn_info* p = nullptr;
  ASSERT_EQ(zx_patrn_info_init(&p), 0);
  ASSERT_EQ(zx_patrn_info_free(p), 0);
  EXPECT_EQ(zx_patrn_info_free(p), ZX_E_ARG);
}
#endif

}  // namespace
