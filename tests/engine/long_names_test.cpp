// Texts that name a file, folder, library or definition, given one byte
// longer than an export takes them: refused (-9002, the limit named), under
// every truncation option, and nothing on disk changes, in the base or
// beside it; at the limit they are taken.  A cut text would name another
// file: a path cut at its limit is a path beside the one meant.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/kb_fixture.h"
#include "support/test_support.h"

using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

namespace fs = std::filesystem;

constexpr int ENUSA = 29840;

// A base whose locale folder holds L1, EN and ENUSA, loaded for editing in
// an edit session (UTF-8 inside, Latin-1 at the interface), and a folder
// "out" beside it where long paths lead.
struct Base {
  TempDir dir;
  std::string root = dir.file("kb"), locale = root + "/locale", out = dir.file("out");
  Session s{nullptr, true};
  zx_lock* lock = nullptr;
  zx_lock* spare = nullptr;  // for the exports that take a lock of their own
  zx_xml_file* doc = nullptr;

  Base() {
    for (const char* iso : {"l1", "en", "enusa"})
      zxtest::encipher_fixture(s, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               locale + "/" + iso + ".loc");
    fs::create_directories(out);
    EXPECT_EQ(zx_zem_path_set(s, root.c_str()), 0);
    EXPECT_EQ(zx_lock_init(s, &lock), 0);
    EXPECT_EQ(zx_lock_init(s, &spare), 0);
    EXPECT_GE(zx_zem_locale_load_edit(s, ENUSA, ZX_LOAD_ALL, lock), 0) << s.last_error_text();
    EXPECT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &doc), 0);
  }
  ~Base() {
    zx_aaaaxj(s, doc);
    zx_zem_locale_unload_edit(s, ENUSA, lock);
    zx_lock_free(s, lock);
    zx_lock_free(s, spare);
  }

  // A path of exactly n bytes (internal text) in "out": folders of 200
  // bytes, made while the system takes them, then a last name.  The paths of
  // n and n + 1 bytes share their folders, so that one cut at n bytes is the
  // other.
  std::string path_of(size_t n) const {
    std::string p = out;
    while (n - p.size() > 260) {
      p += "/" + std::string(200, 'd');
      ::mkdir(p.c_str(), 0755);
    }
    return p + "/" + std::string(n - p.size() - 1, 'u');
  }

  // Every entry under the temporary folder: files with their bytes.
  std::map<std::string, std::string> all() const {
    std::map<std::string, std::string> entries;
    for (auto e = fs::recursive_directory_iterator(dir.path()); e != fs::recursive_directory_iterator(); ++e)
      entries[e->path().string()] = e->is_regular_file() ? read_file(e->path().string()) : "folder";
    return entries;
  }
};

// The entries made, changed or removed since before, each by the end of its
// path.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  auto shown = [](const std::string& path) { return path.size() > 60 ? "..." + path.substr(path.size() - 60) : path; };
  for (const auto& [path, bytes] : after)
    if (!before.count(path) || before.at(path) != bytes) out.push_back(shown(path));
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) out.push_back("removed " + shown(path));
  return out;
}

// What a row's text is: a path into "out", a list of such paths (each
// short enough to hold files the system can open), or a name.
enum class kind { path, list, name };

// The text of n internal bytes: ASCII, or ending in "é" (two bytes inside,
// one in Latin-1), which straddles the limit at n = limit + 1.
std::string host_text(const Base& b, kind k, size_t n, bool wide_end) {
  std::string t;
  if (k == kind::list)
    while (n - t.size() > 3500) t += b.path_of(3000) + ";";
  t += k == kind::path || k == kind::list ? b.path_of(n - t.size()) : std::string(n, 'n');
  if (wide_end) t.replace(t.size() - 2, 2, "\xE9");
  return t;
}

}  // namespace

