// The built-in locale table, locale lookups, loaded locale records and the
// current locale.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"
#include "support/test_support.h"

using zx::locale_table;
using zx::LOCALE_TABLE_ROWS;
using zxtest::Session;

namespace {

const zx::locale_table_row* row_of(const std::string& iso) { return zx::locale_table_row_by_iso(iso.c_str()); }

// Puts a loaded record for code into the session's knowledge base, as a
// locale load does; a parent record gains one use.
int32_t fake_load(zx_session_info_* s, int32_t code, int32_t parent_index = -1) {
  int32_t i = -1;
  // A new record starts with one use, standing for the load itself.
  EXPECT_EQ(zx::locale_record_new(*s, &i), 0);
  zx::locale_record* r = zx::locale_record_at(*s, i);
  r->code = code;
  const zx::locale_table_row* row = zx::locale_table_row_by_code(code);
  // The code must be one from the built-in table, because the row found for it is used directly.
  std::strcpy(r->iso, row->iso);
  std::strcpy(r->description, row->description);
  // The parent is kept as the index of its record in the session, not as a locale code.
  r->parent = parent_index;
  if (parent_index >= 0) ++zx::locale_record_at(*s, parent_index)->uses;
  return i;
}

// The index counts from 0. The text is copied out if the caller passes a string for it.
int error_code_at(Session& s, unsigned index, std::string* text = nullptr) {
  int code = 0;
  char buf[4200] = {0};
  zx_error_info_get_by_index(s, index, &code, buf);
  if (text) *text = buf;
  return code;
}

}  // namespace

// ---- table invariants ----

TEST(LocaleTable, RowsAreSortedByIsoCodeAndCodesAreUnique) {
  std::set<int32_t> codes;
  for (int i = 0; i < LOCALE_TABLE_ROWS; ++i) {
    if (i > 0) {
      // Strictly less, so two rows with the same ISO code would fail here as well as two in the
      // wrong order.
      EXPECT_LT(std::strcmp(locale_table[i - 1].iso, locale_table[i].iso), 0) << locale_table[i].iso;
    }
    EXPECT_TRUE(codes.insert(locale_table[i].code).second) << locale_table[i].iso;
    EXPECT_LE(std::strlen(locale_table[i].iso), zx::LOCALE_ISO_MAX);
    EXPECT_LE(std::strlen(locale_table[i].description), zx::LOCALE_DESCRIPTION_MAX);
  }
  // Each code went into the set once, so its size equals the number of rows, 511, with indexes 0
  // to 510.
  EXPECT_EQ(codes.size(), 511u);
  EXPECT_STREQ(locale_table[0].iso, "AF");
  EXPECT_STREQ(locale_table[510].iso, "ZUZAF");
}

TEST(LocaleTable, ParentsExistAndChainsAreShortWithoutLoops) {
  for (const auto& r : locale_table) {
    // The set starts with the row itself, so a chain that returns to its starting point is caught
    // as well as a loop further up.
    std::set<int32_t> seen{r.code};
    int length = 1;
    // Counts the rows in the chain, the starting one included. ENIDN goes to IDIDN, NE and 800010,
    // whose parent is -1, which makes 4, the longest allowed.
    for (int32_t p = r.parent; p != -1; ++length) {
      const zx::locale_table_row* pr = zx::locale_table_row_by_code(p);
      ASSERT_NE(pr, nullptr) << r.iso << " names parent " << p;
      ASSERT_TRUE(seen.insert(p).second) << "loop from " << r.iso;
      p = pr->parent;
    }
    EXPECT_LE(length, 4) << r.iso;
  }
  // The longest chain.
  EXPECT_EQ(row_of("ENIDN")->parent, row_of("IDIDN")->code);
  EXPECT_EQ(row_of("IDIDN")->parent, row_of("NE")->code);
  EXPECT_EQ(row_of("NE")->parent, 800010);
}

