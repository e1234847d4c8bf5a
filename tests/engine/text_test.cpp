// Text encodings, the interface converters and the character layer under them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "platform/uchar.h"
#include "support/test_support.h"

using zxtest::Session;
using namespace zx;

namespace {

// Host bytes of a text in encoding id, terminator included.
struct Sample {
  int id;
  std::string host;      // without the terminator
  std::string internal;  // UTF-8
};

const std::string ucs2_zero("\0\0", 2);

std::vector<Sample> samples() {
  return {
      {0, "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                     // été
      {1, "\xC1\x81\xF1", "Aa1"},                                 // EBCDIC
      {2, "\xB1\xA9", "\xC4\x85\xC5\xA0"},                        // ą Š
      {3, "\xE1\xD9", "\xCE\xB1\xCE\xA9"},                        // α Ω
      {4, "\xA1\xA0", "\xE0\xB8\x81\xC2\xA0"},                    // ก and no-break space
      {5, "\xB0\xEF", "\xD0\x90\xD1\x8F"},                        // А я
      {6, "\xDD\xFD", "\xC4\xB0\xC4\xB1"},                        // İ ı
      {7, "\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},                    // € Ÿ
      {8, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},                        // Š č
      {9, "\xA2\xE1", "\xCE\x86\xCE\xB1"},                        // Ά α
      {10, "\x80\xA1", "\xE2\x82\xAC\xE0\xB8\x81"},               // € ก
      {11, "\xC0\xFF", "\xD0\x90\xD1\x8F"},                       // А я
      {12, "\xD0\xFE", "\xC4\x9E\xC5\x9F"},                       // Ğ ş
      {13, "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},  // é and an emoji
      {14, std::string("\x00\x41\x20\xAC\x00\xE9", 6), "A\xE2\x82\xAC\xC3\xA9"},
      {15, std::string("\x41\x00\xAC\x20\xE9\x00", 6), "A\xE2\x82\xAC\xC3\xA9"},
  };
}

std::string host_with_terminator(const Sample& c) { return c.host + (c.id >= 14 ? ucs2_zero : std::string(1, '\0')); }

}  // namespace

// First in this program, so that the character sets' tables are built here,
// by several threads at once.
TEST(Encodings, FirstUseFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      zx_session_info_* s = nullptr;
      zx_init(&s, nullptr);
      zx_session_encoding_set(s, 11);  // CP1251
      for (int i = 0; i < 200; ++i) {
        char internal[16];
        char host[16];
        if (api_text_in(s, "\xC0\xFF", internal, 8, 1) != 0 || std::string(internal) != "\xD0\x90\xD1\x8F" ||
            api_text_out(s, internal, host, 8, 1) != 0 || std::string(host) != "\xC0\xFF")
          ++failures[t];
      }
      zx_close(s);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(Encodings, SamplesConvertBothWays) {
  for (const Sample& c : samples()) {
    Session s;
    ASSERT_EQ(zx_session_encoding_set(s, c.id), 0);
    std::string host = host_with_terminator(c);
    char internal[1025];
    EXPECT_EQ(api_text_in_1024(s, host.data(), internal, 1), 0) << c.id;
    EXPECT_EQ(std::string(internal), c.internal) << c.id;

    char out[1030];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(api_text_out_1028(s, c.internal.c_str(), out, 1), 0) << c.id;
    EXPECT_EQ(std::string(out, host.size()), host) << c.id;
    EXPECT_EQ(out[host.size()], 'Z') << c.id;  // the terminator is the encoding's size, no more
  }
}

TEST(Encodings, EmptyTextConvertsToEmpty) {
  for (int id : {0, 1, 13, 14, 15}) {
    Session s;
    zx_session_encoding_set(s, id);
    char internal[8] = "x";
    EXPECT_EQ(api_text_in(s, ucs2_zero.data(), internal, 4, 1), 0);
    EXPECT_STREQ(internal, "");
  }
}

TEST(Encodings, CharacterWithoutMappingFails) {
  struct Case {
    int id;
    const char* internal;
    std::string kept;  // host bytes written before the failure, terminator included
  } cases[] = {
      {0, "a\xE2\x82\xAC" "b", std::string("a\0", 2)},              // € has no Latin-1 byte
      {7, "a\xCE\xB1", std::string("a\0", 2)},                      // α has no CP1252 byte
      {1, "A\xD0\x90", std::string("\xC1\0", 2)},                   // Cyrillic in EBCDIC
      {14, "A\xF0\x9F\x98\x80", std::string("\0A\0\0", 4)},         // above U+FFFF in UCS-2
      {15, "A\xF0\x9F\x98\x80", std::string("A\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    Session s;
    zx_session_encoding_set(s, c.id);
    zx_options_set(s, 1 | ZX_OPT_TRUNCATE_ERROR);
    char out[64];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(api_text_out(s, c.internal, out, 60, 1), -9002) << c.id;
    EXPECT_EQ(std::string(out, c.kept.size()), c.kept) << c.id;
  }
  // Input side: a byte that is no character of the set, a lone surrogate unit.
  struct In {
    int id;
    std::string host;
    const char* kept;
  } ins[] = {
      {4, "a\xDB" "b", "a"},  // unassigned in ISO-8859-11
      {14, std::string("\x00\x41\xD8\x00\x00\x42\x00\x00", 8), "A"},
      {13, "a\xC3(", "a"},    // broken UTF-8
  };
  for (const In& c : ins) {
    Session s;
    zx_session_encoding_set(s, c.id);
    zx_options_set(s, 1 | ZX_OPT_TRUNCATE_ERROR);
    char internal[64];
    EXPECT_EQ(api_text_in(s, c.host.data(), internal, 60, 1), -9002) << c.id;
    EXPECT_STREQ(internal, c.kept) << c.id;
  }
}

TEST(Encodings, TooSmallDestinationKeepsWholeCharacters) {
  // Through the character layer directly: capacity includes the terminator.
  char buf[16];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_NE(uchar_encode(CS_ISO_8859_1, "\xE9\xE9\xE9", buf, 4), 0);
  EXPECT_STREQ(buf, "\xC3\xA9");  // one é; half of the second would not be a character
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_NE(uchar_decode(CS_UCS2_LE, "abc", buf, 5), 0);
  EXPECT_EQ(std::string(buf, 5), std::string("a\0\0\0Z", 5));  // 2-byte terminator, within 5
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_NE(uchar_decode(CS_UTF8, "a\xE2\x82\xAC", buf, 4), 0);
  EXPECT_STREQ(buf, "a");
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_NE(uchar_decode(CS_CP1252, "ab\xFF" "c", buf, sizeof buf), 0);  // invalid UTF-8
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(uchar_decode(99, "a", buf, sizeof buf), UCHAR_UNKNOWN);
}

TEST(Encodings, TruncationFollowsTheOptionsWord) {
  const std::string latin1(2000, '\xE9');  // 2000 é in Latin-1, 4000 bytes inside
  std::string internal;
  for (int i = 0; i < 2000; ++i) internal += "\xC3\xA9";
  struct Case {
    uint32_t options;
    int expected;
  } cases[] = {{1, 0}, {1 | ZX_OPT_TRUNCATE_ERROR, -9002}, {1 | ZX_OPT_TRUNCATE_WARNING, 9002},
               {1 | ZX_OPT_TRUNCATE_ERROR | ZX_OPT_TRUNCATE_WARNING, -9002}};
  for (const Case& c : cases) {
    Session s;
    zx_options_set(s, c.options);
    std::vector<char> in(1025, 'Z');
    EXPECT_EQ(api_text_in_1024(s, latin1.c_str(), in.data(), 1), c.expected) << c.options;
    EXPECT_EQ(std::strlen(in.data()), 1024u);  // 512 whole é
    std::vector<char> out(1025, 'Z');
    EXPECT_EQ(api_text_out(s, internal.c_str(), out.data(), 1024, 1), c.expected) << c.options;
    EXPECT_EQ(std::string(out.data()), latin1.substr(0, 1024));
  }
}

// ASCII text reads the same in UTF-8 and in every single-byte set but
// EBCDIC, and is cut at the limit by the options word like any other text.
TEST(Encodings, AsciiTextCrossesAsItIs) {
  const std::string ascii = "Dr. Mary-Ann O'Hara, Jr. 42 ~{}";
  for (int id = 0; id <= 13; ++id) {
    Session s;
    ASSERT_EQ(zx_session_encoding_set(s, id), 0);
    char internal[64];
    char host[64];
    EXPECT_EQ(api_text_in(s, ascii.c_str(), internal, 60, 1), 0) << id;
    EXPECT_EQ(api_text_out(s, internal, host, 60, 1), 0) << id;
    EXPECT_EQ(std::string(host), ascii) << id;
    if (id != 1) {
      EXPECT_EQ(std::string(internal), ascii) << id;
    }
  }
  Session ebcdic;
  zx_session_encoding_set(ebcdic, 1);
  char out[8];
  EXPECT_EQ(api_text_out(ebcdic, "A1", out, 4, 1), 0);
  EXPECT_STREQ(out, "\xC1\xF1");

  const std::string long_ascii(2000, 'a');
  for (int id : {0, 7, 13})
    for (uint32_t options : {1u, 1u | ZX_OPT_TRUNCATE_ERROR, 1u | ZX_OPT_TRUNCATE_WARNING}) {
      Session s;
      zx_session_encoding_set(s, id);
      zx_options_set(s, options);
      const int expected = (options & ZX_OPT_TRUNCATE_ERROR) ? -9002 : (options & ZX_OPT_TRUNCATE_WARNING) ? 9002 : 0;
      std::vector<char> in(1025, 'Z');
      EXPECT_EQ(api_text_in_1024(s, long_ascii.c_str(), in.data(), 1), expected) << id << " " << options;
      EXPECT_EQ(std::string(in.data()), long_ascii.substr(0, 1024)) << id;
      std::vector<char> back(1025, 'Z');
      EXPECT_EQ(api_text_out(s, long_ascii.c_str(), back.data(), 1024, 1), expected) << id << " " << options;
      EXPECT_EQ(std::string(back.data()), long_ascii.substr(0, 1024)) << id;
    }
}

TEST(Encodings, UnconvertedCopyStaysInsideTheBuffers) {
  // Exact-size heap buffers, so that AddressSanitizer sees any overrun.
  const std::string text(2000, 'a');
  for (int id : {0, 13, 14, 15}) {
    Session s;
    zx_session_encoding_set(s, id);
    std::vector<char> in(16 + 1);
    EXPECT_EQ(api_text_in(s, text.c_str(), in.data(), 16, 0), 0);
    EXPECT_EQ(std::string(in.data()), text.substr(0, 16));
    std::vector<char> out(16 + (id >= 14 ? 2 : 1));
    EXPECT_EQ(api_text_out(s, text.c_str(), out.data(), 16, 0), 0);
    EXPECT_EQ(std::string(out.data()), text.substr(0, 16));
    // Converted UCS-2 output: 8 units and the 2-byte terminator fill 18 bytes.
    if (id >= 14) {
      std::vector<char> wide(16 + 2);
      api_text_out(s, text.c_str(), wide.data(), 16, 1);
      EXPECT_EQ(wide[16], 0);
      EXPECT_EQ(wide[17], 0);
    }
  }
  // The unconverted copy does not split a character either.
  Session s;
  char in[4];
  EXPECT_EQ(api_text_in(s, "ab\xC3\xA9", in, 3, 0), 0);
  EXPECT_STREQ(in, "ab");
}

// A text that names a file, folder, library or definition comes in whole or
// not at all, whatever the options word: the same text cut would name
// something else.  Each row is a text of internal length at the limit or one
// byte over it, its last character straddling the limit where it is wide.
TEST(Encodings, NamesComeInWholeOrAreRefused) {
  constexpr size_t LIMIT = 24;
  const std::string ascii_at(LIMIT, 'n');
  const std::string ucs2_at = [] {  // 24 internal bytes: 22 'n' and one é
    std::string t;
    for (int i = 0; i < 22; ++i) t += std::string("\0n", 2);
    return t + std::string("\0\xE9", 2) + ucs2_zero;
  }();
  const struct Row {
    const char* what;
    int encoding;
    int convert;
    std::string host;
    size_t internal;  // bytes it takes inside; 0: not convertible
  } rows[] = {
      {"ASCII at the limit", 0, 1, ascii_at, LIMIT},
      {"ASCII one over", 0, 1, ascii_at + "n", LIMIT + 1},
      {"Latin-1 é ending at the limit", 0, 1, std::string(LIMIT - 2, 'n') + "\xE9", LIMIT},
      {"Latin-1 é straddling the limit", 0, 1, std::string(LIMIT - 1, 'n') + "\xE9", LIMIT + 1},
      {"UTF-8 euro straddling the limit", 13, 1, std::string(LIMIT - 2, 'n') + "\xE2\x82\xAC", LIMIT + 1},
      {"UTF-8 cut off in a character", 13, 1, "ab\xE2\x82", 0},
      {"UCS-2 at the limit", 14, 1, ucs2_at, LIMIT},
      {"UCS-2 one over", 14, 1, std::string("\0n", 2) + ucs2_at, LIMIT + 1},
      {"unconverted at the limit", 0, 0, ascii_at, LIMIT},
      {"unconverted one over", 0, 0, ascii_at + "n", LIMIT + 1},
      {"unconverted in a UCS-2 session, one over", 14, 0, ascii_at + "n", LIMIT + 1},
  };
  for (const Row& row : rows)
    for (uint32_t options : {1u, 1u | ZX_OPT_TRUNCATE_WARNING, 1u | ZX_OPT_TRUNCATE_ERROR}) {
      SCOPED_TRACE(std::string(row.what) + ", options " + std::to_string(options));
      Session s;
      ASSERT_EQ(zx_session_encoding_set(s, row.encoding), 0);
      zx_options_set(s, options);
      std::vector<char> out(LIMIT + 1, 'Z');  // exact size: AddressSanitizer sees an overrun
      const int rc = api_name_in(s, row.host.c_str(), out.data(), LIMIT, row.convert, "library name");
      if (row.internal != 0 && row.internal <= LIMIT) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(std::strlen(out.data()), row.internal);
        EXPECT_EQ(s.error_count(), 0);
        continue;
      }
      EXPECT_EQ(rc, -9002);
      EXPECT_STREQ(out.data(), "");
      EXPECT_EQ(s.last_error_code(), -9002);
      zx_session_encoding_set(s, 13);  // the message read back as it is
      const std::string text = s.last_error_text();
      EXPECT_NE(text.find("library name"), std::string::npos) << text;
      EXPECT_NE(text.find(row.internal ? "limit of 24 bytes" : "not a whole text"), std::string::npos) << text;
    }
  Session s;
  std::string out = "x";
  EXPECT_EQ(api_name_in(s, nullptr, 8, 1, "file name", out), -7000);
  EXPECT_EQ(out, "");
  EXPECT_EQ(api_name_in(nullptr, "a", 8, 1, "file name", out), -101);
}

TEST(Encodings, ConvertersRefuseNullArguments) {
  Session s;
  char buf[8] = "x";
  EXPECT_EQ(api_text_in(nullptr, "a", buf, 4, 1), -101);
  EXPECT_EQ(api_text_in(s, nullptr, buf, 4, 1), -7000);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(api_text_out(s, "a", nullptr, 4, 1), -7000);
}

TEST(Encodings, SessionEncodingExports) {
  Session s;
  int id = -5;
  EXPECT_EQ(zx_session_encoding_get(s, &id), 0);
  EXPECT_EQ(id, 0);
  char name[330];
  EXPECT_EQ(zx_session_encoding_name_get(s, name), 0);
  EXPECT_STREQ(name, "ISO-8859-1 (Latin 1)");
  EXPECT_EQ(zx_session_encoding_set(s, 16), -7000);
  EXPECT_EQ(zx_session_encoding_set(s, -1), -7000);
  EXPECT_EQ(zx_session_encoding_set(s, 13), 0);
  zx_session_encoding_get(s, &id);
  EXPECT_EQ(id, 13);
  EXPECT_EQ(zx_aaaayk(s, "UTF-8", &id), 0);
  EXPECT_EQ(id, 13);
  EXPECT_EQ(zx_aaaayk(s, "utf-8", &id), -1);  // names are case-sensitive
  EXPECT_EQ(id, -1);

  EXPECT_EQ(zx_session_encoding_get(nullptr, &id), -101);
  EXPECT_EQ(zx_session_encoding_set(nullptr, 0), -101);
  EXPECT_EQ(zx_aaaayk(nullptr, "UTF-8", &id), -101);
  name[0] = 'x';
  EXPECT_EQ(zx_session_encoding_name_get(nullptr, name), -101);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(zx_session_encoding_get(s, nullptr), -7000);
  EXPECT_EQ(zx_session_encoding_name_get(s, nullptr), -7000);
  EXPECT_EQ(zx_aaaayk(s, "UTF-8", nullptr), -7000);
  EXPECT_EQ(zx_aaaayk(s, nullptr, &id), -7000);
  EXPECT_EQ(s.error_count(), 0);  // none of these records a message
}

TEST(Encodings, NamesRoundTripInEveryEncoding) {
  // The name comes out in the session's encoding and goes back in through it.
  for (int id = 0; id < ENCODING_COUNT; ++id) {
    Session s;
    ASSERT_EQ(zx_session_encoding_set(s, id), 0);
    char name[330];
    ASSERT_EQ(zx_session_encoding_name_get(s, name), 0) << id;
    int back = -5;
    EXPECT_EQ(zx_aaaayk(s, name, &back), 0) << id;
    EXPECT_EQ(back, id);
    char internal[321];
    EXPECT_EQ(encoding_name_get_by_id(id, internal), 0);
    int32_t by_name = -5;
    EXPECT_EQ(encoding_id_get_by_name(internal, &by_name), 0);
    EXPECT_EQ(by_name, id);
  }
  char internal[321] = "x";
  EXPECT_EQ(encoding_name_get_by_id(16, internal), -1);
  EXPECT_STREQ(internal, "");
}

TEST(Encodings, InternalHelpers) {
  Session s;
  int size = 0;
  EXPECT_EQ(encoding_char_size_min(*s.get(), 14, &size), 0);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(encoding_char_size_min(*s.get(), 7, &size), 0);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(encoding_char_size_min(*s.get(), 16, &size), -9001);
  char out[8];
  EXPECT_EQ(encoding_text_to_internal(*s.get(), 16, "a", out, 4), -9001);
  EXPECT_EQ(encoding_internal_to_text(*s.get(), -1, "a", out, 4), -9001);
  EXPECT_EQ(encoding_id_known(15), 1);
  EXPECT_EQ(encoding_id_known(16), 0);

  struct Case {
    unsigned char byte;
    int id;
    int32_t cp;
  } cases[] = {{0xC1, 1, 'A'},     {0x80, 7, 0x20AC}, {0xA1, 4, 0x0E01}, {0xDB, 4, -1},
               {0x80, 13, -1},     {0x41, 13, 'A'},   {0xE9, 14, 0xE9},  {0xE9, 15, 0xE9},
               {0x00, 0, -1},      {0xFD, 6, 0x131},  {0x41, 16, -1}};
  for (const Case& c : cases) EXPECT_EQ(encoding_char_to_codepoint(c.byte, c.id), c.cp) << int(c.byte) << "/" << c.id;
}

TEST(CharLayer, SteppingAndClasses) {
  int n = -1;
  EXPECT_EQ(uchar_toint("\xE2\x82\xAC!", &n), 0x20AC);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(uchar_toint("", &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_LT(uchar_toint("\xE2\x82", &n), 0);  // cut short by the terminator
  EXPECT_EQ(n, 2);
  EXPECT_LT(uchar_toint("\xED\xA0\x80", &n), 0);  // an encoded surrogate
  char buf[4];
  EXPECT_EQ(uchar_intcopy(0x1F600, buf, 3), 0);
  EXPECT_EQ(uchar_intcopy(0x1F600, buf, 4), 4);
  EXPECT_EQ(uchar_intcopy(0xD800, buf, 4), 0);
  EXPECT_STREQ(uchar_seek("a\xC3\xA9z", 2), "z");
  EXPECT_STREQ(uchar_seek("ab", 5), "");
  EXPECT_EQ(uchar_length("a\xC3\xA9z"), 3u);
  EXPECT_TRUE(uchar_isupper("\xC3\x89", &n));  // É
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(uchar_isupper("\xC3\xA9", &n));
  EXPECT_EQ(uchar_icomp("Stra\xC3\x9F" "e", "STRASSE"), 0);  // full case folding
  EXPECT_EQ(uchar_icomp("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);
  EXPECT_LT(uchar_icomp("abc", "ABD"), 0);
  EXPECT_EQ(uchar_icomp("Name", "nAME"), 0);
  EXPECT_NE(uchar_icomp("a\xFF", "a\xFE"), 0);  // broken texts are not all alike
  EXPECT_EQ(uchar_icomp("a\xFF", "a\xFF"), 0);
  for (int32_t cp : {0x20, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0xA0, 0x3000, 0x2028}) EXPECT_TRUE(uchar_isspace(cp)) << cp;
  for (int32_t cp : {0x61, 0, 0x08, 0x0E, 0x1C, 0x1F, 0x7F, 0x200B, -1, 0x110000}) EXPECT_FALSE(uchar_isspace(cp)) << cp;
  char trimmed[32];
  uchar_trim("\xC2\xA0 a b\xE3\x80\x80\t", trimmed, sizeof trimmed);
  EXPECT_STREQ(trimmed, "a b");
  EXPECT_EQ(uchar_bufcopy("a\xC3\xA9", trimmed, 3), 1u);
  EXPECT_STREQ(trimmed, "a");
  char plain[8];
  size_t w = uchar_upper("abc", 2, plain, sizeof plain);
  EXPECT_EQ(std::string(plain, w), "AB");
  w = uchar_lower("\xC3\x89X", 2, plain, 1);  // É does not fit in one byte
  EXPECT_EQ(w, 0u);
}
