// Container files: the plain form written byte for byte, reading with its
// errors, reference includes, and the container exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/fault.h"
#include "engine/store/lock.h"
#include "engine/store/xml.h"
#include "support/test_support.h"
#include "xml_test_util.h"

using xmltest::fixture;
using xmltest::Owned;
using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

// The field only borrows the caller's pointer, so the text has to outlive every use of the field.
// The const_cast is there because the member takes a non-const pointer. The braces zero whatever
// this helper does not set.
zx_xml_field text_field(const char* t) {
  zx_xml_field f{};
  f.type = ZX_XML_TYPE_TEXT;
  f.value.text = const_cast<char*>(t);
  return f;
}
// Counterpart of text_field for integer columns. The type tag has to match the column the field is
// meant for, since adding an integer field to a text column is refused with -1 in
// RecordsThroughTheExports.
zx_xml_field int_field(int32_t n) {
  zx_xml_field f{};
  f.type = ZX_XML_TYPE_INT;
  f.value.number = n;
  return f;
}

// Serializes into memory, so that tests can compare whole documents as bytes. A failed build is
// recorded with EXPECT and whatever is in the string is still returned, so the caller's own
// comparison runs too. The flags go straight to the builder: ZX_XML_SORT and ZX_XML_ENCIPHERED are
// both passed through here.
std::string write_plain(zx_session_info_* s, zx_xml_file* f, int flags = 0) {
  std::string out;
  EXPECT_EQ(zx::xml_document_build(s, *f, flags, out), 0);
  return out;
}

// Containers built through the exports, each with the golden file it must
// give.
void build_empty(zx_session_info_* s, Owned& c) { ASSERT_EQ(zx_aaaaxe(s, "Datatype", "7.0", &c.f), 0); }

// Columns are added before the records, because each record's field array is matched against them
// by position. The texts "a&b" and "x<y" force escaping, and the second record covers an empty
// key, a null value, an empty text and a negative number in one go.
void build_columns(zx_session_info_* s, Owned& c) {
  ASSERT_EQ(zx_aaaaxe(s, "Zivivuruvu", "1.0", &c.f), 0);
  ASSERT_EQ(zx_aaaaxf(s, c.f, "Name", "a&b"), 0);
  ASSERT_EQ(zx::xml_column_add(s, *c, "Word", ZX_XML_TYPE_TEXT), 0);
  ASSERT_EQ(zx::xml_column_add(s, *c, "Count", ZX_XML_TYPE_INT), 0);
  // Order and types follow the columns just added: Word takes the text, Count takes the integer.
  // The same holds for the next array.
  zx_xml_field a[] = {text_field("x<y"), int_field(3)};
  ASSERT_EQ(zx_xml_addrec(s, c.f, "alpha", "v1", a), 0);
  zx_xml_field b[] = {text_field(""), int_field(-2)};
  ASSERT_EQ(zx_xml_addrec(s, c.f, "", nullptr, b), 0);
  ASSERT_EQ(zx::xml_records_append_empty(s, *c, 2), 0);  // empty slots are not written
}

// With no columns defined, a null field array is the right argument. The same null is refused as
// soon as the container has a column.
void build_nocolumns(zx_session_info_* s, Owned& c) {
  ASSERT_EQ(zx_aaaaxe(s, "List", "2.0", &c.f), 0);
  ASSERT_EQ(zx_xml_addrec(s, c.f, "one", "1", nullptr), 0);
  ASSERT_EQ(zx_xml_addrec(s, c.f, "two", nullptr, nullptr), 0);
  ASSERT_EQ(zx_xml_addrec(s, c.f, "", "default", nullptr), 0);  // a record without a key
}

// The inner container is not freed here: once it is added as an embedded include, the outer one
// owns it and frees it together with itself.
void build_embedded(zx_session_info_* s, Owned& c) {
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &c.f), 0);
  ASSERT_EQ(zx_aaaaxf(s, c.f, "Parent", "none"), 0);
  zx_xml_file* sub = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Datatype", "7.0", &sub), 0);
  ASSERT_EQ(zx_aaaaxg(s, c.f, "Datatype", ZX_XML_INCLUDE_EMBEDDED, sub), 0);
}

// The include's payload parameter serves both kinds: a container for an embedded include, a name
// for a reference. The kind decides how the pointer is read, so the two arguments must agree.
void build_reference(zx_session_info_* s, Owned& c) {
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &c.f), 0);
  ASSERT_EQ(zx_aaaaxg(s, c.f, "Lib", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>("ref_target")), 0);
}

// Pairs a fixture name with the function that builds the same container. The builders return void
// because the ASSERT macros of GoogleTest leave the function with a plain return.
struct Golden {
  const char* file;
  void (*build)(zx_session_info_*, Owned&);
};
// Both golden tests walk this table, so an entry added here is checked in the writing and in the
// reading direction.
const Golden goldens[] = {
    {"empty.xml", build_empty},         {"columns.xml", build_columns},     {"nocolumns.xml", build_nocolumns},
    {"embedded.xml", build_embedded},   {"reference.xml", build_reference},
};

}  // namespace

TEST(XmlPlainForm, WritesTheGoldenFiles) {
  Session s;
  TempDir dir;
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.file);
    Owned c;
    g.build(s, c);
    // A failed ASSERT inside a builder ends only the builder, not this test. This check stops the
    // test before a null container is dereferenced below.
    ASSERT_NE(c.f, nullptr);
    EXPECT_EQ(write_plain(s, c.f), read_file(fixture(g.file)));
    // The file export writes the same bytes (name gets ".xml").
    std::string base = dir.file(std::string(g.file).substr(0, std::string(g.file).size() - 4));
    // The last four characters were cut off, so "empty.xml" is passed as "empty", and with name
    // flags 0 the export puts the extension back. Passing the full name here would need
    // ZX_XML_NAME_AS_IS.
    ASSERT_EQ(zx_aaaaxd(s, 0, base.c_str(), 0, c.f), 0);
    EXPECT_EQ(read_file(base + ".xml"), read_file(fixture(g.file)));
  }
}