TEST(LocaleTable, TheListedParentExceptionsArePresent) {
  const char* listed =
      "AFZAF ENZAF, AKCIV FRCIV, AKGHA ENGHA, ARCOM ZDCOM, ARGIN FRGIN, ARISR HEISR, AVAZE AZAZE, AVRUS RURUS, "
      "AYBOL ESBOL, BMBFA FRBFA, BMCIV FRCIV, BMMLI FRMLI, BNIND ENIND, BSBIH SHBIH, BSSCG SRSCG, CAESP ESESP, "
      "CHGUM ENGUM, CRCAN ENCAN, DAGRL KLGRL, DEBEL NLBEL, DELUX FRLUX, EEGHA ENGHA, EETGO FRTGO, ENASM SMASM, "
      "ENCHE DECHE, ENCMR FRCMR, ENHKG ZHHKG, ENIDN IDIDN, ENLKA SILKA, ENMLT MTMLT, ENMYS MSMYS, ENPRI ESPRI, "
      "ENRWA FRRWA, ENTON TOTON, ENVUT BIVUT, ENWSM SMWSM, ESAND CAAND, ESESH ARESH, FAAFG PSAFG, FFGIN FRGIN, "
      "FFGMB ENGMB, FJFJI ENFJI, FRBDI RNBDI, FRBEL NLBEL, FRCAN ENCAN, FRCOM ZDCOM, FRDJI ARDJI, FRGNQ ESGNQ, "
      "FRKHM KMKHM, FRLBN ARLBN, FRMDG MGMDG, FRMRT ARMRT, FRMUS ENMUS, FRSYC ENSYC, FRVUT BIVUT, GAIRL ENIRL, "
      "GNPRY ESPRY, GUIND ENIND, HIIND ENIND, HOPNG ENPNG, HTHTI FRHTI, IGNGA ENNGA, IICHN ZHCHN, ITCHE DECHE, "
      "ITVAT LAVAT, JAPLW ENPLW, KGAGO PTAGO, KGCOG FRCOG, KGZAR FRZAR, KRNER FRNER, KRNGA ENNGA, KSIND ENIND, "
      "KUIRQ ARIRQ, LBLUX FRLUX, LGUGA ENUGA, LNZAR FRZAR, LUZAR FRZAR, MINZL ENNZL, MSCXR ENCXR, MSSGP ENSGP, "
      "NLZAF ENZAF, NRZAF ENZAF, NYMWI ENMWI, OJCAN ENCAN, OJUSA ENUSA, PAIND ENIND, PTMAC ZHMAC, QUBOL ESBOL, "
      "RMCHE DECHE, ROMDA MOMDA, RUBLR BEBLR, RUKAZ KKKAZ, RUKGZ KYKGZ, RWRWA FRRWA, SGCAF FRCAF, SSSWZ ENSWZ, "
      "SSZAF ENZAF, STLSO ENLSO, STZAF ENZAF, SWKEN ENKEN, SWRWA FRRWA, SWZAR FRZAR, TAIND ENIND, TALKA SILKA, "
      "TLMNP ENMNP, TLPHL ENPHL, TNBWA ENBWA, TNZAF ENBWA, TRCYP ELCYP, TSZAF ENZAF, TYPYF FRPYF, URIND ENIND, "
      "VEZAF ENZAF, VEZWE ENZWE, WOGMB ENGMB, XHZAF ENZAF, ZHCXR ENCXR, ZTTWN ZHTWN, ZUZAF ENZAF";
  std::map<std::string, std::string> exceptions;
  std::istringstream in(listed);
  std::string child, parent;
  while (in >> child >> parent) {
    // The list is read as pairs split at white space, so the comma after a pair sticks to the
    // parent: "ENZAF," becomes "ENZAF".
    if (parent.back() == ',') parent.pop_back();
    exceptions[child] = parent;
  }
  // Checks the parsing too: a pair lost or repeated in the list would change the count, and its
  // row would go unchecked or fail below.
  ASSERT_EQ(exceptions.size(), 119u);
  for (const auto& [c, p] : exceptions) {
    ASSERT_NE(row_of(c), nullptr) << c;
    EXPECT_EQ(row_of(c)->parent, row_of(p)->code) << c;
  }
  // Every other country row has its own language as parent (IDIDN aside).
  for (const auto& r : locale_table) {
    std::string iso = r.iso;
    // Skips the rows that are not a language with a country: lengths other than 5, such as AF or
    // ALL, and the reserved RE rows, which have no parent. IDIDN is left out because its parent is
    // NE and not its own language.
    if (iso.size() != 5 || iso.compare(0, 2, "RE") == 0 || exceptions.count(iso) || iso == "IDIDN") continue;
    // The first two letters name the language, so ENUSA must have EN as its parent.
    EXPECT_EQ(r.parent, row_of(iso.substr(0, 2))->code) << iso;
  }
}

