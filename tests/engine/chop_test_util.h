// Helpers of the chopper suites: an edit session pointed at the chopper
// fixtures, with a current locale so that choppers can be created.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/locale/locl.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace choptest {

inline std::string fixtures() { return std::string(TARVEX_TEST_KB) + "/chopinfo"; }

// Makes a locale record current as a locale load would.
inline void current_locale(zx_session_info_* s, int32_t code = zx::LOCALE_ENUSA) {
  int32_t i = -1;
  ASSERT_EQ(zx::locale_record_new(*s, &i), 0);
  zx::locale_record* r = zx::locale_record_at(*s, i);
  r->code = code;
  std::strcpy(r->iso, zx::locale_table_row_by_code(code)->iso);
  std::strcpy(r->description, zx::locale_table_row_by_code(code)->description);
  ASSERT_EQ(zx::locale_current_set(s, code), 0);
}

// An edit session whose search path is the given folder (the fixtures by
// default) and which has a current locale.
struct edit_session {
  zxtest::Session s{nullptr, true};
  explicit edit_session(const std::string& folder = fixtures()) {
    EXPECT_EQ(zx_path_set(s, folder.c_str()), 0);
    current_locale(s);
  }
  operator zx_session_info_*() const { return s.get(); }
  int create(const char* name) {
    int index = -1;
    EXPECT_EQ(zx_chopper_create(s, name, &index), 0);
    return index;
  }
};

}  // namespace choptest
