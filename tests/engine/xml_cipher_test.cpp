// The enciphered form: key stream, base64 lines, reading files enciphered by
// the independent encoder of the tests, damage, and the session's key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/store/xml.h"
#include "support/test_support.h"
#include "xml_test_util.h"

using xmltest::encipher;
using xmltest::fixture;
using xmltest::Owned;
using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

// Each name serves twice: as an XML fixture with the extension .xml and as its enciphered copy
// with .zem, so two sessions with different paths can read the same name and be compared.
const char* const golden[] = {"empty", "columns", "nocolumns", "embedded", "reference", "ref_target"};

}  // namespace

TEST(XmlCipher, KeyStreamOfTheDefaultKey) {
  const uint8_t want[16] = {0x9b, 0x7a, 0x45, 0xbf, 0x95, 0x95, 0x2b, 0xf5,
                            0xcf, 0xfe, 0xb9, 0x7d, 0x84, 0x2a, 0xdf, 0xe0};
  Session s;
  zx::data_line_codec codec;
  // The session is new and its key untouched, so the codec starts on the default key. It has to be
  // started before rc4 is used.
  codec.start(s);
  // RC4 XORs the key stream into the buffer, so a buffer of zeros comes out as the key stream
  // itself and can be compared with the expected bytes directly.
  uint8_t zeros[16] = {0};
  codec.rc4.apply(zeros, 16);
  EXPECT_EQ(0, std::memcmp(zeros, want, 16));
  // The test encoder agrees, so the files it makes are a fair check.
  std::string ks = xmltest::rc4(std::string(16, '\0'), xmltest::default_key());
  EXPECT_EQ(0, std::memcmp(ks.data(), want, 16));
}

TEST(XmlCipher, Base64) {
  // The lengths cover each remainder modulo 3: "f" needs two pads, "fo" one, "foo" none. The last
  // row reaches the end of the alphabet: FF FE splits into 63, 63 and 56, hence "//4=". No plain
  // text holds a zero byte, so strlen gives its true length.
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const Case& c : cases) {
    char out[32];
    size_t n = zx::base64_encode(reinterpret_cast<const uint8_t*>(c.plain), std::strlen(c.plain), out, sizeof out);
    EXPECT_STREQ(out, c.coded);
    EXPECT_EQ(n, std::strlen(c.coded));
    uint8_t back[32];
    // The decoder is handed the line with its CR LF still on, which must neither count as data nor
    // be refused as bad characters.
    std::string line = std::string(c.coded) + "\r\n";
    ASSERT_EQ(zx::base64_decode(line.data(), line.size(), back, sizeof back), long(std::strlen(c.plain)));
    EXPECT_EQ(0, std::memcmp(back, c.plain, std::strlen(c.plain)));
  }
  // In order: a group of three, a single symbol with only six bits, a symbol after a pad, a
  // character outside the alphabet, and a second group after padding has ended the data.
  const char* bad[] = {"Zg=", "Z===", "Zg=a", "Zm9*", "Zg==Zg=="};
  for (const char* b : bad) {
    uint8_t back[32];
    EXPECT_EQ(zx::base64_decode(b, std::strlen(b), back, sizeof back), -1) << b;
  }
  // Five bytes hold one group of four and the terminator. The second group, "YmFy", does not fit,
  // so the encoder stops after the first and returns 4 instead of cutting a group in half.
  char small[5];
  EXPECT_EQ(zx::base64_encode(reinterpret_cast<const uint8_t*>("foobar"), 6, small, sizeof small), 4u);
  EXPECT_STREQ(small, "Zm9v");
}

TEST(XmlCipher, FilesEncipheredByTheTestEncoderRead) {
  Session s;
  TempDir dir;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  for (const char* name : golden)
    write_file(dir.file(std::string(name) + ".zem"), encipher(read_file(fixture(std::string(name) + ".xml"))));
  Session plain_s;
  ASSERT_EQ(zx_path_set(plain_s, fixture("").c_str()), 0);
  for (const char* name : golden) {
    SCOPED_TRACE(name);
    Owned enc, plain;
    // Both reads must succeed before the comparison, which dereferences the two containers.
    ASSERT_EQ(zx_xml_read(s, name, ZX_XML_ENCIPHERED, &enc.f), 0) << s.last_error_text();
    ASSERT_EQ(zx_xml_read(plain_s, name, 0, &plain.f), 0);
    xmltest::expect_equal(*plain, *enc);
  }
  // The older extension is read when there is no "zem".
  write_file(dir.file("old.tvd"), encipher(read_file(fixture("columns.xml"))));
  Owned old;
  EXPECT_EQ(zx_xml_read(s, "old", ZX_XML_ENCIPHERED, &old.f), 0);
}