TEST(LocaleTable, EncodingGroupsHaveTheirSizes) {
  std::map<int32_t, int> sizes;
  for (const auto& r : locale_table) ++sizes[r.encoding];
  // The sizes add up to the 511 rows. As whole maps are compared, a row with an encoding not
  // listed here fails the test too.
  std::map<int32_t, int> expected{{0, 63}, {2, 21}, {3, 3}, {4, 3}, {5, 7}, {6, 3}, {13, 411}};
  EXPECT_EQ(sizes, expected);
}

TEST(LocaleTable, TellingRowsAndOddSpellings) {
  // The misspelt descriptions, such as "Ruerto Rico", are part of what is checked. Descriptions
  // are looked up by exact text, so correcting one in the table would change which texts are
  // found.
  struct row {
    const char* iso;
    const char* description;
    int32_t code, encoding, parent;
  } rows[] = {
      {"AF", "Afrikaans", 3000, 0, 800000},
      {"AFZAF", "Afrikaans (South Africa)", 3710, 0, 29710},
      {"ALL", "All Locales", 900000, 13, -1},
      {"ENUSA", "English (United States)", 29840, 0, 29000},
      {"GB", "Global", 800010, 13, -1},
      {"JAJPN", "Japanese (Japan)", 802920, 13, 802910},
      {"L1", "ISO-8859-1 (Latin-1)", 800000, 0, -1},
      {"LC", "ISO-8859-5 (Latin Cyrillic)", 800004, 5, -1},
      {"LS", "ISO-8859-11 (Latin Thai)", 800003, 4, -1},
      {"RE001", "Reserved001", 900010, 13, -1},
      {"RE026", "Reserved026", 900260, 13, -1},
      {"TR", "Turkish", 123000, 6, 800005},
      {"ZH", "Chinese", 804670, 13, 800010},
      {"ESGNQ", "Spanish (Equatorial Guineau)", 801840, 13, 109000},
      {"ESPRI", "Spanish (Ruerto Rico)", 801910, 13, 109000},
      {"ENPNG", "English (Papau New Guinea)", 801460, 13, 29000},
      {"BSBIH", "Bosnian (Bosnia and Herzegowina)", 800590, 13, 804030},
  };
  for (const row& e : rows) {
    const zx::locale_table_row* r = row_of(e.iso);
    ASSERT_NE(r, nullptr) << e.iso;
    EXPECT_STREQ(r->description, e.description);
    EXPECT_EQ(r->code, e.code) << e.iso;
    EXPECT_EQ(r->encoding, e.encoding) << e.iso;
    EXPECT_EQ(r->parent, e.parent) << e.iso;
  }
}

// ---- lookups through the interface ----

TEST(LocaleLookup, IsoCodeIsMatchedExactly) {
  Session s;
  int code = 0;
  EXPECT_EQ(zx_locale_code_get_by_iso_name(s, "ENUSA", &code), 0);
  EXPECT_EQ(code, 29840);
  EXPECT_EQ(s.error_count(), 0);
  // Lower case is not accepted. The failure sets the code to -1 and records one error that quotes
  // the name as given, whereas the successful call before it recorded nothing.
  EXPECT_EQ(zx_locale_code_get_by_iso_name(s, "enusa", &code), -1102);
  EXPECT_EQ(code, -1);
  ASSERT_EQ(s.error_count(), 1);
  std::string text;
  EXPECT_EQ(error_code_at(s, 0, &text), -1102);
  EXPECT_NE(text.find("enusa"), std::string::npos);
  // The arguments are checked before the session.
  EXPECT_EQ(zx_locale_code_get_by_iso_name(nullptr, nullptr, &code), -7000);
  EXPECT_EQ(zx_locale_code_get_by_iso_name(nullptr, "ENUSA", &code), -101);
  EXPECT_EQ(code, -1);
}

