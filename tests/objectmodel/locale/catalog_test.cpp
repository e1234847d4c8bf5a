// The locale catalogue and the catalogue look-ups of Locale.  No test here
// obtains the knowledge-base object: the catalogue is read through a session
// of its own, as for a host that looks locales up before ObtainZem.
#include <gtest/gtest.h>

#include <string>

#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;

// Looks up a catalogue row for the tests below. An unknown code records a failure without stopping
// the test, then yields a default row, static so that the returned reference stays valid. A found
// row is the catalogue's own, not a copy.
const LocaleCatalogRow& Row(const std::string& iso) {
  const LocaleCatalogRow* row = LocaleCatalog::Get().RowOfIso(iso);
  EXPECT_NE(row, nullptr) << iso;
  static const LocaleCatalogRow none;
  return row ? *row : none;
}

TEST(LocaleCatalog, EveryRowOfTheEngineTableWithItsLevel) {
  ASSERT_EQ(ZemImp::Instance(), nullptr);
  const LocaleCatalog& catalog = LocaleCatalog::Get();
  ASSERT_EQ(catalog.Rows().size(), 511u);
  unsigned levels[4] = {0, 0, 0, 0};
  // The three counts expected below, 33 + 125 + 353, add up to the 511 rows, so each row falls in
  // level 0, 1 or 2.
  for (const LocaleCatalogRow& row : catalog.Rows()) ++levels[LocaleCatalog::Level(row)];
  EXPECT_EQ(levels[0], 33u);
  EXPECT_EQ(levels[1], 125u);
  EXPECT_EQ(levels[2], 353u);
  EXPECT_EQ(levels[3], 0u);
  // Table order: the engine's rows are sorted by ISO code.
  EXPECT_EQ(catalog.Rows().front().iso, "AF");
  // Indexes count from 0, so AFZAF comes straight after AF. The look-up is case-sensitive and
  // gives -1 for no match.
  EXPECT_EQ(catalog.IndexOfIso("AFZAF"), 1);
  EXPECT_EQ(catalog.IndexOfIso("afzaf"), -1);
}

TEST(LocaleCatalog, InheritedCodesAndLanguageLocale) {
  const LocaleCatalogRow& afzaf = Row("AFZAF");
  EXPECT_EQ(afzaf.code, 3710);
  // Inherited codes run from the nearest parent up to L1. The level is not their number: AFZAF has
  // three here, yet is level 2.
  EXPECT_EQ(afzaf.inherited[0], Row("ENZAF").code);
  EXPECT_EQ(afzaf.inherited[1], Row("EN").code);
  EXPECT_EQ(afzaf.inherited[2], Row("L1").code);
  EXPECT_EQ(afzaf.language, Row("AF").code);
  EXPECT_EQ(LocaleCatalog::Level(afzaf), 2u);

  const LocaleCatalogRow& en = Row("EN");
  EXPECT_EQ(en.inherited[0], Row("L1").code);
  // An unused slot holds -1, which is how a shorter chain ends.
  EXPECT_EQ(en.inherited[1], -1);
  EXPECT_EQ(en.language, -1);  // two letters: a language itself
  EXPECT_EQ(LocaleCatalog::Level(en), 1u);

  const LocaleCatalogRow& l1 = Row("L1");
  EXPECT_EQ(l1.inherited[0], -1);
  EXPECT_EQ(LocaleCatalog::Level(l1), 0u);
  EXPECT_EQ(Row("ENUSA").language, en.code);
  EXPECT_EQ(Row("RE001").language, -1);  // no row "RE"
  // Compares addresses: both look-ups must reach the same stored row.
  EXPECT_EQ(LocaleCatalog::Get().RowOfCode(29840), &Row("ENUSA"));
}

TEST(LocaleCatalog, ReadThroughAGivenSession) {
  zx_session_info_* session = nullptr;
  ASSERT_EQ(zx_init(&session, nullptr), 0);
  zx_session_encoding_set(session, 13);
  const auto catalog = LocaleCatalog::Read(session);
  // The rows are compared only after the session is closed, so the catalogue must not depend on it
  // once read.
  zx_close(session);
  ASSERT_EQ(catalog->Rows().size(), LocaleCatalog::Get().Rows().size());
  for (size_t i = 0; i < catalog->Rows().size(); ++i) {
    EXPECT_EQ(catalog->Rows()[i].iso, LocaleCatalog::Get().Rows()[i].iso);
    EXPECT_EQ(catalog->Rows()[i].description, LocaleCatalog::Get().Rows()[i].description);
  }
}

TEST(LocaleStatics, DescriptionAndIsoBothWays) {
  EXPECT_EQ(Locale::DescriptionFromISO("ENUSA"), "English (United States)");
  EXPECT_EQ(Locale::ISOFromDescription("English (United States)"), "ENUSA");
  EXPECT_EQ(Locale::ISOFromDescription("ISO-8859-1 (Latin-1)"), "L1");
  // The round trip holds only if no two rows share a description; otherwise one of them would come
  // back with the other's code.
  for (const LocaleCatalogRow& row : LocaleCatalog::Get().Rows())
    EXPECT_EQ(Locale::ISOFromDescription(Locale::DescriptionFromISO(row.iso)), row.iso);
}

TEST(LocaleStatics, UnknownTextsAreRefusedByName) {
  struct Case {
    std::string (*lookUp)(const std::string&);
    std::string argument;
  } cases[] = {
      {Locale::DescriptionFromISO, "enusa"},
      {Locale::DescriptionFromISO, ""},
      {Locale::DescriptionFromISO, "ENUSA "},
      {Locale::ISOFromDescription, "english (united states)"},
      {Locale::ISOFromDescription, "ENUSA"},
  };
  // Matching is exact: wrong case, a trailing space or the other look-up's kind of text is
  // refused. A case that throws nothing is recorded and the rest still run.
  for (const Case& c : cases) {
    try {
      c.lookUp(c.argument);
      ADD_FAILURE() << "nothing thrown for '" << c.argument << "'";
    } catch (const ExceptionInvalidInput& e) {
      // The message repeats the argument unaltered, including the trailing space of "ENUSA ".
      EXPECT_STREQ(e.what(), ("Error: Locale not supported: " + c.argument).c_str());
    }
  }
}

}  // namespace