TEST(XmlPlainForm, GoldenFilesReadBackToTheSameBytes) {
  Session s;
  std::string folder = fixture("");
  // The container in reference.xml names "ref_target" without a folder, so the fixture folder has
  // to be on the session's path for that include to be found.
  ASSERT_EQ(zx_path_set(s, folder.c_str()), 0);
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.file);
    Owned read, built;
    // The fixture name already carries its extension, so it is taken as it is.
    ASSERT_EQ(zx_xml_read(s, fixture(g.file).c_str(), ZX_XML_NAME_AS_IS, &read.f), 0) << s.last_error_text();
    g.build(s, built);
    // Two checks complement each other: the structures are compared first, then the container just
    // read is written again and must give the bytes it came from.
    xmltest::expect_equal(*read, *built);
    EXPECT_EQ(write_plain(s, read.f), read_file(fixture(g.file)));
  }
}

TEST(XmlPlainForm, ReferenceIncludeReadsAndKeepsTheReferencedFile) {
  Session s;
  ASSERT_EQ(zx_path_set(s, fixture("").c_str()), 0);
  Owned c;
  ASSERT_EQ(zx_xml_read(s, "reference", 0, &c.f), 0) << s.last_error_text();
  ASSERT_EQ(c->include_count, 1);
  const zx_xml_include& inc = c->includes[0];
  EXPECT_EQ(inc.kind, ZX_XML_INCLUDE_REFERENCE);
  EXPECT_STREQ(inc.reference, "ref_target");
  // A reference include that has been read holds both the name and the loaded container. The name
  // has to survive, because writing gives back the reference and not the loaded contents, as the
  // round trip of reference.xml shows.
  ASSERT_NE(inc.file, nullptr);
  EXPECT_STREQ(inc.file->type, "Vocabulary");
  ASSERT_EQ(inc.file->record_count, 1);
  EXPECT_STREQ(inc.file->records[0].value, "NOUN");
}

// Every sample text is used as property name, property value, record key, record value and field
// text, so each place that escapes on writing and decodes on reading meets the same awkward input.
TEST(XmlPlainForm, AwkwardTextRoundTrips) {
  Session s;
  const char* texts[] = {
      "tab\there",  "a<b>c",           "amp & apos ' quot \"", "ctl \x01\x02\x1f\x7f end", "cr\r lf\n crlf\r\n",
      "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80 emoji", "  lead and trail  ", "",
  };
  Owned c;
  ASSERT_EQ(zx::xml_file_create(s, "Type <&>", "v\t1", &c.f), 0);
  ASSERT_EQ(zx::xml_column_add(s, *c, "Col \"1\"", ZX_XML_TYPE_TEXT), 0);
  for (const char* t : texts) {
    ASSERT_EQ(zx::xml_property_add(s, *c, t, t), 0);
    zx_xml_field f = text_field(t);
    ASSERT_EQ(zx::xml_record_add(s, *c, t, t, &f), 0);
  }
  // A reference name gets the same treatment as other text: it holds a markup character and a
  // control character.
  ASSERT_EQ(zx::xml_include_add(s, *c, "r", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>("a&b\x01")), 0);
  std::string doc = write_plain(s, c.f);
  // XML 1.0 does not allow most control characters, not even as character references, so they are
  // moved into a private use range by adding 0x10ff00. Tab is 0x09 and becomes 10ff09, and 0x7f
  // becomes 10ff7f. Reading has to undo this shift.
  EXPECT_NE(doc.find("tab&#x10ff09;here"), std::string::npos);
  EXPECT_NE(doc.find("a&lt;b&gt;c"), std::string::npos);
  EXPECT_NE(doc.find("&#x10ff7f;"), std::string::npos);
  // The cast matters where char is signed: the bytes of UTF-8 sequences would otherwise be
  // negative and fail the test. Line feeds are let through, every other byte below 32 must have
  // been escaped.
  for (char ch : doc) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 || ch == '\n') << int(ch);
  // The reference is not resolved: parse the document with the include's ref
  // replaced would need a file, so compare everything but the include.
  zx_xml_file* inc = zx::xml_include_remove(s, *c, 0);
  // Removing an include hands back its embedded container to the caller. This one is a reference
  // that was never loaded, so there is nothing to hand back or to free.
  EXPECT_EQ(inc, nullptr);
  doc = write_plain(s, c.f);
  Owned back;
  ASSERT_EQ(zx::xml_document_parse(s, doc.data(), doc.size(), "mem", 0, &back.f), 0) << s.last_error_text();
  xmltest::expect_equal(*c, *back);
}

TEST(XmlPlainForm, TheSortFlagSortsAfterReadingAndBeforeWriting) {
  Session s;
  Owned c;
  // The fixture stores the keys as "one", "two" and the empty key. Sorting on read moves the empty
  // key to the front, which the checks on records 0 and 2 rely on.
  ASSERT_EQ(zx_xml_read(s, fixture("nocolumns.xml").c_str(), ZX_XML_NAME_AS_IS | ZX_XML_SORT, &c.f), 0);
  EXPECT_TRUE(c->flags & ZX_XML_SORTED);
  ASSERT_EQ(c->record_count, 3);
  EXPECT_STREQ(c->records[0].key, "");
  EXPECT_STREQ(c->records[2].key, "two");
  // The new key goes in after the read has sorted, so only the sort flag on writing can bring "a"
  // in front of "one".
  ASSERT_EQ(zx_xml_addrec(s, c.f, "a", nullptr, nullptr), 0);
  std::string doc = write_plain(s, c.f, ZX_XML_SORT);
  // If "a" were missing, find would return npos, the largest value, and the comparison would fail
  // as it should.
  EXPECT_LT(doc.find("key=\"a\""), doc.find("key=\"one\""));
  EXPECT_TRUE(c->flags & ZX_XML_SORTED);
}

