// Sessions of one process in threads of their own, as a host runs them: one
// session saves ENUSA, EN and L1 again and again, pausing between files,
// while other sessions load ENUSA (and so EN and L1).  No load reads a set
// the other session is saving: each finds every file of a save old or every
// one new, as a load of another process does.  Built with TARVEX_TSAN,
// ThreadSanitizer sees any race on what the sessions share (the table of
// saves under way, the targets being written).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/file.h"
#include "engine/store/save_journal.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"

using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

namespace fs = std::filesystem;

constexpr int SAVES = 40, LOADERS = 3;
const char* const ISOS[] = {"l1", "en", "enusa"};
const int CODES[] = {800000, 29000, 29840};

// What a load of ENUSA read: the digest of each locale of the set.
using Digests = std::array<uint64_t, 3>;

// A knowledge base whose locale folder holds L1, EN and ENUSA, and two
// versions of each file's bytes, each with a token of its own.
struct Versions {
  TempDir dir;
  std::string root = dir.file("kb"), locale = root + "/locale";
  std::vector<std::string> targets;
  std::array<std::vector<std::string>, 2> bytes;  // by version, then by file
  std::array<Digests, 2> read;                    // what a load reads of each
  Versions() {
    Session writer;
    const std::pair<const char*, const char*> marked[] = {
        {"key=\"Word\"", "key=\"Word"}, {"key=\"Family Name\"", "key=\"Family Name"}, {"key=\"Number\"", "key=\"Number"}};
    for (int v = 0; v < 2; ++v) {
      for (size_t i = 0; i < 3; ++i) {
        std::string xml = read_file(std::string(TARVEX_TEST_KB) + "/locale/" + ISOS[i] + ".loc.xml");
        const size_t at = xml.find(marked[i].first);
        EXPECT_NE(at, std::string::npos);
        xml.replace(at, std::string(marked[i].first).size(), std::string(marked[i].second) + " v" + std::to_string(v) + "\"");
        const std::string plain = dir.file("v" + std::to_string(v) + "/" + ISOS[i] + ".loc.xml");
        fs::create_directories(dir.file("v" + std::to_string(v)));
        write_file(plain, xml);
        const std::string out = dir.file("v" + std::to_string(v) + "/" + ISOS[i] + ".loc");
        zxtest::encipher_fixture(writer, plain, out);
        bytes[static_cast<size_t>(v)].push_back(read_file(out + ".zem"));
      }
    }
    fs::create_directories(locale);
    for (size_t i = 0; i < 3; ++i) targets.push_back(locale + "/" + ISOS[i] + ".loc.zem");
    for (int v = 1; v >= 0; --v) {
      put(v);
      std::string why;
      read[static_cast<size_t>(v)] = load(why);
      EXPECT_EQ(why, "");
    }
    EXPECT_NE(read[0], read[1]);
  }
  void put(int v) const {
    for (size_t i = 0; i < 3; ++i) write_file(targets[i], bytes[static_cast<size_t>(v)][i]);
  }
  // ENUSA loaded in a new session: what it read, or why not.
  Digests load(std::string& why) const {
    Session s(root.c_str());
    Digests d{};
    const int rc = zx_zem_locale_load(s, CODES[2], ZX_LOAD_DATATYPES);
    if (rc != 0) {
      why = std::to_string(rc) + " " + s.last_error_text();
      return d;
    }
    for (size_t i = 0; i < 3; ++i) zx_locale_content_digest(s, CODES[i], &d[i]);
    return d;
  }
};

TEST(SaveThreads, LoadsOfOtherSessionsNeverReadASetASessionOfTheProcessIsSaving) {
  Versions b;
  std::atomic<bool> saving{true};
  std::atomic<int> saved{0}, loaded{0}, mixed{0}, refused{0};
  std::mutex first_mutex;
  std::string first;  // the first refusal's text
  std::thread saver([&] {
    Session s(b.root.c_str());
    for (int n = 0; n < SAVES; ++n) {
      zx::save_journal j;
      const size_t v = static_cast<size_t>((n + 1) % 2);
      bool ok = j.begin(s, b.targets) == 0;
      for (size_t i = 0; ok && i < 3; ++i) {
        ok = zx::file_write_all(s, b.targets[i].c_str(), b.bytes[v][i].data(), b.bytes[v][i].size()) == 0;
        usleep(2000);
      }
      if (ok && j.commit() == 0) ++saved;
    }
    saving = false;
  });
  std::vector<std::thread> loaders;
  for (int t = 0; t < LOADERS; ++t)
    loaders.emplace_back([&] {
      while (saving) {
        std::string why;
        const Digests d = b.load(why);
        if (!why.empty()) {
          ++refused;
          std::lock_guard<std::mutex> guard(first_mutex);
          if (first.empty()) first = why;
        } else if (d == b.read[0] || d == b.read[1]) {
          ++loaded;
        } else {
          ++mixed;
        }
      }
    });
  saver.join();
  for (std::thread& t : loaders) t.join();
  EXPECT_EQ(saved, SAVES);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(refused, 0) << first;
  EXPECT_GT(loaded, 0);
  EXPECT_FALSE(fs::exists(b.locale + "/.save-journal.log"));
}

// The saving session itself goes past its own save: its recovery and its
// loads neither wait for it nor undo it.  Another session of the process
// waits for it, up to the bound, as another process's session would, and
// then names the save's journal.
TEST(SaveThreads, OnlyTheSavingSessionGoesPastItsSave) {
  Versions b;
  b.put(0);
  Session saving(b.root.c_str()), other(b.root.c_str());
  zx::save_journal j;
  ASSERT_EQ(j.begin(saving, b.targets), 0);
  ASSERT_EQ(zx::file_write_all(saving, b.targets[0].c_str(), b.bytes[1][0].data(), b.bytes[1][0].size()), 0);
  EXPECT_EQ(zx::save_journal_recover_path(saving), 0) << saving.last_error_text();
  EXPECT_NE(zx_zem_locale_load(saving, CODES[2], ZX_LOAD_ALL), ZX_E_FILE_LOCKED) << saving.last_error_text();
  zx::save_journal_wait_set(100);
  EXPECT_EQ(zx::save_journal_recover_path(other), ZX_E_FILE_LOCKED);
  EXPECT_EQ(zx_zem_locale_load(other, CODES[2], ZX_LOAD_ALL), ZX_E_FILE_LOCKED);
  EXPECT_NE(other.last_error_text().find(b.locale + "/.save-journal.log"), std::string::npos)
      << other.last_error_text();
  // A write of another session is its own, recorded in no journal of this
  // save: the rollback keeps it, naming it, as it keeps a file changed by
  // hand.
  ASSERT_EQ(zx::file_write_all(other, b.targets[1].c_str(), "other", 5), 0);
  zx::save_journal_wait_set(10000);
  EXPECT_EQ(j.rollback(), 0);
  EXPECT_EQ(read_file(b.targets[0]), b.bytes[0][0]);
  EXPECT_EQ(read_file(b.targets[1]), "other");
  bool named = false;
  for (const auto& [code, text] : zxtest::listed_errors(saving))
    named = named || (code == zx::W_KEPT_AS_CHANGED && text.find("/en.loc.zem'") != std::string::npos);
  EXPECT_TRUE(named) << saving.last_error_text();
}

}  // namespace
