// A stress run of saves and loads sharing one knowledge base, as a team
// does: processes of three users of one group (one of them with umask 077)
// save L1, EN and ENUSA again and again, pausing between files, while
// threads of the same processes, each in a session of its own, load ENUSA
// (and so EN and L1); the run kills one of them at random now and then and
// starts it again.  Every load must find one version in all three files (0
// mixed), read a version some save wrote (0 lost), and end within its bound.
// Not a test: it runs for minutes, as root (for the users).  It prints the
// counts and the load and save latency percentiles.
//
//   save_stress [seconds=600] [processes=9] [kill every ms=1800] [in namespaces=0]
//               [without streams=0] [sticky=0] [root savers=0] [acl=0] [readers=0]
//               [object model=0]
//
// "object model" processes more open ENUSA through the object model
// (save_stress_om, beside this program): the first of them also saves,
// renaming each file's marked token to another version through Zem::Save.
// They are killed and started again as the others are.
// The first "in namespaces" processes each run in a process-id namespace of
// their own, as containers sharing the volume do.  The last "without
// streams" processes run as daemons do, with descriptors 0, 1 and 2 closed,
// and write a log line to descriptor 2 at every step of their saves.  Every
// sixteenth save of a process is begun in a session of its own, which is
// closed after its first file, without the save being ended (as a host that
// gives up does): the close must put that file back.
//
// "sticky" 1 makes the locale folder a sticky team folder (3775, root's,
// the group's) whose three files belong to the three users: their saves
// are refused by the sticky bit (counted apart, expected), and only the
// administrator's go in, each handing every file back to its owner.  "root
// savers" processes save and load as the superuser; "acl" 1 gives EN an
// access ACL of its own (a named user's entry), which every save must keep;
// "readers" processes (user 65534, who may only read the base) only load,
// and must never be refused.  After the run the owners (sticky) and the ACL
// are checked.
#include <grp.h>
#include <sched.h>
#include <sys/xattr.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/file.h"
#include "engine/store/save_journal.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "save_stress_om.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int VERSIONS = 16, LOADERS_PER_PROCESS = 2, BOUND_MS = 10000;
constexpr size_t BUCKETS = 20001;  // 1 ms each up to 20 s, then one for all above
const char* const ISOS[] = {"l1", "en", "enusa"};
const int CODES[] = {800000, 29000, 29840};

struct User {
  uid_t uid;
  gid_t gid;
  mode_t mask;
};
const User USERS[] = {{1001, 1001, 077}, {1002, 1002, 022}, {1003, 1003, 002}};
const User ADMIN{0, 0, 022}, READER{65534, 65534, 022};
constexpr gid_t GROUP = 5000;
bool sticky_folder = false;

// Counters every process adds to, in memory shared across the fork (so a
// killed process keeps what it counted).
struct Shared {
  std::atomic<long> loads, mixed, lost, gave_up, over_bound, saves, saves_failed, kills, forks, closed_mid_save;
  std::atomic<long> sticky_refused, spurious, reader_loads, reader_refused;
  std::atomic<long> load_ms[BUCKETS];
  std::atomic<long> save_ms[BUCKETS];
  char first_problem[512];
  std::atomic<int> problem_taken;
  char first_spurious[512];
  std::atomic<int> spurious_taken;
};
Shared* shared = nullptr;

void note_problem(const std::string& text) {
  if (shared->problem_taken.exchange(1) == 0)
    std::snprintf(shared->first_problem, sizeof shared->first_problem, "%s", text.c_str());
}

void count_ms(std::atomic<long>* buckets, clock_type::time_point start) {
  const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
  ++buckets[std::min<size_t>(static_cast<size_t>(ms), BUCKETS - 1)];
}

using Digests = std::array<uint64_t, 3>;

struct Base {
  std::string dir, root, locale;
  // The locale files hold their datatypes only (the fixture's definitions
  // are not valid, and the object model saves no locale that holds one).
  bool datatypes_only = false;
  std::vector<std::string> targets;
  std::vector<std::vector<std::string>> bytes;  // by version, then file
  std::vector<Digests> read;                    // what a load reads of each version