TEST(XmlPlainForm, IndentationStopsAt64Blanks) {
  Session s;
  Owned c;
  ASSERT_EQ(zx::xml_file_create(s, "T", "1", &c.f), 0);
  zx_xml_file* inner = c.f;
  // Each round embeds a new container in the one made before, giving 21 levels. That is deep
  // enough to pass the indentation cap and still within the nesting limit, since the document is
  // parsed back below.
  for (int i = 0; i < 20; ++i) {
    zx_xml_file* sub = nullptr;
    ASSERT_EQ(zx::xml_file_create(s, "T", "1", &sub), 0);
    ASSERT_EQ(zx::xml_include_add(s, *inner, "i", ZX_XML_INCLUDE_EMBEDDED, sub), 0);
    inner = sub;
  }
  std::string doc = write_plain(s, c.f);
  // The two searches pin the cap from both sides: no run of 65 blanks anywhere, yet some file
  // element is indented by exactly 64.
  EXPECT_EQ(doc.find(std::string(65, ' ')), std::string::npos);
  EXPECT_NE(doc.find(std::string(64, ' ') + "<file"), std::string::npos);
  Owned back;
  ASSERT_EQ(zx::xml_document_parse(s, doc.data(), doc.size(), "mem", 0, &back.f), 0);
  xmltest::expect_equal(*c, *back);
}

// ---------------------------------------------------------------------
// Reading errors
// ---------------------------------------------------------------------

TEST(XmlReadErrors, EachMalformedFixtureGivesItsCodeAndLine) {
  // The expected line is the one the error text names. The number in front of each fixture name
  // repeats the code without its sign.
  struct Case {
    const char* file;
    int code;
    int line;
  } cases[] = {
      {"5001_not_well_formed.xml", -5001, 5},     {"5002_data_before_property.xml", -5002, 7},
      {"5003_no_container.xml", -5003, 5},        {"5004_no_type.xml", -5004, 4},
      {"5005_no_version.xml", -5005, 4},          {"5006_property_no_name.xml", -5006, 5},
      {"5007_include_no_name.xml", -5007, 5},     {"5008_column_type.xml", -5008, 7},
      {"5009_fewer_records.xml", -5009, 8},       {"5010_fewer_columns.xml", -5010, 8},
      {"5011_field_no_column.xml", -5011, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new session for each case, so that the error count of 1 checked below belongs to this read
    // alone.
    Session s;
    std::string path = fixture(std::string("bad/") + c.file);
    // Any non-null pointer would do as a start value. It is never dereferenced, it only shows that
    // a failed read writes null to the output.
    zx_xml_file* out = reinterpret_cast<zx_xml_file*>(&s);  // must be cleared
    EXPECT_EQ(zx_xml_read(s, path.c_str(), ZX_XML_NAME_AS_IS, &out), c.code);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.error_count(), 1);
    EXPECT_EQ(s.last_error_code(), c.code);
    std::string want = "Read error at line " + std::to_string(c.line) + " in file " + path;
    // Only the beginning of the message is compared, so any detail that follows the path may
    // change without breaking the test.
    EXPECT_EQ(s.last_error_text().substr(0, want.size()), want) << s.last_error_text();
  }
}

// The accepted cases fix the element order: properties, then includes, then one data element.
// Anything out of place gives -5002. A record count that differs from the stated length gives
// -5009, whether the length is too small, absent or negative. More columns than the stated width
// give -5010, and "12x" in an integer column gives -5001.
TEST(XmlReadErrors, ElementOrderAndCounts) {
  // Wraps a body in the smallest valid frame, so that the verdict depends on the body alone. Cases
  // that test the frame or the prolog spell out their whole text.
  auto doc = [](const std::string& body) {
    return "<?xml version=\"1.0\"?><tvxml><file type=\"T\" version=\"1\">" + body + "</file></tvxml>";
  };
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {doc("<data length=\"0\"/>"), 0},
      {doc("<property name=\"a\">1</property><include name=\"i\"><file type=\"S\" version=\"1\"><data "
           "length=\"0\"/></file></include><data length=\"0\"/>"),
       0},
      {doc("<include name=\"i\"><file type=\"S\" version=\"1\"/></include><property name=\"a\"/>"), -5002},
      {doc("<data length=\"0\"/><data length=\"0\"/>"), -5002},
      {doc("<data length=\"1\"><record key=\"a\"/><layout width=\"0\"/></data>"), -5002},
      {doc("<data length=\"0\"><unknown/></data>"), -5002},
      {doc("<include name=\"i\"/>"), -5002},  // neither a container nor a reference
      {doc("<include name=\"i\"><file type=\"S\" version=\"1\"/><ref>x</ref></include>"), -5002},
      {doc("<data length=\"1\"><record key=\"a\"><value>v</value><field column=\"x\"/></record></data>"), -5002},
      {"<?xml version=\"1.0\"?><file type=\"T\" version=\"1\"/>", -5002},
      {doc("<data length=\"1\"><record key=\"a\"/><record key=\"b\"/></data>"), -5009},
      {doc("<data><record key=\"a\"/></data>"), -5009},
      {doc("<data length=\"-1\"/>"), -5009},
      {doc("<data length=\"0\"><layout width=\"1\"><column type=\"int\">a</column><column "
           "type=\"int\">b</column></layout></data>"),
       -5010},
      {doc("<data length=\"1\"><layout width=\"1\"><column type=\"int\">n</column></layout><record "
           "key=\"a\"><field column=\"n\">12x</field></record></data>"),
       -5001},
      {"<?xml version=\"1.0\"?><!DOCTYPE tvxml [<!ENTITY a \"aaaa\">]><tvxml/>", -5001},
      {"<?xml version=\"1.0\"?><!DOCTYPE tvxml SYSTEM \"tvxml.dtd\"><tvxml><file type=\"T\" "
       "version=\"1\"><property name=\"p\">&ext;</property><data length=\"0\"/></file></tvxml>",
       -5001},
      {"", -5001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Session s;
    Owned out;
    EXPECT_EQ(zx::xml_document_parse(s, c.text.data(), c.text.size(), "mem", 0, &out.f), c.code)
        << s.last_error_text();
    // The output is null exactly when the read fails, so no half-built container reaches the
    // caller.
    EXPECT_EQ(out.f == nullptr, c.code != 0);
  }
}

