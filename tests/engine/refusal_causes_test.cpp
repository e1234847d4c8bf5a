// What a refusal says: the system's own cause (a permission, a link loop,
// too many open files, an attribute of the folder, a length limit, a
// process that holds a folder) and the object, whole; never "not found" or
// "another process's save" for what is neither.  One row per cause: loads,
// edit loads and saves beside it, each answer checked.  Rows that need other
// users or file attributes run as root and are skipped otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/library/chopper/chop.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_info.h"
#include "engine/store/file.h"
#include "engine/store/folder_lock.h"
#include "engine/store/save_journal.h"
#include "support/in_folder.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"

using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;

namespace {

namespace fs = std::filesystem;

bool root() { return geteuid() == 0; }

int code_of(zx_session_info_* s, const char* iso) {
  int code = -1;
  EXPECT_EQ(zx_locale_code_get_by_iso_name(s, iso, &code), 0);
  return code;
}

// "<what>: <status>", and the last error's text when it failed.
std::string said(const char* what, const Session& s, int status) {
  return std::string(what) + ": " + std::to_string(status) + (status < 0 ? " " + s.last_error_text() : "");
}

// A line that is no answer but a fault the row found.
std::string fault(const std::string& what) { return "FAULT " + what; }

// What body answers, one line each, computed in a child process (as uid
// with the groups, when uid is not -1).
std::vector<std::string> in_child(uid_t uid, const std::vector<gid_t>& groups,
                                  const std::function<std::vector<std::string>()>& body) {
  int out[2];
  if (pipe(out) != 0) return {fault("no pipe")};
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (uid != static_cast<uid_t>(-1) &&
        (setgroups(groups.size(), groups.data()) != 0 || setgid(groups[0]) != 0 || setuid(uid) != 0))
      _exit(1);
    std::string joined;
    for (const std::string& line : body()) joined += line + '\x1e';
    _exit(write(out[1], joined.data(), joined.size()) == static_cast<ssize_t>(joined.size()) ? 0 : 2);
  }
  close(out[1]);
  const std::string joined = zxtest::read_to_end(out[0]);
  int status = -1;
  waitpid(child, &status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = joined.find('\x1e', at)) != std::string::npos; at = end + 1)
    lines.push_back(joined.substr(at, end - at));
  if (status != 0) lines.push_back(fault("the child ended with " + std::to_string(status)));
  return lines;
}

std::vector<std::string> in_child(const std::function<std::vector<std::string>()>& body) {
  return in_child(static_cast<uid_t>(-1), {}, body);
}

// Leaves exactly n descriptors free in this (child) process.
void starve(int n) {
  const struct rlimit few = {64, 64};
  setrlimit(RLIMIT_NOFILE, &few);
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  for (int i = 0; i < n && !taken.empty(); ++i) {
    close(taken.back());
    taken.pop_back();
  }
}

