// A save killed at any point: the demonstration knowledge base, EN's token
// "Given Name" renamed to "First Name" (a change that must reach ENUSA), the
// save run in a child process that is killed (SIGKILL) at its n-th file
// step (each link, unlink, rename, fsync and write), for every n.  Then a
// fresh process loads every locale: with no error, with the results of the
// definitions the rename touches all old or all new, and with no kept copy,
// journal or temporary file left.  The check alternates between an engine
// session on its own and the object model's activation: both finish the
// interrupted save first.  Before it, at each step, a process that may not
// finish the save opens ENUSA through the object model (a reader, and a
// member of a sticky team folder, by turns): the old set or the new one
// too, read-only where it reads around the save, and no exception.  The same at a few steps for a save through a
// relative root checked from another current folder, and for a locale file
// that is a link into another folder of the knowledge base; one whose link
// leads out of it activates read-only.  And a process that loads ENUSA again and again
// beside one that saves the rename back and forth never reads a mixed set.
#include <dlfcn.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

#include "kill_steps.h"

using killsteps::armed;
using killsteps::killAt;
using killsteps::stepsSeen;

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

const char* const INPUTS[] = {"Mr. John Q. Public Jr.", "mary ann smith"};
// The locale files the save may write.
const char* const WRITTEN[] = {"en.loc.zem", "enusa.loc.zem", "l1.loc.zem"};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parse, match and standardization "Name" of ENUSA on the inputs, as
// text; "" with the reason in why when a locale loads with errors.
std::string Results(zx_session_info_* s, std::string& why) {
  std::string text;
  for (const char* input : INPUTS) {
    zx_parse_info* info = nullptr;
    zx_aaaahb(&info);
    std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
    int count = 0;
    const int parsed = zx_aaaahd(s, "Name", input, tokens.data(), &count, info);
    text += "parse " + std::to_string(parsed) + ":";
    for (int i = 0; parsed >= 0 && i < count; ++i) {
      char token[ZX_PARSE_INFO_TEXT_SIZE] = {0};
      zx_aaaaic(s, info, i, token);
      text += std::string(token) + "=" + tokens[static_cast<size_t>(i)].value + ";";
    }
    zx_aaaahf(info);
    std::vector<char> code(4200, '\0');
    text += " match " + std::to_string(zx_match(s, "Name", 85, input, code.data())) + ":" + code.data();
    char standard[ZX_TOKEN_VALUE_SIZE] = {0};
    text += " standard " + std::to_string(zx_standardize(s, "Name", input, standard)) + ":" + standard + "\n";
  }
  int errors = 0;
  zx_error_count_get(s, &errors);
  if (errors > 0) why = "errors after the runs";
  return text;
}

// Where a process works from: its current folder (unchanged when empty) and
// the root it names.
struct Where {
  std::string folder;
  std::string root;
  void Enter() const {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(4);
  }
};

// What a child wrote to the pipe's end fd until it closed it; fd is closed.
std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(fd);
  return all;
}

// An engine session on its own: every locale loaded, ENUSA current.
std::string EngineAlone(const std::string& root, std::string& why) {
  zx_session_info_* s = nullptr;
  if (zx_init(&s, nullptr) != 0) return why = "no session", "";
  zx_session_encoding_set(s, ENCODING_UTF8);
  zx_zem_path_set(s, root.c_str());
  int enusa = -1;
  for (const char* iso : {"L1", "EN", "ENUSA", "DE", "ES", "FR", "IT", "NL", "PT"}) {
    int code = -1;
    zx_locale_code_get_by_iso_name(s, iso, &code);
    const int status = zx_zem_locale_load(s, code, ZX_LOAD_ALL);
    if (status != 0) {
      int c = 0;
      char text[ZX_ERROR_TEXT_SIZE] = {0};
      zx_error_info_get(s, &c, text);
      why = std::string(iso) + " loads with " + std::to_string(status) + ": " + text;
    }
    if (std::string(iso) == "ENUSA") enusa = code;
  }
  zx_locale_set(s, enusa);
  const std::string text = Results(s, why);
  zx_close(s);
  return text;
}

// The object model: every locale activated.
std::string ObjectModel(const std::string& root, std::string& why) {
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(root);
  std::vector<LocaleDescription> available;
  zem->AvailableLocales(available, false);
  if (available.size() != 9) why = "locales available: " + std::to_string(available.size());
  for (const LocaleDescription& locale : available) {
    try {
      zem->ActivateLocale(locale.iso);
    } catch (const ExceptionMultiple& e) {
      why = locale.iso + " activates with " + e.Message() + (e.Errors().empty() ? "" : ": " + e.Errors()[0]);
    } catch (const Exception& e) {
      why = locale.iso + " activates with " + e.what();
    }
  }
  int enusa = -1;
  zx_locale_code_get_by_iso_name(zem->Session(), "ENUSA", &enusa);
  zx_locale_set(zem->Session(), enusa);
  zx_errors_clear(zem->Session());
  return Results(zem->Session(), why);
}

