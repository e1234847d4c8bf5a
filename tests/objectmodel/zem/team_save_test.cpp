// Saves of a team: the demonstration knowledge base in a folder that two
// members share (group 5000, setgid and sticky), its locale files of two
// owners.  A save writes only the files it changes, so a member saves what
// it owns; one whose change must reach another member's file is refused,
// naming it, with nothing written.  A save beside a file put back from a
// backup since the document read it is refused, naming that file, with
// nothing written and the edits pending.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo_import.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

constexpr gid_t TEAM = 5000;
struct User {
  uid_t uid;
  mode_t mask;
};
constexpr User FIRST{1001, 022};   // owns every locale file but ENUSA's
constexpr User SECOND{1002, 022};  // owns ENUSA's

// The chain a save of ENUSA may write.
const char* const CHAIN[] = {"enusa.loc.zem", "en.loc.zem", "l1.loc.zem"};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// What body said, run in a child process (as user, when given: a member of
// the team's group, with its umask).
std::string InChild(const User* user, const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const gid_t groups[] = {user ? user->uid : 0, TEAM};
    if (user && (setgroups(2, groups) != 0 || setgid(user->uid) != 0 || setuid(user->uid) != 0)) _exit(1);
    if (user) umask(user->mask);
    std::string said;
    try {
      said = body();
    } catch (const ExceptionMultiple& e) {
      said = e.Message();
      for (const std::string& line : e.Errors()) said += "\n" + line;
    } catch (const Exception& e) {
      said = e.what();
    }
    size_t at = 0;
    while (at < said.size()) {
      const ssize_t n = write(out[1], said.data() + at, said.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = -1;
  waitpid(child, &status, 0);
  return status == 0 ? said : "the child ended with " + std::to_string(status);
}

// Where a file is and when it was written: a file written anew differs.
struct Stamp {
  ino_t inode = 0;
  long long modified = 0;
  bool operator==(const Stamp& o) const { return inode == o.inode && modified == o.modified; }
};
Stamp StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

LocaleDeepImp* Open(const std::string& root, const char* iso) {
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(root);
  return dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale(iso));
}

// An edit that stays in the locale's own file: a box's comment.
void EditOwn(LocaleDeepImp& locale) {
  for (int type = 0; type < NUM_DEFINITION_TYPES; ++type)
    for (DefinitionImp* definition : locale.DefinitionsOf(static_cast<DefinitionType>(type)))
      if (!definition->Nodes().empty()) {
        definition->Nodes()[0]->Comment() += " (edited by " + std::to_string(getuid()) + ")";
        return;
      }
  ADD_FAILURE() << locale.ISO() << " has no box to edit";
}

// A change that must reach every child locale: EN's token renamed.
void RenameToken(LocaleDeepImp& en, const std::string& from, const std::string& to) {
  for (Token* token : en.Datatypes()[0]->Tokens())
    if (token->Name() == from) token->Name(to);
}

// Every locale of the base loaded by an engine session alone: "" or the
// first load's error.
std::string LoadsWhole(const std::string& root) {
  zx_session_info_* s = nullptr;
  if (zx_init(&s, nullptr) != 0) return "no session";
  zx_session_encoding_set(s, ENCODING_UTF8);
  zx_zem_path_set(s, root.c_str());
  std::string why;
  for (const char* iso : {"L1", "EN", "ENUSA"}) {
    int code = -1;
    zx_locale_code_get_by_iso_name(s, iso, &code);
    if (zx_zem_locale_load(s, code, ZX_LOAD_ALL) != 0 && why.empty()) {
      int c = 0;
      char text[ZX_ERROR_TEXT_SIZE] = {0};
      zx_error_info_get(s, &c, text);
      why = std::string(iso) + ": " + text;
    }
  }
  zx_close(s);
  return why;
}

class TeamSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::recursive_directory_iterator(kb_.root()))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
  // The team's folder: the group's, setgid and sticky, neither member's;
  // each locale file the group's, ENUSA's the second member's.
  void MakeTeamFolder() {
    for (const std::string& folder : {kb_.root(), kb_.root() + "/locale"}) {
      ASSERT_EQ(chown(folder.c_str(), 0, TEAM), 0);
      ASSERT_EQ(chmod(folder.c_str(), 03775), 0);
    }
    for (const auto& entry : fs::directory_iterator(kb_.root() + "/locale")) {
      const bool second = entry.path().filename() == "enusa.loc.zem";
      ASSERT_EQ(chown(entry.path().c_str(), second ? SECOND.uid : FIRST.uid, TEAM), 0);
      ASSERT_EQ(chmod(entry.path().c_str(), 0664), 0);
    }
  }
  std::map<std::string, Stamp> Stamps() const {
    std::map<std::string, Stamp> stamps;
    for (const char* file : CHAIN) stamps[file] = StampOf(kb_.Locale(file));
    return stamps;
  }

  tvpptest::Kb kb_;
};

