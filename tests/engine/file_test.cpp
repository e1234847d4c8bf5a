// File access: extensions, the search path, bare names, the file layer and
// the atomic writer.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "platform/fio.h"
#include "support/test_support.h"

using zxtest::Session;
using zxtest::TempDir;
using zxtest::read_file;
using zxtest::write_file;

namespace {

// The error the next write of the file layer meets (0: none), as a full disk
// or a failing device gives it.
int nextWriteError = 0;

}  // namespace

// Every write of the engine in this program passes here first.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (const int error = nextWriteError) {
    nextWriteError = 0;
    errno = error;
    return -1;
  }
  return syscall(SYS_write, fd, data, size);
}

namespace {

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A knowledge base with two search folders, a and b.
struct TwoFolders {
  TempDir dir;
  Session s;
  std::string a = dir.file("a"), b = dir.file("b");
  TwoFolders() {
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    std::string list = a + ";;" + b + ";";
    EXPECT_EQ(zx_path_set(s, list.c_str()), 0);
  }
};

}  // namespace

TEST(FileNames, ExtensionRules) {
  struct Case {
    const char* name;
    int type;
    const char* expect;
  } cases[] = {
      {"enusa", 0, "enusa.dat"},       {"enusa", 1, "enusa.sch"},        {"enusa", 2, "enusa.mct"},
      {"enusa", 3, "enusa.xml"},       {"enusa", 4, "enusa.tvd"},        {"enusa", 5, "enusa.lck"},
      {"enusa", 6, "enusa.tvv"},       {"enusa", 7, "enusa.zem"},        {"enusa", 8, "enusa.zmv"},
      {"enusa.tvd", 7, "enusa.zem"},   {"enusa.zem", 7, "enusa.zem"},    {"enusa.xml", 7, "enusa.xml.zem"},
      {"a.xml", 7, "a.xml.zem"},       {"v.tvv", 8, "v.zmv"},            {"v.zmv", 6, "v.zmv.tvv"},
      {"enusa.ZEM", 7, "enusa.ZEM.zem"}, {"/k/x.d/enusa", 3, "/k/x.d/enusa.xml"},
      {"/k/enusa.loc.zem", 5, "/k/enusa.loc.zem.lck"},
  };
  for (const Case& c : cases) {
    char out[256];
    std::string name_type = std::string(c.name) + " as " + std::to_string(c.type);
    ASSERT_EQ(zx::file_name_build(nullptr, c.type, 0, c.name, out, sizeof out), 0) << name_type;
    EXPECT_STREQ(out, c.expect) << name_type;
  }
  char out[16];
  EXPECT_EQ(zx::file_name_with_ext("enusa", ".zem", out, sizeof out), 0);
  EXPECT_STREQ(out, "enusa.zem");
  EXPECT_EQ(zx::file_name_with_ext("enusa", "zem", out, 9), -1);  // needs 10 bytes
  EXPECT_EQ(zx::file_name_with_ext("0123456789abcdef", "zem", out, 16), -1);
  EXPECT_EQ(zx::file_name_build(nullptr, 9, 0, "enusa", out, sizeof out), -1);
  EXPECT_EQ(zx::file_name_build(nullptr, 9, zx::OF_NAME_AS_IS, "enusa", out, sizeof out), 0);
  EXPECT_STREQ(out, "enusa");
}

TEST(FileNames, PathKindsAndJoin) {
  struct Case {
    const char* path;
    int kind;
  } kinds[] = {{"enusa.loc", 0}, {"a/b", 1},   {"a\\b", 1},  {"..", 1}, {"../x", 1}, {".", 1},
               {"/etc/x", 2},    {"\\x", 2},   {"C:x", 2},   {"c:\\x", 2}, {"", -1}};
  for (const Case& c : kinds) EXPECT_EQ(zx::path_kind_get(c.path), c.kind) << c.path;
  EXPECT_EQ(zx::path_kind_get(nullptr), -1);

  EXPECT_EQ(zx::path_join("/kb/locale", "x"), "/kb/locale/x");
  EXPECT_EQ(zx::path_join("/kb/locale/", "x"), "/kb/locale/x");
  EXPECT_EQ(zx::path_join("C:\\kb\\", "x"), "C:\\kb\\x");
  char out[8];
  zx::path_join("/kb", "locale", out, sizeof out);
  EXPECT_STREQ(out, "/kb/loc");  // cut at size - 1
}

