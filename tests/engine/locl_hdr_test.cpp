// The locale header of knowledge-base files: its checks and their order.
#include <gtest/gtest.h>

#include <string>

#include "engine/locale/locl_hdr.h"
#include "engine/store/xml.h"
#include "support/test_support.h"

using zxtest::Session;

// Each row goes through the same call, and the first value refused decides the status: -1101 for
// the code, then -1102 for the ISO code, then -1103 for the description. The row "29840", "", ""
// lacks two values and must still give -1102.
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
    // A new session for each row keeps the error count to that row alone: 0 on success, exactly 1
    // on refusal.
    Session s;
    locale_header h;
    int rc = zx::locale_header_from_properties(s, c.code, c.iso, c.description, h);
    EXPECT_EQ(rc, c.result) << (c.code ? c.code : "(null)");
    EXPECT_EQ(s.error_count(), rc == 0 ? 0 : 1);
    if (rc != 0) {
      EXPECT_EQ(s.last_error_code(), rc);
      // This holds even when the code itself was good: "29840" with an empty ISO code fails with
      // -1102 and must still leave -1 here, so a refused header never shows a usable code.
      EXPECT_EQ(h.code, -1);
    }
  }
}

TEST(LocaleHeader, ValuesAreKeptAndCut) {
  Session s;
  locale_header h;
  std::string long_iso(40, 'X'), long_description(400, 'd');
  // Overlong values are cut, not refused: 40 characters of ISO code become 20 and 400 of
  // description become 320, with status 0.
  ASSERT_EQ(zx::locale_header_from_properties(s, "123792", long_iso.c_str(), long_description.c_str(), h), 0);
  EXPECT_EQ(h.code, 123792);
  EXPECT_EQ(std::string(h.iso), std::string(20, 'X'));
  EXPECT_EQ(std::string(h.description).size(), 320u);
}

namespace {

// Reads a header fixture of tests/kb/header.
int read_fixture(Session& s, const char* name, locale_header* h) {
  std::string path = std::string(TARVEX_TEST_KB) + "/header/" + name;
  zx_xml_file* xml = nullptr;
  int rc = zx::xml_file_read(s, path.c_str(), 0, &xml);
  EXPECT_EQ(rc, 0) << name;
  // Without a file there is nothing to read or free, so the header is left as the caller passed
  // it.
  if (rc) return rc;
  rc = zx::locale_header_read(s, xml, h);
  // The status is already in rc, so the file is freed whether the header was accepted or refused.
  zx::xml_file_free(s, xml);
  return rc;
}

}  // namespace

TEST(LocaleHeader, ReadFromContainerFiles) {
  Session s;
  locale_header h;
  EXPECT_EQ(read_fixture(s, "enusa.xml", &h), 0);
  EXPECT_EQ(h.code, 29840);
  EXPECT_STREQ(h.iso, "ENUSA");
  EXPECT_STREQ(h.description, "English (United States)");
  // An unknown code is refused before the (empty) ISO code is looked at.
  locale_header u;
  EXPECT_EQ(read_fixture(s, "unknown_code.xml", &u), -1101);
  EXPECT_EQ(s.error_count(), 1);
  EXPECT_NE(s.last_error_text().find("12345"), std::string::npos);
}

TEST(LocaleHeader, ReadChecksItsArguments) {
  Session s;
  zx_xml_file* xml = nullptr;
  ASSERT_EQ(zx::xml_file_create(s, "Regexlib", "7.0", &xml), 0);
  locale_header h;
  EXPECT_EQ(zx::locale_header_read(nullptr, xml, &h), -101);
  EXPECT_EQ(zx::locale_header_read(s, nullptr, &h), -7000);
  EXPECT_EQ(zx::locale_header_read(s, xml, nullptr), -7000);
  EXPECT_EQ(s.last_error_text(), "'props' is null.");
  // No properties at all: the code is missing first.
  EXPECT_EQ(zx::locale_header_read(s, xml, &h), -1101);
  // Adding one property at a time, in the order of the checks, moves the result on a step per
  // call: -1102, -1103, then 0.
  zx::xml_property_add(s, *xml, "Locale Code", "29840");
  EXPECT_EQ(zx::locale_header_read(s, xml, &h), -1102);
  zx::xml_property_add(s, *xml, "Locale ISO Code", "ENUSA");
  EXPECT_EQ(zx::locale_header_read(s, xml, &h), -1103);
  zx::xml_property_add(s, *xml, "Locale Description", "English (United States)");
  EXPECT_EQ(zx::locale_header_read(s, xml, &h), 0);
  zx::xml_file_free(s, xml);
}
