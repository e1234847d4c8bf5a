// Vault form of vocabulary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_util.h"
#include "engine/library/vocabulary/vocb_vault.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

// The layout tests depend on these exact texts: the longest ones set the record widths (21 and 26
// bytes when coded), and "29840" is written as hex 7490. RUN stands in two categories, and the
// words are in ascending order, which the straight load needs. Changing a text here means
// recomputing the offsets written out in the tests below.
vocab_file sample() {
  vocab_file f;
  f.categories = {{"NOUN", "a noun"}, {"VERB", "a verb"}};
  f.words = {{"RUN", 70, "NOUN"}, {"RUN", 90, "VERB"}, {"TREE", 50, "NOUN"}};
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  f.vault_object_name = "Sample";
  f.description = "Sample words";
  return f;
}

// The size is passed along with the bytes because a vault contains zero bytes; a length taken from
// the first zero would cut it short.
int parse(Session& s, const std::string& bytes, vocab_file& out, int& enc, int flags = VAULT_CODED) {
  return vault_parse(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), flags, out, enc);
}

// Order counts, as entries are compared by index. The size checks stop the helper before an index
// could run past the shorter list, but a failed ASSERT returns from the helper only and the
// calling test goes on. The locale description is not compared.
void expect_same(const vocab_file& a, const vocab_file& b) {
  ASSERT_EQ(a.categories.size(), b.categories.size());
  for (size_t i = 0; i < a.categories.size(); ++i) {
    EXPECT_EQ(a.categories[i].name, b.categories[i].name);
    EXPECT_EQ(a.categories[i].description, b.categories[i].description);
  }
  ASSERT_EQ(a.words.size(), b.words.size());
  for (size_t i = 0; i < a.words.size(); ++i) {
    EXPECT_EQ(a.words[i].word, b.words[i].word);
    EXPECT_EQ(a.words[i].likelihood, b.words[i].likelihood);
    EXPECT_EQ(a.words[i].category, b.words[i].category);
  }
  EXPECT_EQ(a.locale_code, b.locale_code);
  EXPECT_EQ(a.locale_iso, b.locale_iso);
  EXPECT_EQ(a.vault_object_name, b.vault_object_name);
  EXPECT_EQ(a.description, b.description);
}

}  // namespace

TEST(VaultForm, LayoutOfTwoCategoriesAndThreeWords) {
  std::string bytes;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, bytes), 0);
  // a = 4 ("NOUN"), b = 6 ("a noun"), w = 4 ("TREE")
  const size_t w1 = 4 * (4 + 6) / 3 + 8, w2 = 4 * (4 + 4) / 3 + 16;
  // Four fields of eight hex digits: 2 categories, 3 words, then the record widths. In
  // whole-number division w1 = 40 / 3 + 8 = 21 (hex 15) and w2 = 32 / 3 + 16 = 26 (hex 1A).
  EXPECT_EQ(bytes.substr(0, 32), "0000000200000003000000150000001A");
  // In file order: header, category records, word records, locale code, reserved field, ISO field,
  // encoding, and two notes of 1024 bytes, 2311 bytes in all.
  EXPECT_EQ(bytes.size(), 32 + 2 * w1 + 3 * w2 + 8 + 8 + 87 + 8 + 1024 + 1024);
  // The first category record: base64 of "NOUN" and "a noun", spaces after.
  std::string rec = bytes.substr(32, w1);
  // Each base64 text takes 8 characters and a zero, 18 bytes together, so three spaces fill the
  // record to 21. The explicit length keeps the zeros inside the std::string.
  EXPECT_EQ(rec, std::string("Tk9VTg==\0YSBub3Vu\0", 18) + std::string(w1 - 18, ' '));
  const size_t trailer = 32 + 2 * w1 + 3 * w2;
  EXPECT_EQ(bytes.substr(trailer, 16), "0000749000000000");
  // Hex D is 13, the id of UTF-8, which is the encoding vault_format writes here.
  EXPECT_EQ(bytes.substr(trailer + 16 + 87, 8), "0000000D");
}