TEST(LocaleLookup, TableExportsWithoutSession) {
  int v = 0;
  EXPECT_EQ(zx_supported_locale_count_get(&v), 0);
  // The supported count is 26 below the 511 rows, as many as run from RE001 to RE026. It is not
  // the limit for indexes: the call below takes them up to 510.
  EXPECT_EQ(v, 485);
  EXPECT_EQ(zx_supported_locale_count_get(nullptr), -7000);
  struct {
    int index, result, code;
  } by_index[] = {{0, 0, 3000}, {510, 0, 804740}, {511, -2001, -1}, {-1, -2001, -1}};
  for (const auto& c : by_index) {
    EXPECT_EQ(zx_supported_locale_code_get(c.index, &v), c.result) << c.index;
    EXPECT_EQ(v, c.code) << c.index;
  }
  struct {
    int code, result, parent;
  } parents[] = {{29840, 0, 29000}, {800010, 0, -1}, {3710, 0, 29710}, {12345, -1101, -1}};
  for (const auto& c : parents) {
    // Set to a value that no row expects, so a call that leaves the output untouched cannot pass
    // on the -1 of an earlier round.
    v = 7;
    EXPECT_EQ(zx_aaaavb(c.code, &v), c.result) << c.code;
    EXPECT_EQ(v, c.parent) << c.code;
  }
}

TEST(LocaleLookup, RowAfterIndex) {
  Session s;
  char iso[21], description[321];
  int code = 0;
  // The call returns the row after the index: 0 gives row 1, AFZAF, and not AF.
  EXPECT_EQ(zx_aaaavp(s, 0, iso, description, &code), 0);
  EXPECT_STREQ(iso, "AFZAF");
  EXPECT_STREQ(description, "Afrikaans (South Africa)");
  EXPECT_EQ(code, 3710);
  EXPECT_EQ(zx_aaaavp(s, 485, iso, description, &code), 0);
  EXPECT_STREQ(iso, locale_table[486].iso);
  // 485 is the highest index accepted and gives row 486, although the table goes on after it. A
  // refused index also clears the outputs, the code to -1 and the name to an empty string.
  for (int bad : {486, -1, -2}) {
    EXPECT_EQ(zx_aaaavp(s, bad, iso, description, &code), -2001) << bad;
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(iso, "");
  }
}

TEST(LocaleLookup, ByCodeAndByDescription) {
  Session s;
  char text[321];
  EXPECT_EQ(zx_locale_iso_name_get_by_code(s, 123792, text), 0);
  EXPECT_STREQ(text, "TRTUR");
  EXPECT_EQ(zx_locale_description_get_by_code(s, 123792, text), 0);
  EXPECT_STREQ(text, "Turkish (Turkey)");
  EXPECT_EQ(zx_locale_iso_name_get_by_code(s, 4, text), -1101);
  EXPECT_EQ(zx_locale_description_get_by_code(s, 4, text), -1101);
  int code = 0;
  EXPECT_EQ(zx_locale_code_get_by_description(s, "Spanish (Ruerto Rico)", &code), 0);
  EXPECT_EQ(code, 801910);
  // The usual spelling is not found, because the table has "Ruerto Rico" and the match is exact.
  EXPECT_EQ(zx_locale_code_get_by_description(s, "Spanish (Puerto Rico)", &code), -1103);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(s.error_count(), 0);  // table lookups record nothing
}