// A knowledge base whose locale folder holds ENUSA, EN and L1 (which a save
// names) and AF.  A save writes each file anew with a mark at its end.
struct Base {
  TempDir dir;
  std::string root, locale;
  std::vector<std::string> saved;
  explicit Base(const std::string& at = "") {
    root = at.empty() ? dir.file("kb") : at;
    locale = root + "/locale";
    saved = {locale + "/enusa.loc.zem", locale + "/en.loc.zem", locale + "/l1.loc.zem"};
    // Enciphered beside, then copied: the writer takes no path as long as
    // some rows need.
    Session writer;
    fs::create_directories(locale);
    for (const char* iso : {"l1", "en", "enusa", "af"}) {
      zxtest::encipher_fixture(writer, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               dir.file(std::string(iso) + ".loc"));
      fs::copy_file(dir.file(std::string(iso) + ".loc.zem"), locale + "/" + iso + ".loc.zem");
    }
    for (const std::string& d : {dir.path(), root, locale}) ::chmod(d.c_str(), 0755);
    // Every folder of the search path there: none is missing.
    for (const char* sub : {"casetab", "chopinfo", "grammar", "sonvex", "regexlib", "scheme", "vocab"})
      ::mkdir((root + "/" + sub).c_str(), 0755);
  }
  std::string load(const char* iso = "ENUSA") const {
    Session s(root.c_str());
    return said("load", s, zx_zem_locale_load(s, code_of(s, iso), ZX_LOAD_ALL));
  }
  std::string edit_load() const {
    Session s(root.c_str(), true);
    zx_lock* lock = nullptr;
    zx_lock_init(s, &lock);
    const int rc = zx_zem_locale_load_edit(s, code_of(s, "ENUSA"), ZX_LOAD_ALL, lock);
    const std::string answer = said("edit load", s, rc);
    zx_lock_free(s, lock);
    return answer;
  }
  // A save of the three files; at(step) runs before each step (0 begin,
  // 1..3 each write, 4 the commit).  Each answer, the rollback's too.
  std::vector<std::string> save(const std::function<void(int)>& at = nullptr) const {
    Session s(root.c_str());
    std::vector<std::string> out;
    zx::save_journal j;
    if (at) at(0);
    const int begun = j.begin(s, saved);
    out.push_back(said("begin", s, begun));
    if (begun) return out;
    for (size_t i = 0; i < saved.size(); ++i) {
      if (at) at(static_cast<int>(i) + 1);
      const std::string bytes = read_file(saved[i]) + "+";
      const int rc = zx::file_write_all(s, saved[i].c_str(), bytes.data(), bytes.size());
      out.push_back(said("write", s, rc));
      if (rc) {
        out.push_back(said("rollback", s, j.rollback()));
        return out;
      }
    }
    if (at) at(4);
    out.push_back(said("commit", s, j.commit()));
    return out;
  }
  // A save cut after its first file, by the end of its process.
  void cut() const {
    const std::vector<std::string> answer = in_child([this] {
      Session& s = *new Session(root.c_str());  // never closed: the process goes first
      auto* j = new zx::save_journal();
      if (j->begin(s, saved) != 0) return std::vector<std::string>{fault("begin " + s.last_error_text())};
      const std::string bytes = read_file(saved[0]) + "+";
      zx::file_write_all(s, saved[0].c_str(), bytes.data(), bytes.size());
      return std::vector<std::string>{};
    });
    EXPECT_TRUE(answer.empty()) << answer[0];
  }
  // Every file of the save marked as often as the others: one whole set.
  bool whole() const {
    std::vector<size_t> marks;
    for (const std::string& t : saved) {
      const std::string bytes = read_file(t);
      marks.push_back(bytes.size() - bytes.find_last_not_of('+') - 1);
    }
    return std::equal(marks.begin() + 1, marks.end(), marks.begin());
  }
  // Names in the locale folder that a save leaves only while under way.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(locale)) {
      const std::string name = e.path().filename();
      if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".tmp") == 0 || name.find(".kept") != std::string::npos))
        out.push_back(name);
    }
    return out;
  }
};