TEST(VaultForm, RoundTripIncludingLongestTexts) {
  Session s;
  vocab_file f = sample();
  std::string name128(126, 'C');
  name128 += "\xC3\x89";  // 128 bytes, ending in a two-byte character
  // 1022 letters and a two-byte character make 1024 bytes, so losing a single byte at the end
  // would leave half a character and fail the comparison.
  std::string word1024(1022, 'w');
  word1024 += "\xC3\xA9";
  f.categories.push_back({name128, std::string(1024, 'd')});
  f.words.push_back({word1024, 30, name128});
  // The texts are written plain and coded in turn. Both calls must get the same flags, or the
  // reader would take base64 for text or the reverse.
  for (int flags : {0, VAULT_CODED}) {
    std::string bytes;
    ASSERT_EQ(vault_format(f, flags, bytes), 0);
    vocab_file back;
    int enc = -1;
    ASSERT_EQ(parse(s, bytes, back, enc, flags), 0);
    EXPECT_EQ(enc, 13);
    expect_same(f, back);
    EXPECT_EQ(back.locale_description, "English (United States)");
  }
}

// A vault holds no more categories than the exports build: one more is a
// damaged file, wherever it is read.
TEST(VaultForm, CategoriesBeyondTheMaximumAreRefused) {
  Session s;
  // The first pass holds exactly the maximum and must load; the second holds one more.
  // vault_format writes both without complaint, so the limit is enforced by the reader.
  for (int extra : {0, 1}) {
    vocab_file f = sample();
    f.categories.clear();
    for (int i = 0; i < ZX_VOCAB_CATEGORIES_MAX + extra; ++i) f.categories.push_back({std::to_string(i), ""});
    // The sample's words name NOUN and VERB, which were just cleared, so the one word left is
    // given the category "0" that the loop made.
    f.words = {{"RUN", 70, "0"}};
    std::string bytes;
    ASSERT_EQ(vault_format(f, 0, bytes), 0);
    vocab_file back;
    int enc = -1;
    EXPECT_EQ(parse(s, bytes, back, enc, 0), extra ? -305 : 0) << extra;
  }
}

TEST(VaultForm, HexFieldsReadOnlyUpperCaseDigits) {
  // Any other character counts as the digit 0 but keeps its place. In the last text the '1' stands
  // fifth of eight and the 'F' eighth, which gives 0x1000 + 0xF = 0x100F; in the lower-case one
  // the 'a' drops to 0 and leaves 0x10.
  const unsigned char upper[] = "0000001A", lower[] = "0000001a", junk[] = "  -+1 zF";
  EXPECT_EQ(hex_field_get(upper), 0x1Au);
  EXPECT_EQ(hex_field_get(lower), 0x10u);
  EXPECT_EQ(hex_field_get(junk), 0x100Fu);
}

TEST(VaultForm, OldVaultWithoutTrailerUsesLocaleEncoding) {
  Session s;
  vocab_file f = sample();
  std::string bytes;
  ASSERT_EQ(vault_format(f, 0, bytes), 0);
  bytes.resize(bytes.size() - 8 - 2048);  // ends after the ISO field
  vocab_file back;
  int enc = -1;
  ASSERT_EQ(parse(s, bytes, back, enc, 0), 0);
  // With no encoding field to read, the encoding reported is the default of the vault's locale
  // code, and the two notes come back empty.
  EXPECT_EQ(enc, vocb_locale_default_encoding(29840));
  EXPECT_EQ(back.vault_object_name, "");
  EXPECT_EQ(back.description, "");
  EXPECT_EQ(back.words.size(), 3u);
  EXPECT_EQ(back.locale_iso, "ENUSA");
}

// Texts of a vault in UCS-2 (encodings 14 and 15) are converted by their
// length: an odd one ends in half a unit and nothing after it is read (the
// sanitizer build reads each from an exact-size heap copy).
TEST(VaultForm, Ucs2TextsAreReadByTheirLength) {
  Session s;
  for (int enc : {14, 15}) {
    // Seventeen bytes are eight units and one byte over. Both halves of a unit are 0x41, so the
    // two byte orders read the same character and share one expected size.
    const std::string odd(17, 'A');
    // Unlike std::string, the vector has no zero after its last byte, so reading on for the other
    // half of the unit would leave the allocation.
    std::vector<char> exact(odd.begin(), odd.end());
    std::string internal;
    EXPECT_EQ(vocb_text_from_encoding(s, enc, exact.data(), exact.size(), internal, 1024), 0) << enc;
    EXPECT_EQ(internal.size(), 8u * 3) << enc;  // 8 whole units of U+4141, three bytes each

    vocab_file f = sample();
    f.words[2].word = odd;
    std::string bytes;
    ASSERT_EQ(vault_format(f, 0, bytes), 0);
    // The encoding field is the 8 bytes just before the two 1024-byte notes. It is patched by hand
    // to 14 or 15 because vault_format writes 13.
    const size_t enc_field = bytes.size() - 2048 - 8;
    bytes.replace(enc_field, 8, enc == 14 ? "0000000E" : "0000000F");
    vocab_file back;
    int read_enc = -1;
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    EXPECT_EQ(vault_parse(s, copy.data(), copy.size(), 0, back, read_enc), 0) << enc;
    EXPECT_EQ(read_enc, enc);
  }
}