TEST(LocaleLookup, FileNamesAndIsoCodes) {
  Session s;
  struct {
    const char* iso;
    const char* file;
  } to_file[] = {{"ENUSA", "enusa.loc"}, {"TRTUR", "trtur.loc"}, {"enusa.LOC", "enusa.loc"},
                 {"x.TVD", "x.tvd"},     {".LOC", ".loc.loc"},   {"", ".loc"}};
  char out[4100];
  for (const auto& c : to_file) {
    EXPECT_EQ(zx_locale_get_file_name(s, c.iso, out), 0) << c.iso;
    EXPECT_STREQ(out, c.file) << c.iso;
  }
  struct {
    const char* file;
    const char* iso;
  } to_iso[] = {{"enusa.loc", "ENUSA"}, {"itita.loc", "ITITA"}, {"ENUSA.LOC", "ENUSA"},
                {"enusa.loc.zem", ""},  {"enusa", ""}};
  for (const auto& c : to_iso) {
    EXPECT_EQ(zx_locale_get_iso_name_from_filename(s, c.file, out), 0) << c.file;
    EXPECT_STREQ(out, c.iso) << c.file;
  }
}

TEST(LocaleLookup, IsoFromFileNameIgnoresTurkishRules) {
  Session s;
  int32_t tr = fake_load(s, 123792);
  // Makes Turkish current. Turkish rules turn a small i into a dotted capital, so "itita" would no
  // longer give the plain ITITA that the table uses.
  s.get()->current_locale = tr;
  char out[4100];
  EXPECT_EQ(zx_locale_get_iso_name_from_filename(s, "itita.loc", out), 0);
  EXPECT_STREQ(out, "ITITA");
}

// ---- the current locale ----

TEST(CurrentLocale, NewSessionHasNone) {
  Session s;
  int code = 5;
  EXPECT_EQ(zx_locale_get(s, &code), -601);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(s.error_count(), 1);
  // The internal getter reports "none" as 0 where the interface call above gives -1 and an error,
  // so the two results must not be mixed up.
  EXPECT_EQ(zx::current_locale_code(s), 0);
  EXPECT_EQ(zx_locale_get(s, nullptr), -7000);
  EXPECT_EQ(zx_locale_get(nullptr, &code), -101);
}

TEST(CurrentLocale, SetOnlyLoadedLocales) {
  Session s;
  // A known locale that is not loaded gives -601 and an unknown code -1101; both are recorded,
  // which makes the two errors counted below.
  EXPECT_EQ(zx_locale_set(s, 29840), -601);  // known, not loaded
  EXPECT_EQ(zx_locale_set(s, 4), -1101);      // unknown
  EXPECT_EQ(s.error_count(), 2);
  int32_t en = fake_load(s, 29000);
  fake_load(s, 29840, en);
  EXPECT_EQ(zx_locale_set(s, 29840), 0);
  int code = 0;
  EXPECT_EQ(zx_locale_get(s, &code), 0);
  EXPECT_EQ(code, 29840);
  EXPECT_EQ(zx::current_locale_code(s), 29840);
  int parent = 0;
  EXPECT_EQ(zx_parent_locale_get(s, 29840, &parent), 0);
  EXPECT_EQ(parent, 29000);
  // A loaded locale without a parent is a success with -1, while one that is not loaded is an
  // error.
  EXPECT_EQ(zx_parent_locale_get(s, 29000, &parent), 0);  // loaded without parent
  EXPECT_EQ(parent, -1);
  EXPECT_EQ(zx_parent_locale_get(s, 39000, &parent), -601);
  EXPECT_EQ(zx_parent_locale_get(nullptr, 29840, nullptr), -7000);  // out checked first
  EXPECT_EQ(zx_parent_locale_get(nullptr, 29840, &parent), -101);
}

TEST(CurrentLocale, ReleasingTheLastUseFreesRecordAndParent) {
  Session s;
  int32_t en = fake_load(s, 29000);
  int32_t us = fake_load(s, 29840, en);
  s.get()->current_locale = us;
  // The parent is held by its own load and by the child.
  EXPECT_EQ(zx::locale_record_release(s, en), 0);
  EXPECT_TRUE(zx::locale_is_loaded(s, 29000));
  // The last use of ENUSA goes, which frees its record and gives back its use of EN; that was the
  // last one there too.
  EXPECT_EQ(zx::locale_record_release(s, us), 0);
  EXPECT_FALSE(zx::locale_is_loaded(s, 29840));
  EXPECT_FALSE(zx::locale_is_loaded(s, 29000));
  // The freed record was the current one, so the session is left without a current locale instead
  // of pointing at an empty slot.
  EXPECT_EQ(zx::current_locale_code(s), 0);
  // A free slot is reused by the next record.
  int32_t again = fake_load(s, 39000);
  // Both slots are free at this point, and the earlier one is taken.
  EXPECT_EQ(again, en);
}