// The folder's append-only attribute (chattr +a) while one lives, where the
// file system takes it.
class AppendOnly {
 public:
  explicit AppendOnly(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_APPEND_FL;
    set_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~AppendOnly() {
    int flags = 0;
    if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool set() const { return set_; }

 private:
  int fd_;
  bool set_ = false;
};

// A folder n bytes long or more below base, made of names of 200 bytes
// (each made as it goes, from the one above, as the kernel takes no longer
// path at once).
std::string deep_folder(const std::string& base, size_t n) {
  std::string p = base;
  const int top = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  int at = top;
  const std::string part(200, 'd');
  while (p.size() < n) {
    mkdirat(at, part.c_str(), 0755);
    const int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
    if (at != top) close(at);
    at = next;
    p += "/" + part;
  }
  if (at != top) close(at);
  close(top);
  return p;
}

// Removes a tree whose paths pass what the kernel takes at once.
void remove_deep(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* d = fdopendir(dup(fd))) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    for (const std::string& n : names)
      if (unlinkat(fd, n.c_str(), 0) != 0) remove_deep(fd, n.c_str());
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

// The false causes the sweep found in refusals of these kinds.
const char* const FALSE_CAUSES[] = {"do not exist", "file not found", "lies in no folder of the search path",
                                    "changed while", "; ."};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Row {
  const char* what;
  std::function<std::vector<std::string>()> run;  // each answer: "<what>: <status> <text>"
  std::vector<const char*> causes;                 // a refusal names one of them
  bool may_work = false;                           // an answer may be a success
  bool needs_root = false;
};

// Checks each answer of a row: a refusal names its cause and no false one.
void check(const Row& row, const std::vector<std::string>& answers) {
  SCOPED_TRACE(row.what);
  EXPECT_FALSE(answers.empty());
  bool refused = false;
  for (const std::string& a : answers) {
    EXPECT_NE(a.rfind("FAULT", 0), 0u) << a;
    const size_t colon = a.find(": ");
    if (colon == std::string::npos) continue;
    const int status = std::atoi(a.c_str() + colon + 2);
    if (status >= 0) {
      EXPECT_TRUE(row.may_work) << "not refused: " << a;
      continue;
    }
    refused = true;
    bool named = false;
    for (const char* c : row.causes) named = named || lower(a).find(lower(c)) != std::string::npos;
    EXPECT_TRUE(named) << a;
    for (const char* wrong : FALSE_CAUSES) EXPECT_EQ(a.find(wrong), std::string::npos) << wrong << " in " << a;
  }
  EXPECT_TRUE(refused || row.may_work);
}

TEST(RefusalCauses, EachRefusalNamesTheSystemsOwnCause) {
  zx::save_journal_wait_set(300);
  const std::vector<gid_t> member = {1002, 5000};
  const char* const TOO_MANY = "too many open files";
  const std::vector<Row> rows = {
      {"a locale folder its group may not search (2764)",
       [&] {
         Base b;
         chown(b.locale.c_str(), 1001, 5000);
         chmod(b.locale.c_str(), 02764);
         return in_child(1002, member, [&] {
           std::vector<std::string> out{b.load(), b.edit_load()};
           for (const std::string& a : b.save()) out.push_back(a);
           return out;
         });
       },
       {"Permission denied"},
       false,
       true},
      {"a root that is a symbolic link to itself",
       [] {
         TempDir dir;
         const std::string loop = dir.file("kb");
         symlink(loop.c_str(), loop.c_str());
         Session s(loop.c_str(), true);
         zx_lock* lock = nullptr;
         zx_lock_init(s, &lock);
         std::vector<std::string> out{
             said("load", s, zx_zem_locale_load(s, code_of(s, "ENUSA"), ZX_LOAD_ALL)),
             said("edit load", s, zx_zem_locale_load_edit(s, code_of(s, "ENUSA"), ZX_LOAD_ALL, lock))};
         zx::save_journal j;
         out.push_back(said("begin", s, j.begin(s, {loop + "/locale/enusa.loc.zem"})));
         zx_lock_free(s, lock);
         return out;
       },
       {"Too many levels of symbolic links"}},
      {"a load with 0-14 descriptors free after a cut save",
       [&] {
         Base b;
         b.cut();
         std::vector<std::string> out;
         for (int free = 0; free <= 14; ++free)
           for (const std::string& a : in_child([&] {
                  starve(free);
                  return std::vector<std::string>{b.load()};
                }))
             out.push_back(a);
         if (b.load().find(": -") != std::string::npos || !b.whole()) out.push_back(fault("the set is not whole"));
         return out;
       },
       {TOO_MANY},
       true},
      {"a save with 0-10 descriptors free at each step",
       [&] {
         Base b;
         std::vector<std::string> out;
         for (int step = 0; step <= 4; ++step)
           for (int free = 0; free <= 10; ++free)
             for (const std::string& a : in_child([&] {
                    return b.save([&](int now) {
                      if (now == step) starve(free);
                    });
                  }))
               out.push_back(a);
         if (b.load().find(": -") != std::string::npos || !b.whole()) out.push_back(fault("the set is not whole"));
         return out;
       },
       {TOO_MANY},
       true},
      {"an append-only locale folder (chattr +a), before a save and after a cut one",
       [] {
         Base b;
         std::vector<std::string> out;
         {
           AppendOnly a(b.locale);
           if (!a.set()) return std::vector<std::string>{"skip"};
           out = b.save();
           if (!b.leftovers().empty()) out.push_back(fault("left " + b.leftovers()[0]));
         }
         b.cut();
         {
           AppendOnly a(b.locale);
           out.push_back(b.load());
           for (const std::string& s : b.save()) out.push_back(s);
         }
         if (b.load().find(": -") != std::string::npos || !b.whole()) out.push_back(fault("the set is not whole"));
         return out;
       },
       {"append-only"},
       false,
       true},
      {"search-path folders whose files' paths come to 4,070-4,096 bytes",
       [] {
         std::vector<std::string> out;
         // Just under the limit of a folder (3,839 bytes) everything works.
         for (size_t file : {3853u, 4070u, 4083u, 4095u}) {
           // The locale file is root + "/locale/enusa.loc.zem".
           TempDir dir;
           const std::string folder = deep_folder(dir.path(), file - 21 - 255);
           Base b(folder + "/" + std::string(file - 21 - folder.size() - 1, 'k'));
           Session s;
           const int set = zx_path_set(s, b.locale.c_str());
           out.push_back(said("path set", s, set));
           if (set < 0) continue;
           out.push_back(said("load", s, zx_zem_locale_load(s, code_of(s, "ENUSA"), ZX_LOAD_ALL)));
           zx::save_journal j;
           out.push_back(said("begin", s, j.begin(s, {b.saved[0]})));
           const std::string bytes = read_file(b.saved[0]);
           out.push_back(said("write", s, zx::file_write_all(s, b.saved[0].c_str(), bytes.data(), bytes.size())));
           out.push_back(said("commit", s, j.commit()));
           // Whatever is refused says so with the whole path.
           if (out.back().find(": -") != std::string::npos && out.back().find(b.saved[0]) == std::string::npos)
             out.push_back(fault("the path is not whole in " + out.back()));
         }
         return out;
       },
       {"PATH_MAX"},
       true},
      {"roots of 4,096-16,384 bytes",
       [] {
         std::vector<std::string> out;
         for (size_t n : {4096u, 8000u, 16384u}) {
           const std::string long_root = "/tmp/" + std::string(n - 5, 'r');
           zx_session_info_* s = nullptr;
           const int rc = zx_init(&s, long_root.c_str());
           if (rc < 0) {
             // zx_init keeps no session to ask: the path setter says it.
             Session other;
             out.push_back(said("root set", other, zx_zem_path_set(other, long_root.c_str())));
             out.push_back(said("path set", other, zx_path_set(other, long_root.c_str())));
             continue;
           }
           zx_close(s);
           out.push_back(fault("a root the system cannot open was taken"));
         }
         return out;
       },
       {"PATH_MAX"}},
      {"a relative root from a current folder deeper than 4,096 bytes",
       [] {
         TempDir dir;
         const std::string deep = deep_folder(dir.path(), 4300);
         std::vector<std::string> out;
         {
           // Reached step by step: its path is longer than the kernel takes.
           zxtest::InFolder in(dir.path());
           for (size_t at = dir.path().size() + 1; at < deep.size(); at += 201) in.Move(deep.substr(at, 200));
           Base b("kb");
           b.saved = {"kb/locale/enusa.loc.zem"};
           out.push_back(b.load());
           for (const std::string& a : b.save()) out.push_back(a);
         }
         remove_deep(AT_FDCWD, (dir.path() + "/" + std::string(200, 'd')).c_str());
         return out;
       },
       {"PATH_MAX"},
       true},
      {"word 128 of an analysis of 150 words",
       [] {
         Session s(TARVEX_TEST_KB);
         zx::morph_analyzer_defn d;
         zx::morph_analyzer_defn_init(s, d);
         zx::morph_analyzer_defn_set(s, d, 0, nullptr, nullptr, 0, nullptr, 0, 1, -1, 0, nullptr, {});
         zx_morph_analyzer_info* info = nullptr;
         zx::morph_analyzer_info_create(&info);
         std::string text;
         for (int i = 0; i < 150; ++i) text += "Smith ";
         word_list words;
         zx::chop_text(s, -1, text.c_str(), words);
         zx::word_categories* lists = nullptr;
         zx::morph_analyze_word_list(s, d, words, 0, &lists, info);
         zx::word_list_release(words);
         char word[ZX_MORPH_INFO_TEXT_SIZE];
         const std::string answer =
             said("word 128", s, zx_morph_analyzer_info_analyzed_word_string_get(s, info, 128, word));
         zx::morph_analyzer_info_free(info);
         return std::vector<std::string>{answer};
       },
       {"holds 128 words"}},
      {"a stopped process that holds the folder",
       [] {
         Base b;
         int ready[2];
         if (pipe(ready) != 0) return std::vector<std::string>{fault("no pipe")};
         const pid_t holder = fork();
         if (holder == 0) {
           Session s(b.root.c_str());
           zx::save_journal j;
           char byte = j.begin(s, b.saved) == 0 ? 1 : 0;
           if (write(ready[1], &byte, 1) != 1) _exit(2);
           raise(SIGSTOP);
           _exit(0);
         }
         char byte = 0;
         const bool held = read(ready[0], &byte, 1) == 1 && byte == 1;
         close(ready[0]);
         close(ready[1]);
         int status = 0;
         waitpid(holder, &status, WUNTRACED);
         std::vector<std::string> out{b.load()};
         for (const std::string& a : b.save()) out.push_back(a);
         kill(holder, SIGCONT);
         waitpid(holder, &status, 0);
         if (!held) out.push_back(fault("the holder did not begin its save"));
         const std::string pid = "process " + std::to_string(holder);
         for (size_t i = 0, n = out.size(); i < n; ++i)
           if (out[i].find(": -") != std::string::npos && out[i].find(pid) == std::string::npos)
             out.push_back(fault("no " + pid + " in " + out[i]));
         return out;
       },
       {"stopped"}},
  };
  for (const Row& row : rows) {
    if (row.needs_root && !root()) {
      std::printf("skipped (needs root): %s\n", row.what);
      continue;
    }
    const std::vector<std::string> answers = row.run();
    if (answers == std::vector<std::string>{"skip"}) {
      std::printf("skipped (the file system takes no such attribute): %s\n", row.what);
      continue;
    }
    check(row, answers);
  }
  zx::save_journal_wait_set(10000);
}

}  // namespace
