// Fuzzes recovery from a save journal found in a knowledge base.  The input
// is written as the journal of the search path's first folder (".log", or
// ".done" when its first byte is odd, the byte dropped), and recovery runs.
// Knowledge-base content must never make recovery touch a file outside the
// search path: a folder beside it, with a locale file, a kept-copy name and
// a temporary-file name in it, must come out byte for byte as it went in.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tarvex82.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Every name of a folder with its bytes ("" for what is no plain file).
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string bytes;
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "rb")) {
      char buffer[256];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
      std::fclose(f);
    }
    out[name] = bytes;
  }
  closedir(d);
  return out;
}

void remove_all_in(const std::string& folder) {
  for (const auto& entry : snapshot(folder)) unlink((folder + "/" + entry.first).c_str());
}

struct journal_setup {
  zx_session_info_* s = nullptr;
  std::string kb, other, outside;
  std::map<std::string, std::string> outside_files;
  journal_setup() {
    char root[] = "/tmp/tarvex-journal-fuzz-XXXXXX";
    if (!mkdtemp(root)) std::abort();
    kb = std::string(root) + "/kb";
    other = std::string(root) + "/other";
    outside = std::string(root) + "/outside";
    for (const std::string& folder : {kb, other, outside})
      if (mkdir(folder.c_str(), 0700) != 0) std::abort();
    // What a journal might name if it were trusted: the same names as in
    // the knowledge base, a kept copy and a dead writer's temporary file.
    write_file(outside + "/en.loc.zem", "outside en");
    write_file(outside + "/.en.loc.zem.99999.1.kept", "outside kept");
    write_file(outside + "/.en.loc.zem.99999.7.tmp", "outside temporary");
    outside_files = snapshot(outside);
    if (zx_init(&s, nullptr) < 0 || zx_path_set(s, (kb + ";" + other).c_str()) != 0) std::abort();
  }
  void reset() {
    remove_all_in(kb);
    remove_all_in(other);
    write_file(kb + "/en.loc.zem", "en");
    write_file(kb + "/.en.loc.zem.99999.1.kept", "kept en");
    write_file(other + "/fr.loc.zem", "fr");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static journal_setup setup;
  if (size == 0) return 0;
  setup.reset();
  const bool done = data[0] & 1;
  write_file(setup.kb + (done ? "/.save-journal.done" : "/.save-journal.log"),
             std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  zx_errors_clear(setup.s);
  zx_save_journal_recover(setup.s);
  if (snapshot(setup.outside) != setup.outside_files) __builtin_trap();
  return 0;
}