TEST(FileNames, LibraryStatusMapping) {
  const int expect[] = {0, -1, -1001, -801, -801, -801, -801, -802, -801, -7000, -1002, -801, -6003, -6004, -1};
  for (int st = 0; st <= 14; ++st) EXPECT_EQ(zx::fio_status_to_code(st), expect[st]) << st;
}

TEST(SearchPath, EmptySegmentsAreSkippedAndTheFirstFolderWins) {
  TwoFolders kb;
  char list[1024];
  ASSERT_EQ(zx_path_get(kb.s, list, sizeof list), 0);
  EXPECT_EQ(std::string(list), kb.a + ";" + kb.b);

  write_file(kb.b + "/enusa.loc.zem", "from b");
  std::string full;
  ASSERT_EQ(zx::file_find(kb.s.get(), "enusa.loc", 7, full), 0);
  EXPECT_EQ(full, kb.b + "/enusa.loc.zem");

  write_file(kb.a + "/enusa.loc.zem", "from a");
  ASSERT_EQ(zx::file_find(kb.s.get(), "enusa.loc", 7, full), 0);
  EXPECT_EQ(full, kb.a + "/enusa.loc.zem");
  zx::file_handle* h = nullptr;
  ASSERT_EQ(zx::file_open(kb.s.get(), "enusa.loc", 7, zx::OF_READ, &h), 0);
  char buf[16] = {0};
  EXPECT_EQ(zx::file_read_bytes(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "from a");
  zx::file_close(h);

  EXPECT_EQ(zx::file_find(kb.s.get(), "frfra.loc", 7, full), -803);
  EXPECT_EQ(zx::file_open(kb.s.get(), "frfra.loc", 7, zx::OF_READ, &h), -801);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(zx::file_find(kb.s.get(), "enusa.loc", 9, full), -1);
  EXPECT_EQ(zx::file_open(kb.s.get(), "enusa.loc", 9, zx::OF_READ, &h), -1);
}

TEST(SearchPath, EmptyPathAndNoSession) {
  Session none;  // no root: empty search path
  std::string full;
  EXPECT_EQ(zx::file_find(none.get(), "enusa.loc", 7, full), -1);
  char out[64];
  EXPECT_EQ(zx::file_find(none.get(), "enusa.loc", 7, out, sizeof out), -1);

  TempDir dir;
  write_file(dir.file("x.xml"), "x");
  // Without a session a name is taken as it is.
  ASSERT_EQ(zx::file_find(nullptr, dir.file("x").c_str(), 3, full), 0);
  EXPECT_EQ(full, dir.file("x.xml"));
  // The out buffer must hold the whole path; a cut path would name another file.
  EXPECT_EQ(zx::file_find(nullptr, dir.file("x").c_str(), 3, out, 4), -1);
  EXPECT_STREQ(out, "");
}

TEST(SearchPath, ANameWithAFolderPartIsNotSearched) {
  TwoFolders kb;
  std::filesystem::create_directory(kb.a + "/sub");
  write_file(kb.a + "/sub/x.xml", "x");
  std::string full;
  EXPECT_EQ(zx::file_find(kb.s.get(), "sub/x", 3, full), -803);
  ASSERT_EQ(zx::file_find(kb.s.get(), (kb.a + "/sub/x").c_str(), 3, full), 0);
  EXPECT_EQ(full, kb.a + "/sub/x.xml");
}

TEST(SearchPath, CaseInsensitiveFallbackIsDeterministic) {
  TwoFolders kb;
  write_file(kb.b + "/enusa.loc.zem", "lower");
  std::string full;
  ASSERT_EQ(zx::file_find(kb.s.get(), "ENUSA.loc", 7, full), 0);
  EXPECT_EQ(full, kb.b + "/enusa.loc.zem");
  zx::file_handle* h = nullptr;
  ASSERT_EQ(zx::file_open(kb.s.get(), "ENUSA.loc", 7, zx::OF_READ, &h), 0);
  zx::file_close(h);

  // Two case variants in one folder: the first in byte order.
  write_file(kb.b + "/Enusa.loc.zem", "capital");
  ASSERT_EQ(zx::file_find(kb.s.get(), "ENUSA.loc", 7, full), 0);
  EXPECT_EQ(full, kb.b + "/Enusa.loc.zem");
  // The exact name in a folder is preferred to a case variant there.
  write_file(kb.b + "/ENUSA.loc.zem", "exact");
  ASSERT_EQ(zx::file_find(kb.s.get(), "ENUSA.loc", 7, full), 0);
  EXPECT_EQ(full, kb.b + "/ENUSA.loc.zem");
  // The extension is matched exactly as the type gives it, case aside.
  EXPECT_EQ(zx::file_find(kb.s.get(), "enusa.LOC", 3, full), -803);
}

// Reads of every size, small ones through the buffer and ones of a buffer or
// more straight into the caller's memory, give the file's bytes in order.
TEST(FileLayer, MixedReadSizesGiveTheBytesInOrder) {
  TempDir dir;
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  const std::string path = dir.file("mixed.bin");
  write_file(path, bytes);
  const std::vector<std::vector<size_t>> plans = {
      {65536, 65536, 65536, 65536},  // whole buffers, the last one short
      {10, 70000, 5, 131072},        // a small read leaves the buffer holding bytes
      {200001},                      // all at once
      {1, 65535, 65536, 3, 1000000},
  };
  for (const auto& plan : plans) {
    zx::file_handle* h = nullptr;
    ASSERT_EQ(zx::file_open_path(path.c_str(), zx::OF_READ, &h), 0);
    std::string got;
    for (size_t want : plan) {
      std::string piece(want, '\0');
      long n = zx::file_read_bytes(h, &piece[0], want);
      ASSERT_GE(n, 0);
      got.append(piece, 0, static_cast<size_t>(n));
    }
    char past = 0;
    EXPECT_EQ(zx::file_read_bytes(h, &past, 1), 0);
    zx::file_close(h);
    EXPECT_EQ(got, bytes.substr(0, got.size()));
    size_t planned = 0;
    for (size_t want : plan) planned += want;
    EXPECT_EQ(got.size(), std::min(planned, bytes.size()));
  }
}

// A folder whose listing takes many reads of the entries: every name comes
// back once, in byte order, and a case variant far down is still found.
TEST(SearchPath, LargeFolderIsListedWhole) {
  TwoFolders kb;
  std::vector<std::string> written;
  for (int i = 0; i < 400; ++i) {
    std::string name = "entry_" + std::string(40, char('a' + i % 26)) + "_" + std::to_string(i) + ".txt";
    write_file(kb.b + "/" + name, "x");
    written.push_back(name);
  }
  write_file(kb.b + "/zz_last.loc.zem", "last");
  written.push_back("zz_last.loc.zem");
  std::sort(written.begin(), written.end());
  std::vector<std::string> listed;
  ASSERT_EQ(zx::fio_list_folder(kb.b.c_str(), listed), zx::FIO_OK);
  EXPECT_EQ(listed, written);
  std::string full;
  ASSERT_EQ(zx::file_find(kb.s.get(), "ZZ_LAST.loc", 7, full), 0);
  EXPECT_EQ(full, kb.b + "/zz_last.loc.zem");
  EXPECT_NE(zx::fio_list_folder((kb.b + "/none").c_str(), listed), zx::FIO_OK);
  EXPECT_TRUE(listed.empty());
}

TEST(KbNames, OnlyBareNamesAreAccepted) {
  TwoFolders kb;
  write_file(kb.a + "/enusa.loc.zem", "x");
  const char* refused[] = {"../x", "/etc/x", "a/b", "a\\b", "C:x", "..", "."};
  for (const char* name : refused) {
    std::string full = "?";
    EXPECT_EQ(zx::kb_file_find(kb.s.get(), name, 7, full), -7000) << name;
    EXPECT_EQ(full, "");
    EXPECT_EQ(kb.s.last_error_code(), -7000);
    EXPECT_NE(kb.s.last_error_text().find(std::string("'") + name + "'"), std::string::npos)
        << kb.s.last_error_text();
    EXPECT_NE(kb.s.last_error_text().find("not a bare name"), std::string::npos);
    zx::file_handle* h = nullptr;
    EXPECT_EQ(zx::kb_file_open(kb.s.get(), name, 7, zx::OF_READ, &h), -7000) << name;
    EXPECT_EQ(h, nullptr);
  }
  EXPECT_EQ(zx::kb_name_check(kb.s.get(), ""), -7000);
  int before = kb.s.error_count();
  std::string full;
  ASSERT_EQ(zx::kb_file_find(kb.s.get(), "enusa.loc", 7, full), 0);
  EXPECT_EQ(full, kb.a + "/enusa.loc.zem");
  EXPECT_EQ(kb.s.error_count(), before);
}

TEST(FileLayer, OpenReadWriteTruncateDelete) {
  TempDir dir;
  std::string p = dir.file("t.dat");
  write_file(p, "one\r\ntwo\nthree");
  zx::file_handle* h = nullptr;
  ASSERT_EQ(zx::file_open(nullptr, p.c_str(), 0, zx::OF_READ | zx::OF_NAME_AS_IS, &h), 0);
  char line[64];
  EXPECT_EQ(zx::file_gets(h, line, sizeof line), 5);
  EXPECT_STREQ(line, "one\r\n");  // binary: CR LF kept
  EXPECT_EQ(zx::file_gets(h, line, 3), 2);  // a long line comes in pieces
  EXPECT_STREQ(line, "tw");
  EXPECT_EQ(zx::file_gets(h, line, sizeof line), 2);
  EXPECT_EQ(zx::file_gets(h, line, sizeof line), 5);
  EXPECT_STREQ(line, "three");
  EXPECT_EQ(zx::file_gets(h, line, sizeof line), 0);
  EXPECT_EQ(zx::file_close(h), 0);

  // Write + create opens an existing file without truncating it.
  ASSERT_EQ(zx::file_open_path(p.c_str(), zx::OF_READ | zx::OF_WRITE | zx::OF_CREATE, &h), 0);
  char four[4];
  EXPECT_EQ(zx::file_read_bytes(h, four, 4), 4);
  EXPECT_EQ(zx::file_puts(h, "X"), 1);
  EXPECT_EQ(zx::file_write_bytes(h, "Y", 1), 1);
  EXPECT_EQ(zx::file_truncate(h), 0);
  EXPECT_EQ(zx::file_close(h), 0);
  EXPECT_EQ(read_file(p), "one\rXY");

  // Exclusive create answers "exists".
  EXPECT_EQ(zx::file_open_path(p.c_str(), zx::OF_LOCK_FILE, &h), -802);
  EXPECT_EQ(h, nullptr);
  std::string fresh = dir.file("fresh.lck");
  ASSERT_EQ(zx::file_open_path(fresh.c_str(), zx::OF_LOCK_FILE, &h), 0);
  zx::file_close(h);
  EXPECT_EQ(read_file(fresh), "");

  char out[512];
  EXPECT_EQ(zx::file_stat_path(p.c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out), p);
  EXPECT_EQ(zx::file_stat_path(dir.path().c_str(), out, sizeof out), -803);  // a folder is no file
  EXPECT_EQ(zx::file_delete(p.c_str()), 0);
  EXPECT_EQ(zx::file_delete(p.c_str()), -801);
  EXPECT_EQ(zx::file_stat_path(p.c_str(), out, sizeof out), -803);
  EXPECT_EQ(zx::file_open_path(p.c_str(), zx::OF_READ, &h), -801);
  EXPECT_EQ(zx::file_open_path(dir.path().c_str(), zx::OF_READ, &h), -801);

  // Only regular files: a FIFO would block a reader forever.
  std::string fifo = dir.file("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(zx::file_open_path(fifo.c_str(), zx::OF_READ, &h), -801);
  EXPECT_EQ(zx::file_stat_path(fifo.c_str(), out, sizeof out), -803);

  std::string whole;
  EXPECT_EQ(zx::file_read_all(fresh.c_str(), whole), 0);
  EXPECT_EQ(zx::file_read_all(p.c_str(), whole), -801);
}

TEST(FileLayer, SessionOptionMakesEveryCreateExclusive) {
  TempDir dir;
  Session s;
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  write_file(dir.file("x.dat"), "keep");
  zx::file_handle* h = nullptr;
  zx_options_set(s, 1 | ZX_OPT_OPEN_FLAG_16);
  EXPECT_EQ(zx::file_open(s.get(), "x", 0, zx::OF_WRITE | zx::OF_CREATE, &h), -802);
  EXPECT_EQ(zx::file_open(s.get(), "x", 0, zx::OF_READ, &h), 0);  // no create: unaffected
  zx::file_close(h);
  zx_options_set(s, 1);
  ASSERT_EQ(zx::file_open(s.get(), "x", 0, zx::OF_WRITE | zx::OF_CREATE, &h), 0);
  zx::file_close(h);
  EXPECT_EQ(read_file(dir.file("x.dat")), "keep");
}

// ---------------------------------------------------------------------------
// Atomic writes

TEST(AtomicWrite, ReplacesTheWholeFileAndKeepsItsMode) {
  Session s;
  TempDir dir;
  std::string p = dir.file("v.xml");
  write_file(p, "old content that is longer");
  ::chmod(p.c_str(), 0640);
  ASSERT_EQ(zx::file_write_all(s.get(), p.c_str(), "new", 3), 0);
  EXPECT_EQ(read_file(p), "new");
  struct stat sb;
  ASSERT_EQ(::stat(p.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"v.xml"});

  // A new file in a bare-named target relative to nothing else.
  std::string q = dir.file("new.xml");
  ASSERT_EQ(zx::file_copy(s.get(), p.c_str(), q.c_str()), 0);
  EXPECT_EQ(read_file(q), "new");
  EXPECT_EQ(zx::file_copy(s.get(), dir.file("missing").c_str(), q.c_str()), -801);
  EXPECT_EQ(s.error_count(), 0);
}

// A copy made new never replaces a file, and gets what a new file of its
// folder gets: in a folder its group may write, that group and its bits,
// whatever the umask (a library one member imports, another reads).
TEST(AtomicWrite, ACopyMadeNewNeverReplacesAndTakesTheFoldersGroup) {
  Session s;
  TempDir dir;
  const std::string from = dir.file("from.gmr.zem"), folder = dir.file("team");
  write_file(from, "bytes");
  ASSERT_EQ(::mkdir(folder.c_str(), 0775), 0);
  const gid_t team = ::getegid() == 0 ? 5000 : ::getegid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 0, team), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const mode_t mask = ::umask(077);
  EXPECT_EQ(zx_file_copy_new(s.get(), from.c_str(), (folder + "/copy.gmr.zem").c_str()), 0);
  ::umask(mask);
  struct stat sb;
  ASSERT_EQ(::stat((folder + "/copy.gmr.zem").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_gid, team);
  EXPECT_EQ(sb.st_mode & 0777, 0660u);
  EXPECT_EQ(read_file(folder + "/copy.gmr.zem"), "bytes");

  write_file(folder + "/taken.gmr.zem", "theirs");
  EXPECT_EQ(zx_file_copy_new(s.get(), from.c_str(), (folder + "/taken.gmr.zem").c_str()), -802);
  EXPECT_EQ(read_file(folder + "/taken.gmr.zem"), "theirs");
  EXPECT_EQ(zx_file_copy_new(s.get(), dir.file("missing").c_str(), (folder + "/new.gmr.zem").c_str()), -801);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"copy.gmr.zem", "taken.gmr.zem"}));
}