  // ENUSA loaded in a new session: its version, -1 mixed, -2 unknown (lost),
  // -3 gave up (the bound ran out), -4 failed otherwise.
  int load(std::string& why) const {
    zxtest::Session s(root.c_str());
    const int rc = zx_zem_locale_load(s, CODES[2], ZX_LOAD_DATATYPES);
    if (rc == ZX_E_FILE_LOCKED) return why = s.last_error_text(), -3;
    if (rc < 0) return why = std::to_string(rc) + " " + s.last_error_text(), -4;
    Digests d{};
    for (size_t i = 0; i < 3; ++i) zx_locale_content_digest(s, CODES[i], &d[i]);
    int found[3] = {-1, -1, -1};
    for (size_t i = 0; i < 3; ++i)
      for (int v = 0; v < VERSIONS; ++v)
        if (read[static_cast<size_t>(v)][i] == d[i]) found[i] = v;
    if (found[0] < 0 || found[1] < 0 || found[2] < 0) return why = "a file of no version", -2;
    if (found[0] != found[1] || found[1] != found[2])
      return why = "versions " + std::to_string(found[0]) + " " + std::to_string(found[1]) + " " +
                   std::to_string(found[2]),
             -1;
    return found[0];
  }
};

void prepare(Base& b) {
  b.root = b.dir + "/kb";
  b.locale = b.root + "/locale";
  fs::create_directories(b.locale);
  zxtest::Session writer;
  const std::pair<const char*, const char*> marked[] = {
      {"key=\"Word\"", "key=\"Word"}, {"key=\"Family Name\"", "key=\"Family Name"}, {"key=\"Number\"", "key=\"Number"}};
  for (size_t i = 0; i < 3; ++i) b.targets.push_back(b.locale + "/" + ISOS[i] + ".loc.zem");
  for (int v = 0; v < VERSIONS; ++v) {
    const std::string at = b.dir + "/v" + std::to_string(v);
    fs::create_directories(at);
    std::vector<std::string> files;
    for (size_t i = 0; i < 3; ++i) {
      std::string xml = zxtest::read_file(std::string(TARVEX_TEST_KB) + "/locale/" + ISOS[i] + ".loc.xml");
      xml.replace(xml.find(marked[i].first), std::string(marked[i].first).size(),
                  std::string(marked[i].second) + " v" + std::to_string(v) + "\"");
      for (size_t at = 0; b.datatypes_only && (at = xml.find("<include name=\"", at)) != std::string::npos;) {
        const size_t end = xml.find("</include>", at);
        if (xml.compare(at, 25, "<include name=\"Datatype\">") == 0 || end == std::string::npos) {
          at = end;
          continue;
        }
        xml.erase(at, end + 10 - at);
      }
      zxtest::write_file(at + "/" + ISOS[i] + ".loc.xml", xml);
      zxtest::encipher_fixture(writer, at + "/" + ISOS[i] + ".loc.xml", at + "/" + ISOS[i] + ".loc");
      files.push_back(zxtest::read_file(at + "/" + ISOS[i] + ".loc.zem"));
    }
    b.bytes.push_back(files);
  }
  b.read.resize(VERSIONS);
  for (int v = VERSIONS - 1; v >= 0; --v) {
    for (size_t i = 0; i < 3; ++i) zxtest::write_file(b.targets[i], b.bytes[static_cast<size_t>(v)][i]);
    zxtest::Session s(b.root.c_str());
    zx_zem_locale_load(s, CODES[2], ZX_LOAD_DATATYPES);
    for (size_t i = 0; i < 3; ++i) zx_locale_content_digest(s, CODES[i], &b.read[static_cast<size_t>(v)][i]);
  }
  // The team's base: the group's, setgid, every member may write it.
  for (const std::string& p : {b.dir, b.root, b.locale}) {
    if (chown(p.c_str(), 1001, GROUP) != 0 || chmod(p.c_str(), p == b.dir ? 0755 : 02775) != 0) std::perror(p.c_str());
  }
  for (size_t i = 0; i < 3; ++i) {
    const uid_t owner = sticky_folder ? USERS[i].uid : 1001;
    if (chown(b.targets[i].c_str(), owner, GROUP) != 0 || chmod(b.targets[i].c_str(), 0664) != 0)
      std::perror(b.targets[i].c_str());
  }
  // The team's folder, sticky: only a file's owner (and root, its owner)
  // may replace it.
  if (sticky_folder && (chown(b.locale.c_str(), 0, GROUP) != 0 || chmod(b.locale.c_str(), 03775) != 0))
    std::perror(b.locale.c_str());
}

