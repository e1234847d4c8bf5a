// A session whose search path holds the fixture regexlibs, schemes and
// grammars and a vault of the small vocabulary, with a current locale that
// has a datatype and definitions a test fills in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"
#include "engine/library/regexlib/regx.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"
#include "defn_build.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace zxtest {

// The code of the locale that the fixture creates and makes current; reads through defn_read_all
// have to name it.
constexpr int32_t ENUSA = 29840;
constexpr int32_t TRTUR = 123792;

// All the set-up happens in the constructor and is checked with EXPECT, so a test carries on after
// a failed step and the first reported failure is the one to look at.
class SettingsKb {
 public:
  explicit SettingsKb(bool edit = false) : s_(nullptr, edit) {
    const std::string kb(TARVEX_TEST_KB);
    // The temporary folder comes first on the path, because the scheme and the grammar are written
    // there below.
    std::string path = dir_.path() + ";" + kb + "/regexlib;" + kb + "/scheme;" + kb + "/grammar;" + kb + "/chopinfo";
    EXPECT_EQ(zx_path_set(s_, path.c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(s_, 13), 0);
    // The vocabulary becomes known as "small.vcb", the name that tests pass to the vocabulary
    // setters.
    EXPECT_EQ(zx_aaaaof(s_, 0, (kb + "/vocab/small.vcb.xml").c_str(), "small.vcb"), 0) << s_.last_error_text();
    zx_xml_file* sch = nullptr;
    // Reads the scheme as plain XML and writes it enciphered into the temporary folder, where the
    // search path finds it. The grammar goes the same way.
    EXPECT_EQ(zx_xml_read(s_, (kb + "/scheme/streets.sch.xml").c_str(), ZX_XML_NAME_AS_IS, &sch), 0);
    EXPECT_EQ(zx_aaaaxd(s_, 0, (dir_.path() + "/streets.sch").c_str(), ZX_XML_ENCIPHERED, sch), 0);
    zx_aaaaxj(s_, sch);
    zx_xml_file* gmr = nullptr;
    EXPECT_EQ(zx_xml_read(s_, (kb + "/grammar/addr.gmr.xml").c_str(), ZX_XML_NAME_AS_IS, &gmr), 0);
    EXPECT_EQ(zx_aaaaxd(s_, 0, (dir_.path() + "/addr.gmr").c_str(), ZX_XML_ENCIPHERED, gmr), 0);
    zx_aaaaxj(s_, gmr);
    // The locale has to exist first, since add_datatype reaches its table through locale_. "Name"
    // then becomes datatype 0, which add_defn relies on.
    locale_ = &add_locale(ENUSA);
    add_datatype("Name", {"Given", "Middle", "Family"});
  }

  zx_session_info_* s() const { return s_.get(); }
  const Session& session() const { return s_; }
  zx::locale_record& locale() { return *locale_; }
  const std::string& folder() const { return dir_.path(); }

  // Makes the new locale the session's current one but leaves locale_ alone, so locale(), defn()
  // and add_defn() go on working with the first one.
  zx::locale_record& add_locale(int32_t code) {
    int32_t slot = -1;
    EXPECT_EQ(zx::locale_record_new(*s_.get(), &slot), 0);
    zx::locale_record* l = zx::locale_record_at(*s_.get(), slot);
    l->code = code;
    // Only a normal session gets the inherited table; an edit session does without it.
    if (!zx::is_edit(*s_.get())) {
      EXPECT_EQ(zx::defn_inherited_table_create(*s_.get(), *l), 0);
    }
    EXPECT_EQ(zx::locale_current_set(s_.get(), code), 0);
    return *l;
  }

  zx::datatype_record& add_datatype(const std::string& name, std::initializer_list<const char*> tokens) {
    return datatype_build(*s_.get(), zx::locale_defs_of(*locale_).datatypes, name, tokens);
  }

  // A definition of the kind on datatype 0; returns its index.
  int32_t add_defn(uint32_t kind, const std::string& name) {
    // Returns an index and not a reference, because an index still names the same record when the
    // table grows. The new record is the last one, hence count() - 1.
    zx::defn_table& t = zx::locale_defs_of(*locale_).tables[kind];
    defn_build(*s_.get(), t, kind, locale_->code, name).datatype = 0;
    return static_cast<int32_t>(t.count() - 1);
  }

  // There is no range check, so a test should assert the table's count before it asks for an index
  // that a read was meant to fill.
  zx::defn_record& defn(uint32_t kind, int32_t index) {
    return zx::locale_defs_of(*locale_).tables[kind].records[static_cast<size_t>(index)];
  }

  // Uses of a loaded regexlib / scheme / vocabulary (0 for a free slot).
  int regexlib_uses(int32_t i) const { return uses(s_.get()->zem->regexlibs, i); }
  int scheme_uses(int32_t i) const { return uses(s_.get()->zem->schemes, i); }
  int vocab_uses(int32_t i) const { return uses(s_.get()->zem->vocabularies, i); }
  int32_t regexlib_slot(const char* name) const { return slot_of(s_.get()->zem->regexlibs, name); }
  int32_t scheme_slot(const char* name) const { return slot_of(s_.get()->zem->schemes, name); }

 private:
  template <class T>
  static int uses(const T& table, int32_t i) {
    // A missing or free slot counts as 0 uses, so a loop over the whole table needs no test of its
    // own.
    auto* sl = table.at(i);
    return sl && sl->in_use() ? sl->uses : 0;
  }
  template <class T>
  static int32_t slot_of(const T& table, const char* name) {
    // Compares the beginning of the name only, so "names" finds "names.rgx". The first slot in use
    // that matches wins, and -1 means there is none.
    for (int32_t i = 0; i < table.size(); ++i)
      if (table.at(i)->in_use() && table.at(i)->name.rfind(name, 0) == 0) return i;
    return -1;
  }

  // Declared before s_, so the session is destroyed first and the folder with its library files
  // outlives it.
  TempDir dir_;
  Session s_;
  zx::locale_record* locale_ = nullptr;
};

// Parses a container from text (the plain form, "<file ...>" elements only).
inline zx_xml_file* parse_container(zx_session_info_* s, const std::string& body) {
  // The body is pasted in as it is. The caller owns the returned container and should test it for
  // null before use.
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml>\n" + body + "\n</tvxml>\n";
  zx_xml_file* f = nullptr;
  EXPECT_EQ(zx::xml_document_parse(s, doc.data(), doc.size(), "test", 0, &f), 0) << body;
  return f;
}

}  // namespace zxtest