TEST(XmlReadErrors, EmbeddingDeeperThanTheLimitIsRefused) {
  std::string text = "<tvxml>";
  // One level more than allowed. Every level has its include before its data, and the innermost
  // include has a reference as content, so the element order is valid and only the depth is left
  // to refuse.
  const int depth = zx::XML_NEST_MAX + 1;
  for (int i = 0; i < depth; ++i) text += "<file type=\"T\" version=\"1\"><include name=\"i\">";
  text += "<ref>x</ref>";
  for (int i = 0; i < depth; ++i) text += "</include><data length=\"0\"/></file>";
  text += "</tvxml>";
  Session s;
  Owned out;
  EXPECT_EQ(zx::xml_document_parse(s, text.data(), text.size(), "mem", 0, &out.f), -5002);
  EXPECT_EQ(out.f, nullptr);
}

TEST(XmlReadErrors, MissingFileIsReportedWithMessage52) {
  Session s;
  TempDir dir;
  zx_xml_file* out = nullptr;
  EXPECT_EQ(zx_xml_read(s, dir.file("absent").c_str(), 0, &out), -801);
  EXPECT_EQ(out, nullptr);
  // The name is searched without its extension, so the match holds whether or not the message
  // shows one after it.
  EXPECT_NE(s.last_error_text().find("in file " + dir.file("absent")), std::string::npos);
}

// ---------------------------------------------------------------------
// Reference includes
// ---------------------------------------------------------------------

namespace {
// Builds a container whose only include is the given reference. The name is inserted without
// escaping, so it must not contain markup characters.
std::string ref_doc(const std::string& ref) {
  return "<?xml version=\"1.0\"?>\n<tvxml>\n<file type=\"T\" version=\"1\">\n<include name=\"r\"><ref>" + ref +
         "</ref></include>\n<data length=\"0\"/>\n</file>\n</tvxml>\n";
}
}  // namespace

// A reference must be a bare name that does not lead back to a file being read. The cases cover a
// file including itself, a loop over two files, a relative folder part, an absolute path and a
// lone "..", all refused with -7000.
TEST(XmlReferences, LoopsAndFolderPartsAreRefused) {
  TempDir dir;
  write_file(dir.file("self.xml"), ref_doc("self"));
  write_file(dir.file("ping.xml"), ref_doc("pong"));
  write_file(dir.file("pong.xml"), ref_doc("ping"));
  write_file(dir.file("up.xml"), ref_doc("../up"));
  write_file(dir.file("abs.xml"), ref_doc(dir.file("self")));
  write_file(dir.file("dots.xml"), ref_doc(".."));
  write_file(dir.file("missing.xml"), ref_doc("nowhere"));
  // pong is not read directly, it is reached through ping, which closes the loop on the second
  // file.
  const char* names[] = {"self", "ping", "up", "abs", "dots"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Session s;
    ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
    zx_xml_file* out = nullptr;
    EXPECT_EQ(zx_xml_read(s, name, 0, &out), -7000) << s.last_error_text();
    EXPECT_EQ(out, nullptr);
    // The failure may arise inside a nested read, as with ping and pong, but it must leave a
    // single error in the session and not one for each file passed on the way out.
    EXPECT_EQ(s.error_count(), 1);
    EXPECT_NE(s.last_error_text().find("Read error at line"), std::string::npos);
  }
  Session s;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  zx_xml_file* out = nullptr;
  // The name itself is acceptable here but no such file exists, so the code is the one for a
  // missing file, not the one for a refused name.
  EXPECT_EQ(zx_xml_read(s, "missing", 0, &out), -801);
  EXPECT_EQ(out, nullptr);
}

TEST(XmlReferences, AChainWithinTheLimitReads) {
  TempDir dir;
  // c0 refers to c1 and so on up to c4, which refers to c5. The last file is a copy of empty.xml
  // and has no include, so the chain ends there.
  for (int i = 0; i < 5; ++i) write_file(dir.file("c" + std::to_string(i) + ".xml"), ref_doc("c" + std::to_string(i + 1)));
  write_file(dir.file("c5.xml"), read_file(fixture("empty.xml")));
  Session s;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  Owned out;
  ASSERT_EQ(zx_xml_read(s, "c0", 0, &out.f), 0) << s.last_error_text();
  // A borrowed pointer that walks down the includes. The whole chain belongs to the outermost
  // container and must not be freed through this pointer.
  const zx_xml_file* f = out.f;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(f->include_count, 1);
    f = f->includes[0].file;
    ASSERT_NE(f, nullptr);
  }
  EXPECT_STREQ(f->type, "Datatype");
}

// ---------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------