TEST(XmlCipher, EngineWritesOfBothFormsReadBackEqual) {
  Session s;
  TempDir dir;
  ASSERT_EQ(zx_path_set(s, fixture("").c_str()), 0);
  Owned src;
  ASSERT_EQ(zx_xml_read(s, "columns", 0, &src.f), 0);
  // Enough records for many lines and a short last one.
  for (int i = 0; i < 40; ++i) {
    // The braces zero both fields, so members not set below hold no stray values.
    zx_xml_field f[2] = {};
    f[0].type = ZX_XML_TYPE_TEXT;
    // A two-byte character, a tab and a "<" make the writer handle more than plain ASCII; "<"
    // cannot stand unescaped in XML text.
    f[0].value.text = const_cast<char*>("w\xC3\xA9\t<");
    f[1].type = ZX_XML_TYPE_INT;
    f[1].value.number = i;
    ASSERT_EQ(zx_xml_addrec(s, src.f, ("k" + std::to_string(i)).c_str(), "v", f), 0);
  }
  // Both names are the same on purpose. The form chosen by the flag decides the extension, so
  // out.xml and out.zem end up side by side.
  std::string p = dir.file("out"), z = dir.file("out");
  ASSERT_EQ(zx_aaaaxd(s, 0, p.c_str(), 0, src.f), 0);
  ASSERT_EQ(zx_aaaaxd(s, 0, z.c_str(), ZX_XML_ENCIPHERED, src.f), 0);
  std::string plain = read_file(p + ".xml"), coded = read_file(z + ".zem");
  // Byte for byte what the independent encoder makes of the plain text.
  EXPECT_EQ(coded, encipher(plain));
  // Walks the enciphered file line by line. A full line is 72 base64 characters, that is 54 bytes
  // of text, and only the last may be shorter.
  size_t pos = 0, lines = 0;
  while (pos < coded.size()) {
    size_t end = coded.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    // With a 72-character line and a 10-character one the size is 74 + 12 = 86; the second CR LF
    // is found at 84, and 84 + 2 = 86 marks the last line.
    bool last = end + 2 == coded.size();
    if (last) {
      EXPECT_LE(end - pos, 72u);
    } else {
      EXPECT_EQ(end - pos, 72u) << "line " << lines;
    }
    pos = end + 2;
    ++lines;
  }
  // Keeps the loop from passing on a file too short to exercise full lines.
  EXPECT_GT(lines, 10u);
  Owned a, b;
  ASSERT_EQ(zx_xml_read(s, p.c_str(), 0, &a.f), 0);
  ASSERT_EQ(zx_xml_read(s, z.c_str(), ZX_XML_ENCIPHERED, &b.f), 0) << s.last_error_text();
  xmltest::expect_equal(*src, *a);
  xmltest::expect_equal(*src, *b);
}

TEST(XmlCipher, DamageAndFormatErrorsGiveMinus300) {
  std::string good = encipher(read_file(fixture("columns.xml")));
  std::string bad_char = good, dropped = good, flipped = good;
  bad_char[10] = '*';
  // A full line takes 74 bytes with its CR LF, so offset 74 starts the second line. What is left
  // still consists of whole lines, and the damage shows only once the text is deciphered.
  dropped.erase(74, 74);       // the second line is gone
  // Offset 80 is the seventh character of the second line. Choosing between A and B guarantees a
  // change whatever stood there.
  flipped[80] = flipped[80] == 'A' ? 'B' : 'A';  // valid base64, wrong text
  // Three kinds of input share one result: damaged lines, text that was never enciphered, and
  // sound enciphering around a document whose structure is wrong.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad character", bad_char},
      {"line dropped", dropped},
      {"bit flipped", flipped},
      {"truncated", good.substr(0, good.size() / 2)},
      {"plain text", read_file(fixture("columns.xml"))},
      {"data before property", encipher(read_file(fixture("bad/5002_data_before_property.xml")))},
      {"fewer records", encipher(read_file(fixture("bad/5009_fewer_records.xml")))},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case starts the error count at zero, so the count of 1 below shows
    // that a failed read reports exactly one error. The file itself is overwritten each time.
    Session s;
    write_file(dir.file("d.zem"), c.bytes);
    zx_xml_file* out = nullptr;
    EXPECT_EQ(zx_xml_read(s, dir.file("d").c_str(), ZX_XML_ENCIPHERED, &out), -300);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.error_count(), 1);
    EXPECT_NE(s.last_error_text().find("internal error"), std::string::npos) << s.last_error_text();
    EXPECT_NE(s.last_error_text().find("in file " + dir.file("d")), std::string::npos);
  }
}