// The object model as a user who may not finish a save cut in the folder:
// ENUSA activated (EN and L1 with it), whatever it may edit; a load error
// other than why a locale is read-only is a reason.
std::string OpenedBy(const std::string& root, std::string& why) {
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  try {
    zem->Path(root);
    zem->ActivateLocale("ENUSA");
  } catch (const Exception& e) {
    return why = std::string("ENUSA activates with ") + e.what(), "";
  }
  std::vector<Locale*> loaded;
  zem->LoadedLocales(loaded);
  for (Locale* locale : loaded)
    for (const std::string& line : locale->LoadErrors().Errors())
      if (line.rfind("Locale loaded read-only", 0) != 0) why = locale->ISO() + " loads with " + line;
  int enusa = -1;
  zx_locale_code_get_by_iso_name(zem->Session(), "ENUSA", &enusa);
  zx_locale_set(zem->Session(), enusa);
  zx_errors_clear(zem->Session());
  return Results(zem->Session(), why);
}

class SaveKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* file : WRITTEN) original_[file] = Bytes(kb_.Locale(file));
    saver_.root = checker_.root = kb_.root();
  }
  void PutBackOriginals() {
    for (const auto& entry : fs::directory_iterator(kb_.root() + "/locale"))
      if (!original_.count(entry.path().filename().string()) &&
          entry.path().filename().string().find(".loc.zem") == std::string::npos)
        fs::remove(entry.path());
    for (const auto& file : original_) {
      std::ofstream out(kb_.Locale(file.first), std::ios::binary | std::ios::trunc);
      out << file.second;
    }
  }
  // The rename and save in a child, killed at step n (never when n is 0).
  // The child's exit: killed, or 0 with the steps it took in steps.
  int SaveInChild(int n, int& steps) {
    int pipes[2];
    if (pipe(pipes) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(pipes[0]);
      saver_.Enter();
      int status = 1;
      try {
        ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
        zem->Path(saver_.root);
        auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
        LocaleDeepImp* en = enusa ? enusa->ParentLocale() : nullptr;
        if (en && en->ISO() == "EN") {
          for (Token* token : en->Datatypes()[0]->Tokens())
            if (token->Name() == "Given Name") token->Name("First Name");
          stepsSeen = 0;
          killAt = n;
          armed = true;
          zem->Save();
          armed = false;
          status = 0;
        }
      } catch (...) {
        armed = false;
        status = 2;
      }
      const int seen = stepsSeen;
      if (::write(pipes[1], &seen, sizeof seen) != sizeof seen) status = 3;
      _exit(status);
    }
    close(pipes[1]);
    steps = -1;
    if (read(pipes[0], &steps, sizeof steps) != sizeof steps) steps = -1;
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? 9 : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The check in a child of its own: 0 when every locale loads without
  // error and the results are old or new; the results go to result.
  // opener: a user (uid, with the team's group 5000 when member) who opens
  // ENUSA through the object model; 0: the check as the test runs.
  std::string CheckInChild(bool engineAlone, std::string& why, uid_t opener = 0, bool member = false) {
    int pipes[2];
    if (pipe(pipes) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
      close(pipes[0]);
      checker_.Enter();
      const gid_t groups[] = {opener, 5000};
      if (opener && (setgroups(member ? 2 : 1, groups) != 0 || setgid(opener) != 0 || setuid(opener) != 0)) _exit(1);
      std::string reason;
      std::string text = opener        ? OpenedBy(checker_.root, reason)
                         : engineAlone ? EngineAlone(checker_.root, reason)
                                       : ObjectModel(checker_.root, reason);
      const std::string message = reason + "\x01" + text;
      size_t at = 0;
      while (at < message.size()) {
        const ssize_t n = ::write(pipes[1], message.data() + at, message.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(pipes[1]);
    const std::string message = ReadAll(pipes[0]);
    waitpid(child, nullptr, 0);
    const size_t split = message.find('\x01');
    if (split == std::string::npos) return why = "the check died", "";
    why = message.substr(0, split);
    return message.substr(split + 1);
  }

  // The save killed at each of the steps that pick chooses among its count;
  // every check finds the old set or the new one, and both are found.
  void KillAt(const std::function<std::vector<int>(int)>& pick) {
    std::string why;
    const std::string old = CheckInChild(true, why);
    ASSERT_EQ(why, "");
    int steps = 0;
    ASSERT_EQ(SaveInChild(0, steps), 0);
    ASSERT_GT(steps, 0);
    EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
    const std::string renamed = CheckInChild(true, why);
    ASSERT_EQ(why, "");
    ASSERT_NE(renamed, old);
    ASSERT_NE(renamed.find("First Name="), std::string::npos) << renamed;

    int sawOld = 0, sawNew = 0;
    for (int n : pick(steps)) {
      SCOPED_TRACE("killed at step " + std::to_string(n) + " of " + std::to_string(steps));
      PutBackOriginals();
      int taken = 0;
      ASSERT_EQ(SaveInChild(n, taken), 9);
      if (openers_) {
        const bool member = n % 2 == 0;
        SCOPED_TRACE(member ? "opened by a member the sticky bit keeps from the save" : "opened by a reader");
        const std::string opened = CheckInChild(false, why, member ? 1002 : 65534, member);
        EXPECT_EQ(why, "");
        EXPECT_TRUE(opened == old || opened == renamed) << opened;
      }
      const std::string found = CheckInChild(n % 2 == 0, why);
      EXPECT_EQ(why, "");
      EXPECT_TRUE(found == old || found == renamed) << found;
      sawOld += found == old;
      sawNew += found == renamed;
      EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
    }
    // Both ends are reached: a kill early leaves the old set, one late the new.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
  }

  // A team folder: the saver's files in a sticky, setgid folder of the
  // group 5000, whose other members (and readers) cannot finish its saves.
  void ShareWithStickyTeam() {
    for (const auto& entry : fs::recursive_directory_iterator(kb_.root()))
      ASSERT_EQ(chown(entry.path().c_str(), geteuid(), 5000), 0);
    ASSERT_EQ(chmod((kb_.root() + "/locale").c_str(), 03775), 0);
    for (const auto& entry : fs::directory_iterator(kb_.root() + "/locale"))
      ASSERT_EQ(chmod(entry.path().c_str(), 0664), 0);
    for (fs::path p = kb_.root(); p != p.parent_path() && p != fs::temp_directory_path(); p = p.parent_path())
      fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    openers_ = true;
  }

  tvpptest::Kb kb_;
  std::map<std::string, std::string> original_;
  Where saver_, checker_;
  bool openers_ = false;
};

// A few steps spread over a save, its first and its last two among them.
std::vector<int> AFew(int steps) {
  return {1, steps / 4, steps / 2, 3 * steps / 4, steps - 1, steps};
}

TEST_F(SaveKillTest, AKillAtAnyStepLeavesEveryLocaleOldOrEveryOneNew) {
  // Users who may not finish the save open it first, where there are users.
  if (geteuid() == 0) ShareWithStickyTeam();
  KillAt([](int steps) {
    std::vector<int> all;
    for (int n = 1; n <= steps; ++n) all.push_back(n);
    return all;
  });
}

// The demos' root is relative ("kb"): what the save records means the same
// to a process that names the root another way from another folder.
TEST_F(SaveKillTest, ASaveThroughARelativeRootIsFinishedFromAnotherFolder) {
  const fs::path root(kb_.root());
  saver_ = {root.parent_path().string(), root.filename().string()};
  checker_ = {kb_.root() + "/locale", ".."};
  KillAt(AFew);
}

// EN's file is a link into another folder of the knowledge base: written
// through, its journal and kept copy beside the file it leads to, where
// recovery looks.
TEST_F(SaveKillTest, ALocaleFileLinkedWithinTheKnowledgeBaseIsFinishedToo) {
  fs::rename(kb_.Locale("en.loc.zem"), kb_.root() + "/vocab/en.loc.zem");
  fs::create_symlink("../vocab/en.loc.zem", kb_.Locale("en.loc.zem"));
  KillAt(AFew);
  EXPECT_TRUE(fs::is_symlink(kb_.Locale("en.loc.zem")));
}

// A link leading out of the knowledge base's folders is a file the save
// refuses to write: the locale activates read-only, naming the link in its
// load errors, whether it is active itself or the parent of the active one,
// so that no edit is taken and lost at the save.
TEST_F(SaveKillTest, ALocaleFileLinkedOutOfTheKnowledgeBaseActivatesReadOnlyNamingTheLink) {
  tvpptest::Kb elsewhere;
  const std::string out = elsewhere.root() + "/en.loc.zem";
  fs::rename(kb_.Locale("en.loc.zem"), out);
  fs::create_symlink(out, kb_.Locale("en.loc.zem"));
  const std::string before = Bytes(out), enusaBytes = Bytes(kb_.Locale("enusa.loc.zem"));
  const std::string named = "Locale file is a symbolic link that leads out of the folders of the search "
                            "path, where no save writes; the locale is loaded read-only: " +
                            kb_.Locale("en.loc.zem") + " (to " + out + ")";
  for (const char* active : {"EN", "ENUSA"}) {
    SCOPED_TRACE(active);
    ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
    zem->Path(kb_.root());
    Locale* activated = zem->ActivateLocale(active);
    Locale* en = activated->ISO() == "EN" ? activated : activated->Parent();
    EXPECT_TRUE(en->ReadOnly());
    EXPECT_EQ(en->LoadErrors().Errors(), std::vector<std::string>{named});
    // The child is editable as usual.
    if (activated != en) {
      EXPECT_FALSE(activated->ReadOnly());
    }
    Token* given = nullptr;
    for (Token* token : en->Datatypes()[0]->Tokens())
      if (token->Name() == "Given Name") given = token;
    ASSERT_NE(given, nullptr);
    EXPECT_THROW(given->Name("First Name"), ExceptionConstraintViolated);
    EXPECT_NO_THROW(zem->Save());
    ReleaseZem();
    EXPECT_EQ(Bytes(out), before);
    EXPECT_EQ(Bytes(kb_.Locale("enusa.loc.zem")), enusaBytes);
    EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
    EXPECT_EQ(elsewhere.KeptFiles(), std::vector<std::string>{});
  }
  // A link within the knowledge base's folders stays editable (the test
  // above saves through one).
  fs::rename(out, kb_.root() + "/vocab/en.loc.zem");
  fs::remove(kb_.Locale("en.loc.zem"));
  fs::create_symlink("../vocab/en.loc.zem", kb_.Locale("en.loc.zem"));
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb_.root());
  Locale* en = zem->ActivateLocale("EN");
  EXPECT_FALSE(en->ReadOnly());
  EXPECT_EQ(en->LoadErrors().Errors(), std::vector<std::string>{});
  ReleaseZem();
}

// A save begun along a wider search path (the knowledge base's locale
// folder and another one) and cut: only a process along that path can
// finish it.  The root is set all the same; the locales the journal names
// refuse to activate, naming it, the others activate, and the journal stays.
TEST_F(SaveKillTest, AJournalOfAnotherSearchPathRefusesOnlyTheLocalesItNames) {
  tvpptest::Kb elsewhere;
  const std::string extra = elsewhere.root() + "/extra", journal = kb_.Locale(".save-journal.log");
  fs::create_directories(extra);
  const pid_t child = fork();
  if (child == 0) {
    zx_session_info_* s = nullptr;
    const std::string enusa = kb_.Locale("enusa.loc.zem"), de = extra + "/de.loc.zem";
    const char* targets[] = {enusa.c_str(), de.c_str()};
    zx_save_journal* j = nullptr;  // never ended: the process goes first
    if (zx_init(&s, nullptr) != 0 || zx_path_set(s, (kb_.root() + "/locale;" + extra).c_str()) != 0) _exit(1);
    _exit(zx_save_journal_begin(s, targets, 2, &j) == 0 ? 0 : 2);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(journal));
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  EXPECT_NO_THROW(zem->Path(kb_.root()));
  EXPECT_THROW(zem->ActivateLocale("ENUSA"), Exception);
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  int code = 0;
  zx_error_info_get(zem->Session(), &code, text);
  EXPECT_NE(std::string(text).find(journal), std::string::npos) << text;
  EXPECT_NO_THROW(zem->ActivateLocale("FR"));
  ReleaseZem();
  EXPECT_TRUE(fs::exists(journal));
}

// A locale file whose link broke after it was loaded: the save says so,
// naming the link, and writes nothing.
TEST_F(SaveKillTest, ALocaleFileWhoseLinkBrokeIsNamedAtTheSave) {
  fs::rename(kb_.Locale("en.loc.zem"), kb_.root() + "/vocab/en.loc.zem");
  fs::create_symlink("../vocab/en.loc.zem", kb_.Locale("en.loc.zem"));
  const std::string enusa = Bytes(kb_.Locale("enusa.loc.zem"));
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb_.root());
  auto* en = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"))->ParentLocale();
  for (Token* token : en->Datatypes()[0]->Tokens())
    if (token->Name() == "Given Name") token->Name("First Name");
  fs::remove(kb_.root() + "/vocab/en.loc.zem");
  try {
    zem->Save();
    ADD_FAILURE() << "saved";
  } catch (const ExceptionMultiple& e) {
    std::string text;
    for (const std::string& line : e.Errors()) text += line + "\n";
    EXPECT_NE(text.find("'" + kb_.Locale("en.loc.zem") + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("symbolic link that leads to no file"), std::string::npos) << text;
  }
  ReleaseZem();
  EXPECT_EQ(Bytes(kb_.Locale("enusa.loc.zem")), enusa);
  EXPECT_EQ(kb_.KeptFiles(), std::vector<std::string>{});
}

// ENUSA loaded again and again, each time in a new session: how many loads
// met a problem (a mixed set), how many gave up because the files kept
// changing while they were read, and the first problem's text.
struct LoadCounts {
  int mixed = 0;
  int gaveUp = 0;
  std::string first;
};
LoadCounts LoadAgainAndAgain(const std::string& root, int loads) {
  LoadCounts counts;
  for (int load = 0; load < loads; ++load) {
    zx_session_info_* s = nullptr;
    if (zx_init(&s, nullptr) != 0) return counts.first = "no session", counts;
    zx_zem_path_set(s, root.c_str());
    int enusa = -1;
    zx_locale_code_get_by_iso_name(s, "ENUSA", &enusa);
    const int status = zx_zem_locale_load(s, enusa, ZX_LOAD_ALL);
    if (status == ZX_E_FILE_LOCKED) {
      ++counts.gaveUp;
    } else if (status != 0) {
      ++counts.mixed;
      char text[ZX_ERROR_TEXT_SIZE] = {0};
      int code = 0;
      zx_error_info_get(s, &code, text);
      if (counts.first.empty()) counts.first = std::to_string(status) + ": " + text;
    }
    zx_close(s);
  }
  return counts;
}

// One process saves the rename back and forth; another loads ENUSA (and so
// EN) through the engine meanwhile: every load finds both files old or both
// new, never one of each.  The loading process may write the knowledge base
// (it holds the folder shared while it reads), or, where the tests run as
// root, is a user who may only read it (it reads unguarded, and reads again
// when a save changed the files meanwhile).
TEST_F(SaveKillTest, ALoadBesideSavesOfAnotherProcessNeverReadsAMixedSet) {
  constexpr int LOADS = 60;
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "a reader who may only read" : "a reader who may write");
    if (readOnly && geteuid() != 0) continue;  // no user who may only read
    if (readOnly)
      for (fs::path p = kb_.root(); p != p.parent_path() && p != fs::temp_directory_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    int stop[2], saved[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(saved), 0);
    const pid_t saver = fork();
    if (saver == 0) {
      close(stop[1]);
      close(saved[0]);
      int status = 0;
      try {
        ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
        zem->Path(kb_.root());
        auto* en = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"))->ParentLocale();
        // Until the loads are over (a bound in case they never are).
        for (int i = 0; i < 100 * LOADS; ++i) {
          pollfd over{stop[0], POLLIN, 0};
          if (poll(&over, 1, 0) != 0) break;
          const char* from = i % 2 == 0 ? "Given Name" : "First Name";
          for (Token* token : en->Datatypes()[0]->Tokens())
            if (token->Name() == from) token->Name(i % 2 == 0 ? "First Name" : "Given Name");
          zem->Save();
          if (i == 0 && write(saved[1], "1", 1) != 1) status = 2;
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    close(stop[0]);
    close(saved[1]);
    char byte = 0;
    ASSERT_EQ(read(saved[0], &byte, 1), 1);  // the first save is done
    LoadCounts counts;
    if (!readOnly) {
      counts = LoadAgainAndAgain(kb_.root(), LOADS);
    } else {
      int out[2];
      ASSERT_EQ(pipe(out), 0);
      const pid_t reader = fork();
      if (reader == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        const LoadCounts found = LoadAgainAndAgain(kb_.root(), LOADS);
        const std::string report = std::to_string(found.mixed) + " " + std::to_string(found.gaveUp) + " " + found.first;
        _exit(::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 2);
      }
      close(out[1]);
      const std::string report = ReadAll(out[0]);
      int status = -1;
      waitpid(reader, &status, 0);
      ASSERT_EQ(status, 0);
      std::istringstream in(report);
      in >> counts.mixed >> counts.gaveUp;
      std::getline(in, counts.first);
    }
    close(stop[1]);
    close(saved[0]);
    int status = -1;
    waitpid(saver, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counts.mixed, 0) << "of " << LOADS << " loads; the first: " << counts.first;
    EXPECT_LT(counts.gaveUp, LOADS) << "every load gave up";
  }
}

}  // namespace