TEST(AtomicWrite, EveryFailureLeavesTheOriginalWholeAndNoTemporaryFile) {
  Session s;
  TempDir dir;
  std::string p = dir.file("enusa.loc.xml");
  const std::string original = "<tvxml>original</tvxml>\n";
  write_file(p, original);
  const char* pieces[] = {"<tvxml>", "new ", "content", "</tvxml>", "\n"};
  auto write_pieces = [&]() {
    zx::atomic_writer w;
    if (int rc = w.begin(s.get(), p.c_str())) return rc;
    for (const char* piece : pieces)
      if (int rc = w.puts(piece)) return rc;
    return w.commit();
  };

  zx::io_fault_arm(1 << 30);
  ASSERT_EQ(write_pieces(), 0);
  int steps = zx::io_fault_steps_seen();
  zx::io_fault_disarm();
  EXPECT_EQ(steps, 8);  // five writes, the flush, the rename, the folder's flush
  const std::string written = read_file(p);
  EXPECT_EQ(written, "<tvxml>new content</tvxml>\n");

  write_file(p, original);
  for (int i = 1; i <= steps; ++i) {  // first, middle and last write, flush, rename, folder flush
    int errors = s.error_count();
    zx::io_fault_arm(i);
    int rc = write_pieces();
    zx::io_fault_disarm();
    EXPECT_EQ(rc, -6003) << "step " << i;
    EXPECT_EQ(read_file(p), original) << "step " << i;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"enusa.loc.xml"}) << "step " << i;
    EXPECT_EQ(s.error_count(), errors + 1);
    EXPECT_NE(s.last_error_text().find(p), std::string::npos) << s.last_error_text();
  }
}

