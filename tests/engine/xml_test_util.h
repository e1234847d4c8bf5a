// Helpers of the container suites: an RC4 + base64 encoder written apart from
// the engine's (so that a fault shared by the engine's reader and writer
// cannot hide), a deep comparison of containers, and fixture paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "engine/store/xml.h"

namespace xmltest {

// A container freed at scope end.
struct Owned {
  // Each Owned must be the only holder of its container, because the destructor frees f whatever
  // happened before; pass it on by reference, not by copy.
  zx_xml_file* f = nullptr;
  ~Owned() { zx::xml_file_free(nullptr, f); }
  zx_xml_file* operator->() const { return f; }
  zx_xml_file& operator*() const { return *f; }
};

inline std::string fixture(const std::string& name) { return std::string(TARVEX_TEST_KB) + "/xml/" + name; }

// RC4 key stream XORed over data.
inline std::string rc4(const std::string& data, const std::vector<uint8_t>& key) {
  // The key must not be empty, since the schedule below takes an index modulo key.size(). Masking
  // with 255 keeps j inside the 256 entries.
  uint8_t S[256];
  for (int i = 0; i < 256; ++i) S[i] = uint8_t(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + S[i] + key[size_t(i) % key.size()]) & 255;
    std::swap(S[i], S[j]);
  }
  std::string out = data;
  // Both indexes and S start afresh in each call, so a text must go through in one piece; a second
  // call with the same key turns the result back into the plain data.
  int i = 0, j = 0;
  for (char& c : out) {
    i = (i + 1) & 255;
    j = (j + S[i]) & 255;
    std::swap(S[i], S[j]);
    c = char(uint8_t(c) ^ S[(S[i] + S[j]) & 255]);
  }
  return out;
}

inline std::string base64(const std::string& in) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap for inputs under two bytes. Three bytes
  // form 24 bits, read out as four 6-bit indexes from the top: "Man" is 0x4D616E, giving 19, 22,
  // 5, 46 and so "TWFu".
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int k = 3; k >= 0; --k) out += A[(v >> (6 * k)) & 63];
  }
  // One byte left fills two characters: "M" (77) gives 19 and 16, so "TQ==". Two bytes left fill
  // three: "Ma" gives "TWE=".
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += A[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

inline const std::vector<uint8_t>& default_key() {
  static const std::vector<uint8_t> k = {0x5A, 0x17, 0xC9, 0x02};
  return k;
}

// The enciphered form of a plain document.
inline std::string encipher(const std::string& plain, const std::vector<uint8_t>& key = default_key()) {
  // The cipher runs over the whole text before the cut into lines. 54 is a multiple of 3, so a
  // full line is 72 characters without padding and only the last can end in "=": 100 bytes give
  // lines of 72 and 64 characters. Empty text gives no line.
  std::string c = rc4(plain, key), out;
  for (size_t i = 0; i < c.size(); i += 54) out += base64(c.substr(i, 54)) + "\r\n";
  return out;
}

inline void expect_equal(const zx_xml_file& a, const zx_xml_file& b, const std::string& where = "") {
  SCOPED_TRACE(where);
  EXPECT_STREQ(a.type, b.type);
  EXPECT_STREQ(a.version, b.version);
  // Counts are asserted because the loops index b by a's count. A failed assertion leaves only
  // this call; the caller, or the enclosing comparison, goes on.
  ASSERT_EQ(a.property_count, b.property_count);
  for (int i = 0; i < a.property_count; ++i) {
    EXPECT_STREQ(a.properties[i].name, b.properties[i].name);
    EXPECT_STREQ(a.properties[i].value, b.properties[i].value);
  }
  ASSERT_EQ(a.column_count, b.column_count);
  for (int i = 0; i < a.column_count; ++i) {
    EXPECT_EQ(a.columns[i].type, b.columns[i].type);
    EXPECT_STREQ(a.columns[i].name, b.columns[i].name);
  }
  // Empty slots are not part of a file: compare the keyed records in order.
  std::vector<const zx_xml_record*> ra, rb;
  // Slot numbers may differ between the two: keys k1, none, k2 match k1, k2, but not k2, k1.
  for (int i = 0; i < a.record_count; ++i)
    if (a.records[i].key) ra.push_back(&a.records[i]);
  for (int i = 0; i < b.record_count; ++i)
    if (b.records[i].key) rb.push_back(&b.records[i]);
  ASSERT_EQ(ra.size(), rb.size());
  for (size_t i = 0; i < ra.size(); ++i) {
    EXPECT_STREQ(ra[i]->key, rb[i]->key);
    // A missing value and an empty one count as different.
    EXPECT_EQ(ra[i]->value == nullptr, rb[i]->value == nullptr);
    if (ra[i]->value && rb[i]->value) {
      EXPECT_STREQ(ra[i]->value, rb[i]->value);
    }
    for (int c = 0; c < a.column_count; ++c) {
      EXPECT_EQ(ra[i]->fields[c].type, rb[i]->fields[c].type);
      // The column's type, not the field's, decides which member is compared.
      if (a.columns[c].type == ZX_XML_TYPE_TEXT)
        EXPECT_STREQ(ra[i]->fields[c].value.text, rb[i]->fields[c].value.text);
      else
        EXPECT_EQ(ra[i]->fields[c].value.number, rb[i]->fields[c].value.number);
    }
  }
  ASSERT_EQ(a.include_count, b.include_count);
  for (int i = 0; i < a.include_count; ++i) {
    EXPECT_EQ(a.includes[i].kind, b.includes[i].kind);
    EXPECT_STREQ(a.includes[i].name, b.includes[i].name);
    if (a.includes[i].kind == ZX_XML_INCLUDE_REFERENCE) {
      EXPECT_STREQ(a.includes[i].reference, b.includes[i].reference);
    }
    // A reference's container is there only when it was read from a file.
    if (a.includes[i].kind == ZX_XML_INCLUDE_EMBEDDED) {
      ASSERT_EQ(a.includes[i].file == nullptr, b.includes[i].file == nullptr);
    }
    // The path grows with the depth, so a difference two levels down is traced as "/outer/inner".
    if (a.includes[i].file && b.includes[i].file) expect_equal(*a.includes[i].file, *b.includes[i].file, where + "/" + a.includes[i].name);
  }
}

}  // namespace xmltest