// Damaged vaults: every one refused with its code, never read past its end
// (the sanitizer build runs each from an exact-size heap copy).
TEST(VaultForm, DamagedVaultsAreRefused) {
  Session s;
  std::string good;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, good), 0);
  // These are the coded widths of sample(): 4 * 10 / 3 + 8 and 4 * 8 / 3 + 16. The body ends at 32
  // + 42 + 78 = 152, where the locale code begins.
  const size_t w1 = 21, w2 = 26, body = 32 + 2 * w1 + 3 * w2;
  // Overwrites bytes in place without changing the size, so a case damages the chosen field and
  // leaves the rest where it was.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  std::string no_zero_cat = good;
  std::fill(no_zero_cat.begin() + 32, no_zero_cat.begin() + 32 + w1, 'A');
  std::string no_second_zero = good;
  // Offset 17 is the second zero of the record: 8 characters of name, a zero, 8 of description.
  no_second_zero[32 + 17] = 'x';  // the description's zero of the first record
  std::string no_zero_word = good;
  // The fill starts 8 bytes into the record, past the likelihood, so that what fails is the search
  // for the end of the word and not the number before it.
  std::fill(no_zero_word.begin() + 32 + 2 * w1 + 8, no_zero_word.begin() + 32 + 2 * w1 + w2, 'B');
  struct bad {
    const char* what;
    std::string bytes;
    // Damage to the header or the records gives -305. A file whose records are whole but which
    // ends inside the locale code, the reserved field or the ISO field gives -105.
    int code;
  } cases[] = {
      {"empty", "", -305},
      {"truncated header", good.substr(0, 31), -305},
      {"truncated category records", good.substr(0, 32 + w1 + 3), -305},
      {"truncated word records", good.substr(0, body - 1), -305},
      {"no locale code", good.substr(0, body + 7), -105},
      {"no reserved field", good.substr(0, body + 15), -105},
      {"truncated ISO field", good.substr(0, body + 16 + 86), -105},
      {"huge category count", with(0, "FFFFFFFF"), -305},
      {"huge word count", with(8, "7FFFFFFF"), -305},
      {"huge width", with(16, "FFFFFFFF"), -305},
      {"zero width, huge count", with(0, "FFFFFFFF00000003000000000000001A"), -305},
      {"word width below its likelihood", with(0, "00000000000000010000000000000009").substr(0, 32 + 9), -305},
      {"unterminated category name", no_zero_cat, -305},
      {"unterminated description", no_second_zero, -305},
      {"unterminated word text", no_zero_word, -305},
      {"record text not base64", with(32, "!"), -305},
  };
  for (auto& c : cases) {
    std::vector<unsigned char> exact(c.bytes.begin(), c.bytes.end());
    vocab_file out;
    int enc = -1;
    EXPECT_EQ(vault_parse(s, exact.empty() ? nullptr : exact.data(), exact.size(), VAULT_CODED, out, enc), c.code)
        << c.what;
    // A refused vault must leave nothing behind, even when the damage comes after records that
    // could be read.
    EXPECT_TRUE(out.words.empty() && out.categories.empty()) << c.what;
    // The second reader, which gathers the texts in one buffer, has to refuse the same bytes with
    // the same code.
    vocab_load load;
    EXPECT_EQ(vault_parse_load(s, exact.empty() ? nullptr : exact.data(), exact.size(), VAULT_CODED, load, enc),
              c.code)
        << c.what;
    EXPECT_TRUE(load.words.empty() && load.categories.empty() && load.texts.empty()) << c.what;
    vault_object obj;
    // The check below picks cases by the first letter of their description: those starting with
    // 'u' or 'r' are damaged inside a record and are skipped for the raw object. A new case needs
    // a description that begins accordingly.
    int orc = vault_object_parse(exact.empty() ? nullptr : exact.data(), exact.size(), obj);
    // The raw object keeps records as they are: only layout damage stops it.
    if (c.what[0] != 'u' && c.what[0] != 'r') {
      EXPECT_EQ(orc, c.code) << "raw " << c.what;
    }
  }
  // A truncated note is read as empty text.
  vocab_file out;
  int enc;
  // One byte short is enough to drop the whole last note, while the name before it is kept and the
  // parse still succeeds.
  std::string cut = good.substr(0, good.size() - 1);
  ASSERT_EQ(parse(s, cut, out, enc), 0);
  EXPECT_EQ(out.vault_object_name, "Sample");
  EXPECT_EQ(out.description, "");
}