// A write the disk refuses says why (no space, an I/O error, a read-only
// file system), whether it failed at once (a large write) or at the flush.
TEST(AtomicWrite, AFailedWriteSaysWhatTheDiskSaid) {
  Session s;
  TempDir dir;
  const std::string p = dir.file("enusa.loc.zem");
  write_file(p, "old");
  const struct {
    int error;
    size_t size;
    const char* text;
  } rows[] = {
      {ENOSPC, 10, "the bytes could not be flushed to disk: the disk is full"},
      {ENOSPC, 1 << 17, "': the disk is full"},
      {EIO, 10, "flushed to disk: the disk reported an input/output error"},
      {EIO, 1 << 17, "': the disk reported an input/output error"},
      {EROFS, 10, "the file system is read-only"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string bytes(row.size, 'x');
    nextWriteError = row.error;
    EXPECT_EQ(zx::file_write_all(s, p.c_str(), bytes.data(), bytes.size()), -6003);
    nextWriteError = 0;
    EXPECT_NE(s.last_error_text().find(row.text), std::string::npos) << s.last_error_text();
    EXPECT_EQ(read_file(p), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"enusa.loc.zem"});
  }
}

TEST(AtomicWrite, DiscardedOrImpossibleWritesChangeNothing) {
  Session s;
  TempDir dir;
  std::string p = dir.file("x.dat");
  write_file(p, "keep");
  {
    zx::atomic_writer w;
    ASSERT_EQ(w.begin(s.get(), p.c_str()), 0);
    ASSERT_EQ(w.puts("half"), 0);
  }  // never committed
  EXPECT_EQ(read_file(p), "keep");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"x.dat"});

  EXPECT_EQ(zx::file_write_all(s.get(), dir.file("no/such/folder.dat").c_str(), "x", 1), -6003);
  EXPECT_EQ(s.last_error_code(), -6003);
  EXPECT_EQ(zx::file_write_all(s.get(), "", "x", 1), -1);

  zx::atomic_writer w;
  EXPECT_EQ(w.write("x", 1), -6003);  // not begun
  EXPECT_EQ(w.commit(), -6003);
}

// Temporary files of writers that ended (killed mid-write) go with the next
// write into their folder; those of live processes, and anything else, stay.
// A live writer holds its file's lock, which keeps it whatever its name
// says (one of another process-id namespace may go by an id free here).
TEST(AtomicWrite, TheNextWriteRemovesDeadWritersTemporaryFiles) {
  Session s;
  TempDir dir;
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".v.xml." + std::to_string(gone) + ".3.tmp";
  const std::string held = ".v.xml." + std::to_string(gone) + ".4.tmp";
  const std::string alive = ".v.xml." + std::to_string(getppid()) + ".0.tmp";
  const std::string mine = ".w.xml." + std::to_string(getpid()) + ".9.tmp";
  for (const std::string& n : {dead, held, alive, mine, std::string(".v.xml.x.1.tmp"), std::string("v.1.2.tmp")})
    write_file(dir.file(n), "half");
  const int writer = open(dir.file(held).c_str(), O_RDONLY);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  ASSERT_EQ(zx::file_write_all(s.get(), dir.file("other.xml").c_str(), "new", 3), 0);
  close(writer);
  std::vector<std::string> want = {".v.xml.x.1.tmp", held, alive, mine, "other.xml", "v.1.2.tmp"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries(dir.path()), want);
}
