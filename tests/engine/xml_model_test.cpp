// The container in memory: properties, includes, columns, records, sort,
// dedupe, copy and move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/fault.h"
#include "engine/store/xml.h"
#include "support/test_support.h"
#include "xml_test_util.h"

using zxtest::Session;

namespace {

// Owns one container and frees it at the end of the scope, whether it made the container itself
// (type "T", version "1") or took over a pointer returned by the engine. Pass it by reference,
// since a copy would free the same container again. One test clears f before the destructor runs,
// so xml_file_free has to accept null.
struct Owned {
  zx_xml_file* f = nullptr;
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  Owned() { EXPECT_EQ(zx::xml_file_create(nullptr, "T", "1", &f), 0); }
  explicit Owned(zx_xml_file* g) : f(g) {}
  ~Owned() { zx::xml_file_free(nullptr, f); }
  zx_xml_file* operator->() const { return f; }
  zx_xml_file& operator*() const { return *f; }
};

// Renders the records in slot order as one string, so that order, values and empty slots can be
// checked in a single comparison. Slots holding key "a" with value "1", nothing, and key "b"
// without a value give "a=1 _ b ", with a space after the last one too.
std::string keys(const zx_xml_file& f) {
  std::string out;
  for (int i = 0; i < f.record_count; ++i) {
    out += f.records[i].key ? f.records[i].key : "_";
    if (f.records[i].value) out += std::string("=") + f.records[i].value;
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(XmlModel, BoolProperties) {
  // Only the four exact spellings are accepted. An empty or absent property gives the default, 7
  // here, and still returns 0. Other text returns -1 and leaves the flag alone, which is why those
  // rows expect the 99 it started with.
  struct Case {
    const char* value;  // null: absent
    int rc;
    int flag;
  } cases[] = {
      {"Yes", 0, 1}, {"Y", 0, 1}, {"No", 0, 0}, {"N", 0, 0}, {"", 0, 7}, {nullptr, 0, 7},
      {"yes", -1, 99}, {"no", -1, 99}, {"true", -1, 99}, {"Yes ", -1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Owned f;
    if (c.value) {
      ASSERT_EQ(zx::xml_property_add(nullptr, *f, "b", c.value), 0);
    }
    int flag = 99;
    const char* raw = nullptr;
    EXPECT_EQ(zx::xml_property_bool_get(nullptr, *f, "b", 7, &flag, &raw), c.rc);
    EXPECT_EQ(flag, c.flag);
    // The raw text comes back even when it is refused, and an absent property gives an empty
    // string instead of null.
    EXPECT_STREQ(raw, c.value ? c.value : "");
  }
  Owned f;
  // The third argument is the truth value and the fourth picks the short form: 1, 0 stores "Yes"
  // and 1, 1 stores "Y".
  ASSERT_EQ(zx::xml_property_bool_add(nullptr, *f, "a", 1, 0), 0);
  ASSERT_EQ(zx::xml_property_bool_add(nullptr, *f, "b", 0, 0), 0);
  ASSERT_EQ(zx::xml_property_bool_add(nullptr, *f, "c", 1, 1), 0);
  ASSERT_EQ(zx::xml_property_bool_add(nullptr, *f, "d", 0, 1), 0);
  EXPECT_STREQ(zx::xml_property_get(nullptr, *f, "a"), "Yes");
  EXPECT_STREQ(zx::xml_property_get(nullptr, *f, "b"), "No");
  EXPECT_STREQ(zx::xml_property_get(nullptr, *f, "c"), "Y");
  EXPECT_STREQ(zx::xml_property_get(nullptr, *f, "d"), "N");
  EXPECT_STREQ(zx::xml_property_get(nullptr, *f, "e"), "");
  // An absent property and an empty one both read as "", so only this call tells them apart.
  EXPECT_EQ(zx::xml_property_exists(nullptr, *f, "d"), 1);
  EXPECT_EQ(zx::xml_property_exists(nullptr, *f, "e"), 0);
}

TEST(XmlModel, ColumnsComeBeforeRecords) {
  Owned f;
  EXPECT_EQ(zx::xml_column_add(nullptr, *f, "bad", 0), -1);  // "NULL" type
  ASSERT_EQ(zx::xml_column_add(nullptr, *f, "a", ZX_XML_TYPE_INT), 0);
  // Duplicate column names are allowed, even with different types; the lookup below then finds the
  // later one.
  ASSERT_EQ(zx::xml_column_add(nullptr, *f, "a", ZX_XML_TYPE_TEXT), 0);
  int index = -5;
  EXPECT_EQ(zx::xml_column_index_get(nullptr, *f, "a", &index), 0);
  EXPECT_EQ(index, 1);  // searched from the last
  // A failed lookup sets the index to 0, which is also a valid column, so callers have to go by
  // the return code.
  EXPECT_EQ(zx::xml_column_index_get(nullptr, *f, "z", &index), -1);
  EXPECT_EQ(index, 0);
  // Zeroing leaves the text pointer of the second field null, which is the input for the null text
  // check below.
  zx_xml_field fields[2] = {};
  fields[0].type = ZX_XML_TYPE_INT;
  fields[1].type = ZX_XML_TYPE_TEXT;
  ASSERT_EQ(zx::xml_record_add(nullptr, *f, "k", nullptr, fields), 0);
  EXPECT_STREQ(f->records[0].fields[1].value.text, "");  // a null text field is held as empty
  // The record already holds two fields, so a third column would leave it one short. The call is
  // refused and the count stays at 2.
  EXPECT_EQ(zx::xml_column_add(nullptr, *f, "late", ZX_XML_TYPE_TEXT), -1);
  EXPECT_EQ(f->column_count, 2);
}

TEST(XmlModel, EmptySlotsAreReusedFromTheEnd) {
  Owned f;
  ASSERT_EQ(zx::xml_records_append_empty(nullptr, *f, 3), 0);
  ASSERT_EQ(zx::xml_records_append_empty(nullptr, *f, 0), 0);
  // The three adds fill the empty slots from the first of the trailing run onwards, so the order
  // is a b c and the array does not grow. The next add finds no slot left and makes a fourth.
  for (const char* k : {"a", "b", "c"}) ASSERT_EQ(zx::xml_record_add(nullptr, *f, k, nullptr, nullptr), 0);
  EXPECT_EQ(keys(*f), "a b c ");
  ASSERT_EQ(zx::xml_record_add(nullptr, *f, "d", nullptr, nullptr), 0);
  EXPECT_EQ(f->record_count, 4);
  // Only the trailing run of empty slots is reused.
  ASSERT_EQ(zx::xml_records_append_empty(nullptr, *f, 1), 0);
  // A null key is what makes a slot empty. This opens a hole at index 0 while the appended empty
  // slot stands at index 4; "e" takes index 4 and the hole stays.
  f->records[0].key = nullptr;
  ASSERT_EQ(zx::xml_record_add(nullptr, *f, "e", nullptr, nullptr), 0);
  EXPECT_EQ(keys(*f), "_ b c d e ");
}

TEST(XmlModel, SortIsStableWithEmptySlotsFirst) {
  Owned f;
  // The values record the order of insertion among equal keys, which shows whether the sort is
  // stable. The keys also pin byte order: "B" (0x42) comes before "a" (0x61), and the byte C3
  // counts as unsigned and so comes last.
  const char* recs[][2] = {{"b", "1"}, {"a", "1"}, {"b", "2"}, {"\xC3\xA9", "1"}, {"B", "1"}, {"a", "2"}};
  for (auto& r : recs) ASSERT_EQ(zx::xml_record_add(nullptr, *f, r[0], r[1], nullptr), 0);
  ASSERT_EQ(zx::xml_records_append_empty(nullptr, *f, 2), 0);
  // Removing duplicates compares neighbours, so it is refused with -5012 until the records have
  // been sorted.
  EXPECT_EQ(zx::xml_records_dedupe(nullptr, *f, [](const zx_xml_record&, const zx_xml_record&) { return true; }),
            -5012);
  ASSERT_EQ(zx::xml_records_sort(nullptr, *f), 0);
  EXPECT_TRUE(f->flags & ZX_XML_SORTED);
  EXPECT_EQ(keys(*f), "_ _ B=1 a=1 a=2 b=1 b=2 \xC3\xA9=1 ");
  // The comparison passes both keys to strcmp, so it relies on never being handed an empty slot,
  // whose key is null.
  auto same_key = [](const zx_xml_record& a, const zx_xml_record& b) { return std::strcmp(a.key, b.key) == 0; };
  // The result 7000 says that something was removed, and 0 that nothing was. The first record of
  // each run stays and the others become empty slots in place: a=2 and b=2 turn into "_". The
  // second call returns 0 and not -5012, so these holes do not end the sorted state.
  EXPECT_EQ(zx::xml_records_dedupe(nullptr, *f, same_key), 7000);
  EXPECT_EQ(keys(*f), "_ _ B=1 a=1 _ b=1 _ \xC3\xA9=1 ");
  EXPECT_EQ(zx::xml_records_dedupe(nullptr, *f, same_key), 0);
  // Adding clears the sorted flag.
  ASSERT_EQ(zx::xml_record_add(nullptr, *f, "z", nullptr, nullptr), 0);
  EXPECT_FALSE(f->flags & ZX_XML_SORTED);
}

TEST(XmlModel, DeepCopyIsEqualAndIndependent) {
  Owned src;
  ASSERT_EQ(zx::xml_property_add(nullptr, *src, "p", "v"), 0);
  ASSERT_EQ(zx::xml_column_add(nullptr, *src, "n", ZX_XML_TYPE_INT), 0);
  ASSERT_EQ(zx::xml_column_add(nullptr, *src, "t", ZX_XML_TYPE_TEXT), 0);
  zx_xml_field fl[2] = {};
  fl[0].type = ZX_XML_TYPE_INT;
  fl[0].value.number = -7;
  fl[1].type = ZX_XML_TYPE_TEXT;
  fl[1].value.text = const_cast<char*>("text");
  ASSERT_EQ(zx::xml_record_add(nullptr, *src, "k", "v", fl), 0);
  ASSERT_EQ(zx::xml_records_append_empty(nullptr, *src, 1), 0);
  ASSERT_EQ(zx::xml_record_add(nullptr, *src, "k2", nullptr, fl), 0);
  zx_xml_file* sub = nullptr;
  ASSERT_EQ(zx::xml_file_create(nullptr, "S", "2", &sub), 0);
  ASSERT_EQ(zx::xml_record_add(nullptr, *sub, "inner", nullptr, nullptr), 0);
  // From here the source owns the embedded container, so the test does not free it separately.
  ASSERT_EQ(zx::xml_include_add(nullptr, *src, "e", ZX_XML_INCLUDE_EMBEDDED, sub), 0);
  // The last argument depends on the kind of include: a container for an embedded one, a text for
  // a reference. The parameter is not const, hence the cast.
  ASSERT_EQ(zx::xml_include_add(nullptr, *src, "r", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>("lib")), 0);

  zx_xml_file* raw = nullptr;
  ASSERT_EQ(zx::xml_file_copy(nullptr, &raw, src.f), 0);
  Owned copy(raw);
  xmltest::expect_equal(*src, *copy);
  // Equal contents would also be found if the copy shared storage with its source; the differing
  // pointers rule that out.
  EXPECT_NE(copy->includes[0].file, src->includes[0].file);
  EXPECT_NE(copy->records[0].key, src->records[0].key);
  // Changing the copy leaves the source alone, and the copy outlives it.
  ASSERT_EQ(zx::xml_record_set_text(nullptr, *copy, 0, 1, "txt"), 0);
  ASSERT_EQ(zx::xml_property_set(nullptr, *copy, "p", "changed"), 0);
  EXPECT_STREQ(src->records[0].fields[1].value.text, "text");
  EXPECT_STREQ(zx::xml_property_get(nullptr, *src, "p"), "v");
  // The source is freed early so that the checks below read the copy alone. Its pointer is then
  // cleared, or the destructor would free it a second time.
  zx::xml_file_free(nullptr, src.f);
  src.f = nullptr;
  EXPECT_STREQ(copy->includes[0].file->records[0].key, "inner");
  EXPECT_STREQ(copy->includes[1].reference, "lib");

  // The 1 is only a non-null mark and is never dereferenced. It shows that copying from null
  // succeeds and sets the output to null.
  zx_xml_file* none = reinterpret_cast<zx_xml_file*>(1);
  EXPECT_EQ(zx::xml_file_copy(nullptr, &none, nullptr), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(XmlModel, IncludesRemoveAndMove) {
  Owned f;
  zx_xml_file* a = nullptr;
  ASSERT_EQ(zx::xml_file_create(nullptr, "A", "1", &a), 0);
  ASSERT_EQ(zx::xml_include_add(nullptr, *f, "a", ZX_XML_INCLUDE_EMBEDDED, a), 0);
  ASSERT_EQ(zx::xml_include_add(nullptr, *f, "r", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>("ref")), 0);
  // An unknown kind is refused and takes nothing over; the container still belongs to the first
  // include.
  EXPECT_EQ(zx::xml_include_add(nullptr, *f, "x", 3, a), -1);
  EXPECT_EQ(zx::xml_include_remove(nullptr, *f, 5), nullptr);
  EXPECT_EQ(zx::xml_include_remove(nullptr, *f, -1), nullptr);
  EXPECT_EQ(f->include_count, 2);

  zx_xml_file* moved_raw = nullptr;
  // The move creates a new container with the type of the old one and hands the includes over
  // without copying them, so the embedded pointer is still the same. The old container stays
  // usable, with no includes.
  ASSERT_EQ(zx::xml_includes_move(nullptr, &moved_raw, *f), 0);
  Owned moved(moved_raw);
  EXPECT_EQ(f->include_count, 0);
  EXPECT_STREQ(moved->type, "T");
  ASSERT_EQ(moved->include_count, 2);
  EXPECT_EQ(moved->includes[0].file, a);
  EXPECT_STREQ(moved->includes[1].reference, "ref");

  // Removing an embedded include passes its container to the caller, who now has to free it. The
  // later includes move down, so "r" goes from index 1 to 0.
  Owned taken(zx::xml_include_remove(nullptr, *moved, 0));
  EXPECT_EQ(taken.f, a);
  ASSERT_EQ(moved->include_count, 1);
  EXPECT_STREQ(moved->includes[0].name, "r");
}

TEST(XmlModel, TextThatCannotBeWrittenIsRefused) {
  const char* bad[] = {
      "\xC3",              // cut short
      "\xC3(",             // bad continuation
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // surrogate
      "\xEF\xBF\xBE",      // U+FFFE
      "\xF4\x8F\xBD\x81",  // U+10FF41: the range that carries control bytes
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
  };
  Session s;
  Owned f;
  ASSERT_EQ(zx::xml_column_add(s, *f, "t", ZX_XML_TYPE_TEXT), 0);
  // With a column defined, a record without fields fails with -1, a different error from the -7000
  // for bad text. Hence the calls in the loop supply fields that are otherwise good.
  ASSERT_EQ(zx::xml_record_add(s, *f, "ok", "ok", nullptr), -1);
  zx_xml_field good{};
  good.type = ZX_XML_TYPE_TEXT;
  good.value.text = const_cast<char*>("ok");
  // A four-byte character is accepted, so the refusals below are not about length or about lying
  // beyond U+FFFF.
  ASSERT_EQ(zx::xml_record_add(s, *f, "ok", "\xF0\x9F\x98\x80", &good), 0);
  for (const char* t : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(t)));
    zx_xml_field fl = good;
    fl.value.text = const_cast<char*>(t);
    // Each call places the bad text in a different spot and keeps the rest valid, so the refusal
    // can come only from that spot.
    EXPECT_EQ(zx::xml_record_add(s, *f, t, nullptr, &good), -7000);
    EXPECT_EQ(zx::xml_record_add(s, *f, "k", t, &good), -7000);
    EXPECT_EQ(zx::xml_record_add(s, *f, "k", nullptr, &fl), -7000);
    EXPECT_EQ(zx::xml_record_set(s, *f, 0, "k", t, &good), -7000);
    EXPECT_EQ(zx::xml_record_set_text(s, *f, 0, 0, t), -7000);
    EXPECT_EQ(zx::xml_property_add(s, *f, "p", t), -7000);
  }
  EXPECT_EQ(f->record_count, 1);
  // The refused record_set calls asked for the key "k". That "ok" is still there shows that the
  // texts are checked before the record is changed.
  EXPECT_STREQ(f->records[0].key, "ok");
  EXPECT_EQ(f->property_count, 0);
  EXPECT_EQ(s.last_error_code(), -7000);
}

TEST(XmlModel, NamesAreCutAtACharacterBoundary) {
  Owned f;
  // 30 ASCII bytes, then a two-byte character that would straddle byte 31.
  std::string name(30, 'n');
  // The name is now 32 bytes. A cut at 31 would keep C3 without A9, half a character, so the cut
  // falls back to 30.
  name += "\xC3\xA9";
  ASSERT_EQ(zx::xml_property_add(nullptr, *f, name.c_str(), "v"), 0);
  EXPECT_EQ(std::string(f->properties[0].name), std::string(30, 'n'));
}

TEST(XmlModel, AllocationFailureLeavesTheContainerValid) {
  Owned f;
  ASSERT_EQ(zx::xml_column_add(nullptr, *f, "t", ZX_XML_TYPE_TEXT), 0);
  zx_xml_field fl{};
  fl.type = ZX_XML_TYPE_TEXT;
  std::string big(40000, 'x');  // a piece larger than a storage block
  fl.value.text = &big[0];
  int added = 0;
  // Each n arms a different failure point. Disarming directly after the call keeps the fault away
  // from the checks and from the next pass.
  for (int n = 1; n < 12; ++n) {
    zx::fault_arm(n);
    int rc = zx::xml_record_add(nullptr, *f, "k", "value", &fl);
    zx::fault_disarm();
    ASSERT_TRUE(rc == 0 || rc == -1001) << rc;
    if (rc == 0) ++added;
    // The count is bounded only from below: the successful adds must all be there, while a failed
    // one is allowed to leave a slot behind.
    ASSERT_EQ(f->record_count >= added, true);
  }
  // Whatever happened, the container is still usable and writable.
  ASSERT_EQ(zx::xml_record_add(nullptr, *f, "last", nullptr, &fl), 0);
  std::string doc;
  // Writing the container out and reading it back goes through all that the failed adds may have
  // left, so a half-filled record would show up here.
  ASSERT_EQ(zx::xml_document_build(nullptr, *f, 0, doc), 0);
  zx_xml_file* back = nullptr;
  ASSERT_EQ(zx::xml_document_parse(nullptr, doc.data(), doc.size(), "mem", 0, &back), 0);
  Owned b(back);
  xmltest::expect_equal(*f, *b);
}

// The string storage packs texts of every size (from empty to past a whole
// block) into blocks of growing size; each text and field array stays whole
// and in place while more come, and field arrays stay aligned.
TEST(XmlModel, StoredTextsStayWholeAcrossBlocksOfEverySize) {
  Owned o;
  ASSERT_EQ(zx::xml_column_add(nullptr, *o, "Name", ZX_XML_TYPE_TEXT), 0);
  ASSERT_EQ(zx::xml_column_add(nullptr, *o, "Count", ZX_XML_TYPE_INT), 0);
  // The text follows from i alone, so the second loop can rebuild it instead of keeping copies.
  // Multiples of 97 give long texts, 33097 bytes for i = 97; the others vary, 5 bytes for i = 215
  // since 1505 % 1500 = 5.
  auto text_of = [](int i) {
    const size_t len = i % 97 == 0 ? 33000 + i : static_cast<size_t>(i * 7 % 1500);
    return std::string(len, static_cast<char>('a' + i % 26));
  };
  constexpr int N = 700;
  for (int i = 0; i < N; ++i) {
    // Both strings end with each pass, so the record has to hold its own copies of them.
    const std::string key = "k" + std::to_string(i), text = text_of(i);
    zx_xml_field fields[2] = {zx::xml_text_field(text.c_str()), {}};
    fields[1].type = ZX_XML_TYPE_INT;
    fields[1].value.number = i;
    // Every third record gets a null value, which must stay null and not turn into an empty text.
    ASSERT_EQ(zx::xml_record_add(nullptr, *o, key.c_str(), i % 3 ? text.c_str() : nullptr, fields), 0) << i;
  }
  ASSERT_EQ(o->record_count, N);
  // Checking starts only after all the adds, so that a text moved or overwritten by later growth
  // is noticed.
  for (int i = 0; i < N; ++i) {
    const zx_xml_record& r = o->records[i];
    const std::string text = text_of(i);
    EXPECT_EQ(r.key, "k" + std::to_string(i));
    if (i % 3)
      EXPECT_EQ(r.value, text) << i;
    else
      EXPECT_EQ(r.value, nullptr) << i;
    ASSERT_NE(r.fields, nullptr);
    // Field arrays share the storage with texts of odd lengths, so without padding one could start
    // at an address that is not valid for its type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.fields) % alignof(zx_xml_field), 0u) << i;
    EXPECT_EQ(zx::xml_field_text(r.fields[0]), text) << i;
    EXPECT_EQ(r.fields[1].value.number, i);
  }
}