TEST(CurrentLocale, CloneKeepsLoadedLocalesAfterItsSourceCloses) {
  zx_session_info_* a = nullptr;
  zx_session_info_* b = nullptr;
  ASSERT_EQ(zx_init(&a, nullptr), 0);
  int32_t en = fake_load(a, 29000);
  a->current_locale = fake_load(a, 29840, en);
  ASSERT_EQ(zx_clone(a, &b), 0);
  // Closes the source first, so what the clone reports afterwards must come from records it holds
  // itself.
  EXPECT_EQ(zx_close(a), 0);
  int code = 0;
  EXPECT_EQ(zx_locale_get(b, &code), 0);
  EXPECT_EQ(code, 29840);
  // A loaded locale is recognised both by its stored name with the extension and by the plain .loc
  // name.
  EXPECT_EQ(zx_zem_file_is_loaded(b, "enusa.loc.zem"), 0);
  EXPECT_EQ(zx_zem_file_is_loaded(b, "en.loc"), 0);
  EXPECT_EQ(zx_close(b), 0);  // the last holder frees every record (ASan checks)
}

// ---- the available-locale iteration ----

TEST(AvailableLocales, FindsEveryStorageFormAlongThePath) {
  zxtest::TempDir kb;
  std::filesystem::create_directories(kb.file("locale"));
  for (const char* f : {"enusa.loc.zem", "en.loc.tvd", "zhchn.loc.xml", "zuzaf.loc.xml", "re001.loc.xml",
                        "enusa.xml", "frfra.loc", "ITITA.LOC.XML"})
    zxtest::write_file(kb.file("locale/") + f, "x");
  Session s(kb.path().c_str());
  zx_available_locale_iterator* it = nullptr;
  ASSERT_EQ(zx_available_locale_code_get_begin(s, &it), 0);
  ASSERT_NE(it, nullptr);
  std::set<int> found;
  int code = 0;
  for (;;) {
    ASSERT_EQ(zx_available_locale_code_get_next(it, &code), 0);
    // The end is marked by the code -1 with a result of 0, so the result alone cannot end the
    // loop.
    if (code == -1) break;
    found.insert(code);
  }
  // Rows past the supported count (ZUZAF) are listed; reserved rows are not;
  // names match regardless of case, as when the file is opened.
  EXPECT_EQ(found, (std::set<int>{29840, 29000, 804680, 804740, 55380}));
  // Asking again after the end is allowed and gives the end mark once more.
  EXPECT_EQ(zx_available_locale_code_get_next(it, &code), 0);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(zx_available_locale_code_get_next(nullptr, &code), -7000);
  EXPECT_EQ(zx_available_locale_code_get_end(it), 0);
  EXPECT_EQ(zx_available_locale_code_get_end(nullptr), 0);
}

TEST(AvailableLocales, EmptyWithoutSearchPath) {
  Session s;
  zx_available_locale_iterator* it = nullptr;
  // Without a search path begin still succeeds and hands out an iterator, which is at its end from
  // the start and has to be released like any other.
  ASSERT_EQ(zx_available_locale_code_get_begin(s, &it), 0);
  int code = 0;
  EXPECT_EQ(zx_available_locale_code_get_next(it, &code), 0);
  EXPECT_EQ(code, -1);
  zx_available_locale_code_get_end(it);
  EXPECT_EQ(zx_available_locale_code_get_begin(s, nullptr), -7000);
}

TEST(AvailableLocales, OutOfMemoryLeavesNoIterator) {
  Session s;
  // Starts from a pointer that is not null, so the last check proves that the failed call cleared
  // it.
  zx_available_locale_iterator* it = reinterpret_cast<zx_available_locale_iterator*>(1);
  // Makes the very first allocation step fail.
  zx::fault_arm(1);
  EXPECT_EQ(zx_available_locale_code_get_begin(s, &it), -1001);
  zx::fault_disarm();
  EXPECT_EQ(it, nullptr);
}
