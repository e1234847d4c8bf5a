/*
 * Sets up a session on a temporary knowledge base and tears it down again. The constructor
 * enciphers the fixture files into the folder, sets the session's search path and encoding, then
 * loads one locale, under a lock when editing. Setup failures are reported as test expectations,
 * but the load's own result is only kept, so a test can examine a load that fails.
 */
#include "support/kb_fixture.h"

#include <filesystem>

namespace zxtest {

LocaleKb::LocaleKb(int32_t locale, std::initializer_list<Enciphered> files, const std::string& extra_path,
                   bool edit)
    : s_(nullptr, edit), locale_(locale) {
  std::filesystem::create_directories(dir_.file("locale"));
  {
    Session writer;
    for (const Enciphered& f : files)
      encipher_fixture(writer, std::string(TARVEX_TEST_KB) + "/" + f.from, dir_.file(f.to));
  }
  std::string path = dir_.file("locale") + ";" + dir_.path();
  if (!extra_path.empty()) path += ";" + extra_path;
  EXPECT_EQ(zx_path_set(s_, path.c_str()), 0);
  EXPECT_EQ(zx_session_encoding_set(s_, 13), 0);
  if (edit) {
    EXPECT_EQ(zx_lock_init(s_, &lock_), 0);
    load_rc_ = zx_zem_locale_load_edit(s_, locale_, ZX_LOAD_ALL, lock_);
  } else {
    load_rc_ = zx_zem_locale_load(s_, locale_, ZX_LOAD_ALL);
  }
}

LocaleKb::~LocaleKb() {
  // The lock is null unless the session was made for editing; the unload still uses it, so it is
  // freed last.
  if (lock_) {
    zx_zem_locale_unload_edit(s_, locale_, lock_);
    zx_lock_free(s_, lock_);
  }
}

void encipher_fixture(zx_session_info_* writer, const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
  zx_xml_file* c = nullptr;
  EXPECT_EQ(zx_xml_read(writer, from.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << from;
  EXPECT_EQ(zx_aaaaxd(writer, 0, to.c_str(), ZX_XML_ENCIPHERED, c), 0) << to;
  zx_aaaaxj(writer, c);
}

bool error_listed(zx_session_info_* s, int code, const std::string& text) {
  for (const auto& [c, t] : listed_errors(s))
    if (c == code && t == text) return true;
  return false;
}

}  // namespace zxtest