TEST(VaultForm, RawObjectRenameKeepsBodyBytes) {
  std::string bytes;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, bytes), 0);
  vault_object obj;
  ASSERT_EQ(vault_object_parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), obj), 0);
  EXPECT_STREQ(obj.vault_object_name, "Sample");
  // Writing an unchanged object must give back the same bytes; without that, the comparison after
  // the rename would prove nothing.
  std::string same;
  vault_object_format(obj, same);
  EXPECT_EQ(same, bytes);
  std::snprintf(obj.vault_object_name, sizeof obj.vault_object_name, "Renamed");
  std::string renamed;
  vault_object_format(obj, renamed);
  // The notes fill the last 2048 bytes, the object name first and the description 1024 bytes
  // later. A rename may alter the first of them; the bytes before it and the description must stay
  // equal.
  const size_t notes = bytes.size() - 2048;
  EXPECT_EQ(renamed.substr(0, notes), bytes.substr(0, notes));
  EXPECT_EQ(renamed.substr(notes, 8), std::string("Renamed\0", 8));
  EXPECT_EQ(renamed.substr(notes + 1024), bytes.substr(notes + 1024));
}

TEST(VaultForm, ByteMapsRefuseUnknownEncodings) {
  std::string t = "abc";
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 0, t), 0);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 12, t), 0);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 1, t), -9001);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 13, t), -9001);
  EXPECT_EQ(t, "abc");
}

// ---- vault files on disk ----


#include <filesystem>

#include "engine/library/vocabulary/vocb_api.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/store/xml.h"

namespace {

const std::string KB = std::string(TARVEX_TEST_KB) + "/vocab/";

// Gives a test its own folder and a session whose path points there, so bare names such as
// "mid.vcb" resolve inside it. The folder is declared before the session and therefore destroyed
// after it: the session closes while its files still exist.
struct kb_session {
  zxtest::TempDir dir;
  Session s;
  kb_session() { EXPECT_EQ(zx_path_set(s, dir.path().c_str()), 0); }
  // Looks at the folder's top level only. Tests call it after a write or close to see that no lock
  // was left behind, and during an edit to see that one is held.
  bool has_lock_files() const {
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().extension() == ".lck") return true;
    return false;
  }
};

}  // namespace

TEST(VaultFiles, ContainerVaultContainerRoundTripWithLongestTexts) {
  kb_session k;
  vocab_file f = sample();
  std::string name128(126, 'C');
  name128 += "\xC3\x89";
  std::string word1024(1022, 'W');
  word1024 += "\xC3\x89";
  f.categories.push_back({name128, "long"});
  f.words.push_back({word1024, 30, name128});
  // The container is built in memory and belongs to the test, which releases it with xml_file_free
  // once it has been written.
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(vocab_file_to_container(k.s, f, &raw), 0);
  ASSERT_EQ(xml_file_write(k.s, 0, k.dir.file("orig.vcb").c_str(), ZX_XML_SORT, *raw), 0);
  xml_file_free(k.s, raw);

  // Direction 0 turns a container into a vault (.zmv) and 1 turns a vault into a container (.zem).
  // The extension is added to the target name given.
  ASSERT_EQ(zx_aaaaof(k.s, 0, k.dir.file("orig.vcb.xml").c_str(), "mid.vcb"), 0) << k.s.last_error_text();
  ASSERT_TRUE(std::filesystem::exists(k.dir.file("mid.vcb.zmv")));
  ASSERT_EQ(zx_aaaaof(k.s, 1, "mid.vcb", "back.vcb"), 0) << k.s.last_error_text();
  ASSERT_TRUE(std::filesystem::exists(k.dir.file("back.vcb.zem")));
  EXPECT_FALSE(k.has_lock_files());

  // Both ends are read back as vocabularies and turned into vocab_file form, the form that
  // expect_same compares.
  vocabulary orig, back;
  ASSERT_EQ(vocab_file_read(k.s, orig, k.dir.file("orig.vcb.xml").c_str(), VOCAB_FORM_CONTAINER), 0);
  ASSERT_EQ(vocab_file_read(k.s, back, "back.vcb", VOCAB_FORM_CONTAINER), 0) << k.s.last_error_text();
  vocab_file a, b;
  vocab_to_file(orig, a);
  vocab_to_file(back, b);
  expect_same(a, b);
  ASSERT_EQ(b.categories.size(), 3u);
  // The long category was added last yet comes out first, since "C" sorts before "NOUN" and
  // "VERB"; the order of adding is not kept.
  EXPECT_EQ(b.categories[0].name, name128);
  EXPECT_EQ(b.words.back().word, word1024);
}

