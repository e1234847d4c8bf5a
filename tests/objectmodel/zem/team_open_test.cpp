// Opening locales in a knowledge base a team shares: one member holds a
// locale open while another opens other countries; a locale that opens
// read-only says why (the holder, a cut save and who can finish it, a
// folder the user may not write), and an open that cannot read says what
// it could not read and why; a reader's opens beside another user's saves.
// Rows that need other users run children as those users (uids and gids
// need no entry in /etc/passwd) and are skipped unless the tests run as
// root.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

// Who a child runs as; null: as the test runs.
struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
const User OWNER{1001, 1001, {1001, 5000}};   // in the team's group 5000
const User MEMBER{1002, 1002, {1002, 5000}};  // in the team's group 5000
const User READER{65534, 65534, {65534}};     // may only read

bool Root() { return geteuid() == 0; }

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(fd);
  return all;
}

void BecomeOrExit(const User* user) {
  if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 || setgid(user->gid) != 0 ||
               setuid(user->uid) != 0))
    _exit(1);
}

// What body returns, computed in a child process (as user, when given).
std::string InChild(const User* user, const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    BecomeOrExit(user);
    std::string said;
    try {
      said = body();
    } catch (const ExceptionMultiple& e) {
      said = std::string("ExceptionMultiple: ") + e.what();
      for (const std::string& line : e.Errors()) said += "\n  " + line;
    } catch (const Exception& e) {
      said = std::string("Exception: ") + e.what();
    }
    ReleaseZem();
    _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 2);
  }
  close(out[1]);
  const std::string said = ReadAll(out[0]);
  int status = -1;
  waitpid(child, &status, 0);
  return status == 0 ? said : "the child ended with " + std::to_string(status);
}

// A child that holds ENUSA open (as user) until it is ended; it has the
// locale open once the constructor returns.
class Holder {
 public:
  Holder(const std::string& root, const User* user, const char* iso = "ENUSA") {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      BecomeOrExit(user);
      char said = 'n';
      try {
        ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
        zem->Path(root);
        if (!zem->ActivateLocale(iso)->ReadOnly()) said = 'y';
      } catch (...) {
      }
      if (write(ready[1], &said, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char said = 0;
    EXPECT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    EXPECT_EQ(said, 'y') << "the holder could not open " << iso << " for editing";
  }
  // Ended as a crash ends it: its lock files stay.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~Holder() { Kill(); }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The team's knowledge base: the demonstration locales, the folders the
// owner's and group-writable (setgid, with the sticky bit when asked),
// the files the owner's, read and write for the group.
void ShareWithTeam(const std::string& root, bool sticky) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), OWNER.uid, 5000), 0);
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? (sticky ? 03775 : 02775) : 0664), 0);
  }
  ASSERT_EQ(chown(root.c_str(), OWNER.uid, 5000), 0);
  ASSERT_EQ(chmod(root.c_str(), 02775), 0);
  for (fs::path p = root; p != p.parent_path() && p != fs::temp_directory_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
}

// Each locale open, one line each: ISO, "ro" or "rw", then its load errors.
std::string Described(Zem* zem) {
  std::vector<Locale*> loaded;
  zem->LoadedLocales(loaded);
  std::string text;
  for (Locale* locale : loaded) {
    text += locale->ISO() + (locale->ReadOnly() ? " ro" : " rw");
    for (const std::string& line : locale->LoadErrors().Errors()) text += " | " + line;
    text += "\n";
  }
  return text;
}

std::string Line(const std::string& text, const std::string& iso) {
  const size_t at = text.find(iso + " r");
  if (at != 0 && (at == std::string::npos || text[at - 1] != '\n')) return "";
  return text.substr(at, text.find('\n', at) - at);
}