TEST(XmlExports, EntryChecksAndProperties) {
  Session s;
  zx_xml_file* f = nullptr;
  // A missing session gives -101, while a missing required argument gives -7000.
  EXPECT_EQ(zx_aaaaxe(nullptr, "T", "1", &f), -101);
  EXPECT_EQ(zx_aaaaxe(s, nullptr, "1", &f), -7000);
  EXPECT_EQ(zx_xml_read(s, "x", 0, nullptr), -7000);
  // Names that are too long are cut and not refused: the type keeps 31 bytes and the version 15,
  // so "1.2.3.4.5.6.7.8.9" loses its last two characters.
  ASSERT_EQ(zx_aaaaxe(s, "A type name longer than thirty-one bytes", "1.2.3.4.5.6.7.8.9", &f), 0);
  EXPECT_STREQ(f->type, "A type name longer than thirty-");
  EXPECT_STREQ(f->version, "1.2.3.4.5.6.7.8");
  // The buffer starts with other text to show that asking for an absent property succeeds and
  // empties it. A caller cannot tell an absent property from an empty one by the return code.
  char value[1100] = "junk";
  EXPECT_EQ(zx_aaaaxh(s, f, "absent", value), 0);
  EXPECT_STREQ(value, "");
  ASSERT_EQ(zx_aaaaxf(s, f, "p", "one"), 0);
  // Adding does not replace: there are now two properties called "p". Getting and setting act on
  // the first one, so it becomes "three" while the second keeps "two".
  ASSERT_EQ(zx_aaaaxf(s, f, "p", "two"), 0);
  ASSERT_EQ(zx_aaaaxi(s, f, "p", "three"), 0);
  EXPECT_EQ(zx_aaaaxh(s, f, "p", value), 0);
  EXPECT_STREQ(value, "three");
  EXPECT_STREQ(f->properties[1].value, "two");
  // Setting a property that does not exist reports success but adds nothing, so the count stays at
  // 2.
  EXPECT_EQ(zx_aaaaxi(s, f, "absent", "x"), 0);
  EXPECT_EQ(f->property_count, 2);
  EXPECT_EQ(zx_aaaaxg(s, f, "i", 3, const_cast<char*>("x")), -1);
  // A container cannot be embedded in itself, nor in one that lies inside it. Such a cycle would
  // leave ownership without an end.
  EXPECT_EQ(zx_aaaaxg(s, f, "i", ZX_XML_INCLUDE_EMBEDDED, f), -1);
  zx_xml_file* sub = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "S", "1", &sub), 0);
  ASSERT_EQ(zx_aaaaxg(s, f, "sub", ZX_XML_INCLUDE_EMBEDDED, sub), 0);
  EXPECT_EQ(zx_aaaaxg(s, sub, "loop", ZX_XML_INCLUDE_EMBEDDED, f), -1);  // f is above sub
  // sub is not freed separately, because it goes with the container that embeds it. Freeing a null
  // container is allowed.
  EXPECT_EQ(zx_aaaaxj(s, f), 0);
  EXPECT_EQ(zx_aaaaxj(s, nullptr), 0);
}

TEST(XmlExports, DeletingAnIncludeFreesItAndMovesTheLaterOnesDown) {
  Session s;
  Owned c;
  ASSERT_EQ(zx_aaaaxe(s, "T", "1", &c.f), 0);
  for (const char* type : {"A", "B", "C"}) {
    zx_xml_file* sub = nullptr;
    ASSERT_EQ(zx_aaaaxe(s, type, "1", &sub), 0);
    // A property gives each embedded container some contents of its own, so that deleting the
    // include has more than the bare container to free.
    ASSERT_EQ(zx_aaaaxf(s, sub, "p", type), 0);
    ASSERT_EQ(zx_aaaaxg(s, c.f, type, ZX_XML_INCLUDE_EMBEDDED, sub), 0);
  }
  ASSERT_EQ(zx_aaaaxg(s, c.f, "R", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>("ref")), 0);
  EXPECT_EQ(zx_xml_include_delete(nullptr, c.f, 0), -101);
  EXPECT_EQ(zx_xml_include_delete(s, nullptr, 0), -7000);
  // Four includes exist at this point, with indexes 0 to 3, so these are the nearest values
  // outside on either side.
  for (int bad : {-1, 4}) {
    EXPECT_EQ(zx_xml_include_delete(s, c.f, bad), -2001) << bad;
    EXPECT_NE(s.last_error_text().find("outside"), std::string::npos) << s.last_error_text();
  }
  // Deleting B at index 1 turns A, B, C, R into A, C, R. The reference R moves from index 3 to 2,
  // which is why the next delete uses 2.
  EXPECT_EQ(zx_xml_include_delete(s, c.f, 1), 0);
  ASSERT_EQ(c->include_count, 3);
  EXPECT_STREQ(c->includes[0].name, "A");
  EXPECT_STREQ(c->includes[1].name, "C");
  EXPECT_STREQ(c->includes[1].file->type, "C");
  EXPECT_EQ(zx_xml_include_delete(s, c.f, 2), 0);  // a reference: nothing embedded to free
  EXPECT_EQ(c->include_count, 2);
}

