// The loaded knowledge base: sharing and teardown, file kinds, loaded files,
// the version file and product modules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"
#include "support/test_support.h"

using zxtest::Session;
using zxtest::TempDir;

namespace {

int32_t fake_load(zx_session_info_* s, int32_t code, int32_t parent_index = -1) {
  int32_t i = -1;
  EXPECT_EQ(zx::locale_record_new(*s, &i), 0);
  zx::locale_record* r = zx::locale_record_at(*s, i);
  r->code = code;
  std::strcpy(r->iso, zx::locale_table_row_by_code(code)->iso);
  r->parent = parent_index;
  if (parent_index >= 0) ++zx::locale_record_at(*s, parent_index)->uses;
  return i;
}

}  // namespace

TEST(ZemFileKind, ByExtension) {
  struct {
    const char* name;
    int kind;
  } cases[] = {
      {"enusa.loc.zem", 6}, {"ENUSA.LOC", 6},    {"x.vcb.zmv", 5},  {"x.vcb.zem", 7},  {"lib.RGX", 3},
      {"abcd", 7},          {"a.chp", 0},        {"g.gmr.tvd", 1},  {"p.PHX", 2},      {"s.sch.zem", 4},
      {"x.vcb.tvv", 5},     {"x.rgx.zmv", 7},    {"zem.zem", 7},    {"x.abc", 7},      {"xchp", 7},
      // the plain storage form names its kind like the enciphered ones
      {"enusa.loc.xml", 6}, {"r.rgx.xml", 3},    {"x.xml", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(zx::zem_file_kind_get(c.name), c.kind) << c.name;
}

TEST(ZemFileLoaded, LocaleFilesByIsoCode) {
  Session s;
  EXPECT_EQ(zx_zem_file_is_loaded(s, "enusa.loc"), -1);
  fake_load(s, 29840);
  for (const char* name : {"enusa.loc", "ENUSA.LOC", "enusa.loc.zem", "enusa.loc.xml"})
    EXPECT_EQ(zx_zem_file_is_loaded(s, name), 0) << name;
  for (const char* name : {"dedeu.loc", "enusa.vcb", "enusa", "x.loc.zem"})
    EXPECT_EQ(zx_zem_file_is_loaded(s, name), -1) << name;
  EXPECT_EQ(zx_zem_file_is_loaded(nullptr, "enusa.loc"), -101);
  EXPECT_EQ(zx_zem_file_is_loaded(s, nullptr), -7000);
  EXPECT_EQ(s.error_count(), 1);  // only the null argument was recorded
}

TEST(ZemResources, SharedRecordLivesUntilTheLastHolder) {
  zem_resources* z = nullptr;
  ASSERT_EQ(zx::zem_resources_create(&z), 0);
  EXPECT_EQ(z->refs, 1);
  EXPECT_EQ(zx::category_registry_count(z->categories), 1);
  zx::zem_resources_hold(z);
  EXPECT_EQ(zx::zem_resources_free(z), 0);
  EXPECT_EQ(z->refs, 1);
  EXPECT_EQ(zx::zem_resources_free(z), 0);  // freed (ASan checks)
  EXPECT_EQ(zx::zem_resources_free(nullptr), 0);
}

TEST(ZemResources, CreateFailsCleanlyWhenMemoryRunsOut) {
  zx::fault_arm(1 << 30);
  zem_resources* probe = nullptr;
  ASSERT_EQ(zx::zem_resources_create(&probe), 0);
  int steps = zx::fault_steps_seen();
  zx::zem_resources_free(probe);
  for (int i = 1; i <= steps; ++i) {
    zem_resources* z = reinterpret_cast<zem_resources*>(1);
    zx::fault_arm(i);
    EXPECT_EQ(zx::zem_resources_create(&z), -1001) << i;
    EXPECT_EQ(z, nullptr);
  }
  zx::fault_disarm();
}

TEST(ZemResources, LastCloseFreesEveryLocaleWhateverItsUses) {
  zx_session_info_* a = nullptr;
  ASSERT_EQ(zx_init(&a, nullptr), 0);
  int32_t l1 = fake_load(a, 800000);
  int32_t en = fake_load(a, 29000, l1);
  int32_t us = fake_load(a, 29840, en);
  zx::locale_record_at(*a, us)->uses = 3;  // held by further loads
  a->current_locale = us;
  zx_session_info_* b = nullptr;
  ASSERT_EQ(zx_clone(a, &b), 0);
  EXPECT_EQ(zx_close(b), 0);
  EXPECT_TRUE(zx::locale_is_loaded(a, 800000));
  EXPECT_EQ(zx::zem_resources_free(a, a->zem), 0);
  EXPECT_EQ(a->zem, nullptr);
  EXPECT_EQ(zx::current_locale_code(a), 0);
  EXPECT_EQ(zx_close(a), 0);
}

// ---- the version file ----

class VersionFile : public ::testing::Test {
 protected:
  TempDir kb;
  int read(const std::string& content, zx_zem_version_info* info, int* errors) {
    zxtest::write_file(kb.file("zxx.meta"), content);
    Session s(kb.path().c_str());
    int rc = zx_zem_version_info_get(s, info);
    *errors = s.error_count();
    return rc;
  }
};

TEST_F(VersionFile, DescriptionLineGivesVersionAndProduct) {
  struct {
    const char* content;
    int result;
    int product;
    const char* version;
    int errors;
  } cases[] = {
      // one "-": version after it, product 0
      {"description Demo base - 2024A\n", 0, 0, "2024A", 0},
      // other lines are skipped; only the first field names the line
      {"name demo\nversion - 9\ndescription base - 3.1\n", 0, 0, "3.1", 0},
      // two "-": the product module before the version is looked up (none are defined)
      {"description Demo - QK - 2024A\n", -1, -1, "2024A", 1},
      // no "-": nothing found
      {"description Demo base 2024A\n", 1000, -1, "0000X", 0},
      {"name demo\n", 1000, -1, "0000X", 0},
      {"", 1000, -1, "0000X", 0},
      // a "-" as the last field marks nothing
      {"description base 2024A -\n", 1000, -1, "0000X", 0},
      // quoted fields: a quoted "-" is text, not a mark; blanks stay in the field
      {"description \"Demo - base\" - \"1 2\"\n", 0, 0, "1 2", 0},
      {"description \"a b\" - \"-\" - 7\r\n", -1, -1, "7", 1},
      // the version text is cut to five characters
      {"description base - 1234567\n", 0, 0, "12345", 0},
      // a comment, a blank line or a malformed line ends the search
      {"# version file\ndescription base - 3.1\n", 1000, -1, "0000X", 0},
      {"\ndescription base - 3.1\n", 1000, -1, "0000X", 0},
      {"description \"base - 3.1\n", 1000, -1, "0000X", 0},
  };
  for (const auto& c : cases) {
    zx_zem_version_info info{};
    int errors = 0;
    EXPECT_EQ(read(c.content, &info, &errors), c.result) << c.content;
    EXPECT_EQ(info.product_code, c.product) << c.content;
    EXPECT_STREQ(info.version, c.version) << c.content;
    EXPECT_EQ(errors, c.errors) << c.content;
  }
}

TEST_F(VersionFile, MissingFileIsAnError) {
  Session s(kb.path().c_str());
  zx_zem_version_info info{};
  EXPECT_EQ(zx_zem_version_info_get(s, &info), -1);
  EXPECT_EQ(s.error_count(), 1);
  EXPECT_EQ(s.last_error_code(), -1);
}

TEST_F(VersionFile, NoRootReadsNothing) {
  // A version file in the working folder must not be taken for the knowledge base's.
  Session s;
  zx_zem_version_info info{};
  EXPECT_EQ(zx_zem_version_info_get(s, &info), 1000);
  EXPECT_EQ(info.product_code, -1);
  EXPECT_STREQ(info.version, "0000X");
  EXPECT_EQ(s.error_count(), 0);
  EXPECT_EQ(zx_zem_version_info_get(s, nullptr), -7000);
  EXPECT_EQ(zx_zem_version_info_get(nullptr, &info), -101);
}

TEST_F(VersionFile, OverlongLineIsAReadFailure) {
  zx_zem_version_info info{};
  int errors = 0;
  EXPECT_EQ(read("description base - " + std::string(70000, 'x') + "\n", &info, &errors), -1);
  EXPECT_EQ(errors, 1);
}

TEST(ProductModules, NoneAreDefined) {
  Session s;
  int code = 5;
  EXPECT_EQ(zx_zem_product_code_get_by_name(s, "Demo", &code), -1);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(zx_zem_product_code_get_by_abbrev(s, "QK", &code), -1);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(zx_zem_product_code_get_by_abbrev(s, nullptr, &code), -7000);
  EXPECT_EQ(zx_zem_product_code_get_by_name(nullptr, "Demo", &code), -101);
}