// What must hold of the base whatever was saved: each file's owner, and
// EN's access ACL.
struct Kept {
  uid_t owners[3] = {};
  std::string acl;
};
Kept kept_of(const Base& b) {
  Kept k;
  for (size_t i = 0; i < 3; ++i) {
    struct stat sb;
    k.owners[i] = stat(b.targets[i].c_str(), &sb) == 0 ? sb.st_uid : static_cast<uid_t>(-1);
  }
  char value[1024];
  const ssize_t n = getxattr(b.targets[1].c_str(), "system.posix_acl_access", value, sizeof value);
  if (n > 0) k.acl.assign(value, static_cast<size_t>(n));
  return k;
}

// One process of a user: a saving thread (its own session) and loading
// threads (a session for each load), until it is killed.
[[noreturn]] void member(const Base& b, const User& user, unsigned seed, bool without_streams) {
  const gid_t groups[] = {user.gid, GROUP};
  const bool reader = user.uid == READER.uid;
  if (user.uid != 0 &&
      (setgroups(reader ? 1 : 2, groups) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
    _exit(1);
  umask(user.mask);
  if (without_streams)
    for (int fd = 0; fd < 3; ++fd) close(fd);
  // A daemon's log: whatever its descriptor 2 now is.
  const auto log = [without_streams](const char* line) {
    if (without_streams) (void)!write(2, line, std::strlen(line));
  };
  std::vector<std::thread> loaders;
  for (int t = 0; t < LOADERS_PER_PROCESS; ++t)
    loaders.emplace_back([&b, reader] {
      for (;;) {
        std::string why;
        const auto start = clock_type::now();
        const int v = b.load(why);
        count_ms(shared->load_ms, start);
        ++shared->loads;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count() > BOUND_MS + 500)
          ++shared->over_bound;
        if (v == -1) ++shared->mixed;
        if (v == -2 || v == -4) ++shared->lost;
        if (v == -3) ++shared->gave_up;
        if (v < 0 && v != -3) note_problem("user " + std::to_string(getuid()) + ": " + why);
        if (reader) ++shared->reader_loads;
        if (reader && v < 0) {
          ++shared->reader_refused;
          note_problem("a reader: " + why);
        }
      }
    });
  if (reader)
    for (;;) pause();
  std::mt19937 random(seed);
  zxtest::Session s(b.root.c_str());
  for (unsigned n = 0;; ++n) {
    const size_t v = random() % VERSIONS;
    if (n % 16 == 15) {
      zx_session_info_* gives_up = nullptr;
      if (zx_init(&gives_up, b.root.c_str()) != 0) _exit(1);
      const char* paths[] = {b.targets[0].c_str(), b.targets[1].c_str(), b.targets[2].c_str()};
      zx_save_journal* journal = nullptr;
      int rc = zx_save_journal_begin(gives_up, paths, 3, &journal);
      log("begun, given up after one file\n");
      if (rc == 0)
        rc = zx::file_write_all(gives_up, b.targets[0].c_str(), b.bytes[v][0].data(), b.bytes[v][0].size());
      const bool begun = journal != nullptr;
      const int closed = zx_close(gives_up);
      if (begun && closed != ZX_W_SAVE_ROLLED_BACK)
        note_problem("a session closed mid-save answered " + std::to_string(closed));
      if (begun) {
        zxtest::Session ends(b.root.c_str());
        zx_save_journal_end(ends, journal, 0);
        ++shared->closed_mid_save;
      }
      (void)rc;
      continue;
    }
    const auto start = clock_type::now();
    zx::save_journal j;
    int rc = j.begin(s, b.targets);
    for (size_t i = 0; rc == 0 && i < 3; ++i) {
      rc = zx::file_write_all(s, b.targets[i].c_str(), b.bytes[v][i].data(), b.bytes[v][i].size());
      log("file written\n");
      usleep(static_cast<useconds_t>(1000 + random() % 4000));
    }
    if (rc == 0) rc = j.commit();
    count_ms(shared->save_ms, start);
    const std::string text = rc == 0 ? std::string() : s.last_error_text();
    if (rc == 0) {
      ++shared->saves;
    } else if (sticky_folder && user.uid != 0 && text.find("sticky bit") != std::string::npos) {
      ++shared->sticky_refused;  // the set holds other members' files
    } else {
      ++shared->saves_failed;
      if (rc != ZX_E_FILE_LOCKED) {
        ++shared->spurious;
        note_problem("save " + std::to_string(rc) + " " + text);
        if (shared->spurious_taken.exchange(1) == 0)
          std::snprintf(shared->first_spurious, sizeof shared->first_spurious, "user %u: save %d %s",
                        static_cast<unsigned>(user.uid), rc, text.c_str());
      }
    }
    usleep(static_cast<useconds_t>(random() % 20000));
  }
}

// A member as the run kills it and waits for it: in a namespace of its own,
// the first process of that namespace and the process that made it.
struct Running {
  pid_t killed = -1, waited = -1;
};

// The user of the run's n-th process: the members in turn, then the
// administrators, then the readers.
int member_processes = 0, admin_processes = 0;
const User& user_of(int n) {
  return n < member_processes ? USERS[n % 3] : n < member_processes + admin_processes ? ADMIN : READER;
}

Running start(const Base& b, int n, unsigned seed, int namespaced, bool without_streams) {
  Running r;
  int told[2] = {-1, -1};
  if (n < namespaced && pipe(told) != 0) std::perror("pipe");
  r.waited = fork();
  if (r.waited == 0 && told[1] < 0) member(b, user_of(n), seed, without_streams);
  if (r.waited == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(1);
    const pid_t first = fork();
    if (first == 0) member(b, user_of(n), seed, without_streams);
    if (write(told[1], &first, sizeof first) != static_cast<ssize_t>(sizeof first)) _exit(1);
    waitpid(first, nullptr, 0);
    _exit(0);
  }
  r.killed = r.waited;
  if (told[0] >= 0) {
    if (read(told[0], &r.killed, sizeof r.killed) != static_cast<ssize_t>(sizeof r.killed)) r.killed = r.waited;
    close(told[0]);
    close(told[1]);
  }
  ++shared->forks;
  return r;
}

// The object-model members: their program, counts and the file those are in.
struct ObjectModelMembers {
  std::string program, counts_file;
  OmCounts* counts = nullptr;
};
ObjectModelMembers om;

// The n-th object-model member (0 saves too), as a user of the team.
Running start_om(const Base& b, int n, unsigned seed) {
  Running r;
  const User& user = USERS[n % 3];
  r.waited = r.killed = fork();
  if (r.waited == 0) {
    const std::string uid = std::to_string(user.uid), gid = std::to_string(user.gid), seed_text = std::to_string(seed);
    char mask[8];
    std::snprintf(mask, sizeof mask, "%o", static_cast<unsigned>(user.mask));
    execl(om.program.c_str(), om.program.c_str(), b.root.c_str(), om.counts_file.c_str(), n == 0 ? "saver" : "reader",
          uid.c_str(), gid.c_str(), mask, seed_text.c_str(), static_cast<char*>(nullptr));
    _exit(3);
  }
  ++shared->forks;
  return r;
}

long percentile(const std::atomic<long>* buckets, double p) {
  long total = 0;
  for (size_t i = 0; i < BUCKETS; ++i) total += buckets[i];
  long seen = 0;
  for (size_t i = 0; i < BUCKETS; ++i) {
    seen += buckets[i];
    if (total > 0 && seen >= static_cast<long>(p * static_cast<double>(total))) return static_cast<long>(i);
  }
  return -1;
}

long most(const std::atomic<long>* buckets) {
  for (size_t i = BUCKETS; i-- > 0;)
    if (buckets[i]) return static_cast<long>(i);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const int processes = argc > 2 ? std::atoi(argv[2]) : 9;
  const int kill_ms = argc > 3 ? std::atoi(argv[3]) : 1800;
  const int namespaced = argc > 4 ? std::atoi(argv[4]) : 0;
  const int without_streams = argc > 5 ? std::atoi(argv[5]) : 0;
  sticky_folder = argc > 6 && std::atoi(argv[6]) != 0;
  const int admins = argc > 7 ? std::atoi(argv[7]) : 0;
  const bool acl = argc > 8 && std::atoi(argv[8]) != 0;
  const int readers = argc > 9 ? std::atoi(argv[9]) : 0;
  const int object_model = argc > 10 ? std::atoi(argv[10]) : 0;
  member_processes = processes;
  admin_processes = admins;
  const auto daemon = [&](int n) { return n < processes && n >= processes - without_streams; };
  if (geteuid() != 0) {
    std::fprintf(stderr, "runs as root (it runs processes as other users)\n");
    return 2;
  }
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 2;
  shared = new (mem) Shared();
  zxtest::TempDir dir;
  Base b;
  b.dir = dir.file("base");
  b.datatypes_only = object_model > 0;
  fs::create_directories(b.dir);
  chmod(dir.path().c_str(), 0755);
  prepare(b);
  if (acl && std::system(("setfacl -m u:4242:r-- '" + b.targets[1] + "'").c_str()) != 0)
    std::fprintf(stderr, "setfacl failed (Debian's package acl is needed)\n");
  const Kept before = kept_of(b);
  std::mt19937 random(12345);
  if (object_model > 0) {
    const std::string self = argv[0];
    om.program = self.substr(0, self.find_last_of('/') + 1) + "save_stress_om";
    om.counts_file = b.dir + "/om-counts";
    const int fd = open(om.counts_file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    void* counts = fd < 0 || ftruncate(fd, sizeof(OmCounts)) != 0
                       ? MAP_FAILED
                       : mmap(nullptr, sizeof(OmCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (counts == MAP_FAILED) return 2;
    close(fd);
    om.counts = new (counts) OmCounts();
  }
  // The object-model members come after the others.
  const int engine_members = processes + admins + readers;
  const auto start_any = [&](int n, unsigned seed) {
    return n < engine_members ? start(b, n, seed, namespaced, daemon(n)) : start_om(b, n - engine_members, seed);
  };
  std::vector<Running> members;
  for (int n = 0; n < engine_members + object_model; ++n) members.push_back(start_any(n, random()));
  const auto end = clock_type::now() + std::chrono::seconds(seconds);
  while (clock_type::now() < end) {
    usleep(static_cast<useconds_t>(kill_ms / 2 + random() % static_cast<unsigned>(kill_ms)) * 1000);
    const size_t n = random() % members.size();
    kill(members[n].killed, SIGKILL);
    waitpid(members[n].waited, nullptr, 0);
    ++shared->kills;
    members[n] = start_any(static_cast<int>(n), random());
  }
  for (const Running& r : members) {
    kill(r.killed, SIGKILL);
    waitpid(r.waited, nullptr, 0);
  }
  // What is left loads whole, once the last cut save is finished.
  std::string why;
  const int last = b.load(why);
  std::printf("seconds %d, processes %d (users 1001 umask 077, 1002, 1003; %d in a PID namespace of its own, %d "
              "without standard streams), kills %ld, forks %ld\n",
              seconds, processes, namespaced, without_streams, shared->kills.load(), shared->forks.load());
  std::printf("loads %ld: mixed %ld, lost %ld, gave up %ld, over the bound %ld\n", shared->loads.load(),
              shared->mixed.load(), shared->lost.load(), shared->gave_up.load(), shared->over_bound.load());
  std::printf("saves %ld committed, %ld refused or failed, %ld closed mid-save\n", shared->saves.load(),
              shared->saves_failed.load(), shared->closed_mid_save.load());
  // What the options add: the sticky folder's expected refusals, every
  // other refusal, the readers' loads, and what the saves had to keep.
  const Kept after = kept_of(b);
  bool owners_kept = true;
  for (size_t i = 0; i < 3; ++i) owners_kept = owners_kept && after.owners[i] == before.owners[i];
  const bool acl_kept = !acl || (!before.acl.empty() && after.acl == before.acl);
  if (sticky_folder || admins || acl || readers) {
    std::printf("sticky folder %d, administrators %d, ACL on EN %d, readers %d\n", sticky_folder ? 1 : 0, admins,
                acl ? 1 : 0, readers);
    std::printf("saves refused by the sticky bit (expected) %ld, spurious refusals %ld, reader loads %ld of "
                "which refused %ld\n",
                shared->sticky_refused.load(), shared->spurious.load(), shared->reader_loads.load(),
                shared->reader_refused.load());
    std::printf("owners kept: %s; ACL kept: %s\n", !sticky_folder ? "not checked" : owners_kept ? "yes" : "NO",
                !acl ? "not checked" : acl_kept ? "yes" : "NO");
  }
  std::printf("load ms: p50 %ld, p90 %ld, p99 %ld, p99.9 %ld, max %ld\n", percentile(shared->load_ms, 0.5),
              percentile(shared->load_ms, 0.9), percentile(shared->load_ms, 0.99), percentile(shared->load_ms, 0.999),
              most(shared->load_ms));
  std::printf("save ms (3 files, 1-5 ms pause after each): p50 %ld, p90 %ld, p99 %ld, p99.9 %ld, max %ld\n",
              percentile(shared->save_ms, 0.5), percentile(shared->save_ms, 0.9), percentile(shared->save_ms, 0.99),
              percentile(shared->save_ms, 0.999), most(shared->save_ms));
  std::printf("the base after the run: %s\n", last >= 0 ? ("version " + std::to_string(last)).c_str() : why.c_str());
  if (shared->problem_taken) std::printf("first problem: %s\n", shared->first_problem);
  if (shared->spurious_taken) std::printf("first spurious refusal: %s\n", shared->first_spurious);
  bool om_failed = false;
  if (om.counts) {
    const OmCounts& c = *om.counts;
    std::printf("object model (%d processes, 1 saving): opens %ld: mixed %ld, lost %ld, refused %ld, read-only or "
                "load errors unexplained %ld; saves %ld, refused %ld, waits for the folders run out %ld, refused as a file "
                "was replaced under its lock %ld\n",
                object_model, c.opens.load(), c.mixed.load(), c.lost.load(), c.refused.load(), c.unexplained.load(),
                c.saves.load(), c.saves_refused.load(), c.saves_waited.load(), c.saves_replaced.load());
    if (c.problem_taken) std::printf("object model, first problem: %s\n", c.first_problem);
    om_failed = c.mixed || c.lost || c.refused || c.unexplained || c.saves_refused;
  }
  const bool kept = !(sticky_folder || admins || acl || readers) ||
                    ((!sticky_folder || owners_kept) && acl_kept && !shared->spurious && !shared->reader_refused);
  return shared->mixed || shared->lost || shared->over_bound || last < 0 || !kept || om_failed ? 1 : 0;
}
