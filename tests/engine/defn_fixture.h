// A session with a chain of loaded locales whose definitions and datatypes a
// test fills in memory.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "defn_build.h"
#include "support/test_support.h"

namespace zxtest {

class LocaleChain {
 public:
  explicit LocaleChain(bool edit = false) : s_(nullptr, edit) {}

  zx_session_info_* session() const { return s_.get(); }
  const Session& errors() const { return s_; }

  // A loaded locale with that code whose parent is the locale of parent_code
  // (0: none); it becomes the current locale.
  zx::locale_record& add_locale(int32_t code, int32_t parent_code = 0) {
    int32_t slot = -1;
    EXPECT_EQ(zx::locale_record_new(*s_.get(), &slot), 0);
    zx::locale_record* l = zx::locale_record_at(*s_.get(), slot);
    l->code = code;
    if (parent_code) {
      EXPECT_EQ(zx::locale_record_index_by_code(s_.get(), parent_code, &l->parent), 0);
    }
    if (!zx::is_edit(*s_.get())) {
      EXPECT_EQ(zx::defn_inherited_table_create(*s_.get(), *l), 0);
    }
    EXPECT_EQ(zx::locale_current_set(s_.get(), code), 0);
    return *l;
  }

  zx::defn_record& add_defn(zx::locale_record& l, uint32_t kind, const std::string& name) {
    return defn_build(*s_.get(), zx::locale_defs_of(l).tables[kind], kind, l.code, name);
  }

  zx::datatype_record& add_datatype(zx::locale_record& l, const std::string& name,
                                    std::initializer_list<const char*> tokens = {}) {
    return datatype_build(*s_.get(), zx::locale_defs_of(l).datatypes, name, tokens);
  }

  // Builds the inherited lists of each locale in order (parents first).
  void build_inherited(std::initializer_list<zx::locale_record*> order) {
    for (zx::locale_record* l : order) {
      EXPECT_EQ(zx::datatype_inherited_build(*s_.get(), *l), 0);
      for (uint32_t k = 1; k <= 10; ++k) EXPECT_EQ(zx::defn_inherited_build(*s_.get(), *l, k), 0);
    }
  }

 private:
  Session s_;
};

}  // namespace zxtest