// A save of ENUSA and EN begun by user (a C-API save), which writes EN anew
// and is cut there: its process ends with the journal open.
void CutSave(const std::string& root, const User* user) {
  const std::string said = InChild(user, [&] {
    zx_session_info_* s = nullptr;
    if (zx_init(&s, nullptr) != 0 || zx_zem_path_set(s, root.c_str()) != 0) return std::string("no session");
    const std::string enusa = root + "/locale/enusa.loc.zem", en = root + "/locale/en.loc.zem";
    const char* targets[] = {enusa.c_str(), en.c_str()};
    zx_save_journal* journal = nullptr;  // never ended: the process goes first
    if (zx_save_journal_begin(s, targets, 2, &journal) != 0) return std::string("not begun");
    zx_xml_file* file = nullptr;
    if (zx_xml_read(s, en.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &file) != 0 ||
        zx_aaaaxf(s, file, "Touched", "by a save cut short") != 0 ||
        zx_aaaaxd(s, 0, en.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, file) != 0)
      return std::string("not written");
    _exit(write(1, "", 0) == 0 ? 0 : 0);
  });
  ASSERT_EQ(said, "");
}

class TeamOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  tvpptest::Kb kb_;
};

// While one process holds ENUSA (and so EN and L1) open, another opens FR
// and DE for editing: both editable, their parent L1 read-only with a load
// error naming the holder; the list of locales says the same as the opens;
// an edit of FR saves.  The same process's user, and two members of a team.
TEST_F(TeamOpenTest, AnOpenLocaleLeavesOtherCountriesEditable) {
  struct Row {
    const char* name;
    const User* holder;
    const User* opener;
  };
  const Row rows[] = {{"one user, two processes", nullptr, nullptr}, {"two members of a team", &MEMBER, &OWNER}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.holder && !Root()) continue;
    if (row.holder) ShareWithTeam(kb_.root(), false);
    const Holder holder(kb_.root(), row.holder);
    const std::string holderUid = "user " + std::to_string(row.holder ? row.holder->uid : geteuid());
    const std::string said = InChild(row.opener, [&] {
      ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
      zem->Path(kb_.root());
      Locale* fr = zem->ActivateLocale("FR");
      zem->ActivateLocale("DE");
      std::string text = Described(zem);
      std::vector<LocaleDescription> available;
      zem->AvailableLocales(available, false);
      for (const LocaleDescription& d : available) {
        Locale* open = nullptr;
        std::vector<Locale*> loaded;
        zem->LoadedLocales(loaded);
        for (Locale* l : loaded)
          if (l->ISO() == d.iso) open = l;
        if (open && open->ReadOnly() != d.lockedByOther) text += "disagrees: " + d.iso + "\n";
        if (!open && d.lockedByOther != (d.iso == "ENUSA" || d.iso == "EN" || d.iso == "L1"))
          text += "listed wrongly: " + d.iso + "\n";
      }
      fr->AddDatatype(std::string("Edited By ") + (row.opener ? "A Member" : "Another Process"));
      zem->Save();
      return text + "saved\n";
    });
    EXPECT_EQ(Line(said, "FR"), "FR rw") << said;
    EXPECT_EQ(Line(said, "DE"), "DE rw") << said;
    const std::string l1 = Line(said, "L1");
    EXPECT_EQ(l1.compare(0, 6, "L1 ro "), 0) << said;
    EXPECT_NE(l1.find("l1.loc.zem"), std::string::npos) << said;
    EXPECT_NE(l1.find(holderUid), std::string::npos) << said;
    EXPECT_EQ(said.find("disagrees"), std::string::npos) << said;
    EXPECT_EQ(said.find("listed wrongly"), std::string::npos) << said;
    EXPECT_NE(said.find("saved\n"), std::string::npos) << said;
  }
}