TEST(XmlExports, RecordsThroughTheExports) {
  Session s;
  Owned c;
  ASSERT_EQ(zx_aaaaxe(s, "T", "1", &c.f), 0);
  ASSERT_EQ(zx::xml_column_add(s, *c, "w", ZX_XML_TYPE_TEXT), 0);
  zx_xml_field f = text_field("long enough");
  ASSERT_EQ(zx_xml_addrec(s, c.f, "k", "v", &f), 0);
  // The three refused adds must leave no record behind. The later calls depend on this, since they
  // treat index 1 as out of range with only one record present.
  EXPECT_EQ(zx_xml_addrec(s, c.f, "k", "v", nullptr), -1);  // fields missing
  zx_xml_field wrong = int_field(1);
  EXPECT_EQ(zx_xml_addrec(s, c.f, "k", "v", &wrong), -1);
  // The byte C3 announces a two-byte sequence, and "(" is not a valid second byte.
  EXPECT_EQ(zx_xml_addrec(s, c.f, "\xC3(", "v", &f), -7000);  // not UTF-8
  EXPECT_EQ(zx_xml_setrecstring(s, c.f, 0, 0, "short"), 0);
  EXPECT_STREQ(c->records[0].fields[0].value.text, "short");
  // The new text is longer than both texts the field has held so far, so it cannot simply be
  // written over the old one in place.
  EXPECT_EQ(zx_xml_setrecstring(s, c.f, 0, 0, "a much longer text than before"), 0);
  EXPECT_STREQ(c->records[0].fields[0].value.text, "a much longer text than before");
  EXPECT_EQ(zx_xml_setrecstring(s, c.f, 1, 0, "x"), -1);
  EXPECT_EQ(zx_xml_setrecstring(s, c.f, 0, 1, "x"), -1);
  zx_xml_field g = text_field("new");
  // Replaces key, value and fields together. A null value ends up as null, not as an empty string
  // and not as the value from before.
  EXPECT_EQ(zx_xml_setrec(s, c.f, 0, "k2", nullptr, &g), 0);
  EXPECT_STREQ(c->records[0].key, "k2");
  EXPECT_EQ(c->records[0].value, nullptr);
  EXPECT_STREQ(c->records[0].fields[0].value.text, "new");
  // Index 1 equals the record count. Setting a record does not append, so this is refused just
  // like a negative index.
  EXPECT_EQ(zx_xml_setrec(s, c.f, 1, "k", "v", &g), -1);
  EXPECT_EQ(zx_xml_setrec(s, c.f, -1, "k", "v", &g), -1);
}

TEST(XmlExports, FileExistsLooksForTheEncipheredForm) {
  Session s;
  TempDir dir;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  write_file(dir.file("a.zem"), "x");
  write_file(dir.file("b.tvd"), "x");
  write_file(dir.file("c.xml"), "x");
  write_file(dir.file("v.tvv"), "x");
  char full[16400];
  // With 0 as the third argument, both the .zem and the .tvd extension are found. With 1 it is
  // .tvv, without falling back to the others, as the last check shows for "a".
  EXPECT_EQ(zx_file_exists(s, "a", 0, full), 0);
  EXPECT_EQ(std::string(full), dir.file("a.zem"));
  EXPECT_EQ(zx_file_exists(s, "b", 0, full), 0);
  EXPECT_EQ(std::string(full), dir.file("b.tvd"));
  // A plain .xml file does not count as found, and the path buffer is emptied, so it cannot keep
  // the result of the call before.
  EXPECT_EQ(zx_file_exists(s, "c", 0, full), -1);
  EXPECT_STREQ(full, "");
  // The path buffer is optional: null asks only whether the file exists.
  EXPECT_EQ(zx_file_exists(s, "v", 1, nullptr), 0);
  EXPECT_EQ(zx_file_exists(s, "a", 1, full), -1);
}

TEST(XmlFiles, AFailedWriteLeavesTheOldFileWhole) {
  Session s;
  TempDir dir;
  Owned c;
  ASSERT_EQ(zx_aaaaxe(s, "T", "1", &c.f), 0);
  std::string target = dir.file("keep.xml");
  write_file(target, "old contents");
  // A missing folder cannot take the temporary file.
  EXPECT_EQ(zx_aaaaxd(s, 0, dir.file("no/such/folder/x").c_str(), 0, c.f), -6001);
  // An injected failure of any step of the write, or of an allocation.
  for (int n = 1; n < 10; ++n) {
    // Makes step n of the write fail. Raising n by one each round tries every step in turn.
    zx::io_fault_arm(n);
    int rc = zx_aaaaxd(s, 0, target.c_str(), ZX_XML_NAME_AS_IS, c.f);
    // The count is taken before disarming. Once n is beyond the steps seen, no fault has struck
    // and every step has been tried, so the loop ends. That last write succeeded and has replaced
    // the target.
    bool hit = n <= zx::io_fault_steps_seen();
    zx::io_fault_disarm();
    if (!hit) break;
    EXPECT_EQ(rc, -6001) << n;
    EXPECT_EQ(read_file(target), "old contents");
    // The text goes with the code the caller sees, naming the file.
    EXPECT_EQ(s.last_error_code(), -6001) << n;
    EXPECT_NE(s.last_error_text().find(target), std::string::npos) << s.last_error_text();
  }
  for (int n = 1; n < 10; ++n) {
    // The old contents are put back each round, because a round in which the write succeeds
    // replaces them, and so did the last round of the loop above.
    write_file(target, "old contents");
    zx::fault_arm(n);
    int rc = zx_aaaaxd(s, 0, target.c_str(), ZX_XML_NAME_AS_IS, c.f);
    bool hit = n <= zx::fault_steps_seen();
    zx::fault_disarm();
    if (!hit) break;
    if (rc == 0) continue;  // the step was not on the write path
    // The code depends on where the allocation failed, so either is accepted. The old file must be
    // intact in both cases.
    EXPECT_TRUE(rc == -6001 || rc == -1001) << rc;
    EXPECT_EQ(read_file(target), "old contents");
  }
  ASSERT_EQ(zx_aaaaxd(s, 0, target.c_str(), ZX_XML_NAME_AS_IS, c.f), 0);
  EXPECT_EQ(read_file(target), write_plain(s, c.f));
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) != std::filesystem::directory_iterator(), true);
  // Counts the entries directly in the folder. Only the target may be there, so this would also
  // catch a folder created by the failed write to a missing path.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no temporary left behind
}