// An old vault has no encoding field: its texts are stored as they are, in
// the default encoding of its locale (ISO-8859-1 for ENUSA).
TEST(VaultFiles, OldVaultWithoutTrailerLoads) {
  kb_session k;
  vocab_file f = sample();
  // Byte C9 is É in ISO-8859-1 and no valid UTF-8 here, so the word comes out right only if the
  // locale's encoding is applied: C9 becomes C3 89. It goes in at the front to keep the words in
  // order.
  f.words.insert(f.words.begin(), {"CAF\xC9", 50, "NOUN"});
  std::string bytes;
  ASSERT_EQ(vault_format(f, 0, bytes), 0);
  zxtest::write_file(k.dir.file("old.vcb.tvv"), bytes.substr(0, bytes.size() - 8 - 2048));
  int v = -1;
  ASSERT_EQ(zx_vocabulary_load(k.s, "old.vcb", nullptr, &v), 0) << k.s.last_error_text();
  vocabulary* rec = nullptr;
  ASSERT_EQ(vocab_get_by_index(k.s, v, &rec), 0);
  // Four word records make three words, because the two RUN records merge into one word with two
  // categories.
  ASSERT_EQ(rec->words.size(), 3u);
  EXPECT_STREQ(vocab_word_text(*rec, rec->words[0]), "CAF\xC3\x89");
  EXPECT_STREQ(rec->head.notes.vault_name, "");
}

TEST(VaultFiles, RenameThroughHandleKeepsBodyBytes) {
  kb_session k;
  ASSERT_EQ(zx_aaaaof(k.s, 0, (KB + "small.vcb.xml").c_str(), "small.vcb"), 0) << k.s.last_error_text();
  const std::string before = zxtest::read_file(k.dir.file("small.vcb.zmv"));

  zem_vlt_file* ro = nullptr;
  // Kind 8 opens the vault form; the container test below uses 7 for the other form.
  ASSERT_EQ(zx_zem_vlt_file_open(k.s, "small.vcb", 8, &ro), 0);
  char text[ZX_VOCAB_NOTE_SIZE];
  ASSERT_EQ(zx_zem_vlt_file_obj_name_get(ro, text), 0);
  EXPECT_STREQ(text, "Small");
  // Setting the name succeeds on a read-only handle because it changes the handle's copy in
  // memory. The refusal comes at the write, and the file stays as it was.
  EXPECT_EQ(zx_zem_vlt_file_obj_name_set(ro, "Nope"), 0);
  EXPECT_EQ(zx_zem_vlt_file_write(ro), -10000);  // opened without a lock
  EXPECT_EQ(zx_zem_vlt_file_stdtype_get(ro, text), -1);
  int code = 0;
  EXPECT_EQ(zx_zem_vlt_file_locale_get(ro, &code), 0);
  EXPECT_EQ(code, 29840);
  EXPECT_EQ(zx_zem_vlt_file_close(ro), 0);
  EXPECT_EQ(zxtest::read_file(k.dir.file("small.vcb.zmv")), before);

  zem_vlt_file* h = nullptr;
  // Opening for edit takes a lock that lasts until the close, across both the failed write and the
  // good one.
  ASSERT_EQ(zx_zem_vlt_file_edit(k.s, "small.vcb", 8, &h), 0);
  EXPECT_TRUE(k.has_lock_files());
  ASSERT_EQ(zx_zem_vlt_file_obj_name_set(h, "Renamed"), 0);
  ASSERT_EQ(zx_zem_vlt_file_desc_set(h, "New words"), 0);
  // One armed fault makes the next write fail. The old file must survive it byte for byte, and the
  // handle must keep its edits so that the second write can succeed. The fault is disarmed before
  // any further file work.
  zx::io_fault_arm(1);
  EXPECT_EQ(zx_zem_vlt_file_write(h), -6001);  // a failed write, as for every writer
  zx::io_fault_disarm();
  EXPECT_EQ(zxtest::read_file(k.dir.file("small.vcb.zmv")), before);
  ASSERT_EQ(zx_zem_vlt_file_write(h), 0);
  EXPECT_EQ(zx_zem_vlt_file_close(h), 0);
  EXPECT_FALSE(k.has_lock_files());
  EXPECT_EQ(zx_zem_vlt_file_close(nullptr), 0);
  EXPECT_EQ(zx_zem_vlt_file_write(nullptr), -7000);

  const std::string after = zxtest::read_file(k.dir.file("small.vcb.zmv"));
  // The notes have fixed widths, so a new name or description cannot change the file's size or
  // move any other field.
  ASSERT_EQ(after.size(), before.size());
  const size_t notes = before.size() - 2048;
  EXPECT_EQ(after.substr(0, notes), before.substr(0, notes));
  EXPECT_EQ(after.substr(notes, 8), std::string("Renamed\0", 8));
  EXPECT_EQ(after.substr(notes + 1024, 10), std::string("New words\0", 10));
  int v = -1;
  ASSERT_EQ(zx_vocabulary_load(k.s, "small.vcb", nullptr, &v), 0);
}

