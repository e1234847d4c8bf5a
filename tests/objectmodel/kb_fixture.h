// Knowledge bases for the object model's suites: a temporary root whose
// locale files are the plain fixtures of tests/kb/locale (or of another
// fixture folder), written by the engine in the stored form a test asks
// for; and a second engine session that plays another process holding
// locks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvex82.h"

#include "../support/in_folder.h"

namespace tvpptest {

namespace fs = std::filesystem;

// The stored forms of a locale file.
enum class Form { Zem, Tvd, Plain };

struct LocaleFile {
  const char* file;  // fixture base name, "enusa" for tests/kb/locale/enusa.loc.xml
  Form form = Form::Zem;
  const char* folder = "locale";  // the fixture folder under tests/kb
};

class Kb {
 public:
  explicit Kb(std::initializer_list<LocaleFile> files = {}) {
    std::string pattern = (fs::temp_directory_path() / "tvpp-kb-XXXXXX").string();
    EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/locale");
    for (const LocaleFile& f : files) Add(f.file, f.form, f.folder);
  }
  ~Kb() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Kb(const Kb&) = delete;
  Kb& operator=(const Kb&) = delete;

  // Writes tests/kb/<folder>/<file>.loc.xml into the root's locale folder.
  void Add(const std::string& file, Form form, const std::string& folder = "locale") {
    const std::string source = std::string(TVPP_TEST_KB) + "/" + folder + "/" + file + ".loc.xml";
    if (form == Form::Plain) {
      fs::copy_file(source, Locale(file + ".loc.xml"), fs::copy_options::overwrite_existing);
      return;
    }
    // The older form is written beside the folder, so that a ".zem" of the
    // same locale stays.
    const std::string target = form == Form::Tvd ? root_ + "/" + file + ".loc" : Locale(file + ".loc");
    Encipher(source, target);
    if (form == Form::Tvd) fs::rename(target + ".zem", Locale(file + ".loc.tvd"));
  }

  // Writes the library fixture tests/kb/<folder>/<file>.xml enciphered into
  // the root's folder of that name, where the engine looks for it
  // ("grammar", "addr.gmr").
  // from names another fixture folder to take it from ("ident").
  void AddLibrary(const std::string& folder, const std::string& file, const std::string& from = std::string()) {
    fs::create_directories(root_ + "/" + folder);
    const std::string source = from.empty() ? folder : from;
    Encipher(std::string(TVPP_TEST_KB) + "/" + source + "/" + file + ".xml", root_ + "/" + folder + "/" + file);
  }

  // Writes the vocabulary fixture tests/kb/vocab/<file>.xml (or of the
  // folder from) in the vault form into the root's "vocab" folder
  // ("small.vcb").
  void AddVocabulary(const std::string& file, const std::string& from = "vocab") {
    fs::create_directories(root_ + "/vocab");
    zx_session_info_* writer = nullptr;
    ASSERT_EQ(zx_init(&writer, nullptr), 0);
    const std::string source = std::string(TVPP_TEST_KB) + "/" + from + "/" + file + ".xml";
    EXPECT_EQ(zx_aaaaof(writer, 0, source.c_str(), (root_ + "/vocab/" + file).c_str()), 0) << source;
    zx_close(writer);
  }

  const std::string& root() const { return root_; }
  std::string Locale(const std::string& name) const { return root_ + "/locale/" + name; }

  // Every file a save set aside, journalled or wrote on the side and did not
  // remove, under the root: kept copies, save journals, temporary files.
  std::vector<std::string> KeptFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (name.rfind(".save-journal.", 0) == 0 || ext == ".kept" || ext == ".tmp") found.push_back(name);
    }
    return found;
  }

  // Every lock file under the root.
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.path().extension() == ".lck") found.push_back(entry.path().filename().string());
    return found;
  }

 private:
  // The plain container file source written to target + ".zem".
  static void Encipher(const std::string& source, const std::string& target) {
    zx_session_info_* writer = nullptr;
    ASSERT_EQ(zx_init(&writer, nullptr), 0);
    zx_xml_file* document = nullptr;
    EXPECT_EQ(zx_xml_read(writer, source.c_str(), ZX_XML_NAME_AS_IS, &document), 0) << source;
    EXPECT_EQ(zx_aaaaxd(writer, 0, target.c_str(), ZX_XML_ENCIPHERED, document), 0) << target;
    zx_aaaaxj(writer, document);
    zx_close(writer);
  }

  std::string root_;
};

// The library files the diagram suites' boxes find: two regexlibs, two
// vocabularies and, when asked, two chop tables.
inline void AddBoxLibraries(Kb& kb, bool chops = false) {
  kb.AddLibrary("regexlib", "names.rgx");
  kb.AddLibrary("regexlib", "shape.rgx");
  if (chops) {
    kb.AddLibrary("chopinfo", "vocabtwice.chp");
    kb.AddLibrary("chopinfo", "basic.chp");
  }
  kb.AddVocabulary("small.vcb");
  kb.AddVocabulary("turkish.vcb");
}

// Another holder of the knowledge base's locks: its own edit session.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& root) {
    EXPECT_EQ(zx_aaaavg(&session_, nullptr), 0);
    EXPECT_EQ(zx_zem_path_set(session_, root.c_str()), 0);
  }
  ~OtherHolder() {
    for (zx_lock* lock : locks_) zx_lock_free(session_, lock);
    zx_close(session_);
  }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  // Locks a file of a type (ZX_FILE_ZEM, ZX_FILE_TVD) until the holder goes.
  void Hold(const char* file, int type) {
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(session_, &lock), 0);
    locks_.push_back(lock);
    ASSERT_EQ(zx_lock_create(session_, file, type, lock, nullptr), 0) << file;
  }
  void ReleaseAll() {
    for (zx_lock* lock : locks_) zx_lock_free(session_, lock);
    locks_.clear();
  }

 private:
  zx_session_info_* session_ = nullptr;
  std::vector<zx_lock*> locks_;
};

// Runs check in a child process without root's right to write anywhere:
// check's result, or 100 and above when the child could not run it.
inline int RunUnprivileged(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return 100;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(101);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
  return WEXITSTATUS(status);
}

using zxtest::InFolder;

// The session's search path, as the engine gives it back.
inline std::string SearchPath(zx_session_info_* session) {
  std::string path(20000, '\0');
  zx_path_get(session, &path[0], static_cast<int>(path.size()));
  return path.c_str();
}

}  // namespace tvpptest