TEST_F(TeamSaveTest, AMemberSavesWhatItOwnsAndIsRefusedOnlyWhereAChangeMustReachAnothersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two members";
  struct Row {
    const char* name;
    const User* user;
    std::function<void(LocaleDeepImp& enusa, LocaleDeepImp& en)> edit;
    std::vector<std::string> written;  // the files the save writes; none when refused
    const char* refusal;               // a text the refusal holds; null: saved
  };
  const std::vector<Row> rows = {
      {"an edit of one's own file", &SECOND, [](LocaleDeepImp& enusa, LocaleDeepImp&) { EditOwn(enusa); },
       {"enusa.loc.zem"}, nullptr},
      {"no edit", &SECOND, [](LocaleDeepImp&, LocaleDeepImp&) {}, {}, nullptr},
      {"no edit by the other member", &FIRST, [](LocaleDeepImp&, LocaleDeepImp&) {}, {}, nullptr},
      {"an edit beside an unchanged file of the other member", &FIRST,
       [](LocaleDeepImp&, LocaleDeepImp& en) { EditOwn(en); }, {"en.loc.zem"}, nullptr},
      {"a change that must reach the other's file", &FIRST,
       [](LocaleDeepImp&, LocaleDeepImp& en) { RenameToken(en, "Given Name", "First Name"); }, {},
       "enusa.loc.zem"},
      {"a change of the other's parent file", &SECOND,
       [](LocaleDeepImp&, LocaleDeepImp& en) { RenameToken(en, "Given Name", "First Name"); }, {},
       "en.loc.zem"},
  };
  MakeTeamFolder();
  const std::map<std::string, std::string> original = {
      {"enusa.loc.zem", Bytes(kb_.Locale("enusa.loc.zem"))},
      {"en.loc.zem", Bytes(kb_.Locale("en.loc.zem"))},
      {"l1.loc.zem", Bytes(kb_.Locale("l1.loc.zem"))}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::map<std::string, Stamp> before = Stamps();
    const std::string root = kb_.root();
    const std::string said = InChild(row.user, [&row, &root] {
      LocaleDeepImp* enusa = Open(root, "ENUSA");
      LocaleDeepImp* en = enusa ? enusa->ParentLocale() : nullptr;
      if (!en || enusa->ReadOnly() || en->ReadOnly()) {
        std::string why = "ENUSA or EN opens read-only";
        for (const std::string& line : enusa->LoadErrors().Errors()) why += "\n" + line;
        return why;
      }
      row.edit(*enusa, *en);
      ObtainZem()->Save();
      // A refused save would have thrown: the edits are written.
      return std::string("saved");
    });
    const std::map<std::string, Stamp> after = Stamps();
    if (row.refusal) {
      EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
      EXPECT_NE(said.find(row.refusal), std::string::npos) << said;
      EXPECT_NE(said.find("sticky"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "saved");
    }
    for (const char* file : CHAIN) {
      const bool written = std::find(row.written.begin(), row.written.end(), file) != row.written.end();
      EXPECT_EQ(after.at(file) == before.at(file), !written) << file;
    }
    EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
    EXPECT_EQ(LoadsWhole(root), "");
    // The next row starts from the base as it was, each file its owner's,
    // no lock file left by the last member (in a sticky folder no other
    // member could take it over).
    for (const std::string& lock : kb_.LockFiles()) fs::remove(kb_.Locale(lock));
    for (const auto& file : original) {
      Put(kb_.Locale(file.first), file.second);
      const std::string path = kb_.Locale(file.first);
      ASSERT_EQ(chown(path.c_str(), file.first == "enusa.loc.zem" ? SECOND.uid : FIRST.uid, TEAM), 0);
      ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    }
  }
}

TEST_F(TeamSaveTest, ASaveBesideAFilePutBackFromABackupIsRefusedNamingItWithNothingWritten) {
  const std::string root = kb_.root();
  const std::map<std::string, std::string> original = {{"enusa.loc.zem", Bytes(kb_.Locale("enusa.loc.zem"))},
                                                       {"en.loc.zem", Bytes(kb_.Locale("en.loc.zem"))}};
  // The backup: a whole set in which EN's token has another name.
  ASSERT_EQ(InChild(nullptr,
                    [&root] {
                      LocaleDeepImp* enusa = Open(root, "ENUSA");
                      RenameToken(*enusa->ParentLocale(), "Family Name", "Surname");
                      ObtainZem()->Save();
                      return std::string("saved");
                    }),
            "saved");
  std::map<std::string, std::string> backup;
  for (const auto& file : original) {
    backup[file.first] = Bytes(kb_.Locale(file.first));
    ASSERT_NE(backup[file.first], file.second) << file.first;
    Put(kb_.Locale(file.first), file.second);
  }
  ASSERT_EQ(LoadsWhole(root), "");

  struct Row {
    std::vector<std::string> restored;
    bool moved;  // copied beside, then moved over; else copied over
  };
  const Row rows[] = {{{"enusa.loc.zem", "en.loc.zem"}, false},
                      {{"enusa.loc.zem", "en.loc.zem"}, true},
                      {{"en.loc.zem"}, false},
                      {{"en.loc.zem"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.moved ? "cp, mv: " : "cp: ") + row.restored.back() + " of " +
                 std::to_string(row.restored.size()));
    const auto restore = [&](const std::map<std::string, std::string>& set) {
      for (const std::string& file : row.restored) {
        const std::string path = kb_.Locale(file);
        if (!row.moved) {
          Put(path, set.at(file));
        } else {
          Put(path + ".restored", set.at(file));
          fs::rename(path + ".restored", path);
        }
      }
    };
    std::map<std::string, std::string> expected = original;
    for (const std::string& file : row.restored) expected[file] = backup[file];
    const bool whole = row.restored.size() == original.size();
    const std::string said = InChild(nullptr, [&] {
      LocaleDeepImp* enusa = Open(root, "ENUSA");
      EditOwn(*enusa);
      restore(backup);
      std::string refusal = "saved";
      try {
        ObtainZem()->Save();
      } catch (const ExceptionMultiple& e) {
        refusal = e.Message();
        for (const std::string& line : e.Errors()) refusal += "\n" + line;
      }
      for (const auto& file : expected)
        if (Bytes(kb_.Locale(file.first)) != file.second) refusal += "\nwritten: " + file.first;
      if (whole) refusal += "\nloads: " + LoadsWhole(root);
      // The edit is still pending: with the files as they were read, it is saved.
      restore(original);
      ObtainZem()->Save();
      return refusal + "\nthen " + (Bytes(kb_.Locale("enusa.loc.zem")) != original.at("enusa.loc.zem") ? "saved" : "lost");
    });
    EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
    for (const auto& file : original) {
      const bool named = said.find(kb_.Locale(file.first)) != std::string::npos;
      const bool restored = std::find(row.restored.begin(), row.restored.end(), file.first) != row.restored.end();
      EXPECT_EQ(named, restored) << file.first << " in " << said;
    }
    EXPECT_EQ(said.find("written:"), std::string::npos) << said;
    if (whole) {
      EXPECT_NE(said.find("loads: \n"), std::string::npos) << said;
    }
    EXPECT_NE(said.find("then saved"), std::string::npos) << said;
    EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
    EXPECT_EQ(LoadsWhole(root), "");
    for (const auto& file : original) Put(kb_.Locale(file.first), file.second);
  }
}

TEST_F(TeamSaveTest, LibrariesOneMemberImportsAreReadAndSavedByAnother) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two members";
  const std::string root = kb_.root(), folder = root + "-export";
  fs::create_directories(folder);
  const std::string exported = InChild(nullptr, [&] {
    std::string said;
    for (const auto& library : tvpptest::ExportEnusa(root, folder))
      said += library.first + "\t" + std::to_string(library.second) + "\n";
    return said;
  });
  std::map<std::string, LibraryType> libraries;
  for (size_t at = 0; at < exported.size();) {
    const size_t end = exported.find('\n', at), tab = exported.find('\t', at);
    if (end == std::string::npos || tab == std::string::npos || tab > end) break;
    libraries[exported.substr(at, tab - at)] = static_cast<LibraryType>(std::stoi(exported.substr(tab + 1, end - tab - 1)));
    at = end + 1;
  }
  ASSERT_FALSE(libraries.empty());
  // The team's base: setgid, the group's, every file the group's to write.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), FIRST.uid, TEAM), 0);
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 02775 : 0664), 0);
  }
  ASSERT_EQ(chown(root.c_str(), 0, TEAM), 0);
  ASSERT_EQ(chmod(root.c_str(), 02775), 0);
  std::vector<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(root)) before.push_back(entry.path().string());
  const std::string enusaBytes = Bytes(kb_.Locale("enusa.loc.zem"));

  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const User importer{FIRST.uid, mask};
    EXPECT_EQ(InChild(&importer,
                      [&] {
                        const auto renames = tvpptest::ImportIntoEnusa(root, folder, libraries);
                        ObtainZem()->Save();
                        return std::to_string(renames.size()) + " saved";
                      }),
              std::to_string(libraries.size()) + " saved");
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (std::find(before.begin(), before.end(), entry.path().string()) == before.end())
        made.push_back(entry.path().string());
    EXPECT_FALSE(made.empty());
    for (const std::string& path : made) {
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
      if (S_ISDIR(st.st_mode) || path.size() < 4 || path.compare(path.size() - 4, 4, ".lck") == 0) continue;
      EXPECT_EQ(st.st_gid, TEAM) << path;
      EXPECT_EQ(st.st_mode & 0060, 0060u) << path;
    }
    EXPECT_EQ(InChild(&SECOND,
                      [&] {
                        LocaleDeepImp* enusa = Open(root, "ENUSA");
                        std::string said;
                        for (const std::string& line : enusa->LoadErrors().Errors()) said += line + "\n";
                        if (enusa->ReadOnly()) said += "read-only\n";
                        EditOwn(*enusa);
                        ObtainZem()->Save();
                        return said + "saved";
                      }),
              "saved");
    // The next round imports into the base as it was.
    for (const std::string& path : made) fs::remove(path);
    Put(kb_.Locale("enusa.loc.zem"), enusaBytes);
  }
  fs::remove_all(folder);
}

// A child activated after its parent's change takes the change at its load:
// its file differs from its objects then, and the save writes it.
TEST_F(TeamSaveTest, AChildActivatedAfterItsParentsChangeIsWrittenWithIt) {
  const std::string root = kb_.root();
  EXPECT_EQ(InChild(nullptr,
                    [&root] {
                      ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
                      zem->Path(root);
                      auto* en = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("EN"));
                      RenameToken(*en, "Given Name", "First Name");
                      zem->ActivateLocale("ENUSA");
                      zem->Save();
                      return std::string("saved");
                    }),
            "saved");
  EXPECT_EQ(LoadsWhole(root), "");
}

}  // namespace