TEST(LongNames, APathOrNameOverItsLimitIsRefusedAndNothingChanges) {
  using call = std::function<int(Base&, const char*)>;
  const struct Row {
    const char* what;
    size_t limit;
    kind k;
    call run;
    bool valid_at_limit;  // taken and done at the limit (else only not refused for its length)
    bool reports = true;  // the refusal is in the session's error list
  } rows[] = {
      {"zx_init root", 16384, kind::path,
       [](Base&, const char* t) {
         zx_session_info_* other = nullptr;
         const int rc = zx_init(&other, t);
         zx_close(other);
         return rc;
       },
       false, false},
      {"zx_zem_path_set", 16384, kind::path, [](Base& b, const char* t) { return zx_zem_path_set(b.s, t); }, false},
      {"zx_path_set", 16384, kind::list, [](Base& b, const char* t) { return zx_path_set(b.s, t); }, true},
      {"zx_lock_create", 16384, kind::path,
       [](Base& b, const char* t) { return zx_lock_create(b.s, t, 7, b.spare, nullptr); }, false},
      {"zx_xml_read", 1024, kind::path,
       [](Base& b, const char* t) {
         zx_xml_file* c = nullptr;
         const int rc = zx_xml_read(b.s, t, ZX_XML_ENCIPHERED, &c);
         zx_aaaaxj(b.s, c);
         return rc;
       },
       false},
      {"zx_aaaaxd", 1024, kind::path,
       [](Base& b, const char* t) { return zx_aaaaxd(b.s, 0, t, ZX_XML_ENCIPHERED, b.doc); }, true},
      {"zx_aaaaxg reference", 1024, kind::name,
       [](Base& b, const char* t) {
         return zx_aaaaxg(b.s, b.doc, "ref", ZX_XML_INCLUDE_REFERENCE, const_cast<char*>(t));
       },
       true},
      {"zx_file_exists", 4096, kind::path, [](Base& b, const char* t) { return zx_file_exists(b.s, t, 0, nullptr); },
       false},
      {"zx_zem_file_is_loaded", 4096, kind::name, [](Base& b, const char* t) { return zx_zem_file_is_loaded(b.s, t); },
       false},
      {"zx_locale_get_iso_name_from_filename", 4096, kind::name,
       [](Base& b, const char* t) {
         char iso[32];
         return zx_locale_get_iso_name_from_filename(b.s, t, iso);
       },
       true},
      {"zx_locale_get_file_name", 20, kind::name,
       [](Base& b, const char* t) {
         char name[4100];
         return zx_locale_get_file_name(b.s, t, name);
       },
       true},
      {"zx_parent_locale_nonloaded_get_from_file", 20, kind::name,
       [](Base& b, const char* t) {
         char iso[32];
         return zx_parent_locale_nonloaded_get_from_file(b.s, t, iso);
       },
       false},
      {"zx_vocabulary_load", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_vocabulary_load(b.s, t, nullptr, &i);
       },
       false},
      {"zx_aaaakv (regexlib load)", 16384, kind::name,
       [](Base& b, const char* t) {
         int32_t i = -1;
         return zx_aaaakv(b.s, t, nullptr, &i);
       },
       false},
      {"zx_chopper_load", 1024, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_chopper_load(b.s, t, &i);
       },
       false},
      {"zx_transf_scheme_load", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_transf_scheme_load(b.s, t, 0, -1, 0, &i);
       },
       false},
      {"zx_aaaace (grammar load)", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_aaaace(b.s, t, nullptr, &i);
       },
       false},
      {"zx_aaaacv (grammar lookup)", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_aaaacv(b.s, t, &i);
       },
       false},
      {"zx_chopper_index_get_by_name", 1024, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_chopper_index_get_by_name(b.s, t, &i);
       },
       true},
      {"zx_chopper_create", 1024, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_chopper_create(b.s, t, &i);
       },
       true},
      {"zx_aaaacl (grammar made)", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_aaaacl(b.s, t, &i);
       },
       true},
      {"zx_aaaaim (phonetics library made)", 4096, kind::name,
       [](Base& b, const char* t) {
         int32_t i = -1;
         return zx_aaaaim(b.s, t, &i);
       },
       true},
      {"zx_aaaaid (phonetics library read)", 4096, kind::name,
       [](Base& b, const char* t) { return zx_aaaaid(b.s, t, nullptr); }, false},
      {"zx_scheme_create_in_memory", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_scheme_create_in_memory(b.s, t, 0, &i);
       },
       true},
      {"zx_scheme_create folder", 16384, kind::path,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_scheme_create(b.s, t, "x", 0, b.spare, &i);
       },
       false},
      {"zx_scheme_create name", 4096, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_scheme_create(b.s, b.out.c_str(), t, 0, b.spare, &i);
       },
       false},
      {"zx_aaaaky (regexlib file made) folder", 16384, kind::path,
       [](Base& b, const char* t) { return zx_aaaaky(b.s, t, "x", b.spare); }, false},
      {"zx_aaaaky (regexlib file made) name", 4096, kind::name,
       [](Base& b, const char* t) { return zx_aaaaky(b.s, b.out.c_str(), t, b.spare); }, false},
      {"zx_aaabal (vocabulary file made) folder", 4096, kind::path,
       [](Base& b, const char* t) { return zx_aaabal(b.s, t, "x", b.spare); }, false},
      {"zx_chopper_edit_new name", 1024, kind::name,
       [](Base& b, const char* t) { return zx_chopper_edit_new(b.s, b.out.c_str(), t, b.spare); }, false},
      {"zx_aaaacq (grammar file made) folder", 16384, kind::path,
       [](Base& b, const char* t) { return zx_aaaacq(b.s, t, "x", b.spare); }, false},
      {"zx_aaaaof source", 4096, kind::path,
       [](Base& b, const char* t) { return zx_aaaaof(b.s, 0, t, (b.out + "/v").c_str()); }, false},
      {"zx_aaaaof target", 4096, kind::path,
       [](Base& b, const char* t) {
         return zx_aaaaof(b.s, 0, (std::string(TARVEX_TEST_KB) + "/vocab/small.vcb.xml").c_str(), t);
       },
       false},
      {"zx_zem_vlt_file_open", 4096, kind::path,
       [](Base& b, const char* t) {
         zem_vlt_file* h = nullptr;
         const int rc = zx_zem_vlt_file_open(b.s, t, 8, &h);
         if (h) zx_zem_vlt_file_close(h);
         return rc;
       },
       false},
      {"zx_parse_defn_index_get_by_name", 320, kind::name,
       [](Base& b, const char* t) {
         int i = -1;
         return zx_parse_defn_index_get_by_name(b.s, t, &i);
       },
       false},
      {"zx_parse_defn_vocabulary_add", 4096, kind::name,
       [](Base& b, const char* t) { return zx_parse_defn_vocabulary_add(b.s, 0, t, 0); }, false},
      {"zx_aaaajj (parse definition's grammar)", 4096, kind::name,
       [](Base& b, const char* t) { return zx_aaaajj(b.s, 0, t); }, false},
  };
  for (const Row& row : rows)
    for (bool wide_end : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (wide_end ? ", ending in a wide character" : ""));
      Base b;
      const std::string over = host_text(b, row.k, row.limit + 1, wide_end);
      // A user's files where the path cut at the limit leads, with the
      // extensions a write adds.
      if (row.k == kind::path && row.limit < 4000) {
        const std::string cut = b.path_of(row.limit + 1).substr(0, wide_end ? row.limit - 1 : row.limit);
        for (const char* ext : {"", ".zem", ".lck"}) write_file(cut + ext, "mine");
      }
      const std::string limit_text = " " + std::to_string(row.limit) + " bytes";
      for (uint32_t options : {1u, 1u | ZX_OPT_TRUNCATE_WARNING, 1u | ZX_OPT_TRUNCATE_ERROR}) {
        zx_options_set(b.s, options);
        const auto before = b.all();
        const int errors = b.s.error_count();
        EXPECT_EQ(row.run(b, over.c_str()), -9002) << options;
        if (row.reports) {
          EXPECT_EQ(b.s.error_count(), errors + 1) << options;
          EXPECT_NE(b.s.last_error_text().find(limit_text), std::string::npos) << b.s.last_error_text();
        }
        EXPECT_EQ(changed(before, b.all()), std::vector<std::string>{}) << options;
      }
      zx_options_set(b.s, 1u | ZX_OPT_TRUNCATE_ERROR);
      const int at = row.run(b, host_text(b, row.k, row.limit, wide_end).c_str());
      EXPECT_NE(at, -9002) << b.s.last_error_text();
      if (row.valid_at_limit) {
        EXPECT_GE(at, 0) << b.s.last_error_text();
      }
    }
}