TEST(XmlFiles, BareNameWritesGoToTheFileFoundOrTheFirstFolder) {
  Session s;
  TempDir a, b;
  // The order matters: the first folder takes new files, while a file that exists in a later
  // folder is overwritten where it is found. So "there" goes to b and "new" goes to a.
  ASSERT_EQ(zx_path_set(s, (a.path() + ";" + b.path()).c_str()), 0);
  write_file(b.file("there.xml"), "old");
  Owned c;
  ASSERT_EQ(zx_aaaaxe(s, "T", "1", &c.f), 0);
  ASSERT_EQ(zx_aaaaxd(s, 0, "there", 0, c.f), 0);
  EXPECT_EQ(read_file(b.file("there.xml")), write_plain(s, c.f));
  EXPECT_FALSE(std::filesystem::exists(a.file("there.xml")));
  ASSERT_EQ(zx_aaaaxd(s, 0, "new", 0, c.f), 0);
  EXPECT_TRUE(std::filesystem::exists(a.file("new.xml")));
}

TEST(XmlFiles, ReadingUnderInjectedAllocationFailuresNeverLeaks) {
  Session s;
  ASSERT_EQ(zx_path_set(s, fixture("").c_str()), 0);
  const char* names[] = {"columns", "embedded", "reference"};
  for (const char* name : names) {
    // Fails allocation n of the read, for rising n. The upper bound only caps the loop, which
    // normally ends once a read succeeds without reaching the armed step.
    for (int n = 1; n < 200; ++n) {
      zx_xml_file* out = nullptr;
      zx::fault_arm(n);
      int rc = zx_xml_read(s, name, 0, &out);
      int seen = zx::fault_steps_seen();
      zx::fault_disarm();
      if (rc == 0) {
        // A read can succeed although a step failed, if that step was not essential. The container
        // has to be freed either way, but only a round beyond the last step ends the sweep.
        zx::xml_file_free(nullptr, out);
        if (n > seen) break;
        continue;
      }
      EXPECT_EQ(rc, -1001) << name << " step " << n;
      EXPECT_EQ(out, nullptr);
    }
  }
}

// ---------------------------------------------------------------------
// Locked reading and writing
// ---------------------------------------------------------------------

namespace {

// Holds a lock for the length of a scope. It must be declared after its session, so that it is
// destroyed first, because freeing the lock still uses the session. The tests rely on the scope's
// end to remove the .lck files.
struct Lock {
  zx_session_info_* s;
  zx_lock* l = nullptr;
  explicit Lock(zx_session_info_* sess) : s(sess) { EXPECT_EQ(zx_lock_init(s, &l), 0); }
  ~Lock() { zx_lock_free(s, l); }
};

bool exists(const std::string& p) { return std::filesystem::exists(p); }

}  // namespace

TEST(XmlLocks, LockedReadTakesTheLockAndAFailedOneGivesBackOnlyItsOwn) {
  TempDir dir;
  write_file(dir.file("good.xml"), read_file(fixture("columns.xml")));
  write_file(dir.file("other.xml"), read_file(fixture("empty.xml")));
  write_file(dir.file("bad.xml"), read_file(fixture("bad/5009_fewer_records.xml")));
  Session s;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);

  {  // Success: the lock holds the file while it lives.
    Lock lock(s);
    Owned c;
    ASSERT_EQ(zx::xml_file_read_locked(s, "good", 0, lock.l, &c.f), 0) << s.last_error_text();
    EXPECT_EQ(c->record_count, 2);
    EXPECT_EQ(lock.l->active, 1);
    EXPECT_TRUE(exists(dir.file("good.xml.lck")));
  }
  EXPECT_FALSE(exists(dir.file("good.xml.lck")));

  {  // A failed read on a fresh lock leaves it inactive.
    Lock lock(s);
    zx_xml_file* out = nullptr;
    // The file is locked before its contents turn out to be bad, so the failed read has to undo
    // the hold it took.
    EXPECT_EQ(zx::xml_file_read_locked(s, "bad", 0, lock.l, &out), -5009);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lock.l->active, 0);
    EXPECT_FALSE(exists(dir.file("bad.xml.lck")));
  }
  {  // On a lock that holds other files, only the added hold goes.
    Lock lock(s);
    // The hold on "other" comes first, which makes "bad" a secondary hold. After the failed read
    // the secondary count must be back at 0 with the first hold untouched.
    ASSERT_EQ(zx_lock_create(s, "other", 3, lock.l, nullptr), 0);
    zx_xml_file* out = nullptr;
    EXPECT_EQ(zx::xml_file_read_locked(s, "bad", 0, lock.l, &out), -5009);
    EXPECT_EQ(lock.l->active, 1);
    EXPECT_EQ(lock.l->secondary_count, 0);
    EXPECT_TRUE(exists(dir.file("other.xml.lck")));
    EXPECT_FALSE(exists(dir.file("bad.xml.lck")));
    // A file the lock held before the failed read stays held.
    ASSERT_EQ(zx_lock_create(s, "bad", 3, lock.l, nullptr), 0);
    // This time the hold on "bad" was there before the read, so the failed read added nothing and
    // may release nothing.
    EXPECT_EQ(zx::xml_file_read_locked(s, "bad", 0, lock.l, &out), -5009);
    EXPECT_EQ(lock.l->secondary_count, 1);
    EXPECT_TRUE(exists(dir.file("bad.xml.lck")));
    // Another session cannot read it locked.
    Session t;
    ASSERT_EQ(zx_path_set(t, dir.path().c_str()), 0);
    Lock theirs(t);
    // The file is held by the first session, which gives -802. The second session's own lock must
    // stay inactive.
    EXPECT_EQ(zx::xml_file_read_locked(t, "other", 0, theirs.l, &out), -802);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(theirs.l->active, 0);
  }
  EXPECT_FALSE(exists(dir.file("other.xml.lck")));
  EXPECT_FALSE(exists(dir.file("bad.xml.lck")));
}