TEST(XmlCipher, TheKeyIsASessionSetting) {
  TempDir dir;
  std::string path = dir.file("k.zem");
  write_file(path, encipher(read_file(fixture("columns.xml"))));
  Session s;
  const unsigned char other[] = {1, 2, 3, 4, 5};
  // The session is checked apart from the key: a null session gives -101, while a null key or a
  // length of 0 or 17 gives -7000.
  EXPECT_EQ(zx_cipher_key_set(nullptr, other, 5), -101);
  EXPECT_EQ(zx_cipher_key_set(s, nullptr, 5), -7000);
  EXPECT_EQ(zx_cipher_key_set(s, other, 0), -7000);
  EXPECT_EQ(zx_cipher_key_set(s, other, 17), -7000);
  ASSERT_EQ(zx_cipher_key_set(s, other, 5), 0);
  zx_xml_file* out = nullptr;
  // The path already ends in .zem, so the name is used as it is. The file was made with the
  // default key and must fail under the new one.
  EXPECT_EQ(zx_xml_read(s, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &out), -300);
  EXPECT_EQ(out, nullptr);
  // A clone carries the key; what it writes, only that key reads.
  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(s, &clone), 0);
  Session fresh;
  Owned c;
  ASSERT_EQ(zx_xml_read(fresh, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &c.f), 0);
  // The container was read by a session on the default key but is written with the clone's key:
  // the key belongs to the session, not to the container.
  ASSERT_EQ(zx_aaaaxd(clone, 0, dir.file("mine").c_str(), ZX_XML_ENCIPHERED, c.f), 0);
  std::string plain;
  ASSERT_EQ(zx::xml_document_build(fresh, *c.f, 0, plain), 0);
  EXPECT_EQ(read_file(dir.file("mine.zem")), encipher(plain, {1, 2, 3, 4, 5}));
  Owned mine;
  EXPECT_EQ(zx_xml_read(s, dir.file("mine").c_str(), ZX_XML_ENCIPHERED, &mine.f), 0);
  EXPECT_EQ(zx_xml_read(fresh, dir.file("mine").c_str(), ZX_XML_ENCIPHERED, &out), -300);
  // The clone is a bare pointer, not a Session object, so it has to be closed by hand.
  zx_close(clone);
  // Back to the default key: the old file reads again.
  const unsigned char dflt[] = {0x5A, 0x17, 0xC9, 0x02};
  ASSERT_EQ(zx_cipher_key_set(s, dflt, 4), 0);
  Owned again;
  EXPECT_EQ(zx_xml_read(s, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &again.f), 0);
}

TEST(XmlCipher, LongLinesAndBareLineFeedsFollowTheLineRule) {
  std::string plain = read_file(fixture("nocolumns.xml"));
  std::string coded = encipher(plain);
  // Line feeds alone, and extra characters after the 72 of a line, still read.
  std::string lf, extra;
  size_t pos = 0;
  while (pos < coded.size()) {
    size_t end = coded.find("\r\n", pos);
    std::string line = coded.substr(pos, end - pos);
    lf += line + "\n";
    // Only full lines are extended. A last line of 40 characters would take the first 32 filler
    // characters as data. The filler "x" is itself valid base64, so reading past 72 would spoil
    // the text instead of being skipped.
    extra += line + (line.size() == 72 ? std::string(2000, 'x') : std::string()) + "\r\n";
    pos = end + 2;
  }
  for (const std::string& bytes : {lf, extra}) {
    Owned c;
    Session s;
    EXPECT_EQ(zx::xml_document_parse(s, bytes.data(), bytes.size(), "mem", ZX_XML_ENCIPHERED, &c.f), 0)
        << s.last_error_text();
  }
}
