// Filling a locale's tables in memory, shared by the definition fixtures.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/defn/defn_locale.h"
#include "engine/core/sess.h"

namespace zxtest {

// A named definition of the kind appended to the table, stamped with code.
inline zx::defn_record& defn_build(zx_session_info_& s, zx::defn_table& t, uint32_t kind, int32_t code,
                                   const std::string& name) {
  zx::defn_record* r = nullptr;
  EXPECT_EQ(zx::defn_table_alloc(s, kind, t, code, &r), 0);
  EXPECT_EQ(zx::defn_name_apply(s, t, *r, name.c_str()), 0) << name;
  return *r;
}

// A named datatype with those tokens appended to the table.
inline zx::datatype_record& datatype_build(zx_session_info_& s, zx::datatype_table& t, const std::string& name,
                                           std::initializer_list<const char*> tokens) {
  int32_t at = -1;
  EXPECT_EQ(zx::datatype_table_add(s, t, name.c_str(), &at), 0) << name;
  zx::datatype_record& d = t.records[static_cast<size_t>(at)];
  for (const char* n : tokens) {
    int32_t pos = -1;
    EXPECT_EQ(zx::datatype_token_append(s, d, &pos), 0);
    EXPECT_EQ(zx::datatype_token_name_set(s, d, pos, n), 0);
  }
  return d;
}

}  // namespace zxtest