TEST(XmlLocks, LockedWriteNeedsTheLock) {
  TempDir dir;
  write_file(dir.file("lib.zem"), "");
  Session s, t;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  Owned c;
  ASSERT_EQ(zx::xml_file_create(s, "T", "1", &c.f), 0);
  Lock lock(s);
  // The lock has been set up but holds no file yet, so there is nothing it allows to be written.
  EXPECT_EQ(zx::xml_file_write_locked(s, ZX_XML_ENCIPHERED, 0, lock.l, *c), -10000);
  EXPECT_EQ(s.last_error_code(), -10000);
  ASSERT_EQ(zx::file_create_locked(s, nullptr, "lib", ZX_XML_ENCIPHERED, lock.l), 0);
  // The lock is active but belongs to session s, so the same call through t gets a different code.
  EXPECT_EQ(zx::xml_file_write_locked(t, ZX_XML_ENCIPHERED, 0, lock.l, *c), -10001);
  // No file name is passed: the lock determines which file is written.
  ASSERT_EQ(zx::xml_file_write_locked(s, ZX_XML_ENCIPHERED, 0, lock.l, *c), 0);
  Owned back;
  ASSERT_EQ(zx::xml_file_read_locked(s, "lib", ZX_XML_ENCIPHERED, lock.l, &back.f), 0) << s.last_error_text();
  xmltest::expect_equal(*c, *back);

  // A new file is created empty in the first folder and locked; an existing
  // one is not cut.
  Lock second(s);
  // With a null folder, the file is made in the first folder of the path.
  ASSERT_EQ(zx::file_create_locked(s, nullptr, "fresh", 0, second.l), 0);
  EXPECT_TRUE(exists(dir.file("fresh.xml")));
  EXPECT_TRUE(exists(dir.file("fresh.xml.lck")));
  std::string before = read_file(dir.file("lib.zem"));
  // Called with a folder and without a lock on a file that now has contents. It succeeds and must
  // leave the bytes as they are.
  ASSERT_EQ(zx::file_create_locked(s, dir.path().c_str(), "lib", ZX_XML_ENCIPHERED, nullptr), 0);
  EXPECT_EQ(read_file(dir.file("lib.zem")), before);
}

TEST(XmlLocks, WithLockingOffReadsByNameAndWritesAreRefused) {
  TempDir dir;
  write_file(dir.file("good.xml"), read_file(fixture("columns.xml")));
  Session s;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  // The flag is added to the current options, so the others keep their values.
  zx_options_set(s, zx_options_get(s) | ZX_OPT_LOCKING_OFF);
  Lock lock(s);
  Owned c;
  ASSERT_EQ(zx::xml_file_read_locked(s, "good", 0, lock.l, &c.f), 0);
  EXPECT_EQ(lock.l->active, 0);
  EXPECT_FALSE(exists(dir.file("good.xml.lck")));
  // With locking off the lock never becomes active, so writing fails with the same code as for a
  // lock that holds nothing.
  EXPECT_EQ(zx::xml_file_write_locked(s, 0, 0, lock.l, *c), -10000);
}

namespace {

// A source that states fewer bytes than it gives (a file that grew after its
// size was taken).
struct understated_source : zx::xml_source_memory {
  using xml_source_memory::xml_source_memory;
  // States 8 bytes whatever the length, while the base class still delivers all of them. The
  // reader may use the figure to size a buffer but has to go on reading until the source ends.
  long long size_hint() const override { return 8; }
};

}  // namespace

// The reader sizes its buffers by the source's size: documents of every size
// around its piece, plain and enciphered, read back whole, also from a source
// that gives more than it stated.
TEST(XmlPlainForm, DocumentsOfEverySizeReadWholeWhateverTheSourceStates) {
  Session s;
  for (int records : {0, 1, 22, 26, 30, 60, 240, 700}) {
    Owned c;
    ASSERT_EQ(zx::xml_file_create(s, "Sized", "1", &c.f), 0);
    for (int i = 0; i < records; ++i) {
      // Value lengths run from 0 to 39 and start over, so records differ in size and the ends of
      // the reader's pieces fall at varying places within them.
      const std::string key = "key " + std::to_string(i), value(static_cast<size_t>(i % 40), 'v');
      ASSERT_EQ(zx::xml_record_add(s, *c, key.c_str(), value.c_str(), nullptr), 0);
    }
    for (int flags : {0, ZX_XML_ENCIPHERED}) {
      SCOPED_TRACE(testing::Message() << records << " records, flags " << flags);
      // With ZX_XML_ENCIPHERED the result is binary, so it is passed on with its size and not as a
      // terminated string.
      const std::string doc = write_plain(s, c.f, flags);
      Owned exact, under;
      zx::xml_source_memory src(doc.data(), doc.size());
      ASSERT_EQ(zx::xml_document_read(s, src, "mem", flags, nullptr, &exact.f), 0) << s.last_error_text();
      xmltest::expect_equal(*c, *exact);
      // The same bytes are read again through the understating source, and the result must equal
      // the original just as the first read did.
      understated_source small(doc.data(), doc.size());
      ASSERT_EQ(zx::xml_document_read(s, small, "mem", flags, nullptr, &under.f), 0) << s.last_error_text();
      xmltest::expect_equal(*c, *under);
    }
  }
}