TEST(VaultFiles, ContainerHandleEditsProperties) {
  kb_session k;
  ASSERT_EQ(zx_aaaaof(k.s, 1, "missing.vcb", "x.vcb"), -801);
  ASSERT_EQ(zx_aaaaof(k.s, 0, (KB + "small.vcb.xml").c_str(), "small.vcb"), 0);
  // Source and target may share a name, as the two forms differ in extension.
  ASSERT_EQ(zx_aaaaof(k.s, 1, "small.vcb", "small.vcb"), 0);  // to the container form
  EXPECT_EQ(zx_aaaaof(k.s, 2, "small.vcb", "small.vcb"), -1);
  zem_vlt_file* h = nullptr;
  ASSERT_EQ(zx_zem_vlt_file_edit(k.s, "small.vcb", 7, &h), 0) << k.s.last_error_text();
  char text[ZX_VOCAB_NOTE_SIZE];
  EXPECT_EQ(zx_zem_vlt_file_stdtype_get(h, text), -1);  // no "std_type" property
  ASSERT_EQ(zx_zem_vlt_file_desc_set(h, "edited"), 0);
  ASSERT_EQ(zx_zem_vlt_file_write(h), 0);
  zx_zem_vlt_file_close(h);
  EXPECT_FALSE(k.has_lock_files());
  // A fresh handle reads the file again, which shows that the edit reached the disk and was not
  // just held in the closed handle.
  ASSERT_EQ(zx_zem_vlt_file_open(k.s, "small.vcb", 7, &h), 0);
  ASSERT_EQ(zx_zem_vlt_file_desc_get(h, text), 0);
  EXPECT_STREQ(text, "edited");
  ASSERT_EQ(zx_zem_vlt_file_obj_name_get(h, text), 0);
  EXPECT_STREQ(text, "Small");
  int code = 0;
  EXPECT_EQ(zx_zem_vlt_file_locale_get(h, &code), 0);
  EXPECT_EQ(code, 29840);
  zx_zem_vlt_file_close(h);

  // A "std_type" longer than the field is cut at a character boundary.
  ASSERT_EQ(zx_session_encoding_set(k.s, 13), 0);
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(xml_file_create(k.s, "scheme", "7.0", &raw), 0);
  std::string long_type;
  // 700 two-byte characters are 1400 bytes. The field takes 1024 of them, which is 512 whole
  // characters, and then a terminator at index 1024.
  for (int i = 0; i < 700; ++i) long_type += "\xC3\xA9";
  ASSERT_EQ(xml_property_add(k.s, *raw, "std_type", long_type.c_str()), 0);
  ASSERT_EQ(xml_file_write(k.s, 0, "typed", ZX_XML_ENCIPHERED, *raw), 0);
  xml_file_free(k.s, raw);
  ASSERT_EQ(zx_zem_vlt_file_open(k.s, "typed", 7, &h), 0);
  std::string big(2048, 'x');
  EXPECT_GE(zx_zem_vlt_file_stdtype_get(h, &big[0]), 0);
  EXPECT_EQ(std::string(big.c_str()), long_type.substr(0, 1024));
  EXPECT_EQ(big[1025], 'x');  // nothing written past the 1025-byte field
  zx_zem_vlt_file_close(h);
}

