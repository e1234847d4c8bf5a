// The locale header of knowledge-base files: its checks and their order.
#include <gtest/gtest.h>

#include <string>

#include "engine/locl_hdr.h"
#include "support/test_support.h"

using zxtest::Session;

TEST(LocaleHeader, ChecksInOrder) {
  struct {
    const char* code;
    const char* iso;
    const char* description;
    int result;
  } cases[] = {
      {"29840", "ENUSA", "English (United States)", 0},
      {"", "ENUSA", "English (United States)", -1101},
      {nullptr, nullptr, nullptr, -1101},
      // an unknown code is refused before the ISO code is looked at
      {"12345", "", "", -1101},
      {"29840x", "ENUSA", "d", -1101},
      {"99999999999", "ENUSA", "d", -1101},
      {"29840", "", "", -1102},
      {"29840", "ENUSA", "", -1103},
  };
  for (const auto& c : cases) {
    Session s;
    locale_header h;
    int rc = zx::locale_header_from_properties(s, c.code, c.iso, c.description, h);
    EXPECT_EQ(rc, c.result) << (c.code ? c.code : "(null)");
    EXPECT_EQ(s.error_count(), rc == 0 ? 0 : 1);
    if (rc != 0) {
      EXPECT_EQ(s.last_error_code(), rc);
      EXPECT_EQ(h.code, -1);
    }
  }
}

TEST(LocaleHeader, ValuesAreKeptAndCut) {
  Session s;
  locale_header h;
  std::string long_iso(40, 'X'), long_description(400, 'd');
  ASSERT_EQ(zx::locale_header_from_properties(s, "123792", long_iso.c_str(), long_description.c_str(), h), 0);
  EXPECT_EQ(h.code, 123792);
  EXPECT_EQ(std::string(h.iso), std::string(20, 'X'));
  EXPECT_EQ(std::string(h.description).size(), 320u);
}