// Every read-only state says why, and an open that cannot read names what
// and why: a table of causes in a team folder, each made by another user
// than the one who opens ENUSA then ("{root}" stands for the root).
TEST_F(TeamOpenTest, EveryReadOnlyStateAndRefusalNamesItsCause) {
  if (!Root()) GTEST_SKIP() << "needs other users";
  using Cause = std::function<void(const std::string& root, std::unique_ptr<Holder>& holder)>;
  const Cause none = [](const std::string&, std::unique_ptr<Holder>&) {};
  const Cause held = [](const std::string& root, std::unique_ptr<Holder>& holder) {
    holder.reset(new Holder(root, &MEMBER));
  };
  const Cause heldByTheDead = [](const std::string& root, std::unique_ptr<Holder>& holder) {
    holder.reset(new Holder(root, &OWNER));
    holder->Kill();
  };
  const Cause cut = [](const std::string& root, std::unique_ptr<Holder>&) { CutSave(root, &OWNER); };
  struct Row {
    const char* name;
    bool sticky;
    Cause cause;
    const User* opener;
    const char* locale;  // whose line is looked at
    const char* state;   // "rw", "ro", or "refused" (the open threw)
    std::vector<std::string> said;  // each in that locale's load errors, or in the refusal
  };
  const Row rows[] = {
      {"another member holds it", false, held, &OWNER, "ENUSA", "ro",
       {"locked for editing", "enusa.loc.zem.lck' is user 1002"}},
      {"a dead member's lock, taken over", false, heldByTheDead, &MEMBER, "ENUSA", "rw", {}},
      {"a dead member's lock the sticky bit keeps, held in place", true, heldByTheDead, &MEMBER, "ENUSA", "rw", {}},
      {"a dead member's lock the sticky bit keeps, that the member may not open", true,
       [&heldByTheDead](const std::string& root, std::unique_ptr<Holder>& holder) {
         heldByTheDead(root, holder);
         chmod((root + "/locale/enusa.loc.zem.lck").c_str(), 0600);
       },
       &MEMBER, "ENUSA", "ro", {"enusa.loc.zem.lck", "user 1001", "sticky bit"}},
      {"a folder the user may not write", false, none, &READER, "ENUSA", "ro", {"enusa.loc.zem", "may not be written"}},
      {"a cut save, opened by a member the sticky bit keeps from it", true, cut, &MEMBER, "EN", "ro",
       {"'{root}/locale/en.loc.zem' is read as the save recorded in '{root}/locale/.save-journal.log'", "user 1001",
        "sticky bit"}},
      {"a cut save, opened by a reader", false, cut, &READER, "EN", "ro",
       {"'{root}/locale/en.loc.zem' is read as the save recorded in", "a user who may write the folder '{root}/locale'"}},
      {"an unreadable locale folder", false,
       [](const std::string& root, std::unique_ptr<Holder>&) { chmod((root + "/locale").c_str(), 02770); }, &READER,
       "ENUSA", "refused", {"the folder '{root}/locale' may not be read by this user"}},
      {"an unreadable locale file", false,
       [](const std::string& root, std::unique_ptr<Holder>&) { chmod((root + "/locale/en.loc.zem").c_str(), 0660); },
       &READER, "ENUSA", "refused", {"file '{root}/locale/en.loc.zem' not opened (permission denied"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tvpptest::Kb kb;
    fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ShareWithTeam(kb.root(), row.sticky);
    std::unique_ptr<Holder> holder;
    row.cause(kb.root(), holder);
    const std::string said = InChild(row.opener, [&] {
      ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
      zem->Path(kb.root());
      zem->ActivateLocale("ENUSA");
      return Described(zem);
    });
    const std::string line = Line(said, row.locale);
    const std::string state = said.compare(0, 9, "Exception") == 0 ? "refused" : line.substr(line.find(' ') + 1, 2);
    EXPECT_EQ(state, row.state) << said;
    const std::string look = state == "refused" ? said : line;
    if (state == "rw") {
      EXPECT_EQ(line, std::string(row.locale) + " rw") << said;
    }
    for (std::string text : row.said) {
      for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, kb.root());
      EXPECT_NE(look.find(text), std::string::npos) << "missing: " << text << "\n" << said;
    }
  }
}

// A reader opens ENUSA again and again, each time in a new knowledge-base
// object, while another user's process saves EN's token rename back and
// forth: every open waits for a save under way rather than fail, and
// finds the whole old set or the whole new one (a mixed one gives load
// errors); the only load errors are why the reader may not edit.
TEST_F(TeamOpenTest, AReadersOpensBesideSavesWaitAndNeverReadAMixedSet) {
  if (!Root()) GTEST_SKIP() << "needs a user who may only read";
  ShareWithTeam(kb_.root(), false);
  constexpr int OPENS = 12;
  int stop[2], saved[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(saved), 0);
  const pid_t saver = fork();
  if (saver == 0) {
    close(stop[1]);
    close(saved[0]);
    BecomeOrExit(&OWNER);
    int status = 0;
    try {
      ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
      zem->Path(kb_.root());
      auto* en = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"))->ParentLocale();
      for (int i = 0; i < 100 * OPENS; ++i) {
        char byte = 0;
        if (i > 0 && read(stop[0], &byte, 1) != -1 && byte) break;
        const char* from = i % 2 == 0 ? "Given Name" : "First Name";
        for (Token* token : en->Datatypes()[0]->Tokens())
          if (token->Name() == from) token->Name(i % 2 == 0 ? "First Name" : "Given Name");
        zem->Save();
        if (i == 0 && write(saved[1], "1", 1) != 1) status = 2;
        if (i == 0) fcntl(stop[0], F_SETFL, O_NONBLOCK);
        // An editor's pace: saves back to back with no pause at all would
        // keep a reader who reads unguarded reading again until the bound.
        usleep(20000);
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
  const std::string said = InChild(&READER, [&] {
    int refused = 0, mixed = 0;
    std::string first;
    for (int open = 0; open < OPENS; ++open) {
      try {
        ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
        zem->Path(kb_.root());
        zem->ActivateLocale("ENUSA");
        std::vector<Locale*> loaded;
        zem->LoadedLocales(loaded);
        for (Locale* locale : loaded)
          for (const std::string& line : locale->LoadErrors().Errors())
            if (line.find("Locale loaded read-only") != 0) {
              ++mixed;
              if (first.empty()) first = locale->ISO() + ": " + line;
            }
      } catch (const Exception& e) {
        ++refused;
        if (first.empty()) first = e.what();
      }
      ReleaseZem();
    }
    return std::to_string(refused) + " refused, " + std::to_string(mixed) + " mixed" +
           (first.empty() ? "" : "; the first: " + first);
  });
  EXPECT_EQ(write(stop[1], "1", 1), 1);
  close(stop[1]);
  close(saved[0]);
  int status = -1;
  waitpid(saver, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "0 refused, 0 mixed");
}

// In a sticky team folder a save over other members' files is refused
// before anything is written, with one line per locale that names the
// file, its owner and the sticky bit; the edit stays pending.
TEST_F(TeamOpenTest, AStickyFolderRefusalNamesEachLocaleItKeeps) {
  if (!Root()) GTEST_SKIP() << "needs other users";
  ShareWithTeam(kb_.root(), true);
  const std::string before = Bytes(kb_.root() + "/locale/en.loc.zem");
  const std::string said = InChild(&MEMBER, [&] {
    ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
    zem->Path(kb_.root());
    Locale* en = zem->ActivateLocale("ENUSA")->Parent();
    for (Token* token : en->Datatypes()[0]->Tokens())
      if (token->Name() == "Given Name") token->Name("First Name");
    zem->Save();
    return std::string("saved");
  });
  EXPECT_EQ(said.find("ExceptionMultiple: Locales could not be saved; nothing was written\n"), 0u) << said;
  for (const char* iso : {"EN", "ENUSA"}) {
    std::string file = iso;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string line = "\n  " + std::string(iso) + ": Error: Locale file cannot be replaced by this user: '" +
                             kb_.root() + "/locale/" + file + ".loc.zem' is user 1001's";
    EXPECT_NE(said.find(line), std::string::npos) << said;
  }
  EXPECT_NE(said.find("sticky bit"), std::string::npos) << said;
  EXPECT_EQ(Bytes(kb_.root() + "/locale/en.loc.zem"), before);
}

}  // namespace