namespace {

void expect_same_vocabulary(const vocabulary& a, const vocabulary& b) {
  // Two empty vocabularies would pass everything below, so an empty one is a failure.
  ASSERT_GT(a.words.size(), 0u);
  ASSERT_EQ(a.words.size(), b.words.size());
  ASSERT_EQ(a.categories.size(), b.categories.size());
  for (size_t c = 0; c < a.categories.size(); ++c) {
    EXPECT_STREQ(a.categories[c].name, b.categories[c].name);
    EXPECT_STREQ(a.categories[c].description, b.categories[c].description);
    EXPECT_EQ(a.categories[c].id, b.categories[c].id);
  }
  for (size_t i = 0; i < a.words.size(); ++i) {
    const char* text = vocab_word_text(a, a.words[i]);
    ASSERT_STREQ(text, vocab_word_text(b, b.words[i])) << i;
    // The category counts are compared first because the loop reads entries of both words up to
    // the count of a.
    const int32_t count = vocab_word_category_count(a, a.words[i]);
    ASSERT_EQ(count, vocab_word_category_count(b, b.words[i])) << text;
    for (int32_t k = 0; k < count; ++k) {
      EXPECT_EQ(vocab_word_entry(a, a.words[i], k).category, vocab_word_entry(b, b.words[i], k).category) << text;
      EXPECT_EQ(vocab_word_entry(a, a.words[i], k).likelihood, vocab_word_entry(b, b.words[i], k).likelihood) << text;
    }
  }
  EXPECT_EQ(a.head.locale.code, b.head.locale.code);
  EXPECT_STREQ(a.head.locale.iso, b.head.locale.iso);
  EXPECT_STREQ(a.head.locale.description, b.head.locale.description);
  EXPECT_STREQ(a.head.notes.vault_name, b.head.notes.vault_name);
  EXPECT_STREQ(a.head.notes.description, b.head.notes.description);
  // Compares only whether both have this data, not what it holds.
  EXPECT_EQ(a.similar != nullptr, b.similar != nullptr);
}

// Reads a vault held in memory for vault_load_straight.
long read_from(void* ctx, long long offset, void* buf, size_t size) {
  const auto& bytes = *static_cast<const std::string*>(ctx);
  // An offset equal to the size is allowed and reads 0 bytes; one beyond it is an error. A request
  // that runs over the end is shortened: 100 bytes asked with 30 left returns 30.
  if (offset < 0 || static_cast<size_t>(offset) > bytes.size()) return -1;
  const size_t n = std::min(size, bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buf, bytes.data() + offset, n);
  return static_cast<long>(n);
}

// The cast drops const because the context travels as a plain pointer; read_from takes it back as
// const and does not write to it.
int load_straight(Session& s, const std::string& bytes, vocabulary& v) {
  return vault_load_straight(s, static_cast<long long>(bytes.size()), read_from,
                             const_cast<std::string*>(&bytes), VAULT_CODED, v);
}

}  // namespace

// Every way a load reads a vault builds the same vocabulary as the file
// content does, word for word: through one buffer of texts, and straight
// from the records a window at a time (the census-sized family names cross
// many windows; the given names hold words of two categories).  A vault out
// of word order is left to the whole-file reading.
TEST(VaultForm, LoadFormsBuildTheSameVocabulary) {
  Session s;
  vocab_file unsorted = sample();
  // TREE comes before RUN and the two RUN records are apart, so this vault is out of order in both
  // ways and the straight load must decline it.
  unsorted.words = {{"TREE", 50, "NOUN"}, {"RUN", 90, "VERB"}, {"ASH", 10, "NOUN"}, {"RUN", 70, "NOUN"}};
  std::string small, sorted;
  ASSERT_EQ(vault_format(unsorted, VAULT_CODED, small), 0);
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, sorted), 0);
  std::string family, given;
  ASSERT_EQ(file_read_all((std::string(TARVEX_DEMO_KB) + "/vocab/family_names.vcb.zmv").c_str(), family), 0);
  ASSERT_EQ(file_read_all((std::string(TARVEX_DEMO_KB) + "/vocab/given_sex.vcb.zmv").c_str(), given), 0);
  for (const std::string* bytes : {&small, &sorted, &family, &given}) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    vocab_file f;
    vocab_load load;
    int enc = 0;
    ASSERT_EQ(vault_parse(s, data, bytes->size(), VAULT_CODED, f, enc), 0);
    ASSERT_EQ(vault_parse_load(s, data, bytes->size(), VAULT_CODED, load, enc), 0);
    // One vocabulary per route: a from the parsed file content, b from the single text buffer, c
    // straight from the records. The first is the reference for the other two.
    vocabulary a, b, c;
    ASSERT_EQ(vocab_from_file(s, a, f, "a"), 0);
    ASSERT_EQ(vocab_from_file(s, b, load, "b"), 0);
    expect_same_vocabulary(a, b);
    if (bytes == &small) {
      EXPECT_EQ(load_straight(s, *bytes, c), VAULT_DECLINED);
      EXPECT_TRUE(c.words.empty());
    } else {
      ASSERT_EQ(load_straight(s, *bytes, c), 0);
      expect_same_vocabulary(a, c);
    }
    // For the unsorted vault c is empty after the decline, so the flag stays false there even
    // though RUN has two categories in it.
    bool two = false;
    for (const auto& w : c.words) two = two || vocab_word_category_count(c, w) > 1;
    EXPECT_EQ(two, bytes == &sorted || bytes == &given);
  }
}

// Vaults the straight reading does not serve are declined with nothing kept
// and nothing reported, so that the whole-file reading gives its own answer.
TEST(VaultForm, StraightLoadDeclinesWhatTheWholeReadingDecides) {
  Session s;
  std::string good;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, good), 0);
  vocab_file many = sample();
  many.words.clear();
  // The loop runs to the maximum inclusive, so RUN gets one record more than VOCAB_MAX_WORD_CATS.
  for (int i = 0; i <= VOCAB_MAX_WORD_CATS; ++i) many.words.push_back({"RUN", 10, i % 2 ? "VERB" : "NOUN"});
  vocab_file unknown = sample();
  // WALK sorts after TREE, so the order is still good and the category ADVERB, which is not in the
  // vault, is the reason for the decline.
  unknown.words.push_back({"WALK", 30, "ADVERB"});
  std::string too_many, no_category;
  ASSERT_EQ(vault_format(many, VAULT_CODED, too_many), 0);
  ASSERT_EQ(vault_format(unknown, VAULT_CODED, no_category), 0);
  std::string damaged_record = good;
  const size_t w1 = 4 * (4 + 6) / 3 + 8;
  // Forty bytes cover the whole 26-byte record, likelihood included, and run 14 bytes into the
  // next.
  damaged_record.replace(VAULT_HEADER + 2 * w1, 40, 40, 'Q');  // the first word record, without its zeros
  std::string bad_base64 = good;
  // The 8 bytes skipped are the likelihood, so the '*', which is not a base64 character, lands on
  // the first letter of the coded word.
  bad_base64[VAULT_HEADER + 2 * w1 + 8] = '*';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, VAULT_HEADER)},
      {"no trailer", good.substr(0, good.size() - (8 + 8 + VAULT_ISO_FIELD + 8 + 2 * VAULT_NOTE))},
      {"record without its zeros", damaged_record},
      {"word not base64", bad_base64},
      {"too many categories", too_many},
      {"unknown category", no_category},
  };
  for (const auto& c : cases) {
    vocabulary v;
    // The mark is taken before the call and compared after it, which proves that declining records
    // no message.
    const uint64_t mark = errors_mark(*static_cast<zx_session_info_*>(s));
    EXPECT_EQ(load_straight(s, c.bytes, v), VAULT_DECLINED) << c.what;
    EXPECT_TRUE(v.words.empty()) << c.what;
    EXPECT_TRUE(v.categories.empty()) << c.what;
    EXPECT_EQ(errors_mark(*static_cast<zx_session_info_*>(s)), mark) << c.what;
  }
}
